#include "platform/X11ActiveWindowWatcher.h"

#include "platform/InstalledApps.h"
#include "platform/MainThread.h"
#include "records/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

// One connection to the server with the EWMH atoms interned.
struct X11WatchLink {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;

    X11WatchLink() = default;
    X11WatchLink(const X11WatchLink&) = delete;
    X11WatchLink& operator=(const X11WatchLink&) = delete;
    ~X11WatchLink()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (c)
            xcb_disconnect(c);
    }
    bool broken() const { return !c || xcb_connection_has_error(c); }
};

namespace {

// A desktop entry larger than this is no real one and is not read.
constexpr std::size_t entryLimit = 256 * 1024;

std::unique_ptr<X11WatchLink> connectTo(const std::string& display)
{
    auto link = std::make_unique<X11WatchLink>();
    int screenNumber = 0;
    link->c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (link->broken())
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(link->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    link->root = screens.data->root;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(link->c, &link->ewmh);
    link->ewmhReady = xcb_ewmh_init_atoms_replies(&link->ewmh, cookies, nullptr) != 0;
    if (!link->ewmhReady || link->broken())
        return nullptr;
    return link;
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply property(X11WatchLink& link, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint32_t units)
{
    return { xcb_get_property_reply(link.c, xcb_get_property(link.c, 0, window, name, type, 0, units), nullptr),
        &std::free };
}

std::vector<std::uint32_t> items32(const PropertyReply& reply, xcb_atom_t type)
{
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + std::max(count, 0));
}

std::optional<ActiveApp> readActiveApp(X11WatchLink& link)
{
    const xcb_ewmh_connection_t& e = link.ewmh;
    std::vector<std::uint32_t> active = items32(property(link, link.root, e._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1), XCB_ATOM_WINDOW);
    if (active.size() != 1 || active[0] == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_window_t window = active[0];
    std::vector<std::uint32_t> pid = items32(property(link, window, e._NET_WM_PID, XCB_ATOM_CARDINAL, 1), XCB_ATOM_CARDINAL);
    if (pid.size() != 1 || pid[0] == 0 || pid[0] > 0x7fffffffu)
        return std::nullopt;

    ActiveApp app;
    app.pid = std::int32_t(pid[0]);
    std::vector<std::uint32_t> types = items32(property(link, window, e._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32), XCB_ATOM_ATOM);
    if (!types.empty() && types[0] != e._NET_WM_WINDOW_TYPE_NORMAL)
        app.regular = false;
    for (std::uint32_t state : items32(property(link, window, e._NET_WM_STATE, XCB_ATOM_ATOM, 64), XCB_ATOM_ATOM)) {
        if (state == e._NET_WM_STATE_SKIP_TASKBAR)
            app.regular = false;
    }
    // WM_CLASS: the instance and the class, each ended by a zero byte.
    PropertyReply wmClass = property(link, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (wmClass && wmClass->format == 8) {
        const char* bytes = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
        QByteArray raw(bytes, xcb_get_property_value_length(wmClass.get()));
        QList<QByteArray> parts = raw.split('\0');
        if (parts.size() >= 2)
            app.windowClass = QString::fromLatin1(parts[1]);
    }
    if (link.broken())
        return std::nullopt;
    return app;
}

struct Entry {
    QString name;
    QString wmClass;
};

// The [Desktop Entry] group's name in the locale and StartupWMClass; hidden entries give nothing.
std::optional<Entry> readEntry(const QString& path, const QLocale& locale)
{
    // A FIFO in the applications folder must not hold the watcher.
    FileBytes file = readFileCapped(QFile::encodeName(path).toStdString(), entryLimit);
    if (!file)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(file.bytes);
    const QString full = locale.name(); // "de_DE"
    const QString language = full.section(u'_', 0, 0);
    QString plain, ofLanguage, ofLocale, wmClass;
    bool inGroup = false;
    QTextStream in(bytes);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(u'#'))
            continue;
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Name"))
            plain = value;
        else if (key == QStringLiteral("Name[") + full + u']')
            ofLocale = value;
        else if (key == QStringLiteral("Name[") + language + u']')
            ofLanguage = value;
        else if (key == QStringLiteral("StartupWMClass"))
            wmClass = value;
        else if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
            return std::nullopt;
    }
    QString name = !ofLocale.isEmpty() ? ofLocale : !ofLanguage.isEmpty() ? ofLanguage : plain;
    return Entry { name, wmClass };
}

// Asks for the root window's property changes and waits until the server has taken the request, so no
// change made after this returns is missed.
void listenToRoot(X11WatchLink& link)
{
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(link.c, link.root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(link.c, xcb_get_input_focus(link.c), nullptr));
}

} // namespace

QString X11ActiveWindowWatcher::desktopEntryName(const QString& windowClass, const QLocale& locale)
{
    if (windowClass.isEmpty())
        return {};
    // Applications come and go rarely; a class asked once is answered from memory afterwards.
    static std::mutex mutex;
    static std::map<std::pair<QString, QString>, QString> known;
    const auto key = std::make_pair(windowClass.toLower(), locale.name());
    {
        std::lock_guard lock(mutex);
        if (auto it = known.find(key); it != known.end())
            return it->second;
    }
    QString byFileName;
    QString found;
    for (const QString& folder : DesktopEntryApps::applicationFolders()) {
        const QFileInfoList files = QDir(folder).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name);
        for (const QFileInfo& info : files) {
            const bool nameMatches = info.completeBaseName().compare(windowClass, Qt::CaseInsensitive) == 0;
            std::optional<Entry> entry = readEntry(info.filePath(), locale);
            if (!entry || entry->name.isEmpty())
                continue;
            if (entry->wmClass.compare(windowClass, Qt::CaseInsensitive) == 0) {
                found = entry->name;
                break;
            }
            if (nameMatches && byFileName.isEmpty())
                byFileName = entry->name;
        }
        if (!found.isEmpty())
            break;
    }
    if (found.isEmpty())
        found = byFileName;
    std::lock_guard lock(mutex);
    known[key] = found;
    return found;
}

X11ActiveWindowWatcher::X11ActiveWindowWatcher(std::string display)
    : m_display(std::move(display))
{
}

X11ActiveWindowWatcher::~X11ActiveWindowWatcher()
{
    stop();
}

std::optional<ActiveApp> X11ActiveWindowWatcher::current() const
{
    std::unique_ptr<X11WatchLink> link = connectTo(m_display);
    return link ? readActiveApp(*link) : std::nullopt;
}

void X11ActiveWindowWatcher::start(QObject* context, std::function<void(const ActiveApp&)> handler)
{
    stop();
    if (::pipe(m_wake) != 0) {
        m_wake[0] = m_wake[1] = -1;
        return;
    }
    m_stopping = false;
    // Listening starts before start() returns, so a switch made right after it is not missed.
    std::shared_ptr<X11WatchLink> link = connectTo(m_display);
    if (link)
        listenToRoot(*link);
    m_thread = std::thread([this, link, handler = std::move(handler), guard = QPointer<QObject>(context)] {
        run(link.get(), handler, guard);
    });
}

void X11ActiveWindowWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    const char byte = 0;
    [[maybe_unused]] ssize_t written = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

void X11ActiveWindowWatcher::run(X11WatchLink* link, std::function<void(const ActiveApp&)> handler, QPointer<QObject> context)
{
    if (!link)
        return;

    auto deliver = [&](const ActiveApp& app) {
        if (!context)
            return;
        runOnMain(context.data(), [handler, app] { handler(app); });
    };

    while (!m_stopping && !link->broken()) {
        // Replies read while fetching properties may have queued events already; the socket is waited
        // on only when none are left.
        xcb_generic_event_t* queued = xcb_poll_for_queued_event(link->c);
        if (!queued) {
            pollfd fds[2] = { { xcb_get_file_descriptor(link->c), POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                break;
        }
        bool changed = false;
        for (xcb_generic_event_t* event = queued ? queued : xcb_poll_for_event(link->c); event;
             event = xcb_poll_for_event(link->c)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->window == link->root && notify->atom == link->ewmh._NET_ACTIVE_WINDOW)
                    changed = true;
            }
            std::free(event);
        }
        if (changed) {
            if (std::optional<ActiveApp> app = readActiveApp(*link))
                deliver(*app);
        }
    }
}

X11ClientListWatcher::X11ClientListWatcher(std::string display)
    : m_display(std::move(display))
{
}

X11ClientListWatcher::~X11ClientListWatcher()
{
    stop();
}

void X11ClientListWatcher::start(QObject* context, std::function<void()> handler)
{
    stop();
    if (::pipe(m_wake) != 0) {
        m_wake[0] = m_wake[1] = -1;
        return;
    }
    m_stopping = false;
    std::shared_ptr<X11WatchLink> link = connectTo(m_display);
    if (link)
        listenToRoot(*link);
    m_thread = std::thread([this, link, handler = std::move(handler), context = QPointer<QObject>(context)] {
        if (!link)
            return;
        while (!m_stopping && !link->broken()) {
            pollfd fds[2] = { { xcb_get_file_descriptor(link->c), POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                break;
            bool changed = false;
            for (xcb_generic_event_t* event = xcb_poll_for_event(link->c); event; event = xcb_poll_for_event(link->c)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (notify->window == link->root && notify->atom == link->ewmh._NET_CLIENT_LIST)
                        changed = true;
                }
                std::free(event);
            }
            // One report for a burst of changes read together.
            if (changed && context)
                runOnMain(context.data(), handler);
        }
    });
}

void X11ClientListWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    const char byte = 0;
    [[maybe_unused]] ssize_t written = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}
