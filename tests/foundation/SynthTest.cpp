/*
 * Pins the generated sounds from the outside in: first whole sounds by name, then the steps they
 * are built from. The table of cases drives two tests per sound, one on the float samples and one
 * on the WAV bytes, and a second table lists names that must give nothing. The remaining tests
 * call the frequency glide, voice, click, normalizing and encoding steps directly with tiny
 * buffers whose results can be worked out by hand. Sounds are mono at 44100 samples per second.
 */
#include "foundation/Synth.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// `length` counts samples, not bytes: 33075 is 0.75 seconds at 44100 per second.
struct SoundCase {
    const char* name;
    size_t length;
    // SHA-256 of the WAV bytes, pinned once the peaks, sizes and lengths were checked by hand.
    const char* sha256;
};

// gtest finds this through the argument's namespace and uses it to label a failing case; otherwise
// it would dump the struct's raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.name;
}

// The hashes cover every byte, so even a rounding change in one sample fails the test. A sound
// that is changed on purpose needs its hash, and perhaps its length, replaced here.
const SoundCase soundCases[] = {
    { "synth.bubble", 12348, "a346757d7d71f40fba97138e2361c3e2356a946587efe16b818ef6a46a88552a" },
    { "synth.chime", 33075, "1597e4012c4b7962955130cb9e01ce01a0ef3f12179be1b0376a6de73b241537" },
    { "synth.rise", 24255, "5b146c67fa3ef0746094369a3c437dac010749efa05b03add9fe9df369a6268a" },
    { "synth.low", 22050, "ba604d38eb712da17a7bd50ad4ee3e1489e6afdc0c3e5880772750a0ccd5f859" },
    { "synth.sparkle", 19845, "7c3c44fb2b2eca9aa1da9c22f1f8d505c2dbd57fc2455d3bdb153f5a928e5133" },
    { "synth.dip", 22050, "8ab257e020acd03257cf7fbf4b2fd798700131374fd1b2da90b323cc1d11966e" },
    { "synth.blip", 4410, "bde3c8a470bce1550a8d784f66be17f7934eebe369b2cdcca311a2c2de28b0e0" },
    { "ui.tab", 2646, "6b4236dd8da71a1c0c837f891fe5b1118704dd086aaecab349bc9c3520790c72" },
    { "ui.select", 2646, "e85bd1ee7ed5dfcd401da98694a456adb7f4d25ebfe372a7563af9eb7af4e4da" },
    { "ui.on", 4851, "902775b0ceb650a50cdbe81542156cd70ebcaea2007ffd4176cf5c1fabd89436" },
    { "ui.off", 4851, "0946a35aeacf7e2a7860d0a73135c50de60e0182702cbcdd9177cab74338d0e6" },
    { "ui.limit", 7056, "3591864458d3f15638c06af1996aed9f9177e9d4d0578bb201c5b237897a6adc" },
    { "ui.tick.0", 2205, "ec3dc588a17adc51714be8661eb392d9301736bfdffe067d68bcc027d07657e0" },
    { "ui.tick.1", 2205, "1895322c3a8928e4637923ef7e945606b3ca586839d2a0752424432238b1b412" },
    { "ui.tick.2", 2205, "55657218bdb952e1f96b735eb734dcd4fbce6ee3350908bc498ab3c484850bcf" },
    { "ui.tick.3", 2205, "017c0dfd6050735dd5306c8f14f9458b37bf0bbb152a89db70678d4312fcc36b" },
    { "ui.tick.4", 2205, "37b5ff0715b43e474966ba58803563318cf24d8c2d0924b5f597716568f637bf" },
    { "ui.tick.5", 2205, "a13740de9bac34a46a8e7fddc31d6235675d999e23afc7c93e6d810fba0c03a0" },
    { "ui.tick.6", 2205, "3c0318e0fba0854f3073f0e2c0f8abd78a8f6cf189d7d262659db297a3b187c9" },
    { "ui.tick.7", 2205, "a30a5979cedcc41f4e73f0d4447e3246688bb10677fcf55786a2f68eaa46fefe" },
    { "ui.tick.8", 2205, "1ed93f68d02c04d7f55b2bc35989fdc2c53c8a1060439648b2e9ee775b5abf5e" },
    { "ui.tick.9", 2205, "625191ba42cd8590b229ae0cae6bfcafefcc9c8844da99b794f23b912b209fcd" },
    { "ui.tick.10", 2205, "313413e612b496d8fe22161ee6488808f1139fa60f063d25323eec03525c0b4d" },
    { "ui.tick.11", 2205, "e7daa18c0d7fde8620272717455c4858349d783f298cf7389f19cf38719ce387" },
};

// WAV numbers are little-endian, so the bytes are converted whatever the machine's own order. The
// offset is not checked: four bytes must exist there, which is why callers assert the size first.
uint32_t u32At(const QByteArray& b, int offset)
{
    return qFromLittleEndian<uint32_t>(b.constData() + offset);
}
uint16_t u16At(const QByteArray& b, int offset)
{
    return qFromLittleEndian<uint16_t>(b.constData() + offset);
}

} // namespace

class SynthSound : public ::testing::TestWithParam<SoundCase> { };

TEST_P(SynthSound, SamplesPeakAtHalfScale)
{
    const auto samples = Synth::samples(GetParam().name);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), GetParam().length);
    float peak = 0;
    for (float s : *samples)
        peak = std::max(peak, std::fabs(s));
    // Exact equality is meant: 0.5 has an exact float value and normalizing must land on it.
    EXPECT_EQ(peak, 0.5f);
}

TEST_P(SynthSound, WavIsPinnedAndHeaderDescribesIt)
{
    const auto wav = Synth::wav(GetParam().name);
    ASSERT_TRUE(wav);
    const auto n = uint32_t(GetParam().length);
    // A 44-byte header and two bytes per sample: ui.tab with 2646 samples takes 5336 bytes.
    ASSERT_EQ(wav->size(), qsizetype(44 + 2 * n));
    EXPECT_EQ(wav->left(4), "RIFF");
    // The RIFF size leaves out its own first eight bytes, hence 36 instead of 44.
    EXPECT_EQ(u32At(*wav, 4), 36 + 2 * n);
    EXPECT_EQ(wav->mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(*wav, 16), 16u);
    EXPECT_EQ(u16At(*wav, 20), 1);
    EXPECT_EQ(u16At(*wav, 22), 1);
    EXPECT_EQ(u32At(*wav, 24), 44100u);
    // Bytes per second: 44100 samples of two bytes on one channel.
    EXPECT_EQ(u32At(*wav, 28), 88200u);
    EXPECT_EQ(u16At(*wav, 32), 2);
    EXPECT_EQ(u16At(*wav, 34), 16);
    EXPECT_EQ(wav->mid(36, 4), "data");
    EXPECT_EQ(u32At(*wav, 40), 2 * n);

    int largest = 0;
    // The cast to int16_t brings back the sign before widening; without it a small negative sample
    // would count as a value near 65535.
    for (uint32_t i = 0; i < n; ++i)
        largest = std::max(largest, std::abs(int(int16_t(u16At(*wav, 44 + 2 * i)))));
    // Half of 32767 is 16383.5, and encoding drops the fraction.
    EXPECT_EQ(largest, 16383);

    EXPECT_EQ(QCryptographicHash::hash(*wav, QCryptographicHash::Sha256).toHex(), GetParam().sha256);
    EXPECT_EQ(Synth::wav(GetParam().name), wav) << "the same name must give the same bytes";
}

// gtest test names may not contain dots, so ui.tick.0 runs as ui_tick_0.
INSTANTIATE_TEST_SUITE_P(Synth, SynthSound, ::testing::ValuesIn(soundCases), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '.', '_');
    return n;
});

// The label is separate from the tested text because that text may be empty or hold characters a
// test name cannot.
struct UnknownCase {
    const char* name;
    const char* text;
};

void PrintTo(const UnknownCase& c, std::ostream* os)
{
    *os << c.name;
}

class SynthUnknown : public ::testing::TestWithParam<UnknownCase> { };

TEST_P(SynthUnknown, GivesNoSamplesAndNoWav)
{
    EXPECT_FALSE(Synth::samples(GetParam().text));
    EXPECT_FALSE(Synth::wav(GetParam().text));
}

// The tick cases surround the valid indices 0 to 11: one past the end, negative, missing, and too
// large for an integer. "1x" and " 3" are there because lenient number parsers would read them as
// 1 and 3.
INSTANTIATE_TEST_SUITE_P(Synth, SynthUnknown,
    ::testing::Values(UnknownCase { "TickTwelve", "ui.tick.12" }, UnknownCase { "TickNegative", "ui.tick.-1" },
        UnknownCase { "TickNotANumber", "ui.tick.x" }, UnknownCase { "UnknownSynth", "synth.nope" },
        UnknownCase { "TickEmpty", "ui.tick." }, UnknownCase { "TickTrailingText", "ui.tick.1x" },
        UnknownCase { "TickSpace", "ui.tick. 3" }, UnknownCase { "TickHuge", "ui.tick.99999999999999999999" },
        UnknownCase { "UnknownUi", "ui.nope" }, UnknownCase { "SystemName", "system.bell" },
        UnknownCase { "Empty", "" }, UnknownCase { "PrefixOnly", "synth." }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Synth, ChimeSecondVoiceEndsOnTheLastSample)
{
    // 0.58 seconds is 25578 samples, and 7497 + 25578 is exactly the chime's length. A second
    // voice one sample shorter would leave the last sample silent.
    EXPECT_EQ(7497 + Synth::voiceLength(0.58), 33075);
    const auto chime = Synth::samples("synth.chime");
    ASSERT_TRUE(chime);
    EXPECT_NE(chime->back(), 0.0f);
}

TEST(Synth, GlideMovesFastFirstThenSettles)
{
    const auto f = Synth::Frequency::sweep(620, 960, 0.035);
    EXPECT_DOUBLE_EQ(f.at(0), 620);
    // Halfway through the time the glide has covered three quarters of its 340 Hz: 620 + 255 =
    // 875. After its end it holds the final frequency.
    EXPECT_DOUBLE_EQ(f.at(0.0175), 620 + 340 * 0.75);
    EXPECT_DOUBLE_EQ(f.at(0.035), 960);
    EXPECT_DOUBLE_EQ(f.at(1), 960);
    EXPECT_DOUBLE_EQ(Synth::Frequency::steady(784).at(0.3), 784);
}

TEST(Synth, VoiceEnvelopeStartsSilentAndPhaseAdvancesBeforeUse)
{
    std::vector<float> buffer(3, 0.0f);
    Synth::addVoice(buffer, { 0, 1.0, 1.0, Synth::Frequency::steady(441), { { 1, 1 } }, 1.0 });
    // t = 0 has no attack yet; the second sample already uses the advanced phase.
    EXPECT_EQ(buffer[0], 0.0f);
    const double t = 1.0 / 44100;
    // The phase moves one step before each sample is computed, so the second sample is two steps
    // in: 2 × 2π × 441 / 44100, about 0.126.
    const double phase = 2 * 2 * M_PI * 441 / 44100;
    // Sine times decay times attack. The attack rises linearly over 3 ms, so one sample in it has
    // reached only about 0.0076 of full level.
    EXPECT_FLOAT_EQ(buffer[1], float(std::sin(phase) * std::exp(-t) * (t / 0.003)));
}

TEST(Synth, ClickGeneratorAdvancesAlsoOutsideTheBuffer)
{
    std::vector<float> whole(4, 0.0f);
    // The click starts at index 0 here and serves as the reference for the two shifted ones below.
    Synth::addClick(whole, { 1, 0, 4, 1.0 });
    // First step of the generator from seed 1: 1664525 + 1013904223.
    EXPECT_EQ(whole[0], float(1015568748.0 / 2147483647.0));

    std::vector<float> shifted(2, 0.0f);
    // Starting at -2 puts the first two steps before the buffer. They must still advance the
    // generator, or index 0 would get the first value instead of the third.
    Synth::addClick(shifted, { 1, -2, 4, 1.0 });
    EXPECT_EQ(shifted[0], whole[2]);
    EXPECT_EQ(shifted[1], whole[3]);

    std::vector<float> tail(3, 0.0f);
    Synth::addClick(tail, { 1, 1, 4, 1.0 }); // the last step falls past the end and is dropped
    EXPECT_EQ(tail[1], whole[0]);
    EXPECT_EQ(tail[2], whole[1]);
}

TEST(Synth, NormalizeKeepsSilenceAndSignOfThePeak)
{
    std::vector<float> silent(5, 0.0f);
    // A silent buffer has a peak of zero, and dividing by it would fill the buffer with NaN, so it
    // must stay as it is.
    Synth::normalize(silent);
    EXPECT_EQ(silent, std::vector<float>(5, 0.0f));

    std::vector<float> v { 0.1f, -0.4f, 0.2f };
    // The largest magnitude is 0.4, so the factor is 0.5 / 0.4 = 1.25: -0.4 becomes -0.5 with its
    // sign kept, and 0.1 becomes 0.125.
    Synth::normalize(v);
    EXPECT_EQ(v[1], -0.5f);
    EXPECT_FLOAT_EQ(v[0], 0.125f);
}

TEST(Synth, WavClampsAndCutsTowardZero)
{
    const QByteArray wav = Synth::encodeWav({ 1.5f, -2.0f, 0.5f, -0.5f, 0.99999f, -0.00001f });
    ASSERT_EQ(wav.size(), 44 + 12);
    // Samples are clamped to ±1, multiplied by 32767 and cut toward zero. So -2.0 gives -32767,
    // not -32768; -0.5 gives -16383, where rounding down would give -16384; 0.99999 gives
    // 32766.67, stored as 32766.
    const int16_t expected[] = { 32767, -32767, 16383, -16383, 32766, 0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(int16_t(u16At(wav, 44 + 2 * i)), expected[i]) << "sample " << i;
    // No samples still give a complete header.
    EXPECT_EQ(Synth::encodeWav({}).size(), 44);
}
