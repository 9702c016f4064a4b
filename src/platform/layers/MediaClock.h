#pragma once

#include <memory>

namespace layers {

// The animation clock: seconds on a monotonic time line of its own, never compared with island time or
// wall time. Every layer tree reads the one installed clock; tests and the film install a manual one.
class MediaClock {
public:
    virtual ~MediaClock() = default;
    virtual double now() const = 0;
};

// Monotonic seconds since the first reading in this process.
class SystemMediaClock final : public MediaClock {
public:
    double now() const override;
};

// A clock that moves only when told to.
class ManualMediaClock final : public MediaClock {
public:
    explicit ManualMediaClock(double start = 0)
        : m_now(start)
    {
    }
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

// The current media time of the installed clock (the system clock unless another was installed).
double mediaTime();
// Installs a clock for the whole process and returns the previous one; null restores the system clock.
std::shared_ptr<MediaClock> installMediaClock(std::shared_ptr<MediaClock> clock);

// Installs a clock for the lifetime of this object, then puts the previous one back.
class ScopedMediaClock {
public:
    explicit ScopedMediaClock(std::shared_ptr<MediaClock> clock)
        : m_previous(installMediaClock(std::move(clock)))
    {
    }
    ~ScopedMediaClock() { installMediaClock(std::move(m_previous)); }
    ScopedMediaClock(const ScopedMediaClock&) = delete;
    ScopedMediaClock& operator=(const ScopedMediaClock&) = delete;

private:
    std::shared_ptr<MediaClock> m_previous;
};

} // namespace layers
