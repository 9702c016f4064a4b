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
// Exact match on the raw value; anything else is nothing.
std::optional<ChatApp> fromRawValue(const QString& raw);
// The app's bundle identifiers, in order of preference; Facebook and Instagram have none.
QStringList bundleIDs(ChatApp app);

}
