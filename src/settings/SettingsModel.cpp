#include "settings/SettingsModel.h"

#include "foundation/L10n.h"
#include "platform/LoginItemStatus.h"
#include "platform/ScreenCapture.h"
#include "settings/AppBundle.h"
#include "settings/SettingsIsland.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

QString IslandPreviewStates::rawValue(IslandPreviewState state)
{
    switch (state) {
    case IslandPreviewState::collapsed:
        return QStringLiteral("collapsed");
    case IslandPreviewState::hover:
        return QStringLiteral("hover");
    case IslandPreviewState::expanded:
        return QStringLiteral("expanded");
    }
    return {};
}

namespace {

// 64-bit FNV-1a: cheap enough to run every second, and the preview only needs to notice a change.
class Fnv1a {
public:
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= 0x100000001b3ULL;
        }
    }
    template <typename T> void value(T v) { bytes(&v, sizeof v); }
    void text(const std::string& s) { bytes(s.data(), s.size()); }
    std::uint64_t hash() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
};

// The roads' host: the island's log when there is an island, and the model's refreshes.
class SettingsModelInstallerHost : public AgentInstallerHost {
public:
    explicit SettingsModelInstallerHost(SettingsModel& model)
        : m_model(model)
    {
    }
    void installerLog(const QString& line) override
    {
        if (SettingsIsland* island = m_model.island())
            island->logInput(line);
    }
    void refresh() override { m_model.refresh(); }
    void refreshQuota() override { m_model.refreshQuota(); }

private:
    SettingsModel& m_model;
};

}

SettingsModel::SettingsModel(Services services, QObject* parent)
    : PageModel(parent)
    , m_services(std::move(services))
{
    m_installerHost = std::make_unique<SettingsModelInstallerHost>(*this);
    AgentInstallers::ScriptPath scriptPath = m_services.scriptPath;
    if (!scriptPath)
        scriptPath = [](const std::string& name) { return bundledScript(name); };
    m_installers = new AgentInstallers(*m_installerHost, std::move(scriptPath), this);
    connect(m_installers, &AgentInstallers::changed, this, &SettingsModel::installerChanged);
    m_stats = new StatsModel(m_services.stats ? *m_services.stats : StatsModel::Environment::standard(), this);
    m_stats->setIsland(m_services.island);
    if (m_services.commandLine) {
        CommandLineSettings::Services cli = *m_services.commandLine;
        cli.log = [this](const QString& line) { log(line); };
        cli.showNotice = [this](const ExternalNotice& notice) {
            if (SettingsIsland* i = island())
                i->noteExternal(notice);
        };
        m_commandLine = new CommandLineSettings(std::move(cli), this);
        connect(m_commandLine, &CommandLineSettings::changed, this, &SettingsModel::commandLineChanged);
        commandLineChanged();
    }
    initializeFields();
    refresh();
}

SettingsModel::SettingsModel(IslandController* island, QObject* parent)
    : SettingsModel(Services::standard(island), parent)
{
}

SettingsModel::~SettingsModel() = default;

Prefs& SettingsModel::prefs() const
{
    return m_services.prefs ? *m_services.prefs : Prefs::shared();
}

double SettingsModel::uptime() const
{
    return m_services.uptime ? m_services.uptime() : 0;
}

SettingsIsland* SettingsModel::island() const
{
    return m_services.island && m_services.island->present() ? m_services.island.get() : nullptr;
}

void SettingsModel::refreshIslands()
{
    if (m_services.refreshIslands)
        m_services.refreshIslands();
}

void SettingsModel::setIsland(std::shared_ptr<SettingsIsland> island)
{
    m_services.island = std::move(island);
    m_stats->setIsland(m_services.island);
}

void SettingsModel::initializeFields()
{
    Prefs& p = prefs();
    m_pane.initialize(SettingsPane::home);
    m_selectedWidget.initialize(WidgetKind::clock);
    m_quotaState.initialize(QuotaState(QuotaState::Kind::loading));
    m_loginStatus.initialize(DesktopEntries::LoginStatus::notRegistered);
    m_language.initialize(p.language());
    m_languageRevision.initialize(m_services.localizationRevision ? m_services.localizationRevision() : 0);
    m_provider.initialize(p.provider());
    m_quotaProviders.initialize(p.quotaProviders());
    m_background.initialize(p.background());
    m_style.initialize(p.style());
    m_blurOffered.initialize(m_services.blurOffered && m_services.blurOffered());
    m_border.initialize(p.border());
    m_hoverGlow.initialize(p.hoverGlow());
    m_catOn.initialize(p.catOn());
    m_notices.initialize(p.notices());
    m_wechatNotices.initialize(p.wechatNotices());
    m_chatPrimary.initialize(p.chatPrimary());
    m_chatApps.initialize(p.chatApps());
    m_behavior.initialize(p.behavior());
    m_previewState.initialize(IslandPreviewState::expanded);
    m_compactSide.initialize(CompactSide::left);
    m_catFace.initialize(CatState::fishing);
    if (SettingsIsland* i = island())
        m_layout.initialize(i->layout());
    else if (m_services.savedLayout)
        m_layout.initialize(m_services.savedLayout());
}

std::string SettingsModel::bundledScript(const std::string& name)
{
    return AppBundle::current().bundledScript(name);
}

void SettingsModel::later(double seconds, std::function<void()> work)
{
    QPointer<SettingsModel> self(this);
    auto guarded = [self, work = std::move(work)] {
        if (self)
            work();
    };
    if (m_services.after)
        m_services.after(seconds, std::move(guarded));
    else
        QTimer::singleShot(int(std::lround(seconds * 1000)), this, std::move(guarded));
}

// MARK: agent integrations

void SettingsModel::runHookScript(bool install)
{
    m_installers->run(AgentIntegration::grokHook, install);
}

void SettingsModel::runClaudeHookScript(bool install)
{
    m_installers->run(AgentIntegration::claudeHooks, install);
}

void SettingsModel::refreshClaude()
{
    if (m_services.claudeHookStatus)
        setClaudeHook(m_services.claudeHookStatus());
    if (m_services.claudeBridgeInstalled)
        setClaudeBridge(m_services.claudeBridgeInstalled());
    if (m_services.claudeOtherStatusLine)
        setClaudeOther(m_services.claudeOtherStatusLine());
}

void SettingsModel::runBridgeScript(bool install)
{
    m_installers->run(AgentIntegration::statusLine, install);
}

void SettingsModel::installerChanged(AgentIntegration integration)
{
    bool busy = m_installers->busy(integration);
    const QString& message = m_installers->message(integration);
    switch (integration) {
    case AgentIntegration::grokHook:
        setHookBusy(busy);
        setHookMessage(message);
        break;
    case AgentIntegration::claudeHooks:
        setClaudeHookBusy(busy);
        setClaudeHookMessage(message);
        break;
    case AgentIntegration::statusLine:
        setBridgeBusy(busy);
        setBridgeMessage(message);
        break;
    }
}

void SettingsModel::commandLineChanged()
{
    setCliLink(m_commandLine->cliLink());
    setCliOnPath(m_commandLine->cliOnPath());
    setCliMessage(m_commandLine->cliMessage());
    setCliToolShipped(m_commandLine->toolShipped());
}

void SettingsModel::refreshCLI()
{
    if (m_commandLine)
        m_commandLine->refreshCLI();
}

void SettingsModel::installCLI()
{
    if (m_commandLine)
        m_commandLine->installCLI();
}

void SettingsModel::removeCLI()
{
    if (m_commandLine)
        m_commandLine->removeCLI();
}

void SettingsModel::copyPathLine()
{
    if (m_commandLine)
        m_commandLine->copyPathLine();
}

void SettingsModel::testNotify()
{
    if (m_commandLine)
        m_commandLine->testNotify();
}

void SettingsModel::refreshQuota()
{
    if (SettingsIsland* i = island())
        i->refreshQuotas();
    // Readings that come back quickly show at once.
    later(0.3, [this] { refresh(); });
}

bool SettingsModel::loginEnabled() const
{
    auto status = loginStatus();
    return status == DesktopEntries::LoginStatus::enabled || status == DesktopEntries::LoginStatus::requiresApproval;
}

// MARK: pages

void SettingsModel::setPane(std::optional<SettingsPane> pane)
{
    std::optional<SettingsPane> previous = m_pane.get();
    m_pane.assign(pane);
    pageChanged(previous);
}

void SettingsModel::previewSide(CompactSide side)
{
    setCompactSide(side);
    setPane(SettingsPane::compact);
    setPreviewState(IslandPreviewState::collapsed);
}

void SettingsModel::openWidget(WidgetKind kind)
{
    setSelectedWidget(kind);
    setPane(SettingsPane::widgets);
}

void SettingsModel::pageChanged(std::optional<SettingsPane> previous)
{
    std::optional<SettingsPane> now = pane();
    if (now == previous)
        return;
    if (!now)
        return;
    if (auto kind = SettingsPanes::widgetKind(*now))
        setSelectedWidget(*kind);
    switch (*now) {
    case SettingsPane::compact:
    case SettingsPane::activity:
        setPreviewState(IslandPreviewState::collapsed);
        break;
    default:
        if (*now == SettingsPane::island || SettingsTabs::of(*now) == SettingsTab::widgets)
            setPreviewState(IslandPreviewState::expanded);
        break;
    }
}

// MARK: refresh

QString SettingsModel::buildWechatLine(const std::vector<ChatApp>& apps) const
{
    QStringList parts;
    for (ChatApp app : apps) {
        ChatStatus status = m_services.chatStatus ? m_services.chatStatus(app) : ChatStatus {};
        QString part = ChatApps::title(app);
        if (!status.nativeVersion.isEmpty())
            part += QLatin1Char(' ') + status.nativeVersion;
        part += QStringLiteral(" · ") + status.statusLine;
        parts << part;
    }
    return parts.join(QLatin1Char('|'));
}

void SettingsModel::refresh()
{
    SettingsIsland* i = island();

    // 1. Never under the island's own animations, edits and drags.
    if (i && (i->moving() || i->editing() || i->dragging()))
        return;

    // 2.
    if (i) {
        setLayout(i->layout());
        ApprovalConfig approval = i->approval();
        setEditsMode(approval.editsMode);
        setShellMode(approval.shellMode);
        if (i->automationDenied())
            setTerminalAutomation(L(QStringLiteral("没有允许（跳转只能激活终端）")));
        else if (i->terminalMapEntries() > 0)
            setTerminalAutomation(L(QStringLiteral("已允许")));
        else
            setTerminalAutomation(L(QStringLiteral("还没用到")));
    }

    // 3.
    setScreenRecording(ScreenCapture::allowed());

    // 4.
    if (m_services.hookStatus)
        setHook(m_services.hookStatus());
    if (m_services.claudeHookStatus)
        setClaudeHook(m_services.claudeHookStatus());

    // 5. The read runs on the status's own queue; only its last answer is taken here.
    if (m_services.login) {
        m_services.login->refresh(false);
        setLoginStatus(m_services.login->value());
    }

    // 6.
    Prefs& p = prefs();
    if (m_services.localizationRevision)
        setLanguageRevision(m_services.localizationRevision());
    m_language.assign(p.language());
    setProvider(p.provider());
    setQuotaProviders(p.quotaProviders());
    if (m_services.installs)
        setInstalls(m_services.installs());

    // 7. An empty board keeps the last reading.
    if (i) {
        std::vector<QuotaReading> lines = i->quotaLines();
        if (!lines.empty()) {
            setQuotaSnapshot(lines.front().snapshot);
            setQuotaState(lines.front().state);
            setQuotaStale(lines.front().stale);
        }
        setQuotaLines(lines);
    }

    // 8.
    if (m_services.blurOffered)
        setBlurOffered(m_services.blurOffered());
    if (m_services.claudeBridgeInstalled)
        setClaudeBridge(m_services.claudeBridgeInstalled());
    if (m_services.claudeOtherStatusLine)
        setClaudeOther(m_services.claudeOtherStatusLine());

    // 9.
    setBackground(p.background());
    publishStyle(p.style());
    setBorder(p.border());
    setChatPrimary(p.chatPrimary());
    setChatApps(p.chatApps());
    setHoverGlow(p.hoverGlow());
    setCatOn(p.catOn());
    setNotices(p.notices());
    setWechatNotices(p.wechatNotices());

    // 10.
    setWechatLine(buildWechatLine(chatApps()));

    // 11.
    if (i) {
        QString error = i->backdropLoadError();
        setBackgroundError(error.isEmpty() ? i->backdropStillError() : error);
    } else {
        setBackgroundError(QString());
    }

    // 12.
    if (currentFile(background()) != m_thumbFile)
        loadThumb(background());

    // 13.
    setBehavior(p.behavior());

    // 14.
    if (i) {
        setSessionsRunning(i->sessionsRunning());
        setSessionsWaiting(i->sessionsWaiting());
        setTerminalCount(i->terminalCount());
    }

    // 15.
    updateCatFace();
    refreshSnapshot(Force::no, States::current);
}

// MARK: cat face and thumbnail

void SettingsModel::updateCatFace()
{
    if (uptime() < m_cheerUntil)
        setCatFace(CatState::happy);
    else if (SettingsIsland* i = island())
        setCatFace(i->catState());
    else
        setCatFace(CatState::fishing);
}

std::optional<QString> SettingsModel::currentFile(const BackgroundConfig& background)
{
    switch (background.kind) {
    case BackgroundKind::image:
        return background.imageFile;
    case BackgroundKind::video:
        return background.videoFile;
    case BackgroundKind::none:
        break;
    }
    return std::nullopt;
}

void SettingsModel::loadThumb(const BackgroundConfig& background)
{
    // The thumbnail and its file always agree: an old picture never stays beside a new name.
    m_thumbFile = currentFile(background);
    setBackgroundThumb(std::nullopt);
    if (!m_thumbFile || !m_services.thumbnail)
        return;
    QPointer<SettingsModel> self(this);
    std::optional<QString> file = m_thumbFile;
    m_services.thumbnail(background, [self, file](std::optional<QImage> image, QString error) {
        // A newer background chosen meanwhile owns the thumbnail now.
        if (!self || self->m_thumbFile != file)
            return;
        if (!error.isEmpty())
            self->log(QStringLiteral("background thumbnail failed ") + *file + QStringLiteral(": ") + error);
        self->setBackgroundThumb(std::move(image));
    });
}

void SettingsModel::log(const QString& line)
{
    if (SettingsIsland* i = island())
        i->logInput(line);
}

// MARK: preview

bool SettingsModel::previewActive() const
{
    return windowVisible() && m_previewViewers >= 1;
}

void SettingsModel::addPreviewViewers(int delta)
{
    m_previewViewers = std::max(0, m_previewViewers + delta);
}

void SettingsModel::setPreviewState(IslandPreviewState state)
{
    if (state == previewState())
        return;
    m_previewState.assign(state);
    updateCompactPreviewVisibility();
    refreshSnapshot(Force::yes, States::current);
}

void SettingsModel::refreshLivePreview(std::optional<IslandPreviewState> select)
{
    if (m_services.refreshIslands)
        m_services.refreshIslands();
    // Directly, not through setPreviewState(): that would render at once, and the render below must
    // already carry the new data revision.
    if (select && *select != previewState())
        m_previewState.assign(*select);
    updateCompactPreviewVisibility();
    ++m_previewDataRevision;
    refreshSnapshot(Force::yes, States::current);
}

void SettingsModel::updateCompactPreviewVisibility()
{
    bool active = previewActive();
    bool visible = active && previewState() == IslandPreviewState::collapsed;
    if (!active)
        m_backgroundPreviewAwaitingMedia = false;
    if (m_services.setCompactPreviewVisible)
        m_services.setCompactPreviewVisible(visible);
    if (SettingsIsland* i = island()) {
        if (i->stillConsumerVisible() != active) {
            i->setStillConsumerVisible(active);
            if (!active)
                i->cancelBackdropStillRequest();
        }
    }
}

double SettingsModel::previewScale(double openWidth)
{
    if (!std::isfinite(openWidth))
        openWidth = 0;
    return openWidth >= 1 ? std::min(2.0, 1500.0 / openWidth) : 2.0;
}

std::uint64_t SettingsModel::currentPreviewSignature() const
{
    Fnv1a h;
    SettingsIsland* i = island();
    h.value<std::uint64_t>(i ? i->snapshotSignature() : 0);
    h.text(m_services.compactSignature ? m_services.compactSignature() : std::string());
    h.value<std::int64_t>(m_services.compactRevision ? m_services.compactRevision() : 0);
    RectF rect = i ? i->collapsedRect() : RectF();
    for (double v : { rect.x, rect.y, rect.width, rect.height })
        h.value(v);
    h.value<std::int64_t>(m_previewDataRevision);
    h.text(IslandPreviewStates::rawValue(previewState()).toStdString());
    return h.hash();
}

void SettingsModel::refreshSnapshot(Force force, States states)
{
    // 1.
    SettingsIsland* i = island();
    if (!previewActive() || !i)
        return;
    bool forced = force == Force::yes;

    // 2.
    if (!forced && (i->editing() || i->dragging() || i->moving()))
        return;

    // 3. The backdrop coalesces these and announces the still later.
    i->requestBackdropStill(i->openTargetSize());

    // 4. The still's arrival must force one more render.
    if (forced && !i->backdropHasStill() && background().kind != BackgroundKind::none && currentFile(background())
        && i->backdropLoadError().isEmpty() && i->backdropStillError().isEmpty())
        m_backgroundPreviewAwaitingMedia = true;

    // 5.
    std::uint64_t signature = currentPreviewSignature();
    if (!forced && m_previewSignature == signature)
        return;

    // 6. The open image stays within 1500 pixels.
    m_previewSignature = signature;
    double scale = previewScale(i->openWidth());

    // 7.
    if (states == States::all) {
        setCollapsedSnapshot(i->snapshotRuntimeState(0, 2));
        setHoverSnapshot(i->snapshotRuntimeState(1, scale));
        setSnapshot(i->snapshotOpenIsland(scale));
        return;
    }
    switch (previewState()) {
    case IslandPreviewState::collapsed:
        setCollapsedSnapshot(i->snapshotRuntimeState(0, 2));
        break;
    case IslandPreviewState::hover:
        setHoverSnapshot(i->snapshotRuntimeState(1, scale));
        break;
    case IslandPreviewState::expanded:
        setSnapshot(i->snapshotOpenIsland(scale));
        break;
    }
}
