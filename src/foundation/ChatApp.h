#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The chat apps whose unread counts the island follows. Stored by raw value; new cases only ever join
// at the end.
enum class ChatApp {
    wechat,
    whatsapp,
    telegram,
    facebook,
    instagram,
};

namespace ChatApps {

inline constexpr std::array<ChatApp, 5> allCases = {
    ChatApp::wechat,
    ChatApp::whatsapp,
    ChatApp::telegram,
    ChatApp::facebook,
    ChatApp::instagram,
};

QString rawValue(ChatApp app);
// The app's name through L(): only "微信" has translations.
QString title(ChatApp app);
// The hosts of its web clients (lower case), matched as the host itself or a sub-domain; WeChat has none.
QStringList webHosts(ChatApp app);
// The glyph of its placeholder tile when it has no icon.
QString symbol(ChatApp app);
// Exact match on the raw value; anything else is nothing.
std::optional<ChatApp> fromRawValue(const QString& raw);
// The app's bundle identifiers, in order of preference; Facebook and Instagram have none.
QStringList bundleIDs(ChatApp app);

}
