#pragma once

#include "cat/CatState.h"
#include "foundation/AppLanguage.h"
#include "foundation/BackgroundConfig.h"
#include "foundation/ChatApp.h"
#include "foundation/IslandBehavior.h"
#include "foundation/Prefs.h"
#include "foundation/ProviderID.h"
#include "foundation/QuotaRecords.h"
#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"
#include "platform/DesktopEntries.h"
#include "records/ApprovalConfig.h"
#include "settings/AgentInstallers.h"
#include "settings/CommandLineLink.h"
#include "settings/HookStatus.h"
#include "settings/Published.h"
#include "settings/SettingsPages.h"
#include "settings/StatsModel.h"
#include "settings/kit/KitContext.h"
#include "widgets/LayoutModel.h"
#include "widgets/WidgetKind.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IslandController;
class LoginItemStatus;
class SettingsIsland;

// Which island state the settings preview shows; raw values are the case names.
enum class IslandPreviewState {
    collapsed,
    hover,
    expanded,
};

namespace IslandPreviewStates {
QString rawValue(IslandPreviewState state);
}

// Thumbnails of the backdrop's current file, made on a worker and handed back on the main thread; what
// the program's model uses.
std::function<void(const BackgroundConfig&, std::function<void(std::optional<QImage>, QString)>)>
backgroundThumbnailService();

// The one view-model of the settings window: what the rest of the program knows, mirrored for the
// window's views, the page being shown and the live preview's images. Every published field has a
// getter, a setter and a signal; the signal goes out only when the value really changes. Main thread.
class SettingsModel : public PageModel {
    Q_OBJECT
public:
    using ProviderInstalls = std::map<ProviderID, ProviderInstall>;

    // What a chat watcher knows of one app: its installed version (only a native install with a
    // version counts) and its status line.
    struct ChatStatus {
        QString nativeVersion;
        QString statusLine;
    };

    // The model's neighbours. Left empty, each finds nothing (tests); standard() gives the program's own.
    struct Services {
        // The preferences read and written; the shared ones when unset.
        Prefs* prefs = nullptr;
        // The primary island; nothing without one.
        std::shared_ptr<SettingsIsland> island;
        std::function<HookStatus()> hookStatus;
        std::function<HookStatus()> claudeHookStatus;
        // The shared login-item status; unset reads as not registered.
        LoginItemStatus* login = nullptr;
        std::function<quint64()> localizationRevision;
        std::function<ProviderInstalls()> installs;
        // Claude Code's status line runs our program; the other program's command found there.
        std::function<bool()> claudeBridgeInstalled;
        std::function<std::optional<QString>()> claudeOtherStatusLine;
        std::function<ChatStatus(ChatApp)> chatStatus;
        // System uptime in seconds.
        std::function<double()> uptime;
        // The layout store's saved layout, for a model without an island.
        std::function<LayoutModel()> savedLayout;
        // The compact readouts: the settings preview's visibility flag (the display re-evaluates which
        // readers it needs), the readout preferences' signature and the readouts' revision.
        std::function<void(bool)> setCompactPreviewVisible;
        std::function<std::string()> compactSignature;
        std::function<std::int64_t()> compactRevision;
        // Makes a thumbnail of the background's current file off the main thread and hands it (or
        // nothing) to `done` on the main thread.
        // Nothing and an error text when no thumbnail could be made.
        using ThumbnailDone = std::function<void(std::optional<QImage> image, QString error)>;
        std::function<void(const BackgroundConfig&, ThumbnailDone done)> thumbnail;
        // Registers (on) or removes the login item; the error's text, empty on success.
        std::function<QString(bool on)> setLoginItem;
        // The command-line link's places, clipboard and notice environment; its log and notice
        // intake are the model's island. Unset: no link is looked at.
        std::optional<CommandLineSettings::Services> commandLine;
        // Asks the user for one file for a backdrop of that kind; nothing when cancelled.
        std::function<std::optional<QString>(BackgroundKind kind)> chooseFile;
        // Where a script that ships with the application lies (AppBundle's hooks folder when unset).
        AgentInstallers::ScriptPath scriptPath;
        // Runs `work` on the main thread `seconds` from now; a single-shot timer when unset. The work
        // holds the model weakly.
        std::function<void(double seconds, std::function<void()> work)> after;
        // Every live island reloads its runtime settings; the program's own islands when unset.
        std::function<void()> refreshIslands;
        // Whether the desktop blurs behind the island's glass; unset: it does not.
        std::function<bool()> blurOffered;
        // The usage statistics model's neighbours; the program's own when unset.
        std::optional<StatsModel::Environment> stats;

        static Services standard(IslandController* island);
    };

    // The program's model for the primary island (none: no island).
    explicit SettingsModel(IslandController* island, QObject* parent = nullptr);
    explicit SettingsModel(Services services, QObject* parent = nullptr);
    ~SettingsModel() override;

    // The primary island, or nothing once it is gone.
    SettingsIsland* island() const;
    // The statistics model follows the island given here.
    void setIsland(IslandController* island);
    void setIsland(std::shared_ptr<SettingsIsland> island);

    // Brings every mirrored field up to date; assigns only what changed.
    void refresh();
    // Every live island reloads its runtime settings (each posts "tarnlight.runtime.changed"), without
    // touching the preview.
    void refreshIslands();
    // The page asked for; a new page picks its widget and moves the preview (the page-change step).
    void setPane(std::optional<SettingsPane> pane);
    // Shows a widget's page in the widgets tab.
    void openWidget(WidgetKind kind);
    // The tab that holds `pane`.
    SettingsTab tab() const { return SettingsTabs::of(pane()); }
    bool loginEnabled() const;
    // The preferences the model reads and the cards and panes write through.
    Prefs& prefs() const;
    // The user defaults the model reads and the panes' cards write.
    UserDefaults& defaults() const { return prefs().defaults(); }

    // The preview (see refreshSnapshot()).
    void setPreviewState(IslandPreviewState state);
    // A click on one side of the collapsed preview: that side is edited, on the compact page, collapsed.
    void previewSide(CompactSide side);
    void updateCompactPreviewVisibility();
    enum class Force { no, yes };
    enum class States { current, all };
    void refreshSnapshot(Force force, States states = States::current);
    bool previewActive() const;
    // After a card's change: every live island reloads its runtime settings, the preview moves to
    // `select` when given (no state keeps the current one) and its current image is rendered again.
    void refreshLivePreview(std::optional<IslandPreviewState> select = std::nullopt);
    // The signature the next render would carry; what refreshSnapshot() compares.
    std::uint64_t currentPreviewSignature() const;
    // The scale of the hover and open images for an open width in points.
    static double previewScale(double openWidth);

    // Recomputes `catFace`: happy while cheered, else the island's cat (fishing without an island).
    void updateCatFace();
    // Starts a thumbnail of the background's file, or clears it when the background has none.
    void loadThumb(const BackgroundConfig& background);
    // The file the current background shows: the image for an image, the video for a video.
    static std::optional<QString> currentFile(const BackgroundConfig& background);

    // The install roads of the agent integrations; their busy flags and messages are the hook,
    // Claude Code hook and bridge fields.
    void runHookScript(bool install);
    void runClaudeHookScript(bool install);
    void runBridgeScript(bool install);
    AgentInstallers& installers() { return *m_installers; }
    // Reads Claude Code's hook state and status line again now, whether or not the window shows: the
    // wizard decides from them.
    void refreshClaude();
    // The usage statistics page's model, made with this model and kept for its life.
    StatsModel& stats() const { return *m_stats; }
    // The shipped script of that name (not checked to exist).
    static std::string bundledScript(const std::string& name);
    // Asks every quota client to read again; the model refreshes 0.3 s later.
    void refreshQuota();

    // The command-line link and the test notice of the notify card.
    void refreshCLI();
    void installCLI();
    void removeCLI();
    void copyPathLine();
    void testNotify();

    // Actions.
    void setLogin(bool on);
    void setApproval(bool shell, ApprovalMode mode);
    // Stores the interface language; the refresh that follows takes the new revision.
    void setLanguage(AppLanguage language);
    void focusProvider(ProviderID provider);
    void toggleProvider(ProviderID provider);
    // Adds the chat app to the chat card's apps or takes it off; the last one stays.
    void toggleChat(ChatApp app);
    // The rail cat looks happy until 1 s from now.
    void cheer();
    // Shows a mood on the island's cat for 8 s, then the island's own mood again; only a refresh
    // without an island.
    void setCatState(std::optional<CatState> state);
    // The cat page's switch: stores whether the cat sits beside the closed notch, then refreshes and
    // cheers.
    void storeCatOn(bool on);
    // A style card's press: stores the style, lets the material follow it, restyles the island and shows
    // the open island in the preview. Choosing the selected style again runs every step again.
    void setStyle(IslandStyle style);
    // The hover glow switch: stores the glow (a "style" change), restyles the island, refreshes the model
    // and shows the hover band in the preview.
    void chooseHoverGlow(bool on);
    // Keeps the island open, whatever the pointer does, for `seconds` from now; nothing without an island.
    void holdIslandOpen(double seconds);

    // Layout edits: each edits a copy of `layout`, hands it to the island and takes back its result.
    std::vector<std::pair<WidgetKind, Placement>> earWidgets() const;
    std::vector<WidgetKind> offWidgets() const;
    void apply(const LayoutModel& layout, const QString& why);
    void setEnabled(WidgetKind kind, bool on);
    void moveBody(WidgetKind kind, int delta);
    void setPlacement(WidgetKind kind, Placement placement);
    void toggleEar(WidgetKind kind, Placement side);
    void clearEar(Placement side);
    void setSize(WidgetKind kind, WidgetSize size);
    // The body widgets but terminals, by cell (row, then column; no cell counts as 0, 0), stably.
    static std::vector<WidgetKind> bodyOrder(const LayoutModel& layout);

    // Background.
    void setBackgroundKind(BackgroundKind kind);
    void setBackgroundStrength(double strength);
    void setBackgroundBlur(double blur);
    void chooseBackgroundFile(BackgroundKind kind);
    void importBackground(const QString& file, BackgroundKind kind);
    // The backdrop announced a new still.
    void backgroundSnapshotDidChange();

    // Plain state.
    bool introPending() const { return m_introPending; }
    void setIntroPending(bool pending) { m_introPending = pending; }
    std::optional<std::uint64_t> previewSignature() const { return m_previewSignature; }
    int previewDataRevision() const { return m_previewDataRevision; }
    // Raised by the island-tab cards whose changes the preview must show.
    void bumpPreviewDataRevision() { ++m_previewDataRevision; }
    bool backgroundPreviewAwaitingMedia() const { return m_backgroundPreviewAwaitingMedia; }
    int previewViewers() const { return m_previewViewers; }
    // A preview view coming on screen (+1) or leaving it (−1); never below 0.
    void addPreviewViewers(int delta);
    double cheerUntil() const { return m_cheerUntil; }
    const std::optional<QString>& thumbFile() const { return m_thumbFile; }

    // Published fields.
    const std::optional<SettingsPane>& pane() const { return m_pane.get(); }
    WidgetKind selectedWidget() const { return m_selectedWidget.get(); }
    void setSelectedWidget(WidgetKind value) { m_selectedWidget.assign(value); }
    bool windowVisible() const { return m_windowVisible.get(); }
    void setWindowVisible(bool value) { m_windowVisible.assign(value); }
    const LayoutModel& layout() const { return m_layout.get(); }
    void setLayout(const LayoutModel& value) { m_layout.assign(value); }
    ApprovalMode editsMode() const { return m_editsMode.get(); }
    void setEditsMode(ApprovalMode value) { m_editsMode.assign(value); }
    ApprovalMode shellMode() const { return m_shellMode.get(); }
    void setShellMode(ApprovalMode value) { m_shellMode.assign(value); }
    const HookStatus& hook() const { return m_hook.get(); }
    void setHook(const HookStatus& value) { m_hook.assign(value); }
    bool hookBusy() const { return m_hookBusy.get(); }
    void setHookBusy(bool value) { m_hookBusy.assign(value); }
    const QString& hookMessage() const { return m_hookMessage.get(); }
    void setHookMessage(const QString& value) { m_hookMessage.assign(value); }
    const HookStatus& claudeHook() const { return m_claudeHook.get(); }
    void setClaudeHook(const HookStatus& value) { m_claudeHook.assign(value); }
    bool claudeHookBusy() const { return m_claudeHookBusy.get(); }
    void setClaudeHookBusy(bool value) { m_claudeHookBusy.assign(value); }
    const QString& claudeHookMessage() const { return m_claudeHookMessage.get(); }
    void setClaudeHookMessage(const QString& value) { m_claudeHookMessage.assign(value); }
    DesktopEntries::LoginStatus loginStatus() const { return m_loginStatus.get(); }
    void setLoginStatus(DesktopEntries::LoginStatus value) { m_loginStatus.assign(value); }
    const QString& loginMessage() const { return m_loginMessage.get(); }
    void setLoginMessage(const QString& value) { m_loginMessage.assign(value); }
    const QString& terminalAutomation() const { return m_terminalAutomation.get(); }
    void setTerminalAutomation(const QString& value) { m_terminalAutomation.assign(value); }
    bool screenRecording() const { return m_screenRecording.get(); }
    void setScreenRecording(bool value) { m_screenRecording.assign(value); }
    const CLILink& cliLink() const { return m_cliLink.get(); }
    void setCliLink(const CLILink& value) { m_cliLink.assign(value); }
    bool cliOnPath() const { return m_cliOnPath.get(); }
    void setCliOnPath(bool value) { m_cliOnPath.assign(value); }
    const QString& cliMessage() const { return m_cliMessage.get(); }
    void setCliMessage(const QString& value) { m_cliMessage.assign(value); }
    bool cliToolShipped() const { return m_cliToolShipped.get(); }
    void setCliToolShipped(bool value) { m_cliToolShipped.assign(value); }
    AppLanguage language() const { return m_language.get(); }
    quint64 languageRevision() const { return m_languageRevision.get(); }
    void setLanguageRevision(quint64 value) { m_languageRevision.assign(value); }
    ProviderID provider() const { return m_provider.get(); }
    void setProvider(ProviderID value) { m_provider.assign(value); }
    const std::vector<ProviderID>& quotaProviders() const { return m_quotaProviders.get(); }
    void setQuotaProviders(const std::vector<ProviderID>& value) { m_quotaProviders.assign(value); }
    const std::vector<QuotaReading>& quotaLines() const { return m_quotaLines.get(); }
    void setQuotaLines(const std::vector<QuotaReading>& value) { m_quotaLines.assign(value); }
    const ProviderInstalls& installs() const { return m_installs.get(); }
    void setInstalls(const ProviderInstalls& value) { m_installs.assign(value); }
    const std::optional<QuotaSnapshot>& quotaSnapshot() const { return m_quotaSnapshot.get(); }
    void setQuotaSnapshot(const std::optional<QuotaSnapshot>& value) { m_quotaSnapshot.assign(value); }
    const QuotaState& quotaState() const { return m_quotaState.get(); }
    void setQuotaState(const QuotaState& value) { m_quotaState.assign(value); }
    bool quotaStale() const { return m_quotaStale.get(); }
    void setQuotaStale(bool value) { m_quotaStale.assign(value); }
    // The desktop blurs behind the glass styles (read at start and on every refresh).
    bool blurOffered() const { return m_blurOffered.get(); }
    void setBlurOffered(bool value) { m_blurOffered.assign(value); }
    bool claudeBridge() const { return m_claudeBridge.get(); }
    void setClaudeBridge(bool value) { m_claudeBridge.assign(value); }
    const std::optional<QString>& claudeOther() const { return m_claudeOther.get(); }
    void setClaudeOther(const std::optional<QString>& value) { m_claudeOther.assign(value); }
    bool bridgeBusy() const { return m_bridgeBusy.get(); }
    void setBridgeBusy(bool value) { m_bridgeBusy.assign(value); }
    const QString& bridgeMessage() const { return m_bridgeMessage.get(); }
    void setBridgeMessage(const QString& value) { m_bridgeMessage.assign(value); }
    const BackgroundConfig& background() const { return m_background.get(); }
    void setBackground(const BackgroundConfig& value) { m_background.assign(value); }
    const std::optional<QImage>& backgroundThumb() const { return m_backgroundThumb.get(); }
    void setBackgroundThumb(const std::optional<QImage>& value) { m_backgroundThumb.assign(value); }
    const QString& backgroundError() const { return m_backgroundError.get(); }
    void setBackgroundError(const QString& value) { m_backgroundError.assign(value); }
    IslandStyle style() const { return m_style.get(); }
    // The mirrored value alone; setStyle() is the card's action.
    void publishStyle(IslandStyle value) { m_style.assign(value); }
    bool border() const { return m_border.get(); }
    void setBorder(bool value) { m_border.assign(value); }
    bool hoverGlow() const { return m_hoverGlow.get(); }
    void setHoverGlow(bool value) { m_hoverGlow.assign(value); }
    bool catOn() const { return m_catOn.get(); }
    void setCatOn(bool value) { m_catOn.assign(value); }
    bool notices() const { return m_notices.get(); }
    void setNotices(bool value) { m_notices.assign(value); }
    bool wechatNotices() const { return m_wechatNotices.get(); }
    void setWechatNotices(bool value) { m_wechatNotices.assign(value); }
    ChatPrimary chatPrimary() const { return m_chatPrimary.get(); }
    void setChatPrimary(ChatPrimary value) { m_chatPrimary.assign(value); }
    const std::vector<ChatApp>& chatApps() const { return m_chatApps.get(); }
    void setChatApps(const std::vector<ChatApp>& value) { m_chatApps.assign(value); }
    const QString& wechatLine() const { return m_wechatLine.get(); }
    void setWechatLine(const QString& value) { m_wechatLine.assign(value); }
    const IslandBehavior& behavior() const { return m_behavior.get(); }
    void setBehavior(const IslandBehavior& value) { m_behavior.assign(value); }
    const std::optional<IslandSnapshot>& snapshot() const { return m_snapshot.get(); }
    void setSnapshot(const std::optional<IslandSnapshot>& value) { m_snapshot.assign(value); }
    const std::optional<IslandSnapshot>& collapsedSnapshot() const { return m_collapsedSnapshot.get(); }
    void setCollapsedSnapshot(const std::optional<IslandSnapshot>& value) { m_collapsedSnapshot.assign(value); }
    const std::optional<IslandSnapshot>& hoverSnapshot() const { return m_hoverSnapshot.get(); }
    void setHoverSnapshot(const std::optional<IslandSnapshot>& value) { m_hoverSnapshot.assign(value); }
    IslandPreviewState previewState() const { return m_previewState.get(); }
    CompactSide compactSide() const { return m_compactSide.get(); }
    void setCompactSide(CompactSide value) { m_compactSide.assign(value); }
    int sessionsRunning() const { return m_sessionsRunning.get(); }
    void setSessionsRunning(int value) { m_sessionsRunning.assign(value); }
    int sessionsWaiting() const { return m_sessionsWaiting.get(); }
    void setSessionsWaiting(int value) { m_sessionsWaiting.assign(value); }
    int terminalCount() const { return m_terminalCount.get(); }
    void setTerminalCount(int value) { m_terminalCount.assign(value); }
    CatState catFace() const { return m_catFace.get(); }
    void setCatFace(CatState value) { m_catFace.assign(value); }
    std::optional<QString> scrollRequest() const override { return m_scrollRequest.get(); }
    void setScrollRequest(std::optional<QString> value) override { m_scrollRequest.assign(std::move(value)); }
    PageSpec pageSpec(SettingsPane pane) const override { return SettingsPanes::info(pane); }
    const QString& backgroundMessage() const { return m_backgroundMessage.get(); }
    void setBackgroundMessage(const QString& value) { m_backgroundMessage.assign(value); }

signals:
    void paneChanged();
    void selectedWidgetChanged();
    void windowVisibleChanged();
    void layoutChanged();
    void editsModeChanged();
    void shellModeChanged();
    void hookChanged();
    void hookBusyChanged();
    void hookMessageChanged();
    void claudeHookChanged();
    void claudeHookBusyChanged();
    void claudeHookMessageChanged();
    void loginStatusChanged();
    void loginMessageChanged();
    void terminalAutomationChanged();
    void screenRecordingChanged();
    void cliLinkChanged();
    void cliOnPathChanged();
    void cliMessageChanged();
    void cliToolShippedChanged();
    void languageChanged();
    void languageRevisionChanged();
    void providerChanged();
    void quotaProvidersChanged();
    void quotaLinesChanged();
    void installsChanged();
    void quotaSnapshotChanged();
    void quotaStateChanged();
    void quotaStaleChanged();
    void blurOfferedChanged();
    void claudeBridgeChanged();
    void claudeOtherChanged();
    void bridgeBusyChanged();
    void bridgeMessageChanged();
    void backgroundChanged();
    void backgroundThumbChanged();
    void backgroundErrorChanged();
    void styleChanged();
    void borderChanged();
    void hoverGlowChanged();
    void catOnChanged();
    void noticesChanged();
    void wechatNoticesChanged();
    void chatPrimaryChanged();
    void chatAppsChanged();
    void wechatLineChanged();
    void behaviorChanged();
    void snapshotChanged();
    void collapsedSnapshotChanged();
    void hoverSnapshotChanged();
    void previewStateChanged();
    void compactSideChanged();
    void sessionsRunningChanged();
    void sessionsWaitingChanged();
    void terminalCountChanged();
    void catFaceChanged();
    void backgroundMessageChanged();

private:
    // The views' two-way bindings reach the fields themselves.
    friend class SettingsBindings;
    template <typename T> using Field = Published<SettingsModel, T>;

    void initializeFields();
    void installerChanged(AgentIntegration integration);
    void commandLineChanged();
    // Runs `work` `seconds` from now on the main thread, unless the model is gone by then.
    void later(double seconds, std::function<void()> work);
    void pageChanged(std::optional<SettingsPane> previous);
    double uptime() const;
    QString buildWechatLine(const std::vector<ChatApp>& apps) const;
    void log(const QString& line);
    void storeProviders(const std::vector<ProviderID>& providers);
    void previewLater();
    void backgroundChanged(const BackgroundConfig& background, bool awaiting);

    Services m_services;
    std::unique_ptr<AgentInstallerHost> m_installerHost;
    CommandLineSettings* m_commandLine = nullptr;
    AgentInstallers* m_installers = nullptr;
    StatsModel* m_stats = nullptr;

    Field<std::optional<SettingsPane>> m_pane { this, &SettingsModel::paneChanged };
    Field<WidgetKind> m_selectedWidget { this, &SettingsModel::selectedWidgetChanged };
    Field<bool> m_windowVisible { this, &SettingsModel::windowVisibleChanged };
    Field<LayoutModel> m_layout { this, &SettingsModel::layoutChanged };
    Field<ApprovalMode> m_editsMode { this, &SettingsModel::editsModeChanged };
    Field<ApprovalMode> m_shellMode { this, &SettingsModel::shellModeChanged };
    Field<HookStatus> m_hook { this, &SettingsModel::hookChanged };
    Field<bool> m_hookBusy { this, &SettingsModel::hookBusyChanged };
    Field<QString> m_hookMessage { this, &SettingsModel::hookMessageChanged };
    Field<HookStatus> m_claudeHook { this, &SettingsModel::claudeHookChanged };
    Field<bool> m_claudeHookBusy { this, &SettingsModel::claudeHookBusyChanged };
    Field<QString> m_claudeHookMessage { this, &SettingsModel::claudeHookMessageChanged };
    Field<DesktopEntries::LoginStatus> m_loginStatus { this, &SettingsModel::loginStatusChanged };
    Field<QString> m_loginMessage { this, &SettingsModel::loginMessageChanged };
    Field<QString> m_terminalAutomation { this, &SettingsModel::terminalAutomationChanged };
    Field<bool> m_screenRecording { this, &SettingsModel::screenRecordingChanged };
    Field<CLILink> m_cliLink { this, &SettingsModel::cliLinkChanged };
    Field<bool> m_cliOnPath { this, &SettingsModel::cliOnPathChanged };
    Field<QString> m_cliMessage { this, &SettingsModel::cliMessageChanged };
    Field<bool> m_cliToolShipped { this, &SettingsModel::cliToolShippedChanged };
    Field<AppLanguage> m_language { this, &SettingsModel::languageChanged };
    Field<quint64> m_languageRevision { this, &SettingsModel::languageRevisionChanged };
    Field<ProviderID> m_provider { this, &SettingsModel::providerChanged };
    Field<std::vector<ProviderID>> m_quotaProviders { this, &SettingsModel::quotaProvidersChanged };
    Field<std::vector<QuotaReading>> m_quotaLines { this, &SettingsModel::quotaLinesChanged };
    Field<ProviderInstalls> m_installs { this, &SettingsModel::installsChanged };
    Field<std::optional<QuotaSnapshot>> m_quotaSnapshot { this, &SettingsModel::quotaSnapshotChanged };
    Field<QuotaState> m_quotaState { this, &SettingsModel::quotaStateChanged };
    Field<bool> m_quotaStale { this, &SettingsModel::quotaStaleChanged };
    Field<bool> m_blurOffered { this, &SettingsModel::blurOfferedChanged };
    Field<bool> m_claudeBridge { this, &SettingsModel::claudeBridgeChanged };
    Field<std::optional<QString>> m_claudeOther { this, &SettingsModel::claudeOtherChanged };
    Field<bool> m_bridgeBusy { this, &SettingsModel::bridgeBusyChanged };
    Field<QString> m_bridgeMessage { this, &SettingsModel::bridgeMessageChanged };
    Field<BackgroundConfig> m_background { this, &SettingsModel::backgroundChanged };
    Field<std::optional<QImage>> m_backgroundThumb { this, &SettingsModel::backgroundThumbChanged };
    Field<QString> m_backgroundError { this, &SettingsModel::backgroundErrorChanged };
    Field<IslandStyle> m_style { this, &SettingsModel::styleChanged };
    Field<bool> m_border { this, &SettingsModel::borderChanged };
    Field<bool> m_hoverGlow { this, &SettingsModel::hoverGlowChanged };
    Field<bool> m_catOn { this, &SettingsModel::catOnChanged };
    Field<bool> m_notices { this, &SettingsModel::noticesChanged };
    Field<bool> m_wechatNotices { this, &SettingsModel::wechatNoticesChanged };
    Field<ChatPrimary> m_chatPrimary { this, &SettingsModel::chatPrimaryChanged };
    Field<std::vector<ChatApp>> m_chatApps { this, &SettingsModel::chatAppsChanged };
    Field<QString> m_wechatLine { this, &SettingsModel::wechatLineChanged };
    Field<IslandBehavior> m_behavior { this, &SettingsModel::behaviorChanged };
    Field<std::optional<IslandSnapshot>> m_snapshot { this, &SettingsModel::snapshotChanged };
    Field<std::optional<IslandSnapshot>> m_collapsedSnapshot { this, &SettingsModel::collapsedSnapshotChanged };
    Field<std::optional<IslandSnapshot>> m_hoverSnapshot { this, &SettingsModel::hoverSnapshotChanged };
    Field<IslandPreviewState> m_previewState { this, &SettingsModel::previewStateChanged };
    Field<CompactSide> m_compactSide { this, &SettingsModel::compactSideChanged };
    Field<int> m_sessionsRunning { this, &SettingsModel::sessionsRunningChanged };
    Field<int> m_sessionsWaiting { this, &SettingsModel::sessionsWaitingChanged };
    Field<int> m_terminalCount { this, &SettingsModel::terminalCountChanged };
    Field<CatState> m_catFace { this, &SettingsModel::catFaceChanged };
    Field<std::optional<QString>> m_scrollRequest { this, &SettingsModel::scrollRequestChanged };
    Field<QString> m_backgroundMessage { this, &SettingsModel::backgroundMessageChanged };

    bool m_introPending = true;
    std::optional<std::uint64_t> m_previewSignature;
    int m_previewDataRevision = 0;
    bool m_backgroundPreviewAwaitingMedia = false;
    int m_previewViewers = 0;
    double m_cheerUntil = 0;
    std::optional<QString> m_thumbFile;
};
