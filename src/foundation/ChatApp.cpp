#include "foundation/ChatApp.h"

namespace ChatApps {

QString rawValue(ChatApp app)
{
    switch (app) {
    case ChatApp::wechat:
        return QStringLiteral("wechat");
    case ChatApp::whatsapp:
        return QStringLiteral("whatsapp");
    case ChatApp::telegram:
        return QStringLiteral("telegram");
    case ChatApp::facebook:
        return QStringLiteral("facebook");
    case ChatApp::instagram:
        return QStringLiteral("instagram");
    }
    return QStringLiteral("wechat");
}

std::optional<ChatApp> fromRawValue(const QString& raw)
{
    for (ChatApp app : allCases) {
        if (rawValue(app) == raw)
            return app;
    }
    return std::nullopt;
}

QStringList bundleIDs(ChatApp app)
{
    switch (app) {
    case ChatApp::wechat:
        return { QStringLiteral("com.tencent.xinWeChat") };
    case ChatApp::whatsapp:
        return { QStringLiteral("net.whatsapp.WhatsApp") };
    case ChatApp::telegram:
        return { QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("org.telegram.desktop") };
    case ChatApp::facebook:
    case ChatApp::instagram:
        return {};
    }
    return {};
}

}
