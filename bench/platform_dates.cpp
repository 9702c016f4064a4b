#include "platform/RuleDateDetector.h"

#include <benchmark/benchmark.h>

// A sticky note is read on every added note; a pasted paragraph must still read within a millisecond.

static const QDateTime& now()
{
    static const QDateTime moment = QDateTime::fromString(QStringLiteral("2025-03-12T14:00:00+08:00"), Qt::ISODate);
    return moment;
}

// 1,000 UTF-16 units of notes in every language the detector reads, dates and plain words mixed.
static QString mixedText()
{
    const QString snippets[] = {
        QString::fromUtf8("买菜 明天下午3点半 "),
        QStringLiteral("call mom tomorrow at 3pm, then finish the quarterly report before the meeting; "),
        QString::fromUtf8("复盘 下周一 10点半 交报告 周五 "),
        QStringLiteral("Zahnarzt morgen um 15 Uhr, Steuer am Freitag erledigen. "),
        QString::fromUtf8("歯医者 明日午後3時 치과 내일 오후 3시 30분 🎬 "),
        QStringLiteral("pay rent 2025-04-01, flight March 15, lunch at noon with the team. "),
        QString::fromUtf8("看电影 今晚8点，记得带上票和零钱。 "),
    };
    QString text;
    for (int i = 0; text.size() < 1000; ++i)
        text += snippets[i % std::size(snippets)];
    text.truncate(1000);
    return text;
}

static void runDetector(benchmark::State& state, const QString& text)
{
    const RuleDateDetector detector("Asia/Shanghai");
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.matches(text, now()));
    state.SetItemsProcessed(state.iterations() * text.size());
}

static void BM_MixedThousand(benchmark::State& state)
{
    runDetector(state, mixedText());
}
BENCHMARK(BM_MixedThousand)->Unit(benchmark::kMicrosecond);

static void BM_TenThousandDigits(benchmark::State& state)
{
    runDetector(state, QString(10000, u'7'));
}
BENCHMARK(BM_TenThousandDigits)->Unit(benchmark::kMicrosecond);

static void BM_TenThousandSpaces(benchmark::State& state)
{
    runDetector(state, QString(10000, u' '));
}
BENCHMARK(BM_TenThousandSpaces)->Unit(benchmark::kMicrosecond);

// Every other position starts a candidate ("1" could open a clock, a month day or a year) that fails late.
// Run at two lengths: the time per unit stays the same.
static void BM_NearMisses(benchmark::State& state)
{
    runDetector(state, QString::fromUtf8("1月 ").repeated(state.range(0) / 3));
}
BENCHMARK(BM_NearMisses)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
