// The settings model's choice of chat apps on the chat card.
#include "settings/SettingsModel.h"

#include <QStringList>
#include <algorithm>

void SettingsModel::toggleChat(ChatApp app)
{
    // The list the card shows now: the stored one, or the computed default while nothing was stored, so
    // the first click turns that default into an explicit list.
    std::vector<ChatApp> list = prefs().chatApps();
    auto found = std::find(list.begin(), list.end(), app);
    if (found == list.end()) {
        list.push_back(app);
    } else {
        // The card always keeps one app.
        if (list.size() < 2)
            return;
        list.erase(found);
    }
    prefs().setChatApps(list);
    QStringList names;
    for (ChatApp a : list)
        names << ChatApps::rawValue(a);
    log(QStringLiteral("chat apps ") + names.join(QLatin1Char(',')) + QStringLiteral(" (settings)"));
    refresh();
    cheer();
}
