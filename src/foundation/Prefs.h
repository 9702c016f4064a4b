#pragma once

#include "foundation/AppLanguage.h"
#include "foundation/BackgroundConfig.h"
#include "foundation/ChatApp.h"
#include "foundation/IslandBehavior.h"
#include "foundation/ProviderID.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InstalledApps;
class NotificationCenter;
class UserDefaults;

// The island's fill and outline look.
enum class IslandStyle {
    classic,
    frosted,
    glass,
    ios,
};

// Which chat app the single-app chat view follows; `language` lets the interface language decide.
enum class ChatPrimary {
    language,
    wechat,
    whatsapp,
};

namespace IslandStyles {
inline constexpr std::array<IslandStyle, 4> allCases = {
    IslandStyle::classic,
    IslandStyle::frosted,
    IslandStyle::glass,
    IslandStyle::ios,
};
QString rawValue(IslandStyle style);
std::optional<IslandStyle> fromRawValue(const QString& raw);
}

namespace ChatPrimaries {
inline constexpr std::array<ChatPrimary, 3> allCases = {
    ChatPrimary::language,
    ChatPrimary::wechat,
    ChatPrimary::whatsapp,
};
QString rawValue(ChatPrimary primary);
std::optional<ChatPrimary> fromRawValue(const QString& raw);
}

// What an import of a backdrop file reports: the new file's name, or the file system's error.
struct BackgroundImport {
    std::optional<QString> fileName;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The settings the island, the menu bar, the settings window and the wizard share. Every getter reads the
// user defaults anew and returns its default for a missing key, a value of another type or an unknown raw
// value; numbers are clamped when read. Every setter writes its keys and then posts `didChange` with the
// changed area under "change", synchronously. Setters, `quotaProviders()` (which may migrate) and
// `chatApps()` (which keeps a cache) belong to the main thread; the other getters may be called from any
// thread.
class QObject;
class SerialQueue;

class Prefs {
public:
    // What the preferences ask of other parts of the program. Each one left empty finds nothing.
    struct Neighbours {
        // The quota readers' provider detection.
        ProviderDetection providerDetector;
        // Whether the chat watcher's install table has an entry for the app.
        std::function<bool(ChatApp)> chatWatcherFound;
        // Installed desktop applications by bundle identifier; the machine's own when empty.
        std::shared_ptr<const InstalledApps> apps;
        // Seconds of system uptime; the monotonic clock when empty.
        std::function<double()> uptime;
        // Seconds since 1970; the system clock when empty.
        std::function<double()> wallClock;
    };

    inline static const QString didChange = QStringLiteral("tarnlight.prefs.changed");

    // The one instance over the standard user defaults; its creation applies the stored language.
    static Prefs& shared();

    explicit Prefs(UserDefaults& defaults, Neighbours neighbours = {});
    Prefs(UserDefaults& defaults, NotificationCenter& center, Neighbours neighbours = {});
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    UserDefaults& defaults() const { return m_defaults; }

    // The MIME types offered when the user picks a backdrop picture or film; a film type this system
    // does not know is left out.
    static QStringList imageTypes();
    static QStringList videoTypes();

    // The quota readers and the chat watcher install themselves here once they run.
    void setProviderDetector(ProviderDetection detector);
    void setChatWatcherFound(std::function<bool(ChatApp)> found);

    IslandBehavior behavior() const;
    void setBehavior(const IslandBehavior& behavior);

    AppLanguage language() const;
    void setLanguage(AppLanguage language);

    // The primary quota provider.
    ProviderID provider() const;
    void setProvider(ProviderID provider);
    // The providers in display order. When nothing usable is stored, the list is built from the primary
    // provider and the installed tools and stored without a notification.
    std::vector<ProviderID> quotaProviders();
    void setQuotaProviders(const std::vector<ProviderID>& providers);

    BackgroundConfig background() const;
    void setBackground(const BackgroundConfig& background);
    // Copies the chosen file into the data folder's "background" folder and makes it the backdrop of its
    // kind; the file it replaces is deleted. The copy runs on the import queue, so a large film never
    // stalls the island, and only a regular file is copied, so a pipe or device chosen by mistake fails
    // at once instead of blocking. Back on the main thread the backdrop is stored and `done` gets the
    // result; both are dropped when this object goes first. For `BackgroundKind::none` nothing is copied
    // or stored and `done` gets an empty result.
    void importBackground(
        const QString& chosenFile, BackgroundKind kind, std::function<void(const BackgroundImport&)> done = {});

    IslandStyle style() const;
    void setStyle(IslandStyle style);
    bool border() const;
    void setBorder(bool on);
    bool hoverGlow() const;
    void setHoverGlow(bool on);
    bool catOn() const;
    void setCatOn(bool on);
    bool notices() const;
    void setNotices(bool on);
    bool wechatNotices() const;
    void setWechatNotices(bool on);

    ChatPrimary chatPrimary() const;
    // The chat apps the island follows: the stored list, else the installed apps, else one default app.
    // The detection is not stored; its result is kept for 5 seconds.
    std::vector<ChatApp> chatApps();
    void setChatApps(const std::vector<ChatApp>& apps);
    // The app of the single-app chat slot: the chosen primary, or by interface language WhatsApp for
    // English and German and WeChat otherwise.
    ChatApp defaultChatApp() const;

private:
    void post(const QString& area);
    void setFlag(const std::string& key, bool on, const QString& area);
    bool flag(const std::string& key, bool fallback) const;
    void storeProviders(const std::vector<ProviderID>& providers);
    std::vector<ChatApp> detectChatApps() const;
    double uptime() const;
    double wallClock() const;

    // Detected apps, or the default app where none was found: the default follows the primary chat
    // setting and the language, so a cache made under others is read again.
    struct ChatCache {
        double at = 0;
        ChatPrimary primary = ChatPrimary::language;
        AppLanguage language = AppLanguage::en;
        std::vector<ChatApp> apps;
    };

    BackgroundImport finishImport(
        const QString& chosenFile, BackgroundKind kind, const QString& folder, const std::optional<QString>& fileName);

    UserDefaults& m_defaults;
    NotificationCenter& m_center;
    Neighbours m_neighbours;
    std::optional<ChatCache> m_installedChatCache;
    // Where results of the import queue come back to; gone with this object, which drops them.
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<SerialQueue> m_importQueue;
};
