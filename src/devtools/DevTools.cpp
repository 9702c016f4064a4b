/*
 * Connects one island to its developer tooling: the event log, the command file, the geometry
 * report, the promo film and the performance report. The constructor fills gaps in the environment
 * and installs the settings commands; after that each port method hands its call to the part that
 * does the work. The files all go under the self-test folder of the home given in the environment.
 * The promo clock is shared state: startPromo's callbacks drive it, and promoTime and suppressLive
 * read it back.
 */
#include "devtools/DevTools.h"

#include "devtools/DeveloperFolder.h"
#include "devtools/FrameCountsFile.h"
#include "devtools/GeometryReport.h"
#include "devtools/PerfReport.h"
#include "devtools/PromoCapture.h"
#include "devtools/SettingsCommands.h"
#include "foundation/InputLog.h"
#include "foundation/IslandBehavior.h"
#include "island/IslandController.h"
#include "island/PerfProbe.h"
#include "island/PromoClock.h"
#include "records/JsonFile.h"
#include "records/MonotonicClock.h"
#include "records/PromoMode.h"
#include "records/SessionPaths.h"

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cstdlib>

DevTools::Environment DevTools::Environment::standard()
{
    Environment env;
    env.home = SessionPaths::home();
    env.promo = &PromoClock::shared();
    auto is = [](const char* name) {
        const char* value = std::getenv(name);
        // Only the exact text "1" counts; an unset variable, "true" or "01" leaves it off.
        return value && std::string(value) == "1";
    };
    env.developerMode = is("BRIGHTMOOR_DEBUG") || Promo::on();
    return env;
}

// m_env must stay the first member, since the other two are built from its home. The command
// object keeps this pointer for its geometry callback, so it must not outlive the DevTools.
DevTools::DevTools(Environment environment)
    : m_env(std::move(environment))
    , m_events(DeveloperFolder::selftest(m_env.home))
    , m_commands(DeveloperFolder::selftest(m_env.home), [this](IslandController& c) { publishGeometry(c); })
{
    // Filled in here because suppressLive, promoTime and publishGeometry use these pointers
    // without a null test.
    if (!m_env.promo)
        m_env.promo = &PromoClock::shared();
    if (!m_env.geometry)
        m_env.geometry = std::make_shared<GeometryReportSources>();
    if (m_env.developerMode)
        makeFolders(DeveloperFolder::selftest(m_env.home));
    SettingsCommands::install(m_commands, { m_env.updates });
}

void DevTools::pollCommands(IslandController& c)
{
    m_commands.poll(c);
}

void DevTools::publishGeometry(IslandController& c)
{
    if (!c.debugEnabled())
        return;
    GeometryReport::publish(c, *m_env.geometry, DeveloperFolder::selftest(m_env.home));
}

void DevTools::debug(IslandController&, const QString& line)
{
    m_events.append(line.toStdString());
}

bool DevTools::suppressLive()
{
    return m_env.promo->suppressLive;
}

std::optional<double> DevTools::promoTime()
{
    return m_env.promo->promoTime();
}

bool DevTools::promoOn()
{
    return Promo::on();
}

void DevTools::promoCapture(IslandController&, double)
{
    // The film steps itself: it renders its own frames from the capture's start (startPromo), while the
    // live frames it suppresses have nothing left to record.
}

void DevTools::startPromo(IslandController& island, const QString& folder, double fps)
{
    PromoCapture& capture = PromoCapture::shared();
    capture.island = &island;
    PromoClock* clock = m_env.promo;
    // The capture is shared and keeps these callbacks after this call, so they hold the clock
    // pointer by value and not this; the clock must live as long as the capture uses it.
    capture.clock.start = [clock] {
        clock->suppressLive = true;
        clock->begin(monotonicNow());
        clock->film = 0;
        clock->active = true;
    };
    capture.clock.step = [clock] { clock->step(); };
    capture.clock.setFilm = [clock](double t) { clock->film = t; };
    capture.approvals = m_env.approvals;
    // Comes last, as the capture needs its island, clock and approvals set before it starts.
    capture.start(folder, fps);
}

double DevTools::primaryRefreshRate()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen ? screen->refreshRate() : 0;
    // Covers both a missing screen and a reported rate of 0.
    return rate > 0 ? rate : 60;
}

void DevTools::installProbeReport(PerfProbe& probe, const std::string& home, const UserDefaults& defaults)
{
    PerfReport::Environment env;
    env.folder = DeveloperFolder::selftest(home) + "/perf";
    env.stamp = [] { return InputLog::stamp(std::chrono::system_clock::now()); };
    // The speed is loaded when the report asks for it, so a changed setting is picked up; the
    // defaults must therefore outlive the installed report.
    const UserDefaults* settings = &defaults;
    env.speed = [settings] { return ExpandSpeeds::rawValue(IslandBehavior::load(*settings).speed).toStdString(); };
    env.refreshRate = primaryRefreshRate;
    PerfReport::install(probe, std::move(env));
    // Every island installs the report; the counts file is made once, for the program's life.
    static std::unique_ptr<FrameCountsFile> counts;
    auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Only the first probe to get here with the counts asked for is used; later calls find counts
    // set and leave it alone. If open gives nothing, the next call tries again.
    if (!counts && FrameCountsFile::askedFor(environment))
        counts = FrameCountsFile::open(FrameCountsFile::path(home), probe);
}
