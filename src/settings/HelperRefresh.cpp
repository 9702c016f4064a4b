#include "settings/HelperRefresh.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "records/ExecutableFile.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/UniqueFd.h"
#include "settings/AppBundle.h"

#include <QPointer>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t chunkBytes = 1 << 16;

// The agents run these programs as the user on every event, so a folder someone else could write
// into, or one that is not the user's, is not ours to fill.
bool ownFolder(const std::string& path, bool followLink)
{
    struct stat st { };
    int rc = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool readChunk(int fd, std::string& buffer)
{
    buffer.resize(chunkBytes);
    std::size_t got = 0;
    while (got < chunkBytes) {
        ssize_t n = ::read(fd, buffer.data() + got, chunkBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    buffer.resize(got);
    return true;
}

// Byte for byte, without holding either file whole: unchanged programs are the common case.
bool sameContents(const std::string& a, const std::string& b)
{
    UniqueFd fa = openRegularFile(a);
    UniqueFd fb = openRegularFile(b);
    struct stat sa { }, sb { };
    if (!fa.valid() || !fb.valid() || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0
        || sa.st_size != sb.st_size)
        return false;
    // openRegularFile opens without blocking; these are plain reads of regular files.
    ::fcntl(fa.get(), F_SETFL, 0);
    ::fcntl(fb.get(), F_SETFL, 0);
    std::string ca, cb;
    for (;;) {
        if (!readChunk(fa.get(), ca) || !readChunk(fb.get(), cb) || ca != cb)
            return false;
        if (ca.empty())
            return true;
    }
}

bool copyInto(int from, int to)
{
    std::string chunk;
    for (;;) {
        if (!readChunk(from, chunk))
            return false;
        if (chunk.empty())
            return true;
        if (!writeAll(to, chunk))
            return false;
    }
}

int defaultSetMode(int fd, unsigned mode)
{
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

bool refreshOne(const std::string& source, const std::string& installed, const HelperRefreshSeams& seams)
{
    struct stat st { };
    if (::lstat(installed.c_str(), &st) != 0)
        return false;
    if (!isExecutableFile(source) || sameContents(source, installed))
        return false;
    UniqueFd in = openRegularFile(source);
    if (!in.valid())
        return false;
    ::fcntl(in.get(), F_SETFL, 0);

    // A leftover from an interrupted refresh, or a link planted under the name, is removed; the
    // exclusive no-follow create then writes only a file of our own.
    std::string temporary = installed + ".new";
    ::unlink(temporary.c_str());
    UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!out.valid())
        return false;
    auto setMode = seams.setMode ? seams.setMode : defaultSetMode;
    // A copy that is not executable must never replace a working program: every agent hook call
    // would fail.
    bool written = copyInto(in.get(), out.get()) && setMode(out.get(), 0755) == 0 && out.close() == 0;
    if (!written || ::rename(temporary.c_str(), installed.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}

std::vector<std::string> refreshInstalledHelpers(
    const AppBundle& bundle, const std::string& dataRoot, HelperRefreshSeams seams)
{
    std::vector<std::string> replaced;
    std::string bin = dataRoot + "/bin";
    if (!ownFolder(dataRoot, true) || !ownFolder(bin, false))
        return replaced;
    for (const char* name : refreshedHelpers) {
        if (refreshOne(bundle.shippedProgram(name), bin + "/" + name, seams))
            replaced.emplace_back(name);
    }
    return replaced;
}

std::vector<std::string> refreshInstalledHelpers()
{
    return refreshInstalledHelpers(AppBundle::current(), SessionPaths::root());
}

std::string helpersUpdatedLine(const std::vector<std::string>& names)
{
    std::string line = "helpers updated ";
    for (std::size_t i = 0; i < names.size(); ++i)
        line += (i ? "," : "") + names[i];
    return line;
}

void startHelperRefresh(SerialQueue& queue, QObject* context, std::function<void(const QString&)> log,
    std::function<std::vector<std::string>()> refresh)
{
    if (!refresh)
        refresh = [] { return refreshInstalledHelpers(); };
    // The owner may be gone by the time the worker finishes, so the worker never touches it: the
    // guard is read on the main thread.
    QPointer<QObject> owner(context);
    bool owned = context != nullptr;
    queue.async([owner, owned, log = std::move(log), refresh = std::move(refresh)] {
        auto names = refresh();
        if (names.empty())
            return;
        QString line = QString::fromStdString(helpersUpdatedLine(names));
        runOnMain(nullptr, [owner, owned, log, line] {
            if (!owned || owner)
                log(line);
        });
    });
}
