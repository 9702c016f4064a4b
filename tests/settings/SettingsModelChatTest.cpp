/*
 * Checks that toggling a chat app keeps five things in step: the model's list, the stored
 * chat.apps strings, the log, the preference notification and the model's signals. Each case
 * writes the stored list, builds a model, toggles one app and compares them all. A toggle that is
 * refused must leave every one of them untouched.
 */
#include "SettingsModelFixture.h"

#include "platform/FakeInstalledApps.h"

namespace {

// The model over preferences whose installed apps the test chooses: Telegram is installed.
class SettingsModelChat : public SettingsModelFixture {
protected:
    // Swaps in machinePrefs, which shares its defaults and notification centre with the fixture's
    // prefs, so values written straight to defaults are what this model reads.
    SettingsModel& makeWithApps()
    {
        SettingsModel::Services s = services();
        s.prefs = &machinePrefs;
        model = std::make_unique<SettingsModel>(s);
        return *model;
    }

    // Declared before machinePrefs because members are initialised in this order and machinePrefs
    // copies the pointer.
    std::shared_ptr<FakeInstalledApps> apps = std::make_shared<FakeInstalledApps>(QSet<QString> { QStringLiteral("org.telegram.desktop") });
    Prefs machinePrefs { defaults, center,
        Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); }, .apps = apps } };
};

// Turns the apps into their stored names, so the model's list and the preference can be compared
// with the same expected value.
std::vector<std::string> raw(const std::vector<ChatApp>& apps)
{
    std::vector<std::string> out;
    for (ChatApp a : apps)
        out.push_back(ChatApps::rawValue(a).toStdString());
    return out;
}

}

TEST_F(SettingsModelChat, ToggleAppendsRemovesInPlaceAndKeepsTheLastApp)
{
    using C = ChatApp;
    struct Case {
        const char* name;
        // An empty optional means the key is absent, which is not the same as an empty list.
        std::optional<std::vector<std::string>> stored;
        ChatApp toggled;
        std::vector<std::string> after;
        QStringList log;
    };
    // In the last case nothing is stored and only Telegram is installed, so the list starts as
    // telegram; adding whatsapp then writes both names out.
    const std::vector<Case> cases = {
        { "the last app stays", std::vector<std::string> { "wechat" }, C::wechat, { "wechat" }, {} },
        { "a new app is appended", std::vector<std::string> { "wechat" }, C::telegram, { "wechat", "telegram" },
            { QStringLiteral("chat apps wechat,telegram (settings)") } },
        { "unchecking keeps the others' order", std::vector<std::string> { "instagram", "wechat", "telegram" }, C::wechat,
            { "instagram", "telegram" }, { QStringLiteral("chat apps instagram,telegram (settings)") } },
        { "never written: the installed default becomes explicit", std::nullopt, C::whatsapp, { "telegram", "whatsapp" },
            { QStringLiteral("chat apps telegram,whatsapp (settings)") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setStrings("chat.apps", *c.stored);
        else
            defaults.remove("chat.apps");
        SettingsModel& m = makeWithApps();
        island->log.clear();
        QStringList areas;
        QObject owner;
        auto token = center.addObserver(QStringLiteral("tarnlight.prefs.changed"), &owner,
            [&areas](const Notification& n) { areas << n.userInfo.value(QStringLiteral("change")).toString(); });
        // The observer and the spies are attached after the model is built, so they see only what
        // the toggle causes.
        auto spies = spyAll();
        m.toggleChat(c.toggled);
        // Removed before areas goes out of scope, because the callback holds a reference to it.
        center.removeObserver(token);
        EXPECT_EQ(raw(m.chatApps()), c.after);
        EXPECT_EQ(island->log, c.log);
        // An empty expected log marks the refused case.
        if (c.log.isEmpty()) {
            EXPECT_EQ(defaults.strings("chat.apps"), c.stored) << "nothing written";
            EXPECT_TRUE(areas.isEmpty());
            EXPECT_TRUE(fired(spies).isEmpty()) << "nothing refreshed: " << fired(spies).join(' ').toStdString();
        } else {
            EXPECT_EQ(defaults.strings("chat.apps"), std::optional(c.after));
            // One notification is sent, and its area is wechat whichever app was toggled.
            EXPECT_EQ(areas, QStringList { QStringLiteral("wechat") });
        }
    }
}
