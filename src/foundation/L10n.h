#pragma once

#include "foundation/AppLanguage.h"
#include "foundation/DateFormatter.h"
#include "foundation/TextTemplate.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Every interface text is written in Simplified Chinese where it is used; that text is the key of the
// translation tables built into the program. Returns the text in the interface language, the key itself
// when no table has it.
QString L(const QString& key);

class L10nNotifier : public QObject {
    Q_OBJECT
signals:
    void revisionChanged(quint64 revision);
};

// The interface-language state. Runs on the main thread, like everything that shows text.
class L10n {
public:
    // Applies the user's choice. The first call always counts as a change; later calls change the
    // revision only when the language they resolve to differs.
    static void set(AppLanguage choice);
    // The choice as last given to set(); system before any call.
    static AppLanguage choice();
    // The language texts are shown in; never system.
    static AppLanguage resolved();
    // The same, but only once something has asked for the language or set it; reading it does not
    // settle the language itself (fonts ask for it while tests are still being registered).
    static std::optional<AppLanguage> resolvedIfSettled();
    // Locale for dates and numbers: the interface language with the user's region.
    static const QLocale& locale();
    // Same as locale(), as an ICU/BCP 47 name such as "de-US" or "zh-Hans-CN".
    static QString localeName();
    // Grows by one whenever the language, the formatting locale, or the system's locale or time zone
    // changes. Caches of localised text compare it to know when to rebuild.
    static quint64 revision();

    // The language a choice stands for: the choice itself, or for system the first preferred language
    // of the user that the program has texts for (English when none).
    static AppLanguage resolve(AppLanguage choice);
    static AppLanguage resolve(AppLanguage choice, const QStringList& preferredLanguages);
    // The user's preferred languages, most preferred first.
    static QStringList preferredLanguages();

    // The locale for dates and numbers in a language: that language with the user's region, so dates
    // follow the interface language but keep, for example, the region's hour style.
    static QString formattingLocaleName(AppLanguage language);
    static QLocale formattingLocale(AppLanguage language);

    enum class DayPeriod { keep, strip };
    // A date formatter for a template of pattern letters ("EEE", "Md", "MMMd", "jmm", …), laid out the
    // way locale() writes those fields, in the current time zone. Cached until the next revision; a
    // formatter a caller keeps stays usable after it.
    static std::shared_ptr<const DateFormatter> formatter(
        const QString& dateTemplate, DayPeriod dayPeriod = DayPeriod::keep);
    // The time of day as every clock readout shows it (the band, the clock's ear, cards and calendar):
    // hours and minutes in the locale's hour cycle, without a day period. One form, so two clocks on
    // screen at once never disagree ("3:18" beside "3:18 PM").
    static QString clockTime(const QDateTime& at);
    // A date pattern without its day-period fields (a, b, B); quoted literals are kept.
    static QString withoutDayPeriod(const QString& pattern);

    // The very short stand-alone weekday names of locale(), Sunday first ("S", "M", "T", … when ICU has
    // none).
    static QStringList veryShortWeekdays();

    // L(key) filled with arguments in locale().
    static QString format(const QString& key, std::initializer_list<TemplateArg> args);

    // Phrases whose wording depends on a number or on a prefix.
    static QString sessionDetail(const QString& text);
    static QString terminalCount(int count);
    static QString moreFiles(int count);
    static QString windowName(std::optional<int> minutes);
    static QString windowCaption(std::optional<int> minutes);

    // What the system-change watches call; public so a caller that learns of a change first can pass
    // it on.
    static void systemTimeZoneDidChange();
    static void currentLocaleDidChange();

    // Emits revisionChanged() after every revision step.
    static L10nNotifier* notifier();

    // Replaces where the preferred languages come from (tests); an empty function restores the system.
    static void setPreferredLanguagesSource(std::function<QStringList()> source);
    // Replaces where the user's region comes from (tests); an empty function restores the system.
    static void setRegionSource(std::function<QString()> source);
};
