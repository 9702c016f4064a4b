#pragma once

#include <functional>
#include <string>
#include <vector>

class AppBundle;
class QObject;
class QString;
class SerialQueue;

// The programs the install scripts may copy into the data folder's "bin", in the order they are
// refreshed: the hook program, the status-line program and the command-line tool.
inline constexpr const char* refreshedHelpers[] = { "brightmoor-hook", "tarnlight-statusline", "tarnlight" };

struct HelperRefreshSeams {
    // Sets the mode of the open temporary copy; 0 on success, like fchmod(2).
    int (*setMode)(int fd, unsigned mode) = nullptr;
};

// Replaces each installed copy in `dataRoot`/bin that differs from the bundle's program with the
// bundle's, in one rename, and returns the names replaced, in the order above. Never installs a
// program that is not there already. Every failure is silent and leaves that copy as it was. Blocking:
// run it off the main thread.
std::vector<std::string> refreshInstalledHelpers(
    const AppBundle& bundle, const std::string& dataRoot, HelperRefreshSeams seams = {});
// The running bundle and the data folder.
std::vector<std::string> refreshInstalledHelpers();

// The log line for a refresh that replaced `names`: "helpers updated a,b".
std::string helpersUpdatedLine(const std::vector<std::string>& names);

// Runs the refresh on `queue` and, when something was replaced, hands the log line to `log` on the
// main thread (dropped when `context` is gone by then). What the application calls at the end of
// launching.
void startHelperRefresh(SerialQueue& queue, QObject* context, std::function<void(const QString&)> log,
    std::function<std::vector<std::string>()> refresh = {});
