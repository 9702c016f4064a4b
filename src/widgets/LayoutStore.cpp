#include "widgets/LayoutStore.h"

#include "platform/ExclusiveRename.h"
#include "platform/UserDefaults.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/LinkedFile.h"
#include "records/SessionPaths.h"
#include "widgets/WidgetStore.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr const char* addedWeChat = "layoutAddedWeChat";
constexpr const char* addedMusic = "layoutAddedMusic";
constexpr const char* addedStickies = "layoutAddedStickies";

struct State {
    int revision = 0;
    std::optional<LayoutModel> lastSaved;
    // The layout file of this run could be neither read nor moved aside: saves leave it alone.
    std::optional<std::string> guarded;
};

State& state()
{
    static State s;
    return s;
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

bool isMissing(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void guard(const std::string& path, const char* why)
{
    if (state().guarded == path)
        return;
    state().guarded = path;
    qWarning("layout: %s %s; it is left in place and not saved over this run", path.c_str(), why);
}

// "layout.unreadable.json", else the first free "layout.unreadable-N.json": a second damaged file never
// replaces the copy of the first.
bool moveAside(const std::string& path)
{
    const std::string folder = folderOf(path);
    for (int n = 1; n <= 1000; ++n) {
        std::string name = n == 1 ? "layout.unreadable.json" : "layout.unreadable-" + std::to_string(n) + ".json";
        int error = renameWithoutReplacing(path, folder + "/" + name);
        if (error == 0)
            return true;
        if (error != EEXIST)
            return false;
    }
    return false;
}

// Set before the presence test, so each insertion is considered once per user.
bool firstTime(UserDefaults& defaults, const char* key)
{
    if (defaults.boolean(key).value_or(false))
        return false;
    defaults.setBool(key, true);
    return true;
}

void insertBefore(std::vector<WidgetKind>& body, WidgetKind kind, std::initializer_list<WidgetKind> anchors)
{
    for (WidgetKind anchor : anchors) {
        auto it = std::find(body.begin(), body.end(), anchor);
        if (it != body.end()) {
            body.insert(it, kind);
            return;
        }
    }
    body.push_back(kind);
}

} // namespace

namespace LayoutStore {

std::string url()
{
    return SessionPaths::applicationSupport() + "/Brightmoor/layout.json";
}

LayoutModel load(UserDefaults& defaults)
{
    const std::string path = url();
    std::optional<std::string> bytes = readWholeFile(path, fileCap);
    if (!bytes) {
        if (isMissing(path)) {
            if (state().guarded == path)
                state().guarded.reset();
            defaults.setBool(addedWeChat, true);
            defaults.setBool(addedMusic, true);
            defaults.setBool(addedStickies, true);
            return LayoutModel::standard();
        }
        // There but unreadable (too large, no regular file, an I/O error): no copy can be made, so the
        // file itself must survive the run.
        guard(path, "cannot be read");
        return LayoutModel::standard();
    }

    std::optional<LayoutModel> decoded;
    if (std::optional<records::Json> document = records::parseJson(*bytes))
        decoded = LayoutModel::fromJson(*document);
    if (!decoded) {
        if (!moveAside(path))
            guard(path, "does not decode and cannot be moved aside");
        return LayoutModel::standard();
    }
    if (state().guarded == path)
        state().guarded.reset();

    LayoutModel m = std::move(*decoded);
    if (firstTime(defaults, addedWeChat) && !m.isPlaced(WidgetKind::wechat)) {
        insertBefore(m.body, WidgetKind::wechat, { WidgetKind::terminals });
        save(m);
    }
    if (firstTime(defaults, addedMusic) && !m.isPlaced(WidgetKind::music)) {
        insertBefore(m.body, WidgetKind::music, { WidgetKind::wechat, WidgetKind::terminals });
        save(m);
    }
    if (m.normalizeEars())
        save(m);
    if (firstTime(defaults, addedStickies) && !m.isPlaced(WidgetKind::stickies)) {
        insertBefore(m.body, WidgetKind::stickies, { WidgetKind::terminals });
        m.sizes.set(WidgetKind::stickies, WidgetSize::medium);
        m.cells.set(WidgetKind::stickies, GridPos { 20, 0 });
        save(m);
    }
    return m;
}

LayoutModel load()
{
    return load(UserDefaults::standard());
}

void save(const LayoutModel& model)
{
    State& s = state();
    ++s.revision;
    s.lastSaved = model;
    const std::string path = url();
    if (s.guarded == path)
        return;
    // Failures are absorbed: the old file stays whole and the next save tries again. A linked layout
    // file is written where the link leads, so it stays linked.
    writeFileAtomically(linkedFile(path), WidgetStore::detail::encode(model.toJson()));
}

int revision()
{
    return state().revision;
}

std::optional<LayoutModel> lastSaved()
{
    return state().lastSaved;
}

LayoutModel latest(UserDefaults& defaults)
{
    if (state().lastSaved)
        return *state().lastSaved;
    return load(defaults);
}

void reset()
{
    state() = State {};
}

}
