/*
 * Pins down how L10n chooses a language, looks up and fills interface texts, and formats dates and
 * numbers for a language and region. L10n is reached through static calls and keeps its choice,
 * revision and formatters from one test to the next, so tests that depend on them open an
 * L10nScope before asking for anything. Functions that get all they need as arguments, such as
 * resolve and withoutDayPeriod, are called without one. A change of language, region or time zone
 * raises the revision, which is announced through the notifier and brings new formatters.
 * Revisions are therefore compared with a value taken inside the test.
 */
#include "foundation/L10n.h"

#include "L10nScope.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// 2026-03-05 14:07:00 UTC, a Thursday.
const QDateTime moment = QDateTime(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC);

struct ResolveCase {
    const char* name;
    AppLanguage choice;
    // Language names in order of preference, consulted only when the choice is the system
    // language.
    QStringList preferred;
    AppLanguage expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os)
{
    *os << c.name;
}

class L10nResolve : public testing::TestWithParam<ResolveCase> { };

TEST_P(L10nResolve, PicksTheFirstLanguageWithTexts)
{
    EXPECT_EQ(L10n::resolve(GetParam().choice, GetParam().preferred), GetParam().expected);
}

// An entry without texts is passed over, so "fr-FR" followed by "zh-HK" gives zhHant. For Chinese
// a Hong Kong region outweighs the script: "zh-Hans-HK" gives zhHant although it names the
// simplified script, while "zh-Hant" without a region is settled by the script. Letter case,
// codeset and modifier do not matter, so "ko_KR.UTF-8@hangul" gives ko. If nothing matches or the
// list is empty, the answer is en.
INSTANTIATE_TEST_SUITE_P(Cases, L10nResolve,
    testing::Values(
        ResolveCase { "FrenchThenHongKong", AppLanguage::system, { "fr-FR", "zh-HK" }, AppLanguage::zhHant },
        ResolveCase { "SimplifiedScriptInHongKong", AppLanguage::system, { "zh-Hans-HK" }, AppLanguage::zhHant },
        ResolveCase { "Singapore", AppLanguage::system, { "zh-SG" }, AppLanguage::zhHans },
        ResolveCase { "NothingKnownGivesEnglish", AppLanguage::system, { "fr-FR", "it-IT" }, AppLanguage::en },
        ResolveCase { "AustrianGermanFirst", AppLanguage::system, { "de-AT", "en-US" }, AppLanguage::de },
        ResolveCase { "TraditionalScript", AppLanguage::system, { "zh-Hant" }, AppLanguage::zhHant },
        ResolveCase { "Macao", AppLanguage::system, { "zh-MO" }, AppLanguage::zhHant },
        ResolveCase { "Mainland", AppLanguage::system, { "zh-Hans-CN", "ja" }, AppLanguage::zhHans },
        // POSIX locale names, as LANGUAGE, LC_ALL, LC_MESSAGES and LANG spell them.
        ResolveCase { "PosixTaiwan", AppLanguage::system, { "zh_TW" }, AppLanguage::zhHant },
        ResolveCase { "PosixHongKongWithCodeset", AppLanguage::system, { "zh_HK.UTF-8" }, AppLanguage::zhHant },
        ResolveCase { "PosixMainlandWithCodeset", AppLanguage::system, { "zh_CN.UTF-8" }, AppLanguage::zhHans },
        ResolveCase { "PosixAustria", AppLanguage::system, { "de_AT" }, AppLanguage::de },
        ResolveCase { "PosixWithModifier", AppLanguage::system, { "ko_KR.UTF-8@hangul" }, AppLanguage::ko },
        ResolveCase { "UpperCase", AppLanguage::system, { "JA-JP" }, AppLanguage::ja },
        ResolveCase { "UnknownLanguage", AppLanguage::system, { "tlh", "x-klingon" }, AppLanguage::en },
        ResolveCase { "CLocaleSkipped", AppLanguage::system, { "C", "POSIX", "ko" }, AppLanguage::ko },
        ResolveCase { "NoPreferences", AppLanguage::system, {}, AppLanguage::en },
        ResolveCase { "ExplicitChoiceStands", AppLanguage::ja, { "de-DE" }, AppLanguage::ja },
        ResolveCase { "ExplicitSimplified", AppLanguage::zhHans, { "en" }, AppLanguage::zhHans }));

TEST(AppLanguage, RawValuesRoundTrip)
{
    const QStringList raw = { "system", "zh-Hans", "zh-Hant", "en", "ja", "ko", "de" };
    // Fatal, because the loop uses one index for both lists. A newly added language fails here
    // until its raw value joins the list in the same position.
    ASSERT_EQ(AppLanguages::allCases.size(), std::size_t(raw.size()));
    for (std::size_t i = 0; i < AppLanguages::allCases.size(); ++i) {
        EXPECT_EQ(AppLanguages::rawValue(AppLanguages::allCases[i]), raw[qsizetype(i)]);
        EXPECT_EQ(AppLanguages::fromRawValue(raw[qsizetype(i)]), AppLanguages::allCases[i]);
    }
    // Matching is exact: "zh-Hans" is known, but "zh-hans" is not. An unknown or null string gives
    // no value rather than a fallback to the system language.
    EXPECT_EQ(AppLanguages::fromRawValue(QStringLiteral("zh-hans")), std::nullopt);
    EXPECT_EQ(AppLanguages::fromRawValue(QString()), std::nullopt);
}

// Runs in a process of its own (see tests/CMakeLists.txt): nothing may have touched the language before.
TEST(FreshProcess, FirstSetCountsEvenForTheSystemLanguage)
{
    L10n::setPreferredLanguagesSource([] { return QStringList { "de-DE" }; });
    ASSERT_EQ(L10n::revision(), 0u) << "another test set the language first";
    EXPECT_EQ(L10n::choice(), AppLanguage::system);
    // Asking for the choice or the resolved language must not count as setting it; the revision
    // has to be still 0 when set is called below.
    EXPECT_EQ(L10n::resolved(), AppLanguage::de);
    // German is already in effect through the preferred list, yet the first set moves the revision
    // from 0 to 1. Later calls count only if the language really changes.
    L10n::set(AppLanguage::de);
    EXPECT_EQ(L10n::revision(), 1u);
    L10n::setPreferredLanguagesSource({});
}

TEST(L10n, RevisionGrowsOnlyWhenTheLanguageChanges)
{
    // The preferred list holds "de-AT" so that the system choice further down resolves to German,
    // the language already set by then.
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "UTC", { QStringLiteral("de-AT") });
    QSignalSpy spy(L10n::notifier(), &L10nNotifier::revisionChanged);
    // Taken after the scope is open, since its constructor sets the language and may itself raise
    // the revision. The spy is created after it for the same reason.
    const quint64 start = L10n::revision();

    L10n::set(AppLanguage::de);
    // Setting the same language again is no change, so the two calls add 1 together.
    L10n::set(AppLanguage::de);
    EXPECT_EQ(L10n::revision(), start + 1);
    // The system stands for German here, so this changes the choice but not the language.
    L10n::set(AppLanguage::system);
    EXPECT_EQ(L10n::choice(), AppLanguage::system);
    EXPECT_EQ(L10n::resolved(), AppLanguage::de);
    EXPECT_EQ(L10n::revision(), start + 1);
    L10n::set(AppLanguage::ja);
    EXPECT_EQ(L10n::revision(), start + 2);
    // The name joins the new language with the region from the scope, which a change of language
    // leaves alone.
    EXPECT_EQ(L10n::localeName(), QStringLiteral("ja-US"));
    // Two signals for five calls: one for German, one for Japanese. The check is fatal because the
    // next line reads the second signal, whose argument is the new revision.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(1).at(0).toULongLong(), start + 2);
}

struct LookupCase {
    const char* name;
    AppLanguage language;
    QString key;
    QString expected;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

class L10nLookup : public testing::TestWithParam<LookupCase> { };

TEST_P(L10nLookup, ReturnsTheInterfaceLanguagesText)
{
    L10nScope scope(GetParam().language, QStringLiteral("US"));
    // Texts are keyed by their Simplified Chinese wording, so the table needs no separate
    // identifiers.
    EXPECT_EQ(L(GetParam().key), GetParam().expected);
}

// A key without a row comes back unchanged in every language tried here. Simplified Chinese
// normally shows the key itself, but a row may carry its own simplified text: the key that says
// "Mac" is shown with the general word for a computer. Lookup leaves placeholders alone, so
// "失败：%@" becomes "Fehlgeschlagen: %@" with the "%@" still to be filled by format.
INSTANTIATE_TEST_SUITE_P(Cases, L10nLookup,
    testing::Values(LookupCase { "Traditional", AppLanguage::zhHant, "终端", "終端機" },
        LookupCase { "English", AppLanguage::en, "编辑小组件…", "Edit Widgets…" },
        LookupCase { "Japanese", AppLanguage::ja, "完成编辑", "編集を終了" },
        LookupCase { "Korean", AppLanguage::ko, "所有屏幕", "모든 디스플레이" },
        LookupCase { "German", AppLanguage::de, "跟随系统", "Wie System" },
        LookupCase { "SimplifiedIsTheKey", AppLanguage::zhHans, "跟随系统", "跟随系统" },
        LookupCase {
            "SimplifiedShowsTheRowsOwnText", AppLanguage::zhHans, "这台 Mac 一直插着电", "这台电脑一直插着电" },
        LookupCase {
            "TraditionalOfARowWithItsOwnSimplified", AppLanguage::zhHant, "这台 Mac 一直插着电", "這臺電腦一直插著電" },
        LookupCase { "UnknownKeyInEnglish", AppLanguage::en, "没有这一行", "没有这一行" },
        LookupCase { "UnknownKeyInGerman", AppLanguage::de, "没有这一行", "没有这一行" },
        LookupCase { "EmptyKey", AppLanguage::ja, "", "" },
        LookupCase { "TemplateRowItself", AppLanguage::de, "失败：%@", "Fehlgeschlagen: %@" }));

TEST(L10n, FormatFillsTheTranslatedTemplateInTheLocale)
{
    L10nScope scope(AppLanguage::de, QStringLiteral("DE"));
    // The caller passes the untranslated template; format looks it up first and fills in the
    // arguments afterwards. Passing text that is already filled in would find no row.
    EXPECT_EQ(L10n::format(QStringLiteral("复制文件失败：%@"), { "a.txt" }),
        QStringLiteral("Datei konnte nicht kopiert werden: a.txt"));
    // More placeholders than arguments, or arguments of another kind, never crash.
    EXPECT_EQ(L10n::format(QStringLiteral("%d 小时"), {}), QStringLiteral("0 Stunden"));
    EXPECT_EQ(L10n::format(QStringLiteral("%d 小时"), { "x" }), QStringLiteral("0 Stunden"));
}

struct PhraseCase {
    const char* name;
    AppLanguage language;
    // A function rather than a finished string, because the table is built before any test runs.
    // The phrase must be made while the test's scope holds the language.
    std::function<QString()> build;
    QString expected;
};

void PrintTo(const PhraseCase& c, std::ostream* os)
{
    *os << c.name;
}

class L10nPhrase : public testing::TestWithParam<PhraseCase> { };

TEST_P(L10nPhrase, Builds)
{
    L10nScope scope(GetParam().language, QStringLiteral("US"));
    EXPECT_EQ(GetParam().build(), GetParam().expected);
}

QString detail(const char* text)
{
    return L10n::sessionDetail(QString::fromUtf8(text));
}

// Windows are given in minutes. 10080 is exactly a week and has its own name; 20160 divides by
// 1440 and gives "14 days"; 300 divides by 60 and gives "5 hours"; 90 divides by neither and stays
// "90 minutes". An absent, zero or negative length is a dash, yet the caption for an absent one
// falls back to "Weekly usage". For session details only a known leading word followed by a space
// is translated and the rest is kept as it is, so "写入 100%.txt" gives "Writing 100%.txt" and the
// percent sign does not act as a placeholder.
INSTANTIATE_TEST_SUITE_P(Cases, L10nPhrase,
    testing::Values(
        PhraseCase { "OneSessionEnglish", AppLanguage::en, [] { return L10n::terminalCount(1); }, "1 session" },
        PhraseCase { "SessionsEnglish", AppLanguage::en, [] { return L10n::terminalCount(3); }, "3 sessions" },
        PhraseCase { "NoSessionsEnglish", AppLanguage::en, [] { return L10n::terminalCount(0); }, "0 sessions" },
        PhraseCase { "OneSessionGerman", AppLanguage::de, [] { return L10n::terminalCount(1); }, "1 Sitzung" },
        PhraseCase { "SessionsGerman", AppLanguage::de, [] { return L10n::terminalCount(1200); }, "1200 Sitzungen" },
        PhraseCase { "OneSessionJapanese", AppLanguage::ja, [] { return L10n::terminalCount(1); },
            QStringLiteral("1 件のセッション") },
        PhraseCase {
            "SessionsKorean", AppLanguage::ko, [] { return L10n::terminalCount(2); }, QStringLiteral("세션 2개") },
        PhraseCase { "SessionsSimplified", AppLanguage::zhHans, [] { return L10n::terminalCount(5); },
            QStringLiteral("5 个会话") },
        PhraseCase { "OneMoreFileEnglish", AppLanguage::en, [] { return L10n::moreFiles(1); }, "1 more file" },
        PhraseCase { "MoreFilesGerman", AppLanguage::de, [] { return L10n::moreFiles(3); }, "3 weitere Dateien" },
        PhraseCase { "OneMoreFileGerman", AppLanguage::de, [] { return L10n::moreFiles(1); }, "1 weitere Datei" },
        PhraseCase { "MoreFilesTraditional", AppLanguage::zhHant, [] { return L10n::moreFiles(2); },
            QStringLiteral("另外 2 個檔案") },
        PhraseCase { "WindowHours", AppLanguage::en, [] { return L10n::windowName(300); }, "5 hours" },
        PhraseCase { "WindowOneDayEnglish", AppLanguage::en, [] { return L10n::windowName(1440); }, "1 day" },
        PhraseCase { "WindowOneHour", AppLanguage::en, [] { return L10n::windowName(60); }, "1 hour" },
        PhraseCase { "WindowTwoDays", AppLanguage::de, [] { return L10n::windowName(2880); }, "2 Tage" },
        PhraseCase { "WindowMinutes", AppLanguage::en, [] { return L10n::windowName(90); }, "90 minutes" },
        PhraseCase { "WindowWeek", AppLanguage::en, [] { return L10n::windowName(10080); }, "Weekly" },
        PhraseCase { "WindowTwoWeeks", AppLanguage::en, [] { return L10n::windowName(20160); }, "14 days" },
        // Whole days are tested before whole hours; one day is counted in the singular.
        PhraseCase { "WindowOneDay", AppLanguage::de, [] { return L10n::windowName(1440); }, "1 Tag" },
        PhraseCase { "WindowAbsent", AppLanguage::de, [] { return L10n::windowName(std::nullopt); }, "—" },
        PhraseCase { "WindowZero", AppLanguage::en, [] { return L10n::windowName(0); }, "—" },
        PhraseCase { "WindowNegative", AppLanguage::en, [] { return L10n::windowName(-60); }, "—" },
        PhraseCase {
            "CaptionAbsent", AppLanguage::en, [] { return L10n::windowCaption(std::nullopt); }, "Weekly usage" },
        PhraseCase {
            "CaptionWeek", AppLanguage::ja, [] { return L10n::windowCaption(10080); }, QStringLiteral("今週の使用量") },
        PhraseCase { "CaptionFiveHours", AppLanguage::en, [] { return L10n::windowCaption(300); }, "5-hour usage" },
        PhraseCase { "CaptionDays", AppLanguage::de, [] { return L10n::windowCaption(2880); }, "2-Tage-Nutzung" },
        PhraseCase {
            "CaptionMinutes", AppLanguage::ko, [] { return L10n::windowCaption(45); }, QStringLiteral("45분 사용량") },
        PhraseCase {
            "DetailEditing", AppLanguage::en, [] { return detail("编辑 src/main.cpp"); }, "Editing src/main.cpp" },
        PhraseCase { "DetailReadingGerman", AppLanguage::de, [] { return detail("读 README.md"); }, "Liest README.md" },
        PhraseCase { "DetailRunningJapanese", AppLanguage::ja, [] { return detail("运行 make -j3"); },
            QStringLiteral("make -j3 を実行中") },
        PhraseCase {
            "DetailRestKeepsPercent", AppLanguage::en, [] { return detail("写入 100%.txt"); }, "Writing 100%.txt" },
        PhraseCase { "DetailWholeLine", AppLanguage::en, [] { return detail("等你批准"); }, "Needs approval" },
        PhraseCase { "DetailNoPrefix", AppLanguage::en, [] { return detail("思考中"); }, QStringLiteral("思考中") },
        PhraseCase {
            "DetailPrefixNeedsSpace", AppLanguage::en, [] { return detail("读取文件"); }, QStringLiteral("读取文件") },
        PhraseCase { "DetailEmpty", AppLanguage::en, [] { return detail(""); }, "" },
        PhraseCase {
            "DetailSimplified", AppLanguage::zhHans, [] { return detail("编辑 a.h"); }, QStringLiteral("编辑 a.h") }));

struct DayPeriodCase {
    const char* name;
    QString pattern;
    QString expected;
};

void PrintTo(const DayPeriodCase& c, std::ostream* os)
{
    *os << c.name;
}

class L10nWithoutDayPeriod : public testing::TestWithParam<DayPeriodCase> { };

TEST_P(L10nWithoutDayPeriod, DropsOnlyUnquotedDayPeriods)
{
    EXPECT_EQ(L10n::withoutDayPeriod(GetParam().pattern), GetParam().expected);
}

// The letters a, b and B count as day periods only outside quotes, so "h:mm 'a' a" loses just its
// last letter. The space that set the period apart goes with it: "EEE a h:mm" becomes "EEE h:mm"
// with a single space, and nothing is left dangling at either end. Patterns without a period, the
// empty one included, pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, L10nWithoutDayPeriod,
    testing::Values(DayPeriodCase { "Trailing", "h:mm a", "h:mm" }, DayPeriodCase { "Leading", "a h:mm", "h:mm" },
        DayPeriodCase { "NoSpace", QStringLiteral("ah:mm"), "h:mm" },
        DayPeriodCase { "FlexiblePeriods", "h:mm B", "h:mm" }, DayPeriodCase { "NoonMidnight", "h:mm b", "h:mm" },
        DayPeriodCase { "QuotedLetterKept", "h 'at' mm a", "h 'at' mm" },
        DayPeriodCase { "QuotedAKept", "h:mm 'a' a", "h:mm 'a'" },
        DayPeriodCase { "DoubleSpaceClosed", "EEE a h:mm", "EEE h:mm" },
        DayPeriodCase { "NothingToDrop", "HH:mm", "HH:mm" }, DayPeriodCase { "Empty", "", "" }));

struct DateCase {
    const char* name;
    AppLanguage language;
    const char* region;
    // A list of wanted fields, not a finished pattern: order and punctuation come from the locale,
    // so "Md" gives "3/5" in the US, "05/03" in Britain and "5.3." in Germany. The "j" asks for
    // the region's own hour style.
    const char* dateTemplate;
    L10n::DayPeriod dayPeriod;
    QString expected;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}

class L10nFormatter : public testing::TestWithParam<DateCase> { };

TEST_P(L10nFormatter, FormatsTheTemplateForTheLocale)
{
    const DateCase& c = GetParam();
    // The time zone matters as much as the language: Berlin is one hour ahead of UTC on this
    // winter date, which turns 14:07 into the 15:07 that the table expects.
    L10nScope scope(c.language, QString::fromLatin1(c.region), "Europe/Berlin");
    EXPECT_EQ(L10n::formatter(QString::fromLatin1(c.dateTemplate), c.dayPeriod)->format(moment), c.expected);
}

// 15:07 on a Thursday in Berlin. ICU writes a narrow no-break space before "PM".
INSTANTIATE_TEST_SUITE_P(Cases, L10nFormatter,
    testing::Values(DateCase { "UsWeekday", AppLanguage::en, "US", "EEE", L10n::DayPeriod::keep, "Thu" },
        DateCase { "UsMonthDay", AppLanguage::en, "US", "Md", L10n::DayPeriod::keep, "3/5" },
        DateCase { "UsShortMonth", AppLanguage::en, "US", "MMMd", L10n::DayPeriod::keep, "Mar 5" },
        // Templates the locale has no pattern for: the missing field joined by a space, not "(month: …)".
        DateCase { "UsMonthAndWeekday", AppLanguage::en, "US", "MMMMEEE", L10n::DayPeriod::keep, "Thu March" },
        DateCase { "GermanMonthAndWeekday", AppLanguage::de, "DE", "MMMMEEE", L10n::DayPeriod::keep, "Do März" },
        DateCase { "ChineseMonthAndWeekday", AppLanguage::zhHans, "CN", "MMMMEEE", L10n::DayPeriod::keep, "周四 三月" },
        DateCase { "UsTime", AppLanguage::en, "US", "jmm", L10n::DayPeriod::keep, QStringLiteral("3:07\u202fPM") },
        DateCase { "UsTimeWithoutPeriod", AppLanguage::en, "US", "jmm", L10n::DayPeriod::strip, "3:07" },
        DateCase { "BritishMonthDay", AppLanguage::en, "GB", "Md", L10n::DayPeriod::keep, "05/03" },
        DateCase { "BritishShortMonth", AppLanguage::en, "GB", "MMMd", L10n::DayPeriod::keep, "5 Mar" },
        DateCase { "BritishTime", AppLanguage::en, "GB", "jmm", L10n::DayPeriod::keep, "15:07" },
        DateCase { "GermanWeekday", AppLanguage::de, "DE", "EEE", L10n::DayPeriod::keep, "Do" },
        DateCase { "GermanMonthDay", AppLanguage::de, "DE", "Md", L10n::DayPeriod::keep, "5.3." },
        DateCase {
            "GermanShortMonth", AppLanguage::de, "DE", "MMMd", L10n::DayPeriod::keep, QStringLiteral("5. März") },
        DateCase { "GermanTime", AppLanguage::de, "DE", "jmm", L10n::DayPeriod::keep, "15:07" },
        // The hour style follows the region: German words, American clock.
        DateCase {
            "GermanInTheUs", AppLanguage::de, "US", "jmm", L10n::DayPeriod::keep, QStringLiteral("3:07\u202fPM") },
        DateCase { "ChineseWeekday", AppLanguage::zhHans, "CN", "EEE", L10n::DayPeriod::keep, QStringLiteral("周四") },
        DateCase {
            "ChineseShortMonth", AppLanguage::zhHans, "CN", "MMMd", L10n::DayPeriod::keep, QStringLiteral("3月5日") },
        DateCase { "ChineseTime", AppLanguage::zhHans, "CN", "jmm", L10n::DayPeriod::keep, "15:07" },
        DateCase { "JapaneseWeekday", AppLanguage::ja, "JP", "EEE", L10n::DayPeriod::keep, QStringLiteral("木") },
        DateCase { "JapaneseMonthDay", AppLanguage::ja, "JP", "Md", L10n::DayPeriod::keep, "3/5" },
        DateCase { "JapaneseTime", AppLanguage::ja, "JP", "jmm", L10n::DayPeriod::keep, "15:07" }));

TEST(L10n, FormattersAreCachedUntilTheNextRevision)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "UTC");
    const auto first = L10n::formatter(QStringLiteral("jmm"));
    // Compares the formatter objects themselves, not their output: asking again with the same
    // template must return the same one.
    EXPECT_EQ(L10n::formatter(QStringLiteral("jmm")), first);
    // The day period setting is part of what identifies a cached formatter. Without it, the
    // stripped and the full clock would share one entry and whichever came first would win.
    EXPECT_NE(L10n::formatter(QStringLiteral("jmm"), L10n::DayPeriod::strip), first);
    L10n::set(AppLanguage::de);
    // The language change has dropped the cached entry, so the same template now yields another
    // object.
    EXPECT_NE(L10n::formatter(QStringLiteral("jmm")), first);
    // A formatter kept by a caller stays usable after the revision.
    EXPECT_EQ(first->format(moment), QStringLiteral("2:07\u202fPM"));
}

TEST(L10n, TimeZoneChangeMovesTimesAndCountsAsRevision)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("GB"), "UTC");
    EXPECT_EQ(L10n::formatter(QStringLiteral("HHmm"))->format(moment), "14:07");
    QSignalSpy spy(L10n::notifier(), &L10nNotifier::revisionChanged);
    // Read after the scope has settled, and the spy is set up at the same point, so only the two
    // zone changes below are counted.
    const quint64 before = L10n::revision();
    {
        testsupport::EnvGuard tokyo("TZ", "Asia/Tokyo");
        // Changing TZ alone is not enough; L10n has to be told. Tokyo is nine hours ahead of UTC,
        // so 14:07 becomes 23:07.
        L10n::systemTimeZoneDidChange();
        EXPECT_EQ(L10n::revision(), before + 1);
        EXPECT_EQ(L10n::formatter(QStringLiteral("HHmm"))->format(moment), "23:07");
    }
    // The guard has put TZ back to UTC by now, and this second call makes L10n follow. It counts
    // as a change of its own, which gives the two signals.
    L10n::systemTimeZoneDidChange();
    EXPECT_EQ(spy.size(), 2);
}

TEST(L10n, LocaleChangeRereadsTheRegion)
{
    // Declared before the scope so that it outlives it: the source installed below holds a
    // reference to this string until the scope's destructor clears the source.
    QString region = QStringLiteral("US");
    L10nScope scope(AppLanguage::en, region, "UTC");
    // Replaces the scope's own source, which captured a copy and would go on answering "US" after
    // the variable changes.
    L10n::setRegionSource([&region] { return region; });
    L10n::currentLocaleDidChange();
    EXPECT_EQ(L10n::formatter(QStringLiteral("Md"))->format(moment), "3/5");
    // Taken after the first notification, so the difference checked below belongs to the switch to
    // GB alone.
    const quint64 before = L10n::revision();
    region = QStringLiteral("GB");
    // Assigning the variable has no effect by itself; the region is read again on this call, which
    // also renews the formatter for "Md".
    L10n::currentLocaleDidChange();
    EXPECT_EQ(L10n::revision(), before + 1);
    EXPECT_EQ(L10n::localeName(), QStringLiteral("en-GB"));
    EXPECT_EQ(L10n::formatter(QStringLiteral("Md"))->format(moment), "05/03");
}

struct LocaleCase {
    const char* name;
    AppLanguage language;
    const char* region;
    const char* expectedName;
    const char* decimal;
};

void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class L10nFormattingLocale : public testing::TestWithParam<LocaleCase> { };

TEST_P(L10nFormattingLocale, KeepsTheUsersRegion)
{
    const LocaleCase& c = GetParam();
    // The Japanese preference matters only for the row whose choice is the system language, which
    // must come out as "ja-JP".
    L10nScope scope(c.language, QString::fromLatin1(c.region), "UTC", { QStringLiteral("ja-JP") });
    EXPECT_EQ(L10n::localeName(), QString::fromLatin1(c.expectedName));
    // Takes the choice as the user made it, so the system language has to be resolved inside the
    // call and must agree with the name in effect.
    EXPECT_EQ(L10n::formattingLocaleName(c.language), QString::fromLatin1(c.expectedName));
    EXPECT_EQ(L10n::format(QStringLiteral("%.1f"), { 2.5 }), QString::fromLatin1(c.decimal));
}

// The region, not the language, decides the decimal mark: English in Germany writes "2,5". Chinese
// names keep their script between language and region, as in "zh-Hant-TW", and an empty region
// leaves the bare "ko" with no trailing dash.
INSTANTIATE_TEST_SUITE_P(Cases, L10nFormattingLocale,
    testing::Values(LocaleCase { "EnglishInGermany", AppLanguage::en, "DE", "en-DE", "2,5" },
        LocaleCase { "GermanInGermany", AppLanguage::de, "DE", "de-DE", "2,5" },
        LocaleCase { "SimplifiedInChina", AppLanguage::zhHans, "CN", "zh-Hans-CN", "2.5" },
        LocaleCase { "TraditionalInTaiwan", AppLanguage::zhHant, "TW", "zh-Hant-TW", "2.5" },
        LocaleCase { "SystemIsItsResolution", AppLanguage::system, "JP", "ja-JP", "2.5" },
        LocaleCase { "NoRegion", AppLanguage::ko, "", "ko", "2.5" }));

TEST(L10n, VeryShortWeekdaysStartOnSunday)
{
    {
        // Closed before the next scope opens, because the destructor clears the sources instead of
        // restoring those of an enclosing scope. Scopes should therefore not be nested.
        L10nScope scope(AppLanguage::de, QStringLiteral("DE"));
        // Sunday comes first even for Germany, where the week starts on Monday; a caller that
        // wants the local order has to rotate the list.
        EXPECT_EQ(L10n::veryShortWeekdays(), (QStringList { "S", "M", "D", "M", "D", "F", "S" }));
    }
    L10nScope scope(AppLanguage::ja, QStringLiteral("JP"));
    EXPECT_EQ(L10n::veryShortWeekdays().join(QString()), QStringLiteral("日月火水木金土"));
}

}
