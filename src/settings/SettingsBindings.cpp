#include "settings/SettingsBindings.h"

template <typename T>
FieldBinding<T> SettingsBindings::bind(Published<SettingsModel, T>& field, void (SettingsModel::*changed)()) const
{
    return { [&field] { return field.get(); }, [&field](T value) { field.announce(std::move(value)); }, &m_model,
        changed };
}

FieldBinding<std::optional<SettingsPane>> SettingsBindings::pane() const
{
    SettingsModel& m = m_model;
    // The page-change handler runs for every write, with the page shown before it.
    return { [&m] { return m.m_pane.get(); },
        [&m](std::optional<SettingsPane> pane) {
            std::optional<SettingsPane> previous = m.m_pane.get();
            m.m_pane.announce(std::move(pane));
            m.pageChanged(previous);
        },
        &m, &SettingsModel::paneChanged };
}

FieldBinding<WidgetKind> SettingsBindings::selectedWidget() const
{
    return bind(m_model.m_selectedWidget, &SettingsModel::selectedWidgetChanged);
}

FieldBinding<bool> SettingsBindings::windowVisible() const
{
    return bind(m_model.m_windowVisible, &SettingsModel::windowVisibleChanged);
}

FieldBinding<LayoutModel> SettingsBindings::layout() const
{
    return bind(m_model.m_layout, &SettingsModel::layoutChanged);
}

FieldBinding<ApprovalMode> SettingsBindings::editsMode() const
{
    return bind(m_model.m_editsMode, &SettingsModel::editsModeChanged);
}

FieldBinding<ApprovalMode> SettingsBindings::shellMode() const
{
    return bind(m_model.m_shellMode, &SettingsModel::shellModeChanged);
}

FieldBinding<HookStatus> SettingsBindings::hook() const
{
    return bind(m_model.m_hook, &SettingsModel::hookChanged);
}

FieldBinding<bool> SettingsBindings::hookBusy() const
{
    return bind(m_model.m_hookBusy, &SettingsModel::hookBusyChanged);
}

FieldBinding<QString> SettingsBindings::hookMessage() const
{
    return bind(m_model.m_hookMessage, &SettingsModel::hookMessageChanged);
}

FieldBinding<HookStatus> SettingsBindings::claudeHook() const
{
    return bind(m_model.m_claudeHook, &SettingsModel::claudeHookChanged);
}

FieldBinding<bool> SettingsBindings::claudeHookBusy() const
{
    return bind(m_model.m_claudeHookBusy, &SettingsModel::claudeHookBusyChanged);
}

FieldBinding<QString> SettingsBindings::claudeHookMessage() const
{
    return bind(m_model.m_claudeHookMessage, &SettingsModel::claudeHookMessageChanged);
}

FieldBinding<DesktopEntries::LoginStatus> SettingsBindings::loginStatus() const
{
    return bind(m_model.m_loginStatus, &SettingsModel::loginStatusChanged);
}

FieldBinding<QString> SettingsBindings::loginMessage() const
{
    return bind(m_model.m_loginMessage, &SettingsModel::loginMessageChanged);
}

FieldBinding<QString> SettingsBindings::terminalAutomation() const
{
    return bind(m_model.m_terminalAutomation, &SettingsModel::terminalAutomationChanged);
}

FieldBinding<bool> SettingsBindings::screenRecording() const
{
    return bind(m_model.m_screenRecording, &SettingsModel::screenRecordingChanged);
}

FieldBinding<CLILink> SettingsBindings::cliLink() const
{
    return bind(m_model.m_cliLink, &SettingsModel::cliLinkChanged);
}

FieldBinding<bool> SettingsBindings::cliOnPath() const
{
    return bind(m_model.m_cliOnPath, &SettingsModel::cliOnPathChanged);
}

FieldBinding<QString> SettingsBindings::cliMessage() const
{
    return bind(m_model.m_cliMessage, &SettingsModel::cliMessageChanged);
}

FieldBinding<AppLanguage> SettingsBindings::language() const
{
    return bind(m_model.m_language, &SettingsModel::languageChanged);
}

FieldBinding<quint64> SettingsBindings::languageRevision() const
{
    return bind(m_model.m_languageRevision, &SettingsModel::languageRevisionChanged);
}

FieldBinding<ProviderID> SettingsBindings::provider() const
{
    return bind(m_model.m_provider, &SettingsModel::providerChanged);
}

FieldBinding<std::vector<ProviderID>> SettingsBindings::quotaProviders() const
{
    return bind(m_model.m_quotaProviders, &SettingsModel::quotaProvidersChanged);
}

FieldBinding<std::vector<QuotaReading>> SettingsBindings::quotaLines() const
{
    return bind(m_model.m_quotaLines, &SettingsModel::quotaLinesChanged);
}

FieldBinding<SettingsModel::ProviderInstalls> SettingsBindings::installs() const
{
    return bind(m_model.m_installs, &SettingsModel::installsChanged);
}

FieldBinding<std::optional<QuotaSnapshot>> SettingsBindings::quotaSnapshot() const
{
    return bind(m_model.m_quotaSnapshot, &SettingsModel::quotaSnapshotChanged);
}

FieldBinding<QuotaState> SettingsBindings::quotaState() const
{
    return bind(m_model.m_quotaState, &SettingsModel::quotaStateChanged);
}

FieldBinding<bool> SettingsBindings::quotaStale() const
{
    return bind(m_model.m_quotaStale, &SettingsModel::quotaStaleChanged);
}

FieldBinding<bool> SettingsBindings::claudeBridge() const
{
    return bind(m_model.m_claudeBridge, &SettingsModel::claudeBridgeChanged);
}

FieldBinding<std::optional<QString>> SettingsBindings::claudeOther() const
{
    return bind(m_model.m_claudeOther, &SettingsModel::claudeOtherChanged);
}

FieldBinding<bool> SettingsBindings::bridgeBusy() const
{
    return bind(m_model.m_bridgeBusy, &SettingsModel::bridgeBusyChanged);
}

FieldBinding<QString> SettingsBindings::bridgeMessage() const
{
    return bind(m_model.m_bridgeMessage, &SettingsModel::bridgeMessageChanged);
}

FieldBinding<BackgroundConfig> SettingsBindings::background() const
{
    return bind(m_model.m_background, &SettingsModel::backgroundChanged);
}

FieldBinding<std::optional<QImage>> SettingsBindings::backgroundThumb() const
{
    return bind(m_model.m_backgroundThumb, &SettingsModel::backgroundThumbChanged);
}

FieldBinding<QString> SettingsBindings::backgroundError() const
{
    return bind(m_model.m_backgroundError, &SettingsModel::backgroundErrorChanged);
}

FieldBinding<IslandStyle> SettingsBindings::style() const
{
    return bind(m_model.m_style, &SettingsModel::styleChanged);
}

FieldBinding<bool> SettingsBindings::border() const
{
    return bind(m_model.m_border, &SettingsModel::borderChanged);
}

FieldBinding<bool> SettingsBindings::hoverGlow() const
{
    return bind(m_model.m_hoverGlow, &SettingsModel::hoverGlowChanged);
}

FieldBinding<bool> SettingsBindings::catOn() const
{
    return bind(m_model.m_catOn, &SettingsModel::catOnChanged);
}

FieldBinding<bool> SettingsBindings::notices() const
{
    return bind(m_model.m_notices, &SettingsModel::noticesChanged);
}

FieldBinding<bool> SettingsBindings::wechatNotices() const
{
    return bind(m_model.m_wechatNotices, &SettingsModel::wechatNoticesChanged);
}

FieldBinding<ChatPrimary> SettingsBindings::chatPrimary() const
{
    return bind(m_model.m_chatPrimary, &SettingsModel::chatPrimaryChanged);
}

FieldBinding<std::vector<ChatApp>> SettingsBindings::chatApps() const
{
    return bind(m_model.m_chatApps, &SettingsModel::chatAppsChanged);
}

FieldBinding<QString> SettingsBindings::wechatLine() const
{
    return bind(m_model.m_wechatLine, &SettingsModel::wechatLineChanged);
}

FieldBinding<IslandBehavior> SettingsBindings::behavior() const
{
    return bind(m_model.m_behavior, &SettingsModel::behaviorChanged);
}

FieldBinding<std::optional<IslandSnapshot>> SettingsBindings::snapshot() const
{
    return bind(m_model.m_snapshot, &SettingsModel::snapshotChanged);
}

FieldBinding<std::optional<IslandSnapshot>> SettingsBindings::collapsedSnapshot() const
{
    return bind(m_model.m_collapsedSnapshot, &SettingsModel::collapsedSnapshotChanged);
}

FieldBinding<std::optional<IslandSnapshot>> SettingsBindings::hoverSnapshot() const
{
    return bind(m_model.m_hoverSnapshot, &SettingsModel::hoverSnapshotChanged);
}

FieldBinding<IslandPreviewState> SettingsBindings::previewState() const
{
    return bind(m_model.m_previewState, &SettingsModel::previewStateChanged);
}

FieldBinding<CompactSide> SettingsBindings::compactSide() const
{
    return bind(m_model.m_compactSide, &SettingsModel::compactSideChanged);
}

FieldBinding<int> SettingsBindings::sessionsRunning() const
{
    return bind(m_model.m_sessionsRunning, &SettingsModel::sessionsRunningChanged);
}

FieldBinding<int> SettingsBindings::sessionsWaiting() const
{
    return bind(m_model.m_sessionsWaiting, &SettingsModel::sessionsWaitingChanged);
}

FieldBinding<int> SettingsBindings::terminalCount() const
{
    return bind(m_model.m_terminalCount, &SettingsModel::terminalCountChanged);
}

FieldBinding<CatState> SettingsBindings::catFace() const
{
    return bind(m_model.m_catFace, &SettingsModel::catFaceChanged);
}

FieldBinding<std::optional<QString>> SettingsBindings::scrollRequest() const
{
    return bind(m_model.m_scrollRequest, &SettingsModel::scrollRequestChanged);
}

FieldBinding<QString> SettingsBindings::backgroundMessage() const
{
    return bind(m_model.m_backgroundMessage, &SettingsModel::backgroundMessageChanged);
}
