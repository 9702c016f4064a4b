#pragma once

#include <QString>
#include <functional>

// One position fix of the device, asked for when needed: no status query exists on Linux, so each
// request finds out afresh whether location may be used.
class LocationSource {
public:
    struct Answer {
        enum class Kind {
            fix, // latitude and longitude hold the position
            denied, // the user or the desktop refused location to this program
            unavailable, // no location service runs at all
            failed, // anything else, described in `description`
        };
        Kind kind = Kind::failed;
        double latitude = 0;
        double longitude = 0;
        QString description;
    };
    using Done = std::function<void(const Answer&)>;

    virtual ~LocationSource() = default;
    // Asks for one city-level fix; `done` runs exactly once, later, on the main thread.
    virtual void requestFix(Done done) = 0;
};
