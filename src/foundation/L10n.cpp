#include "foundation/L10n.h"

#include "foundation/StringTables.h"

#include <QRegularExpression>

namespace {

struct State {
    AppLanguage choice = AppLanguage::system;
    AppLanguage resolved = AppLanguage::en;
    QLocale locale;
    QString localeName;
    quint64 revision = 0;
    bool started = false;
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

State& state();

void applyLocale(State& s)
{
    s.localeName = L10n::formattingLocaleName(s.resolved);
    s.locale = QLocale(s.localeName);
}

State& state()
{
    static State s;
    if (!s.started) {
        s.started = true;
        s.resolved = L10n::resolve(AppLanguage::system);
        applyLocale(s);
    }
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
        return key;
    return StringTables::lookup(key, column).value_or(key);
}

void L10n::set(AppLanguage choice)
{
    State& s = state();
    s.choice = choice;
    const AppLanguage resolved = resolve(choice);
    if (resolved == s.resolved && s.revision != 0)
        return;
    s.resolved = resolved;
    applyLocale(s);
    ++s.revision;
}

AppLanguage L10n::choice()
{
    return state().choice;
}

AppLanguage L10n::resolved()
{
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
    return state().revision;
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
    for (const QString& name : preferred) {
        const QString language = normalisedLanguage(name);
        if (language.startsWith(u"zh")) {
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
    if (language == AppLanguage::system)
        language = resolve(AppLanguage::system);
    const QString region
        = sources().region ? sources().region() : QLocale::territoryToCode(QLocale::system().territory());
    QString name = AppLanguages::rawValue(language);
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
