#include "foundation/Prefs.h"

#include "foundation/BackgroundFiles.h"
#include "foundation/L10n.h"
#include "foundation/StoredValue.h"
#include "platform/InstalledApps.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "records/MonotonicClock.h"
#include "records/WallClock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QObject>
#include <algorithm>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

namespace {

const std::string languageKey = "language";
const std::string providerKey = "quotaProvider";
const std::string providersKey = "quotaProviders";
const std::string styleKey = "islandStyle";
const std::string borderKey = "islandBorder";
const std::string hoverGlowKey = "islandHoverGlow";
const std::string catKey = "petCat";
const std::string noticesKey = "notices";
const std::string wechatNoticesKey = "wechatNotices";
const std::string chatPrimaryKey = "chatPrimary";
const std::string chatAppsKey = "chat.apps";

namespace BackgroundKeys {
const std::string kind = "background.kind";
const std::string imageFile = "background.imageFile";
const std::string videoFile = "background.videoFile";
const std::string imageName = "background.imageName";
const std::string videoName = "background.videoName";
const std::string strength = "background.strength";
const std::string blur = "background.blur";
}

// How long the installed chat apps found by one detection stay valid, in seconds of uptime.
constexpr double chatCacheLifetime = 5;

// Known providers in the given order, each once (the first occurrence kept).
std::vector<ProviderID> uniqueProviders(const std::vector<std::string>& raw)
{
    std::vector<ProviderID> out;
    for (const auto& text : raw) {
        auto provider = ProviderIDs::fromRawValue(QString::fromStdString(text));
        if (provider && std::find(out.begin(), out.end(), *provider) == out.end())
            out.push_back(*provider);
    }
    return out;
}

std::vector<std::string> rawProviders(const std::vector<ProviderID>& providers)
{
    std::vector<std::string> out;
    for (ProviderID provider : providers)
        out.push_back(ProviderIDs::rawValue(provider).toStdString());
    return out;
}

std::vector<ChatApp> uniqueChatApps(const std::vector<ChatApp>& apps)
{
    std::vector<ChatApp> out;
    for (ChatApp app : apps) {
        if (std::find(out.begin(), out.end(), app) == out.end())
            out.push_back(app);
    }
    return out;
}

std::optional<QString> storedText(const UserDefaults& defaults, const std::string& key)
{
    auto text = defaults.string(key);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

}

namespace IslandStyles {

QString rawValue(IslandStyle style)
{
    switch (style) {
    case IslandStyle::classic:
        return QStringLiteral("classic");
    case IslandStyle::frosted:
        return QStringLiteral("frosted");
    case IslandStyle::glass:
        return QStringLiteral("glass");
    case IslandStyle::ios:
        return QStringLiteral("ios");
    }
    return QStringLiteral("classic");
}

std::optional<IslandStyle> fromRawValue(const QString& raw)
{
    for (IslandStyle style : allCases) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

}

namespace ChatPrimaries {

QString rawValue(ChatPrimary primary)
{
    switch (primary) {
    case ChatPrimary::language:
        return QStringLiteral("language");
    case ChatPrimary::wechat:
        return QStringLiteral("wechat");
    case ChatPrimary::whatsapp:
        return QStringLiteral("whatsapp");
    }
    return QStringLiteral("language");
}

std::optional<ChatPrimary> fromRawValue(const QString& raw)
{
    for (ChatPrimary primary : allCases) {
        if (rawValue(primary) == raw)
            return primary;
    }
    return std::nullopt;
}

}

Prefs& Prefs::shared()
{
    static Prefs* instance = [] {
        auto* prefs = new Prefs(UserDefaults::standard());
        // Texts built from here on must already be in the user's language.
        L10n::set(prefs->language());
        return prefs;
    }();
    return *instance;
}

Prefs::Prefs(UserDefaults& defaults, Neighbours neighbours)
    : Prefs(defaults, NotificationCenter::defaultCenter(), std::move(neighbours))
{
}

Prefs::Prefs(UserDefaults& defaults, NotificationCenter& center, Neighbours neighbours)
    : m_defaults(defaults)
    , m_center(center)
    , m_neighbours(std::move(neighbours))
    , m_mainContext(std::make_unique<QObject>())
{
    // Results of the import queue are for the main thread, wherever the preferences were made.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_mainContext->moveToThread(app->thread());
}

Prefs::~Prefs()
{
    // A copy in progress finishes; its result, queued for the main thread, is dropped with the context.
    if (m_importQueue)
        m_importQueue->stop();
}

QStringList Prefs::imageTypes()
{
    return {
        QStringLiteral("image/png"),
        QStringLiteral("image/jpeg"),
        QStringLiteral("image/heic"),
        QStringLiteral("image/gif"),
        QStringLiteral("image/tiff"),
        QStringLiteral("image/webp"),
        QStringLiteral("image/bmp"),
    };
}

QStringList Prefs::videoTypes()
{
    QMimeDatabase mimes;
    QStringList out;
    for (const char* name : { "video/mp4", "video/quicktime", "video/x-m4v" }) {
        if (mimes.mimeTypeForName(QString::fromLatin1(name)).isValid())
            out << QString::fromLatin1(name);
    }
    return out;
}

void Prefs::setProviderDetector(ProviderDetection detector)
{
    m_neighbours.providerDetector = std::move(detector);
}

void Prefs::setChatWatcherFound(std::function<bool(ChatApp)> found)
{
    m_neighbours.chatWatcherFound = std::move(found);
}

void Prefs::post(const QString& area)
{
    m_center.post(didChange, nullptr, { { QStringLiteral("change"), area } });
}

bool Prefs::flag(const std::string& key, bool fallback) const
{
    return m_defaults.boolean(key).value_or(fallback);
}

void Prefs::setFlag(const std::string& key, bool on, const QString& area)
{
    m_defaults.setBool(key, on);
    post(area);
}

double Prefs::uptime() const
{
    return m_neighbours.uptime ? m_neighbours.uptime() : monotonicNow();
}

double Prefs::wallClock() const
{
    return m_neighbours.wallClock ? m_neighbours.wallClock() : wallNow();
}

IslandBehavior Prefs::behavior() const
{
    return IslandBehavior::load(m_defaults);
}

void Prefs::setBehavior(const IslandBehavior& behavior)
{
    IslandBehavior::save(behavior, m_defaults);
    post(QStringLiteral("island"));
}

AppLanguage Prefs::language() const
{
    return StoredValue::enumeration(m_defaults, languageKey, AppLanguages::fromRawValue).value_or(AppLanguage::system);
}

void Prefs::setLanguage(AppLanguage language)
{
    m_defaults.setString(languageKey, AppLanguages::rawValue(language).toStdString());
    L10n::set(language);
    post(QStringLiteral("language"));
}

ProviderID Prefs::provider() const
{
    return StoredValue::enumeration(m_defaults, providerKey, ProviderIDs::fromRawValue).value_or(ProviderID::grok);
}

std::vector<ProviderID> Prefs::quotaProviders()
{
    if (auto stored = m_defaults.strings(providersKey)) {
        std::vector<ProviderID> providers = uniqueProviders(*stored);
        if (!providers.empty())
            return providers;
    }

    ProviderID primary = provider();
    std::vector<ProviderID> providers { primary };
    std::map<ProviderID, ProviderInstall> found;
    if (m_neighbours.providerDetector)
        found = m_neighbours.providerDetector();
    for (ProviderID candidate : ProviderIDs::allCases) {
        bool offered
            = candidate == ProviderID::grok || candidate == ProviderID::codex || candidate == ProviderID::claude;
        if (!offered || candidate == primary)
            continue;
        auto it = found.find(candidate);
        if (it != found.end() && it->second.installed)
            providers.push_back(candidate);
    }
    // A migration, not a user's change: nobody needs to hear about it.
    m_defaults.setStrings(providersKey, rawProviders(providers));
    return providers;
}

void Prefs::storeProviders(const std::vector<ProviderID>& providers)
{
    std::vector<ProviderID> list = uniqueProviders(rawProviders(providers));
    if (list.empty())
        list = { provider() };
    m_defaults.setValues({
        { providersKey, rawProviders(list) },
        { providerKey, ProviderIDs::rawValue(list.front()).toStdString() },
    });
}

void Prefs::setQuotaProviders(const std::vector<ProviderID>& providers)
{
    storeProviders(providers);
    post(QStringLiteral("provider"));
}

void Prefs::setProvider(ProviderID chosen)
{
    std::vector<ProviderID> providers = quotaProviders();
    if (!providers.empty() && providers.front() == chosen) {
        m_defaults.setString(providerKey, ProviderIDs::rawValue(chosen).toStdString());
        post(QStringLiteral("provider"));
        return;
    }
    std::erase(providers, chosen);
    providers.insert(providers.begin(), chosen);
    setQuotaProviders(providers);
}

BackgroundConfig Prefs::background() const
{
    BackgroundConfig c;
    c.kind = StoredValue::enumeration(m_defaults, BackgroundKeys::kind, BackgroundKinds::fromRawValue)
                 .value_or(BackgroundKind::none);
    c.imageFile = storedText(m_defaults, BackgroundKeys::imageFile);
    c.videoFile = storedText(m_defaults, BackgroundKeys::videoFile);
    c.imageName = storedText(m_defaults, BackgroundKeys::imageName);
    c.videoName = storedText(m_defaults, BackgroundKeys::videoName);
    if (auto strength = StoredValue::number(m_defaults, BackgroundKeys::strength))
        c.strength = std::clamp(*strength, 0.1, 1.0);
    if (auto blur = StoredValue::number(m_defaults, BackgroundKeys::blur))
        c.blur = std::clamp(*blur, 0.0, 20.0);
    return c;
}

void Prefs::setBackground(const BackgroundConfig& c)
{
    std::map<std::string, nlohmann::json> values {
        { BackgroundKeys::kind, BackgroundKinds::rawValue(c.kind).toStdString() },
        { BackgroundKeys::strength, c.strength },
        { BackgroundKeys::blur, c.blur },
    };
    std::vector<std::string> removals;
    auto put = [&](const std::string& key, const std::optional<QString>& text) {
        if (text)
            values[key] = text->toStdString();
        else
            removals.push_back(key);
    };
    put(BackgroundKeys::imageFile, c.imageFile);
    put(BackgroundKeys::videoFile, c.videoFile);
    put(BackgroundKeys::imageName, c.imageName);
    put(BackgroundKeys::videoName, c.videoName);
    m_defaults.setValues(values, removals);
    post(QStringLiteral("background"));
}

void Prefs::importBackground(
    const QString& chosenFile, BackgroundKind kind, std::function<void(const BackgroundImport&)> done)
{
    QObject* context = m_mainContext.get();
    if (kind == BackgroundKind::none) {
        if (done)
            runOnMain(context, [done] { done({}); });
        return;
    }
    if (!m_importQueue)
        m_importQueue = std::make_unique<SerialQueue>("tarnlight.background.import", SerialQueue::Priority::Utility);
    const QString folder = BackgroundFiles::folder();
    const QString name = BackgroundFiles::importName(BackgroundKinds::rawValue(kind), wallClock(), chosenFile);
    m_importQueue->async([this, context, chosenFile, kind, folder, name, done = std::move(done)] {
        BackgroundFiles::Copy copy = BackgroundFiles::copyIn(chosenFile, folder, name);
        runOnMain(context, [this, chosenFile, kind, folder, copy = std::move(copy), done] {
            BackgroundImport result = copy.fileName ? finishImport(chosenFile, kind, folder, copy.fileName)
                                                    : BackgroundImport { {}, copy.error };
            if (done)
                done(result);
        });
    });
}

BackgroundImport Prefs::finishImport(
    const QString& chosenFile, BackgroundKind kind, const QString& folder, const std::optional<QString>& fileName)
{
    BackgroundConfig c = background();
    QString shownName = QFileInfo(chosenFile).fileName();
    std::optional<QString> previous;
    if (kind == BackgroundKind::image) {
        previous = c.imageFile;
        c.imageFile = fileName;
        c.imageName = shownName;
    } else {
        previous = c.videoFile;
        c.videoFile = fileName;
        c.videoName = shownName;
    }
    c.kind = kind;
    setBackground(c);
    if (previous && *previous != *fileName)
        BackgroundFiles::removeReplaced(folder, *previous);
    return { fileName, QString() };
}

IslandStyle Prefs::style() const
{
    return StoredValue::enumeration(m_defaults, styleKey, IslandStyles::fromRawValue).value_or(IslandStyle::classic);
}

void Prefs::setStyle(IslandStyle style)
{
    m_defaults.setString(styleKey, IslandStyles::rawValue(style).toStdString());
    post(QStringLiteral("style"));
}

bool Prefs::border() const
{
    return flag(borderKey, false);
}
void Prefs::setBorder(bool on)
{
    setFlag(borderKey, on, QStringLiteral("style"));
}
bool Prefs::hoverGlow() const
{
    return flag(hoverGlowKey, true);
}
void Prefs::setHoverGlow(bool on)
{
    setFlag(hoverGlowKey, on, QStringLiteral("style"));
}
bool Prefs::catOn() const
{
    return flag(catKey, true);
}
void Prefs::setCatOn(bool on)
{
    setFlag(catKey, on, QStringLiteral("pet"));
}
bool Prefs::notices() const
{
    return flag(noticesKey, true);
}
void Prefs::setNotices(bool on)
{
    setFlag(noticesKey, on, QStringLiteral("notices"));
}
bool Prefs::wechatNotices() const
{
    return flag(wechatNoticesKey, true);
}
void Prefs::setWechatNotices(bool on)
{
    setFlag(wechatNoticesKey, on, QStringLiteral("wechat"));
}

ChatPrimary Prefs::chatPrimary() const
{
    return StoredValue::enumeration(m_defaults, chatPrimaryKey, ChatPrimaries::fromRawValue)
        .value_or(ChatPrimary::language);
}

ChatApp Prefs::defaultChatApp() const
{
    switch (chatPrimary()) {
    case ChatPrimary::wechat:
        return ChatApp::wechat;
    case ChatPrimary::whatsapp:
        return ChatApp::whatsapp;
    case ChatPrimary::language:
        break;
    }
    AppLanguage resolved = L10n::resolved();
    return resolved == AppLanguage::en || resolved == AppLanguage::de ? ChatApp::whatsapp : ChatApp::wechat;
}

std::vector<ChatApp> Prefs::detectChatApps() const
{
    const InstalledApps& apps = m_neighbours.apps ? *m_neighbours.apps : InstalledApps::system();
    std::vector<ChatApp> out;
    for (ChatApp app : ChatApps::allCases) {
        bool found = m_neighbours.chatWatcherFound && m_neighbours.chatWatcherFound(app);
        for (const QString& bundleID : ChatApps::bundleIDs(app)) {
            if (found)
                break;
            found = apps.hasApplication(bundleID);
        }
        if (found)
            out.push_back(app);
    }
    return out;
}

std::vector<ChatApp> Prefs::chatApps()
{
    if (auto stored = m_defaults.strings(chatAppsKey)) {
        std::vector<ChatApp> apps;
        for (const auto& text : *stored) {
            if (auto app = ChatApps::fromRawValue(QString::fromStdString(text)))
                apps.push_back(*app);
        }
        apps = uniqueChatApps(apps);
        if (!apps.empty())
            return apps;
    }
    const double now = uptime();
    const ChatPrimary primary = chatPrimary();
    const AppLanguage language = L10n::resolved();
    if (m_installedChatCache && now < m_installedChatCache->at + chatCacheLifetime
        && m_installedChatCache->primary == primary && m_installedChatCache->language == language)
        return m_installedChatCache->apps;
    std::vector<ChatApp> apps = detectChatApps();
    if (apps.empty())
        apps = { defaultChatApp() };
    m_installedChatCache = ChatCache { now, primary, language, apps };
    return apps;
}

void Prefs::setChatApps(const std::vector<ChatApp>& apps)
{
    std::vector<ChatApp> list = uniqueChatApps(apps);
    if (list.empty())
        list = { defaultChatApp() };
    std::vector<std::string> raw;
    for (ChatApp app : list)
        raw.push_back(ChatApps::rawValue(app).toStdString());
    m_defaults.setStrings(chatAppsKey, raw);
    post(QStringLiteral("wechat"));
}
