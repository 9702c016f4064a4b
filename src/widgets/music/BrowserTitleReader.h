#pragma once

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class MusicCenter;
class SerialQueue;
class WindowServer;
struct ServerWindow;

// YouTube Music's only sign of what it plays is the title of the window showing it, "<song> - YouTube
// Music". This reader looks for such a window among the windows of the known browsers and of the
// YouTube Music application and keeps a title-only record for `youtubeMusic`. The window list is read
// on a worker queue of its own, never two reads at a time; the result is applied on the main thread.
//
// The list comes front-most window first, so of two matching windows the upper one counts. Windows of
// native Wayland clients are not on the X11 list and are never seen.
class BrowserTitleReader {
public:
    explicit BrowserTitleReader(std::shared_ptr<const WindowServer> windows);
    ~BrowserTitleReader();

    void read(MusicCenter& center);
    // Lets a query under way finish and drops its answer's delivery; later reads do nothing.
    void stop();

    // The title a list gives: the name of the first window of an owner in `pids`, on layer 0, that
    // holds " - YouTube Music", cut at its last occurrence and trimmed; nothing when no window passes.
    static std::optional<QString> titleIn(const std::vector<ServerWindow>& windows, const QSet<qint64>& pids);

private:
    static void apply(MusicCenter& center, const std::optional<QString>& title);

    std::shared_ptr<const WindowServer> m_windows;
    std::unique_ptr<SerialQueue> m_queue;
};
