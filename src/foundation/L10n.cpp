/*
 * Keeps the interface language and what follows from it: the translated texts, the formatting
 * locale and the cached date formatters. L() looks a Chinese key up in the column of the resolved
 * language. A change of language, system locale or time zone goes through applyLocale(), which
 * renews the locale and drops the caches, and then bumpRevision(), which tells listeners. The
 * state is built at its first use from the sources alone, so sources replaced later take effect
 * only at the next resolve or locale change. Nothing here locks; the calls belong on the main
 * thread.
 */
#include "foundation/L10n.h"

#include "foundation/IcuText.h"
#include "foundation/StringTables.h"
#include "platform/SystemChangeWatcher.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <ctime>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/timezone.h>

namespace {

// The formatters, pattern generator and weekday names are built on demand from localeName and hold
// good only for it; applyLocale() clears all three together.
struct State {
    AppLanguage choice = AppLanguage::system;
    AppLanguage resolved = AppLanguage::en;
    QLocale locale;
    QString localeName;
    quint64 revision = 0;
    QHash<QString, std::shared_ptr<const DateFormatter>> formatters;
    std::unique_ptr<icu::DateTimePatternGenerator> patternGenerator;
    std::optional<QStringList> veryShortWeekdays;
    // The system-change watches, made once the application exists; they live as long as it does.
    QPointer<QObject> observers;
};

// Kept apart from State: building State resolves the system language, which reads these.
struct Sources {
    std::function<QStringList()> preferredLanguages;
    std::function<QString()> region;
};

Sources& sources()
{
    static Sources s;
    return s;
}

// Works on the state it is given and must not call state(): it also runs while that state is still
// being built, where a second entry into the static's initialiser would be undefined behaviour.
void applyLocale(State& s)
{
    s.localeName = L10n::formattingLocaleName(s.resolved);
    s.locale = QLocale(s.localeName);
    s.formatters.clear();
    s.patternGenerator.reset();
    s.veryShortWeekdays.reset();
}

// Call this after applyLocale(): directly connected listeners run inside the emit and must find
// the new locale already in place.
void bumpRevision(State& s)
{
    ++s.revision;
    emit L10n::notifier()->revisionChanged(s.revision);
}

// A name ICU cannot parse gives the root locale, so callers still get neutral patterns and names.
icu::Locale icuLocale(const QString& name)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(name.toStdString(), status);
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

// May be called any number of times. It does nothing while a watcher lives, before the application
// exists, or off the application's thread, where a child of the application must not be made. The
// watcher dies with its parent, which clears the QPointer.
void registerObservers(State& s)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (s.observers || !app || QThread::currentThread() != app->thread())
        return;
    auto* watcher = new SystemChangeWatcher(app);
    QObject::connect(watcher, &SystemChangeWatcher::timeZoneChanged, watcher, &L10n::systemTimeZoneDidChange);
    QObject::connect(watcher, &SystemChangeWatcher::localeChanged, watcher, &L10n::currentLocaleDidChange);
    s.observers = watcher;
}

// Lets resolvedIfSettled() find out whether the state exists without calling state(), which would
// build it. It is set last, once the language and locale are filled in.
bool stateMade = false;

State& state()
{
    // Starts as the system's language; resolving reads only the sources, never this state.
    static State& s = *[] {
        // Allocated and never deleted, so code that runs during static destruction can still read
        // the language.
        auto* initial = new State;
        initial->resolved = L10n::resolve(AppLanguage::system);
        applyLocale(*initial);
        stateMade = true;
        return initial;
    }();
    return s;
}

int columnOf(AppLanguage language)
{
    switch (language) {
    case AppLanguage::zhHant:
        return 0;
    case AppLanguage::en:
        return 1;
    case AppLanguage::ja:
        return 2;
    case AppLanguage::ko:
        return 3;
    case AppLanguage::de:
        return 4;
    case AppLanguage::system:
    case AppLanguage::zhHans:
        break;
    }
    // Simplified Chinese has no column because the keys are themselves its texts.
    return -1;
}

// "zh_HK.UTF-8@euro" → "zh-hk"; Qt's BCP 47 names pass through lower-cased.
QString normalisedLanguage(const QString& name)
{
    QString s = name.trimmed().toLower();
    const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        s.truncate(cut);
    s.replace(u'_', u'-');
    return s;
}

}

QString L(const QString& key)
{
    const int column = columnOf(L10n::resolved());
    if (column < 0)
        return StringTables::builtIn().shownKey(key).value_or(key);
    return StringTables::builtIn().lookup(key, column).value_or(key);
}

void L10n::set(AppLanguage choice)
{
    State& s = state();
    s.choice = choice;
    const AppLanguage resolved = resolve(choice);
    // While the revision is still 0 no change has been announced, so the call goes through even
    // when the language matches the one state() began with. Later, moving from system to an
    // explicit choice of the same language only records the choice.
    if (resolved == s.resolved && s.revision != 0) {
        registerObservers(s);
        return;
    }
    s.resolved = resolved;
    applyLocale(s);
    bumpRevision(s);
    registerObservers(s);
}

AppLanguage L10n::choice()
{
    return state().choice;
}

AppLanguage L10n::resolved()
{
    return state().resolved;
}

std::optional<AppLanguage> L10n::resolvedIfSettled()
{
    if (!stateMade)
        return std::nullopt;
    return state().resolved;
}

const QLocale& L10n::locale()
{
    return state().locale;
}

QString L10n::localeName()
{
    return state().localeName;
}

quint64 L10n::revision()
{
    State& s = state();
    // set() may have run before the application existed; caches read the revision often, so the
    // watches start here at the latest.
    registerObservers(s);
    return s.revision;
}

AppLanguage L10n::resolve(AppLanguage choice)
{
    if (choice != AppLanguage::system)
        return choice;
    return resolve(choice, preferredLanguages());
}

AppLanguage L10n::resolve(AppLanguage choice, const QStringList& preferred)
{
    if (choice != AppLanguage::system)
        return choice;
    // The user's order decides, and languages without texts are passed over: "fr-FR", "ja-JP",
    // "en-US" gives Japanese.
    for (const QString& name : preferred) {
        const QString language = normalisedLanguage(name);
        if (language.startsWith(u"zh")) {
            // "zh-hant-sg" is traditional by its script and "zh-hk" by its region; a plain "zh" or
            // "zh-cn" falls to simplified.
            const bool traditional = language.contains(u"hant") || language.endsWith(u"-tw")
                || language.endsWith(u"-hk") || language.endsWith(u"-mo");
            return traditional ? AppLanguage::zhHant : AppLanguage::zhHans;
        }
        if (language.startsWith(u"en"))
            return AppLanguage::en;
        if (language.startsWith(u"ja"))
            return AppLanguage::ja;
        if (language.startsWith(u"ko"))
            return AppLanguage::ko;
        if (language.startsWith(u"de"))
            return AppLanguage::de;
    }
    return AppLanguage::en;
}

QStringList L10n::preferredLanguages()
{
    if (sources().preferredLanguages)
        return sources().preferredLanguages();
    return QLocale::system().uiLanguages();
}

QString L10n::formattingLocaleName(AppLanguage language)
{
    // system has no locale name of its own, so it is replaced by a concrete language first.
    if (language == AppLanguage::system)
        language = resolve(AppLanguage::system);
    const QString region
        = sources().region ? sources().region() : QLocale::territoryToCode(QLocale::system().territory());
    QString name = AppLanguages::rawValue(language);
    // Without a known region the language name stands alone, and the locale then uses that
    // language's default region.
    if (!region.isEmpty() && region != u"AnyTerritory")
        name += u'-' + region;
    return name;
}

QLocale L10n::formattingLocale(AppLanguage language)
{
    return QLocale(formattingLocaleName(language));
}

void L10n::setPreferredLanguagesSource(std::function<QStringList()> source)
{
    sources().preferredLanguages = std::move(source);
}

void L10n::setRegionSource(std::function<QString()> source)
{
    sources().region = std::move(source);
}

L10nNotifier* L10n::notifier()
{
    static L10nNotifier* notifier = new L10nNotifier;
    return notifier;
}

void L10n::systemTimeZoneDidChange()
{
    // libc, Qt's local time and ICU each keep the zone they read first.
    tzset();
    // adoptDefault() takes ownership of the detected zone, so it is not deleted here. The zones
    // are renewed before the call below, because listeners may rebuild their formatters as soon as
    // the revision steps.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    currentLocaleDidChange();
}

void L10n::currentLocaleDidChange()
{
    State& s = state();
    applyLocale(s);
    bumpRevision(s);
}

std::shared_ptr<const DateFormatter> L10n::formatter(const QString& dateTemplate, DayPeriod dayPeriod)
{
    State& s = state();
    const bool stripDayPeriod = dayPeriod == DayPeriod::strip;
    // The two forms of one template are cached apart: "jmm" and "jmm|digits". With one key,
    // whichever was asked for first would be returned for both.
    const QString key = stripDayPeriod ? dateTemplate + QStringLiteral("|digits") : dateTemplate;
    if (const auto found = s.formatters.constFind(key); found != s.formatters.constEnd())
        return *found;

    // If ICU gives no generator or no pattern, the template letters themselves serve as the
    // pattern.
    QString pattern = dateTemplate;
    if (!s.patternGenerator) {
        UErrorCode status = U_ZERO_ERROR;
        s.patternGenerator.reset(icu::DateTimePatternGenerator::createInstance(icuLocale(s.localeName), status));
        if (U_FAILURE(status))
            s.patternGenerator.reset();
        // A template the locale has no pattern for gets its missing fields appended: by default as
        // "Sat (month: December)", a form no user reads as a date. A space joins them instead.
        for (int field = 0; s.patternGenerator && field < UDATPG_FIELD_COUNT; ++field)
            s.patternGenerator->setAppendItemFormat(UDateTimePatternField(field), icu::UnicodeString(u"{0} {1}"));
    }
    if (s.patternGenerator) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString best = s.patternGenerator->getBestPattern(toIcu(dateTemplate), status);
        if (U_SUCCESS(status) && !best.isEmpty())
            pattern = fromIcu(best);
    }
    // Stripping follows the pattern lookup, since only the localised pattern shows where the day
    // period stands: for "jmm" a 12-hour locale may give "h:mm a", which becomes "h:mm".
    if (stripDayPeriod)
        pattern = withoutDayPeriod(pattern);

    auto formatter = std::make_shared<const DateFormatter>(pattern, s.localeName);
    s.formatters.insert(key, formatter);
    return formatter;
}

QString L10n::clockTime(const QDateTime& at)
{
    return formatter(QStringLiteral("jmm"), DayPeriod::strip)->format(at);
}

QString L10n::withoutDayPeriod(const QString& pattern)
{
    QString kept;
    kept.reserve(pattern.size());
    bool literal = false;
    for (const QChar c : pattern) {
        // Each quote flips the state, so a doubled quote, which stands for a literal apostrophe,
        // flips it twice and leaves it as it was.
        if (c == u'\'') {
            literal = !literal;
            kept.append(c);
        } else if (literal || (c != u'a' && c != u'b' && c != u'B')) {
            kept.append(c);
        }
    }
    // A removed field leaves its space behind: "a h:mm" becomes " h:mm" and is trimmed, and "h:mm
    // a z" becomes "h:mm  z" and is closed up to "h:mm z".
    kept = kept.trimmed();
    kept.replace(QStringLiteral("  "), QStringLiteral(" "));
    return kept;
}

namespace {

QStringList readVeryShortWeekdays(const QString& localeName)
{
    static const QStringList fallback = { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("T"),
        QStringLiteral("W"), QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("S") };
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(localeName), status);
    if (U_FAILURE(status))
        return fallback;
    int32_t count = 0;
    const icu::UnicodeString* days
        = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    // ICU's list starts with an unused slot; Sunday is UCAL_SUNDAY (1).
    if (!days || count < 8)
        return fallback;
    QStringList names;
    // The days sit at indices 1 to 7, which is why fewer than 8 entries were refused above.
    for (int day = UCAL_SUNDAY; day <= UCAL_SATURDAY; ++day)
        names << fromIcu(days[day]);
    return names;
}

}

QStringList L10n::veryShortWeekdays()
{
    State& s = state();
    // The fallback letters are cached too, so a failed read is not tried again until the locale is
    // next applied.
    if (!s.veryShortWeekdays)
        s.veryShortWeekdays = readVeryShortWeekdays(s.localeName);
    return *s.veryShortWeekdays;
}

QString L10n::format(const QString& key, std::initializer_list<TemplateArg> args)
{
    return TextTemplate::fill(L(key), args, locale());
}

QString L10n::sessionDetail(const QString& text)
{
    if (resolved() == AppLanguage::zhHans || text.isEmpty())
        return text;
    // L() returns the key when no table has it, so a different text means the whole phrase has its
    // own translation. That is tried before the prefixes.
    const QString whole = L(text);
    if (whole != text)
        return whole;
    static const std::array<QString, 4> prefixes
        = { QStringLiteral("编辑 "), QStringLiteral("写入 "), QStringLiteral("运行 "), QStringLiteral("读 ") };
    for (const QString& prefix : prefixes) {
        // Only the verb is translated: "编辑 a.txt" fills the row "编辑 %@" with "a.txt". The prefix
        // includes its space, so a longer word that merely begins the same way does not match.
        if (text.startsWith(prefix))
            return format(prefix + QStringLiteral("%@"), { text.mid(prefix.size()) });
    }
    return text;
}

QString L10n::terminalCount(int count)
{
    // German and English need a singular, which one counted row cannot give; the other languages
    // use the row for every number. A count of 0 takes the plural: "0 sessions".
    switch (resolved()) {
    case AppLanguage::de:
        return count == 1 ? QStringLiteral("1 Sitzung") : QString::number(count) + QStringLiteral(" Sitzungen");
    case AppLanguage::en:
        return count == 1 ? QStringLiteral("1 session") : QString::number(count) + QStringLiteral(" sessions");
    default:
        return format(QStringLiteral("%d 个会话"), { count });
    }
}

QString L10n::moreFiles(int count)
{
    switch (resolved()) {
    case AppLanguage::de:
        return count == 1 ? QStringLiteral("1 weitere Datei")
                          : QString::number(count) + QStringLiteral(" weitere Dateien");
    case AppLanguage::en:
        return count == 1 ? QStringLiteral("1 more file") : QString::number(count) + QStringLiteral(" more files");
    default:
        return format(QStringLiteral("另外 %d 个文件"), { count });
    }
}

namespace {

constexpr int minutesPerWeek = 10080;
constexpr int minutesPerDay = 1440;
constexpr int minutesPerHour = 60;

}

QString L10n::windowName(std::optional<int> minutes)
{
    if (!minutes || *minutes < 1)
        return QStringLiteral("—");
    const int m = *minutes;
    // The tests run from the largest unit down, and the order matters: 10080 is also 7 whole days,
    // and 1440 is also 24 whole hours. So 4320 is named as 3 days, 300 as 5 hours and 90 as 90
    // minutes.
    if (m == minutesPerWeek)
        return L(QStringLiteral("每周"));
    // One day and one hour have rows of their own: the counted forms are plural in most languages.
    if (m == minutesPerDay)
        return L(QStringLiteral("1 天"));
    if (m % minutesPerDay == 0)
        return format(QStringLiteral("%d 天"), { m / minutesPerDay });
    if (m == minutesPerHour)
        return L(QStringLiteral("1 小时"));
    if (m % minutesPerHour == 0)
        return format(QStringLiteral("%d 小时"), { m / minutesPerHour });
    return format(QStringLiteral("%d 分钟"), { m });
}

QString L10n::windowCaption(std::optional<int> minutes)
{
    // Unlike windowName(), which shows a dash, a missing or non-positive length is captioned as
    // the week. Below this line m is at least 1, so a zero cannot pass as a whole number of days.
    if (!minutes || *minutes < 1 || *minutes == minutesPerWeek)
        return L(QStringLiteral("本周用量"));
    const int m = *minutes;
    // No separate rows for one day or one hour here: 1440 fills the counted day caption with 1.
    if (m % minutesPerDay == 0)
        return format(QStringLiteral("%d 天用量"), { m / minutesPerDay });
    if (m % minutesPerHour == 0)
        return format(QStringLiteral("%d 小时用量"), { m / minutesPerHour });
    return format(QStringLiteral("%d 分钟用量"), { m });
}
