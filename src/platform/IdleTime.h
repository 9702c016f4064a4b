#pragma once

#include <memory>

// How long the user has not touched keyboard or mouse, in seconds.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    virtual double idleSeconds() = 0;

    // The X server's screen saver extension on a connection of its own. Without an X server or the
    // extension, idle time reads as 0 (logged once). Input to native Wayland windows never reaches the
    // X server, so there it is not seen.
    static std::shared_ptr<IdleSource> system();
};

// An idle time that stays where a test puts it.
class FakeIdleSource final : public IdleSource {
public:
    double seconds = 0;
    double idleSeconds() override { return seconds; }
};
