// The settings model's actions: the login item, approval modes, language, quota providers, the cat's
// cheer and the compact side.
#include "settings/SettingsModel.h"

#include "foundation/L10n.h"
#include "platform/LoginItemStatus.h"
#include "settings/SettingsIsland.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>

// The service answers with an error text and an empty string means success, so the message is
// cleared on success and also when no login service is set.
void SettingsModel::setLogin(bool on)
{
    QString error = m_services.setLoginItem ? m_services.setLoginItem(on) : QString();
    setLoginMessage(error.isEmpty() ? QString() : L10n::format(QStringLiteral("没设成功：%@"), { error }));
    // The login status is read again before refresh() below, so the page shows the registration as
    // it now stands and not as the switch was clicked.
    if (m_services.login)
        m_services.login->refresh(true);
    log(QStringLiteral("login-item ") + (on ? QStringLiteral("register") : QStringLiteral("unregister"))
        + QLatin1Char(' ') + loginMessage());
    refresh();
    cheer();
}

// Edits a copy of the island's approval configuration, changing one of its two modes and keeping
// the other. Without an island there is no configuration to edit, so nothing happens.
void SettingsModel::setApproval(bool shell, ApprovalMode mode)
{
    SettingsIsland* i = island();
    if (!i)
        return;
    ApprovalConfig config = i->approval();
    (shell ? config.shellMode : config.editsMode) = mode;
    QString modes = QStringLiteral("edits=") + QString::fromLatin1(text(config.editsMode).data())
        + QStringLiteral(" shell=") + QString::fromLatin1(text(config.shellMode).data());
    // The store takes a configuration only once it is written, so a failed write leaves the switch on the
    // mode the hook still follows.
    if (i->setApprovalConfig(config))
        i->logInput(QStringLiteral("approval config ") + modes + QStringLiteral(" (settings)"));
    else
        i->logInput(QStringLiteral("approval config write failed ") + modes + QStringLiteral(" (settings)"));
    refresh();
    cheer();
}

void SettingsModel::setLanguage(AppLanguage language)
{
    prefs().setLanguage(language);
    log(QStringLiteral("language set ") + AppLanguages::rawValue(language) + QStringLiteral(" (settings)"));
    refresh();
}

void SettingsModel::storeProviders(const std::vector<ProviderID>& providers)
{
    prefs().setQuotaProviders(providers);
}

// Moves the provider to the front of the stored list and keeps the order of the rest: focusing c
// in a, b, c stores c, a, b. One that is not in the list yet is inserted at the front, and one
// already first causes no write.
void SettingsModel::focusProvider(ProviderID provider)
{
    std::vector<ProviderID> list = prefs().quotaProviders();
    auto found = std::find(list.begin(), list.end(), provider);
    if (found == list.end()) {
        list.insert(list.begin(), provider);
        storeProviders(list);
        refresh();
        return;
    }
    if (found == list.begin())
        return;
    list.erase(std::remove(list.begin(), list.end(), provider), list.end());
    list.insert(list.begin(), provider);
    storeProviders(list);
    log(QStringLiteral("quota focus ") + ProviderIDs::rawValue(provider) + QStringLiteral(" (settings)"));
    refresh();
}

// Hides a provider that is shown, or appends a hidden one at the end, so switching one off and on
// again moves it behind the others.
void SettingsModel::toggleProvider(ProviderID provider)
{
    std::vector<ProviderID> list = prefs().quotaProviders();
    auto found = std::find(list.begin(), list.end(), provider);
    if (found == list.end()) {
        list.push_back(provider);
    } else {
        // The last provider shown cannot be hidden.
        if (list.size() < 2)
            return;
        list.erase(found);
    }
    storeProviders(list);
    QStringList names;
    for (ProviderID p : list)
        names << ProviderIDs::rawValue(p);
    log(QStringLiteral("quota providers ") + names.join(QLatin1Char(',')) + QStringLiteral(" (settings)"));
    refresh();
}

void SettingsModel::cheer()
{
    m_cheerUntil = uptime() + 1;
    updateCatFace();
    // The second update comes 0.05 seconds after the deadline, so it no longer falls within the
    // cheer: a click at uptime 10 sets the deadline to 11 and updates the face again at about
    // 11.05.
    later(1.05, [this] { updateCatFace(); });
}
