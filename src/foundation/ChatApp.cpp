/*
 * Holds the fixed strings that belong to each chat app: its stored key, bundle identifiers, title,
 * web hosts and symbol name. Each lookup is a switch over all five enumerators with no default, so
 * a compiler that warns about unhandled enumerators points at every table a new case still has to
 * join. fromRawValue is the inverse of rawValue and is built on it, which leaves a single spelling
 * of the keys to maintain.
 */
#include "foundation/ChatApp.h"

#include "foundation/L10n.h"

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
    // Reached only by a value outside the enumerators, for example one made by a cast. It still
    // yields a usable key, where the other lookups return an empty result.
    return QStringLiteral("wechat");
}

std::optional<ChatApp> fromRawValue(const QString& raw)
{
    // An enumerator left out of allCases would have a key but could never be read back here. The
    // comparison is case-sensitive, so "telegram" is found and "Telegram" is not.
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

QString title(ChatApp app)
{
    switch (app) {
    case ChatApp::wechat:
        return L(QStringLiteral("微信"));
    case ChatApp::whatsapp:
        return QStringLiteral("WhatsApp");
    case ChatApp::telegram:
        return QStringLiteral("Telegram");
    case ChatApp::facebook:
        return QStringLiteral("Facebook");
    case ChatApp::instagram:
        return QStringLiteral("Instagram");
    }
    return {};
}

QStringList webHosts(ChatApp app)
{
    switch (app) {
    case ChatApp::wechat:
        return {};
    case ChatApp::whatsapp:
        return { QStringLiteral("web.whatsapp.com") };
    case ChatApp::telegram:
        return { QStringLiteral("web.telegram.org") };
    case ChatApp::facebook:
        return { QStringLiteral("facebook.com"), QStringLiteral("fb.com") };
    case ChatApp::instagram:
        return { QStringLiteral("instagram.com") };
    }
    return {};
}

QString symbol(ChatApp app)
{
    switch (app) {
    case ChatApp::wechat:
        return QStringLiteral("message.fill");
    case ChatApp::whatsapp:
        return QStringLiteral("phone.bubble.left.fill");
    case ChatApp::telegram:
        return QStringLiteral("paperplane.fill");
    case ChatApp::facebook:
        return QStringLiteral("person.2.fill");
    case ChatApp::instagram:
        return QStringLiteral("camera.fill");
    }
    return {};
}

}
