#pragma once

#include "foundation/ChatApp.h"
#include "widgets/WidgetContext.h"

#include <QImage>
#include <QString>
#include <optional>

// Where one chat app lives: its desktop entry (the native app's, or the browser's web-app shortcut),
// the identifier its windows and processes go by, and its icon. Linux entries carry no app version.
struct ChatInstall {
    QString url;
    QString bundleID;
    QString version;
    std::optional<QImage> icon;
    bool web = false;

    bool operator==(const ChatInstall& other) const
    {
        return url == other.url && bundleID == other.bundleID && version == other.version && web == other.web;
    }
};

// What the chat widget draws for one app.
struct ChatVisual {
    ChatApp app = ChatApp::wechat;
    WeChatStatus status;
    bool simulated = false;
    std::optional<QImage> icon;
};

// A browser web-app shortcut that opens one of an app's web clients.
struct WebHit {
    QString url;
    QString bundleID;
    QString version;

    bool operator==(const WebHit&) const = default;
};
