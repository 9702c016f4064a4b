#pragma once

#include "foundation/Geometry.h"
#include "island/CompactArt.h"

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ScreenState;
class Surface;
class UserDefaults;
struct BatteryStatus;
struct CompactWeather;
struct WidgetContext;

// The system sampler as the readouts use it: a count of viewers, started by the first and stopped by
// the last.
class CompactSampler {
public:
    virtual ~CompactSampler() = default;
    virtual int viewers() const = 0;
    virtual void setViewers(int viewers) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Changes with every sample.
    virtual std::int64_t revision() const = 0;
};

// The weather centre as the readouts use it.
class CompactWeatherSource {
public:
    virtual ~CompactWeatherSource() = default;
    virtual std::int64_t revision() const = 0;
    virtual bool hasPlace() const = 0;
    virtual void refresh(bool force) = 0;
    // The reading for compact displays, when one is recent enough.
    virtual std::optional<CompactWeather> compactNow() = 0;
    virtual bool mph() const = 0;
};

// The weather readout's cloud: it slides in when the condition changes. Named apart from the weather
// widget's own motion record, which keeps a wider condition: one name for two layouts in one program
// would let the linker pick either's inline members for both.
struct CompactCloudMotion {
    std::optional<int> condition;
    std::optional<double> startedAt;
    double duration = 0.28;

    // Restarts when the condition changes while motion is on; otherwise marks the slide finished.
    void update(const std::optional<CompactWeather>& weather, bool enabled, double uptime);

    bool operator==(const CompactCloudMotion&) const = default;
};

// When and where the closed island's readouts draw, the weather cloud's slide, the repaint revision,
// and holding the system sampler and the weather source only while a readout shows. Process-wide
// state; main thread only.
namespace CompactDisplay {

// What the display reads; the defaults hold nothing (no sampler, no weather source), the shared
// screen state and the standard user defaults.
struct Services {
    UserDefaults* defaults = nullptr;
    const ScreenState* screen = nullptr;
    CompactSampler* sampler = nullptr;
    CompactWeatherSource* weather = nullptr;
    // Process uptime, seconds.
    std::function<double()> uptime;
    // The file shelf's item count.
    std::function<int()> shelfCount;
    // Seconds since 1970.
    std::function<double()> wallClock;
};
void setServices(Services services);

// Set by the runtime display and the settings window; call updateConsumers() after either.
bool runtimeVisible();
void setRuntimeVisible(bool visible);
bool previewVisible();
void setPreviewVisible(bool visible);

bool systemVisible();
bool weatherVisible();
const CompactCloudMotion& weatherMotion();
std::int64_t weatherMinute();

// The readouts of the closed island beside the notch: faded out as the island opens (gone at 40 %)
// or widens into the band (gone at half).
void draw(Surface& surface, const RectF& island, const RectF& hole, double open, double band,
    const WidgetContext& context, bool rightSuppressed);
// The alpha the readouts draw at; 0 or less draws nothing.
double alpha(double open, double band);
// The weather glyph's slide now: (0, 1) at rest.
CompactMotion weatherSlide();

// What the readouts show, for a repaint when it changes; 0 while they are off. With `withMinute` the wall
// clock's minute too, for a viewer that has no minute of its own: the island draws its readings' minute,
// which its own repaint key carries.
std::int64_t revision(bool withMinute = true);
bool isAnimating();
void updateConsumers();

// Everything back to its initial state, the services included; for tests.
void reset();

}
