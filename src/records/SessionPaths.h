#pragma once

#include <string>

// Where the three programs meet. Every member reads the environment afresh, so a change of
// TARNLIGHT_DATA_ROOT or of the home folder between two calls is seen by the second.
namespace SessionPaths {

// How fresh the application's heartbeat must be, in seconds.
inline constexpr double aliveWindow = 5.0;
// The longest time the hook program waits for a decision, in seconds.
inline constexpr double approvalWait = 585.0;
// A heartbeat this far in the future is taken as a stepped clock, not as a live application.
inline constexpr double aliveFutureTolerance = 60.0;

std::string home();
// The user's Application Support folder: $XDG_DATA_HOME, default ~/.local/share.
std::string applicationSupport();
// <Application Support>/Brightmoor, whatever TARNLIGHT_DATA_ROOT says.
std::string defaultRoot();

std::string root();
std::string sessions();
std::string pending();
std::string decisions();
std::string alive();
std::string config();

// The file of `id` inside `folder`: letters and digits of every script, "-" and "_" are kept, every
// other user-perceived character becomes one "_", then ".json" is appended. A character holding "/",
// "\\" or NUL is never kept, so the name is always one path component.
std::string fileName(const std::string& id);
std::string file(const std::string& folder, const std::string& id);

// True when `id` would name its file unchanged, so it is safe as a path component of its own.
bool isPlainId(const std::string& id);

bool notchAlive();
bool notchAlive(double now);

}
