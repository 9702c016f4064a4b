#include "widgets/WidgetStore.h"

#include "platform/ExclusiveRename.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/UniqueFd.h"
#include "widgets/WidgetHost.h"

#include <QString>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double referenceOffset = 978307200;

// Files of this run that exist but could not be preserved: a save would overwrite what no copy holds.
std::set<std::string>& guarded()
{
    static std::set<std::string> names;
    return names;
}

void logLine(const std::string& text)
{
    WidgetHost::log(QString::fromStdString(text));
}

bool isMissing(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The names in `folder` that begin with `prefix`; an unlistable folder has none.
std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

// Whether the regular file at `path` holds exactly `bytes`. Sizes are compared first, so a folder of old
// copies costs one stat each.
bool holdsBytes(const std::string& path, const std::string& bytes)
{
    UniqueFd fd = openRegularFile(path);
    struct stat st { };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != bytes.size())
        return false;
    std::optional<std::string> held = readAt(fd.get(), 0, bytes.size() + 1);
    return held && *held == bytes;
}

// Writes `bytes` under `base`, or `base-2`, `base-3`… when a name is taken: a kept copy never replaces
// another one.
bool keepCopy(const std::string& folder, const std::string& base, const std::string& bytes)
{
    std::string temp = folder + "/." + base + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    bool ok = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), bytes);
    ok = fd.close() == 0 && ok;
    if (ok) {
        for (int n = 1; n <= 1000; ++n) {
            std::string name = n == 1 ? base : base + "-" + std::to_string(n);
            int error = renameWithoutReplacing(temp, folder + "/" + name);
            if (error == 0)
                return true;
            if (error != EEXIST)
                break;
        }
    }
    ::unlink(temp.c_str());
    return false;
}

// The decoder's own description of why `bytes` is no document; empty when it is one.
std::string syntaxError(const std::string& bytes)
{
    if (!records::nestingWithin(bytes))
        return "nesting deeper than " + std::to_string(records::maxJsonDepth) + " levels";
    try {
        records::Json parsed = records::Json::parse(bytes);
        (void)parsed;
    } catch (const records::Json::exception& error) {
        return error.what();
    }
    return {};
}

} // namespace

namespace WidgetStore {

std::string folder()
{
    return SessionPaths::applicationSupport() + "/Brightmoor/widgets";
}

double dateToJson(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - referenceOffset;
}

QDateTime dateFromJson(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround((seconds + referenceOffset) * 1000.0)), Qt::UTC);
}

double wallToJson(double wallSeconds)
{
    return wallSeconds - referenceOffset;
}

double wallFromJson(double seconds)
{
    return seconds + referenceOffset;
}

void resetGuards()
{
    guarded().clear();
}

namespace detail {

std::string encode(const nlohmann::json& value)
{
    return records::encodePretty(value);
}

void load(const std::string& name, const std::function<bool(const nlohmann::json&)>& decode)
{
    const std::string dir = folder();
    const std::string path = dir + "/" + name;
    std::optional<std::string> bytes = readWholeFile(path, fileCap);
    if (!bytes) {
        if (isMissing(path)) {
            guarded().erase(name);
            return;
        }
        // It is there but does not read (an I/O error, too large, not a regular file): no copy can be
        // made, so the file itself must stay.
        if (guarded().insert(name).second)
            logLine("widget store " + name + " unreadable, left in place until restart");
        return;
    }

    std::string error;
    if (std::optional<records::Json> document = records::parseJson(*bytes)) {
        if (decode(*document)) {
            guarded().erase(name);
            return;
        }
        error = "the data does not have the record's shape";
    } else {
        error = syntaxError(*bytes);
    }

    const std::string stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    const std::string prefix = name + ".unreadable-";
    bool kept = false;
    for (const std::string& entry : entriesStartingWith(dir, prefix)) {
        if (holdsBytes(dir + "/" + entry, *bytes)) {
            kept = true;
            break;
        }
    }
    if (!kept)
        kept = keepCopy(dir, prefix + stamp, *bytes);
    // Without a copy the next save would overwrite the only record of the user's data.
    if (kept)
        guarded().erase(name);
    else
        guarded().insert(name);
    logLine("widget store " + name + " unreadable, kept a copy: " + error);
}

void save(const std::string& name, const std::function<bool(std::string& bytes)>& encode)
{
    if (guarded().contains(name))
        return;
    std::string bytes;
    if (!encode(bytes))
        return;
    const std::string dir = folder();
    makeFolders(dir);
    // Failures are absorbed on purpose: the old file stays whole, and the owner saves again after its
    // next change.
    writeFileAtomically(dir + "/" + name, bytes);
}

}

}
