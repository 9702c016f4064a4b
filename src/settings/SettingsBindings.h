#pragma once

#include "settings/SettingsModel.h"

#include <functional>

// A two-way link between a control and one published field of the settings model: `get` reads the
// field, `set` writes it and announces the change even when the value is equal (a control that wrote
// its value wants to hear it back), and `changed` is the model's signal for the field. A binding does
// nothing else; refresh() still assigns only real changes.
template <typename T> struct FieldBinding {
    std::function<T()> get;
    std::function<void(T)> set;
    SettingsModel* model = nullptr;
    void (SettingsModel::*changed)() = nullptr;
};

// One binding per published field of a model. Writing `pane` through its binding also runs the model's
// page-change handler with the page shown before. Main thread, like the model.
class SettingsBindings {
public:
    explicit SettingsBindings(SettingsModel& model)
        : m_model(model)
    {
    }

    FieldBinding<std::optional<SettingsPane>> pane() const;
    FieldBinding<WidgetKind> selectedWidget() const;
    FieldBinding<bool> windowVisible() const;
    FieldBinding<LayoutModel> layout() const;
    FieldBinding<ApprovalMode> editsMode() const;
    FieldBinding<ApprovalMode> shellMode() const;
    FieldBinding<HookStatus> hook() const;
    FieldBinding<bool> hookBusy() const;
    FieldBinding<QString> hookMessage() const;
    FieldBinding<HookStatus> claudeHook() const;
    FieldBinding<bool> claudeHookBusy() const;
    FieldBinding<QString> claudeHookMessage() const;
    FieldBinding<DesktopEntries::LoginStatus> loginStatus() const;
    FieldBinding<QString> loginMessage() const;
    FieldBinding<QString> terminalAutomation() const;
    FieldBinding<bool> screenRecording() const;
    FieldBinding<CLILink> cliLink() const;
    FieldBinding<bool> cliOnPath() const;
    FieldBinding<QString> cliMessage() const;
    FieldBinding<AppLanguage> language() const;
    FieldBinding<quint64> languageRevision() const;
    FieldBinding<ProviderID> provider() const;
    FieldBinding<std::vector<ProviderID>> quotaProviders() const;
    FieldBinding<std::vector<QuotaReading>> quotaLines() const;
    FieldBinding<SettingsModel::ProviderInstalls> installs() const;
    FieldBinding<std::optional<QuotaSnapshot>> quotaSnapshot() const;
    FieldBinding<QuotaState> quotaState() const;
    FieldBinding<bool> quotaStale() const;
    FieldBinding<bool> claudeBridge() const;
    FieldBinding<std::optional<QString>> claudeOther() const;
    FieldBinding<bool> bridgeBusy() const;
    FieldBinding<QString> bridgeMessage() const;
    FieldBinding<BackgroundConfig> background() const;
    FieldBinding<std::optional<QImage>> backgroundThumb() const;
    FieldBinding<QString> backgroundError() const;
    FieldBinding<IslandStyle> style() const;
    FieldBinding<bool> border() const;
    FieldBinding<bool> hoverGlow() const;
    FieldBinding<bool> catOn() const;
    FieldBinding<bool> notices() const;
    FieldBinding<bool> wechatNotices() const;
    FieldBinding<ChatPrimary> chatPrimary() const;
    FieldBinding<std::vector<ChatApp>> chatApps() const;
    FieldBinding<QString> wechatLine() const;
    FieldBinding<IslandBehavior> behavior() const;
    FieldBinding<std::optional<IslandSnapshot>> snapshot() const;
    FieldBinding<std::optional<IslandSnapshot>> collapsedSnapshot() const;
    FieldBinding<std::optional<IslandSnapshot>> hoverSnapshot() const;
    FieldBinding<IslandPreviewState> previewState() const;
    FieldBinding<CompactSide> compactSide() const;
    FieldBinding<int> sessionsRunning() const;
    FieldBinding<int> sessionsWaiting() const;
    FieldBinding<int> terminalCount() const;
    FieldBinding<CatState> catFace() const;
    FieldBinding<std::optional<QString>> scrollRequest() const;
    FieldBinding<QString> backgroundMessage() const;

private:
    template <typename T>
    FieldBinding<T> bind(Published<SettingsModel, T>& field, void (SettingsModel::*changed)()) const;

    SettingsModel& m_model;
};
