// Chat web apps on an X11 desktop: of two browser web apps for the same chat service, the program takes
// the one whose window is open, as the browser names its app windows by the entry's StartupWMClass.

#include "foundation/ChatApp.h"
#include "program/ProgramFixture.h"
#include "support/X11Client.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using testsupport::X11Client;

void writeFile(const std::string& path, const std::string& text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
}

TEST(ProgramChatWebAppX11, TheWebAppWhoseWindowIsOpenIsTaken)
{
    X11Client client { std::getenv("DISPLAY") };
    ASSERT_TRUE(client.connected());

    // Two web apps for the same service; the first in name order is not the one in use.
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(apps);
    for (const char* id : { "a-telegram", "b-telegram" })
        writeFile(apps + "/" + id + ".desktop",
            std::string("[Desktop Entry]\nType=Application\nName=Telegram Web\n"
                        "Exec=chromium --app=https://web.telegram.org/k/\nStartupWMClass=crx_")
                + id + "\n");

    // The second one's window, as the browser maps it: WM_CLASS instance and class.
    xcb_window_t window = client.createWindow(100, 100, 400, 300);
    const std::string wmClass = std::string("crx_b-telegram") + '\0' + "crx_b-telegram" + '\0';
    client.setText(window, "WM_CLASS", "STRING", wmClass);
    client.setCardinals(window, "_NET_WM_PID", { 999999 });
    client.map(window);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto clients = client.items(client.root(), "_NET_CLIENT_LIST");
        return clients && std::find(clients->begin(), clients->end(), window) != clients->end();
    })) << "openbox never managed the web app's window";

    auto program = std::make_unique<ProgramFixture>();
    // The watcher is the process's own: it looks at the desktop entries when it first starts, and
    // when an earlier test of this process started it, that was before these entries were written.
    // Ask it to look again, as its start does.
    WeChatWatcher::shared().checkInstall();
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] { return WeChatWatcher::shared().install().count(ChatApp::telegram) > 0; }, 30000))
        << "the program found no web app";
    const ChatInstall& record = WeChatWatcher::shared().install().at(ChatApp::telegram);
    EXPECT_TRUE(record.web);
    EXPECT_EQ(record.bundleID.toStdString(), "crx_b-telegram");
    EXPECT_TRUE(record.url.endsWith(QStringLiteral("/b-telegram.desktop"))) << record.url.toStdString();

    program.reset();
    client.destroy(window);
    client.sync();
    for (const char* id : { "a-telegram", "b-telegram" })
        std::filesystem::remove(apps + "/" + id + ".desktop");
}

}
