#include "island/IslandController.h"

#include "foundation/InputLog.h"
#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/DevToolsPort.h"
#include "island/FrameDriver.h"
#include "island/FrameWitness.h"
#include "island/IslandBand.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandChrome.h"
#include "island/IslandDrawing.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandEditorPart.h"
#include "island/IslandLayout.h"
#include "island/IslandHorizontalOffset.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/IslandShelf.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/PerfProbe.h"
#include "island/SessionAreaPort.h"
#include "island/TerminalWindows.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "platform/X11Panel.h"
#include "platform/layers/MediaClock.h"
#include "records/MonotonicClock.h"
#include "records/PromoMode.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

std::vector<QPointer<IslandController>>& registry()
{
    static std::vector<QPointer<IslandController>> live;
    return live;
}

} // namespace

IslandController::IslandController(const NotchScreen& notch, IslandController* primary, Environment environment)
    : m_env(std::move(environment))
    , m_notch(notch)
    , m_primary(primary)
    , m_isPrimary(primary == nullptr)
    , m_readings([this] { askReadingsFrames(); })
{
    if (!m_env.uptime)
        m_env.uptime = monotonicNow;
    if (!m_env.wallClock)
        m_env.wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!m_env.services)
        m_env.services = std::make_shared<IslandServiceFactory>();
    // The pointer is always given: the program's reads the display, a test's is its own.
    if (!m_env.pointer)
        qFatal("an island needs a pointer source");
    // Without it the edit mode could be entered but nothing in it pressed.
    if (!m_env.widgets)
        qFatal("an island needs its widget area");
    if (!m_env.geometry || !m_env.layout || !m_env.input)
        qFatal("an island needs its geometry, layout and input");
    // Without it the island would show nothing and leave its panel's shape as it found it.
    if (!m_env.drawing)
        qFatal("an island needs its drawing");
    if (!m_env.sessions)
        qFatal("an island needs its session area");
    // Without it the island would draw neither its outline's effects nor its cat.
    if (!m_env.chrome)
        qFatal("an island needs its chrome");
    if (!m_env.band)
        qFatal("an island needs its band");
    if (!m_env.shelf)
        qFatal("an island needs its side of the file shelf");
    if (!m_env.snapshot)
        qFatal("an island needs its widget snapshot");
    // The program's are DevTools; an island built without developer tools names its stand-in.
    if (!m_env.devtools)
        qFatal("an island needs its developer tools");
    if (!m_env.preferences)
        qFatal("an island needs its preferences");
    if (!m_env.notices)
        qFatal("an island needs its notices");
    if (!m_env.cat)
        qFatal("an island needs its cat");
    if (!m_env.battery)
        qFatal("an island needs its battery");
    if (!m_env.motion)
        qFatal("an island needs its motion");
    if (!m_env.probe)
        m_env.probe = &PerfProbe::shared();
    if (!m_env.terminalWindows)
        m_env.terminalWindows = std::make_shared<TerminalWindowSource>();
    m_inputLog = std::make_unique<InputLog>(m_env.inputLogPlace ? *m_env.inputLogPlace : InputLogPlace::shared());
    // The pointer source tells of a move or a button as it learns of it; the next frame reads it.
    m_pointerWatch = m_env.pointer->watchActivity([this] { m_requests.request(Need::pointer); });
    if (FrameWitness::wanted(m_env.environment)) {
        std::function<void(const std::string&)> failed = m_env.frameWitnessFailed;
        if (!failed)
            failed = [](const std::string& report) { qFatal("%s", report.c_str()); };
        m_witness = std::make_unique<FrameWitness>(std::move(failed));
    }
    m_editorPort = islandEditorPort(*this);
    m_editor = std::make_unique<LayoutEditor>(*m_editorPort, m_requests);

    // 1. Initial values: the ones read from the preferences.
    UserDefaults& defaults = *m_env.defaults;
    Prefs& prefs = *m_env.prefs;
    cat().setCatOn(*this, prefs.catOn());
    ProviderID provider = prefs.provider();
    auto env = [&](const char* name) { return m_env.environment ? m_env.environment(name) : std::nullopt; };
    // Promo mode is one rule for the whole program, read where every other part reads it.
    m_debugEnabled = env("BRIGHTMOOR_DEBUG") == std::optional<std::string>("1") || Promo::on();
    notices().startChatSlot(*this, prefs.defaultChatApp());
    preferences().load(*this);
    layout().adoptModel(m_requests, widgetArea().loadModel());

    // 2. Services: the primary's very objects, or new ones.
    if (primary) {
        m_services = primary->m_services;
    } else {
        m_services.quota = m_env.services->makeQuota(provider);
        m_services.quotaBoard = m_env.services->makeQuotaBoard(m_services.quota, prefs);
        m_services.store = m_env.services->makeStore();
        m_services.bridge = m_env.services->makeBridge();
    }

    // 4–5. The panel and the island view.
    m_window = new IslandPanel(panelFrame(m_notch.frame));
    m_canvas = new IslandView(m_window->root());
    m_window->fitContent();
    m_canvas->island = this;
    m_canvas->probe = m_env.probe;

    // 6. The registry of live islands.
    registry().emplace_back(this);

    // 7. The sideways offset stored for this display, kept within reach of the screen.
    input().placeAt(*this, storedHorizontalOffset(defaults, m_notch));

    // 8.
    configureWindow();

    // 9. The quota board's news, on the primary only.
    QPointer<IslandController> self(this);
    if (m_isPrimary && m_services.quotaBoard) {
        m_services.quotaBoard->setOnChange([self] {
            if (!self)
                return;
            self->notices().noteQuota(*self);
            self->readQuota();
            const auto& quota = self->m_services.quota;
            if (!quota || !quota->hasSnapshot())
                self->debug(QStringLiteral("quota-fail"));
            else if (quota->stale())
                self->debug(QStringLiteral("quota-stale"));
            else
                self->debug(QStringLiteral("quota-ok"));
            // A reading comes every minute or so and shows only inside the island.
            self->markIslandNeedsDisplay();
            self->devtools().publishGeometry(*self);
        });
    }

    // 10–11.
    sessionArea().installCallbacks(*this);
    chrome().setBackdropLog([self](const QString& line) {
        if (self)
            self->logInput(line);
    });
    chrome().applyBackground(*this, prefs.background());

    // 12–13.
    observePreferences();
    observeWidgetChanges();

    // 14. The readings as the services hold them, and the wall clock's minutes; a further island reads
    // the primary's.
    if (m_isPrimary) {
        readQuota();
        readChats();
        m_readings.startWallClock(m_env.wallClock);
        // The lines' names and notes are in the interface language.
        connect(L10n::notifier(), &L10nNotifier::revisionChanged, this, [this] { readQuota(); });
    }
}

const IslandBand& IslandController::band() const
{
    return *m_env.band;
}

const IslandWidgetSnapshot& IslandController::widgetSnapshot() const
{
    return *m_env.snapshot;
}

void IslandController::repaintInFull()
{
    m_frame.lastPaintKey.reset();
    m_requests.request(Need::paint);
}

void IslandController::clearOnNextRepaint(const RectF& area)
{
    m_frame.lastDirty = area;
    m_requests.request(Need::paint);
}

void IslandController::startFrameClockAt(double media)
{
    m_frame.lastTickTime = media;
}

const IslandPreferences& IslandController::preferences() const
{
    return *m_env.preferences;
}

const IslandCat& IslandController::cat() const
{
    return *m_env.cat;
}

IslandLayout& IslandController::layout()
{
    return *m_env.layout;
}

const IslandLayout& IslandController::layout() const
{
    return *m_env.layout;
}

const IslandMotion& IslandController::motion() const
{
    return *m_env.motion;
}

IslandController::~IslandController()
{
    m_env.pointer->unwatch(m_pointerWatch);
    if (m_env.center)
        m_env.center->removeObservers(this);
    input().removeOutsideMonitor(*this);
    leaveRegistry();
    // The canvas lives inside the panel.
    delete m_window;
}

void IslandController::configureWindow()
{
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_canvas->setAttribute(Qt::WA_TranslucentBackground);
    m_canvas->setMouseTracking(true);
    QPointer<IslandController> self(this);
    m_canvas->setDrawer([self](Surface& surface, const RectF& dirty) {
        if (!self)
            return;
        self->m_frame.dirty = dirty;
        const PaintMoment moment(*self);
        self->drawing().draw(*self, surface);
        self->updateBoundingShape();
    });
    m_canvas->setOpaqueArea(
        [self] { return self ? self->drawing().opaqueArea(*self) : std::vector<RectF>(); });
    // The shape the panel is cut to (the canvas fills the panel): without a compositor it is the island
    // itself, and the glows round it are neither drawn nor put.
    m_canvas->setShownArea([self]() -> std::optional<std::vector<RectF>> {
        if (!self || !self->m_window)
            return std::nullopt;
        return self->m_window->boundingRegion();
    });
    chrome().install(*this);
    // What the shape is to take in that no paint has drawn yet is drawn at the next one.
    m_window->setRepaintHandler([self](const std::vector<RectF>& rects) {
        if (!self || !self->m_canvas)
            return;
        for (const RectF& r : rects)
            self->m_canvas->setNeedsDisplay(r);
    });
}

void IslandController::markIslandNeedsDisplay()
{
    const std::vector<RectF> areas = geometry().paintAreas(*this);
    if (areas.empty())
        m_canvas->setNeedsDisplay();
    for (const RectF& area : areas)
        m_canvas->setNeedsDisplay(area);
}

void IslandController::updateBoundingShape()
{
    // Without a compositor transparent pixels show black, so the panel is cut to what the island draws;
    // glows and shadows beyond it are lost. With one, the panel is cut to that grown by the chrome's
    // reach: a compositor's shadow, blur or fade rules then meet the island's own extent, never the
    // whole strip of the screen the panel spans.
    std::optional<std::vector<RectF>> area = drawing().drawnArea(*this);
    if (!area)
        return;
    if (X11Panel::compositing())
        area = grownArea(*area, IslandChrome::effectReach, m_canvas ? m_canvas->bounds() : RectF());
    m_window->setBoundingRegion(area, m_frame.dirty);
}

std::vector<RectF> IslandController::grownArea(const std::vector<RectF>& area, double by, const RectF& within)
{
    // At half points, the finest the drawn area is given in.
    QRegion region;
    for (const RectF& r : area) {
        RectF g = RectF { r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by }.intersected(within);
        if (g.isEmpty() || !std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.width) || !std::isfinite(g.height))
            continue;
        region += QRect(int(std::floor(g.minX() * 2)), int(std::floor(g.minY() * 2)),
            int(std::ceil(g.maxX() * 2) - std::floor(g.minX() * 2)), int(std::ceil(g.maxY() * 2) - std::floor(g.minY() * 2)));
    }
    std::vector<RectF> out;
    for (const QRect& r : region)
        out.push_back({ r.x() / 2.0, r.y() / 2.0, r.width() / 2.0, r.height() / 2.0 });
    return out;
}

void IslandController::observePreferences()
{
    QPointer<IslandController> self(this);
    if (m_env.center) {
        m_prefsObserver = m_env.center->addObserver(Prefs::didChange, this, [self](const Notification& note) {
            if (!self)
                return;
            QVariant change = note.userInfo.value(QStringLiteral("change"));
            QString name = change.typeId() == QMetaType::QString ? change.toString() : QString();
            // The board is shared; the primary alone brings it in line with the provider list.
            if (name == QStringLiteral("provider") && self->m_isPrimary && self->m_services.quotaBoard)
                self->m_services.quotaBoard->sync();
            if (name == QStringLiteral("provider") && self->m_isPrimary)
                self->readQuota();
            self->preferences().prefsChanged(*self, name);
        });
    }
    connect(m_env.defaults, &UserDefaults::changed, this, [this](const QString&) { userDefaultsChanged(); });
}

void IslandController::userDefaultsChanged()
{
    // The defaults hold the provider list the quota lines follow.
    if (m_isPrimary)
        readQuota();
    QString signature = QString::fromStdString(IslandPrefs::signature(*m_env.defaults));
    if (!preferences().adoptSignature(signature))
        return;
    logInput(QStringLiteral("island prefs -> ") + signature);
    preferences().refreshRuntimeSettings(*this);
}

const IslandReadings& IslandController::readings() const
{
    return m_primary ? m_primary->m_readings : m_readings;
}

IslandReadings& IslandController::readings()
{
    return m_primary ? m_primary->m_readings : m_readings;
}

void IslandController::readQuota()
{
    m_readings.setQuota(IslandReadings::readQuota(m_services, m_env.prefs->provider(), notices().lastQuota()));
}

void IslandController::readChats()
{
    m_readings.setChats(IslandReadings::readChats(m_env.chats));
}

void IslandController::askReadingsFrames()
{
    // The primary's readings are every island's.
    m_requests.request(Need::readings);
    for (IslandController* island : liveControllers())
        if (island != this && island->primaryController() == this)
            island->m_requests.request(Need::readings);
}

void IslandController::leaveRegistry()
{
    std::erase_if(registry(), [this](const QPointer<IslandController>& p) { return p.isNull() || p.data() == this; });
}

std::vector<IslandController*> IslandController::liveControllers()
{
    auto& live = registry();
    std::erase_if(live, [](const QPointer<IslandController>& p) { return p.isNull(); });
    std::vector<IslandController*> out;
    out.reserve(live.size());
    for (const auto& p : live)
        out.push_back(p.data());
    return out;
}

std::size_t IslandController::liveCount()
{
    const auto& live = registry();
    return std::size_t(
        std::count_if(live.begin(), live.end(), [](const QPointer<IslandController>& p) { return !p.isNull(); }));
}

QRect IslandController::panelFrame(const RectF& screen)
{
    // A screen of 64 points or less still gets a panel, 1 point high.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    double height = std::floor(screen.height - 64);
    if (!(height >= 1) || !std::isfinite(height))
        height = 1;
    double width = std::max(1.0, finite(screen.width));
    return QRect(
        int(std::lround(finite(screen.x))), int(std::lround(finite(screen.y))), int(std::lround(width)), int(height));
}

bool IslandController::framesMatch(const RectF& a, const RectF& b)
{
    return std::fabs(a.minX() - b.minX()) < 0.5 && std::fabs(a.minY() - b.minY()) < 0.5
        && std::fabs(a.width - b.width) < 0.5 && std::fabs(a.height - b.height) < 0.5;
}

bool IslandController::describesSameNotch(const NotchScreen& a, const NotchScreen& b)
{
    return framesMatch(a.frame, b.frame) && framesMatch(a.holeScreen, b.holeScreen)
        && std::fabs(a.safeTop - b.safeTop) < 0.5 && std::fabs(a.menuBar - b.menuBar) < 0.5
        && std::fabs(a.scale - b.scale) < 0.01;
}

void IslandController::fitRootToWindow()
{
    m_window->fitContent();
}

void IslandController::setIslandHidden(bool hidden)
{
    m_env.defaults->setBool("tarnlight.island.hidden", hidden);
    if (hidden)
        m_window->orderOut();
    else
        m_window->orderFront();
}

void IslandController::logInput(const QString& text)
{
    m_inputLog->log(text.toStdString());
}

std::optional<std::string> IslandController::environmentValue(const char* name) const
{
    return m_env.environment ? m_env.environment(name) : std::nullopt;
}

double IslandController::promoFrameRate(const std::optional<std::string>& text)
{
    if (!text)
        return 30;
    bool ok = false;
    double fps = QString::fromStdString(*text).trimmed().toDouble(&ok);
    return ok && std::isfinite(fps) && fps > 0 ? fps : 30;
}

void IslandController::applySavedIslandVisibility()
{
    if (m_env.defaults->boolean("tarnlight.island.hidden").value_or(false))
        m_window->orderOut();
}

void IslandController::adopt(const NotchScreen& notch)
{
    const NotchScreen old = m_notch;
    const std::optional<SizeF> oldPage = sessionArea().detailPage();
    m_notch = notch;

    // Another display: the offset the user left there.
    if (old.displayID != notch.displayID) {
        input().placeAt(*this, storedHorizontalOffset(*m_env.defaults, notch));
    }

    // The detail page follows its terminal window's size, kept within the new screen.
    sessionArea().fitDetailPage(*this, notch.frame.size());
    const std::optional<SizeF> page = sessionArea().detailPage();

    double height = geometry().pinnedWindowHeight(*this).value_or(m_window->geometry().height());
    RectF target { notch.frame.minX(), notch.frame.minY(), notch.frame.width, height };
    QRect current = m_window->geometry();
    RectF window { double(current.x()), double(current.y()), double(current.width()), double(current.height()) };
    auto samePage = [&] {
        if (oldPage.has_value() != page.has_value())
            return false;
        return !oldPage
            || (std::fabs(oldPage->width - page->width) < 0.5 && std::fabs(oldPage->height - page->height) < 0.5);
    };
    if (describesSameNotch(old, notch) && framesMatch(window, target) && samePage())
        return;

    geometry().setWindowHeight(*this, height);
    QRect wanted = panelFrame(notch.frame);
    wanted.setHeight(std::max(1, int(std::lround(height))));
    if (m_window->geometry() != wanted)
        m_window->setGeometry(wanted);
    fitRootToWindow();
    if (std::fabs(old.scale - notch.scale) > 0.01)
        preferences().applyChromePrefs(*this);

    // The island stays on its screen however far it was dragged.
    double c = geometry().collapsedRect(*this).width;
    c = m_open.wantsOpen() ? std::max(c, layout().result().width) : std::max(c, 0.0);
    double windowWidth = m_window->geometry().width();
    double limit = std::max(0.0, (windowWidth - c) * 0.5 - 10);
    const double offset = std::clamp(
        std::isfinite(input().horizontalOffset()) ? input().horizontalOffset() : 0.0, -limit, limit);
    input().placeAt(*this, offset);
    geometry().snapCardToHole(*this);

    QRect win = m_window->geometry();
    RectF hole = notch.holeScreen;
    logInput(QString::asprintf("notch adopt virtual=%d %.1fx%.1f -> %.1fx%.1f holeScreen=%.1f,%.1f safeTop=%.1f "
                               "holeView=%.1f,%.1fx%.1f win=%.1fx%.1f",
        notch.isVirtual ? 1 : 0, old.frame.width, old.frame.height, notch.frame.width, notch.frame.height, hole.minX(),
        hole.width, notch.safeTop, hole.minX() - win.x() + offset, hole.width, notch.safeTop, double(win.width()),
        double(win.height())));
}

void IslandController::debug(const QString& text)
{
    if (m_debugEnabled)
        devtools().debug(*this, text);
}

double IslandController::liveTime() const
{
    if (std::optional<double> promo = m_env.devtools->promoTime())
        return *promo;
    return m_env.uptime();
}

double IslandController::now() const
{
    if (std::optional<double> promo = m_env.devtools->promoTime())
        return *promo;
    const double live = m_env.uptime();
    // A paint draws the last frame's moment however late a busy machine runs it: the frame marked what
    // needs painting for its moment, and a later moment's island can reach beyond the marks, where the
    // paint's clip would cut it (and the shape, which takes in only what was painted, would cut the
    // island's shadow). Between frames nothing the island draws moves unasked, so a paint long after
    // the last frame draws what a frame now would.
    if (m_frameNow && (m_inFrame || m_inPaint))
        return *m_frameNow;
    return live;
}

double IslandController::mediaTime() const
{
    if (std::optional<double> promo = m_env.devtools->promoTime())
        return *promo;
    return layers::mediaTime();
}

PointF IslandController::canvasPoint(PointF screenPoint) const
{
    // Screen points are y up from the primary screen's bottom edge; the panel's frame is in Qt's global
    // coordinates (y down), so its bottom edge sits at primaryBottom − (top + height) in screen points.
    double primaryBottom = 0;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        primaryBottom = primary->geometry().y() + primary->geometry().height();
    QRect frame = m_window->geometry();
    double panelBottomUp = primaryBottom - (frame.y() + frame.height());
    return { screenPoint.x - frame.x(), screenPoint.y - panelBottomUp };
}
