/*
 * Installs, removes and reports on the "tarnlight" command-line tool. CLILink::read() classifies
 * what sits at the link path, CLILink::onPath() scans shell start-up files, and
 * CommandLineSettings keeps both results and emits changed() when one of them differs. An install
 * copies the shipped program to a temporary name, renames it over the installed copy, and then
 * points the link at that copy. Install and removal read the link from disk again before acting,
 * so a state cached earlier does not decide what gets deleted.
 */
#include "settings/CommandLineLink.h"

#include "foundation/L10n.h"
#include "records/ExecutableFile.h"
#include "records/RegularFile.h"
#include "records/SessionPaths.h"
#include "records/UniqueFd.h"
#include "records/Utf8.h"
#include "settings/AppBundle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A start-up file larger than this is not one a person wrote; it is skipped.
constexpr std::size_t shellFileCap = 1 << 20;

// readlink() adds no terminator and cuts a long target without an error, so a result that fills
// the buffer is treated as a failure. A path that exists but is not a symbolic link also gives no
// value, which copyAndLink() relies on.
std::optional<std::string> readLink(const std::string& path)
{
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || std::size_t(n) >= sizeof target)
        return std::nullopt;
    return std::string(target, std::size_t(n));
}

// The path made absolute and free of "." and ".." and doubled slashes, without asking the disk.
std::string standardized(const std::string& path, const std::string& base)
{
    std::filesystem::path p(path);
    // With base "/home/u/.local/bin", the target "../../data/bin/tarnlight" becomes
    // "/home/u/data/bin/tarnlight".
    if (p.is_relative())
        p = std::filesystem::path(base) / p;
    std::string out = p.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/a/b/" would differ from "/a/b". The size test
    // leaves the root "/" alone.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// No value means the file could not be used, whatever the cause; onPath() then goes on to the next
// one.
std::optional<std::string> readShellFile(const std::string& path)
{
    // Start-up files are often links into a dotfiles folder; a FIFO or a device among them is skipped.
    FileBytes file = readFileCapped(path, shellFileCap);
    if (!file || !utf8::isValid(file.bytes))
        return std::nullopt;
    // `bytes` is a member of a local, not a local itself, so a plain return would copy it.
    return std::move(file.bytes);
}

// `error` must be an errno value taken before another call can overwrite it.
QString systemError(int error, const std::string& path)
{
    return QString::fromStdString(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

}

CLIPlaces CLIPlaces::standard()
{
    return at(SessionPaths::home(), SessionPaths::root(), AppBundle::current());
}

CLIPlaces CLIPlaces::at(const std::string& home, const std::string& dataRoot, const AppBundle& bundle)
{
    return { home, dataRoot, bundle.shippedProgram("tarnlight") };
}

// Tells a link to our installed copy from something else at that path. lstat() looks at the link
// itself, so a dangling link is still seen. Our own link to a copy that is absent or not
// executable reads as `none`, which lets installCLI() repair it.
CLILink CLILink::read(const CLIPlaces& places)
{
    const std::string link = places.linkPath();
    struct stat info { };
    if (::lstat(link.c_str(), &info) != 0)
        return {};
    if (!S_ISLNK(info.st_mode))
        return other(link);
    auto target = readLink(link);
    if (!target)
        return other(link);
    const std::string folder = std::filesystem::path(link).parent_path().string();
    // A relative target counts from the link's folder. The comparison is by text alone, so two
    // spellings that meet only through another symbolic link count as different.
    if (standardized(*target, folder) != standardized(places.installedCopy(), "/"))
        return other(link);
    return isExecutableFile(places.installedCopy()) ? CLILink { Kind::linked, {} } : CLILink {};
}

// This is a text search that runs no shell: one matching line in one of the files is enough,
// whatever condition surrounds it.
bool CLILink::onPath(const CLIPlaces& places)
{
    static const char* const files[] = { ".zshrc", ".zprofile", ".zshenv", ".zlogin", ".bash_profile", ".bashrc",
        ".profile", ".config/fish/config.fish" };
    for (const char* file : files) {
        auto text = readShellFile(places.home + "/" + file);
        if (!text)
            continue;
        // The view points into `text`, which lives until the end of this pass of the loop.
        std::string_view rest = *text;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // The last line may lack a newline; `rest` then becomes empty and the loop ends after
            // that line.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos || line[start] == '#')
                continue;
            // The search is case-sensitive, so "fish_add_path ~/.local/bin" does not contain
            // "PATH" and needs a test of its own.
            if (line.find(".local/bin") != std::string_view::npos
                && (line.find("PATH") != std::string_view::npos
                    || line.find("fish_add_path") != std::string_view::npos))
                return true;
        }
    }
    return false;
}

// `log` and `showNotice` stay unset here, so code that uses them has to check first.
CommandLineSettings::Services CommandLineSettings::Services::standard()
{
    Services services;
    services.places = CLIPlaces::standard();
    services.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear(QClipboard::Clipboard);
            clipboard->setText(text, QClipboard::Clipboard);
        }
    };
    services.environment = ExternalNotice::Environment::standard();
    return services;
}

// Only the shipped tool is looked up here. The link and path values keep their defaults until
// refreshCLI() runs.
CommandLineSettings::CommandLineSettings(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_toolShipped(isExecutableFile(m_services.places.shippedTool))
{
}

void CommandLineSettings::setMessage(const QString& message)
{
    if (message == m_cliMessage)
        return;
    m_cliMessage = message;
    emit changed();
}

void CommandLineSettings::refreshCLI()
{
    CLILink link = CLILink::read(m_services.places);
    bool onPath = CLILink::onPath(m_services.places);
    bool shipped = isExecutableFile(m_services.places.shippedTool);
    if (link == m_cliLink && onPath == m_cliOnPath && shipped == m_toolShipped)
        return; // observers are not woken for nothing
    // The three values are stored before the signal goes out, so a slot that reads them sees one
    // consistent new state.
    m_cliLink = std::move(link);
    m_cliOnPath = onPath;
    m_toolShipped = shipped;
    emit changed();
}

// Returns an empty string on success and otherwise the first error, leaving finished steps in
// place. A copy that breaks off midway can leave the temporary file behind, but the installed copy
// is untouched until the rename.
QString CommandLineSettings::copyAndLink()
{
    const CLIPlaces& places = m_services.places;
    if (!isExecutableFile(places.shippedTool))
        return systemError(ENOENT, places.shippedTool);

    std::error_code error;
    const std::string bin = places.dataRoot + "/bin";
    // A folder that already exists is not an error, and passing `error` makes failures return here
    // rather than throw.
    std::filesystem::create_directories(bin, error);
    if (error)
        return QString::fromStdString(bin + ": " + error.message());

    {
        // The block ends the life of both descriptors before the rename below.
        UniqueFd source(::open(places.shippedTool.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source.valid())
            return systemError(errno, places.shippedTool);
        ::unlink(places.temporaryCopy().c_str()); // a leftover of an install that stopped half-way
        // O_EXCL demands a newly made file, which is why the leftover is unlinked first. The file
        // is private to the user while it is being filled.
        UniqueFd copy(
            ::open(places.temporaryCopy().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
        if (!copy.valid())
            return systemError(errno, places.temporaryCopy());
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return systemError(errno, places.shippedTool);
            if (n == 0)
                break;
            // write() may take less than it was given: if 40000 of 65536 bytes go out, the next
            // pass sends the remaining 25536.
            for (ssize_t written = 0; written < n;) {
                ssize_t w = ::write(copy.get(), buffer + written, std::size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return systemError(errno, places.temporaryCopy());
                written += w;
            }
        }
        // The mode given to open() is narrowed by the umask, while fchmod() sets 0755 exactly.
        if (::fchmod(copy.get(), 0755) != 0)
            return systemError(errno, places.temporaryCopy());
    }
    // The old copy stays until the new one replaces it whole.
    if (::rename(places.temporaryCopy().c_str(), places.installedCopy().c_str()) != 0) {
        // The clean-up unlink can change errno, so the rename's error is saved first.
        int failure = errno;
        ::unlink(places.temporaryCopy().c_str());
        return systemError(failure, places.installedCopy());
    }

    const std::string link = places.linkPath();
    const std::string linkFolder = std::filesystem::path(link).parent_path().string();
    std::filesystem::create_directories(linkFolder, error);
    if (error)
        return QString::fromStdString(linkFolder + ": " + error.message());
    // Only a symbolic link is removed. If a regular file has appeared here since the check in
    // installCLI(), it stays, and symlink() fails with EEXIST.
    if (readLink(link) && ::unlink(link.c_str()) != 0)
        return systemError(errno, link);
    if (::symlink(places.installedCopy().c_str(), link.c_str()) != 0)
        return systemError(errno, link);
    return {};
}

// Stops before touching the disk if something else holds the link path. After a successful copy
// the state is refreshed before the message is chosen, because the wording depends on m_cliOnPath.
void CommandLineSettings::installCLI()
{
    CLILink now = CLILink::read(m_services.places);
    if (now.kind == CLILink::Kind::other) {
        setMessage(L10n::format(
            QStringLiteral("%@ 已经是别的文件，没动它。删掉或改名后再点一次。"), { QString::fromStdString(now.path) }));
        return;
    }
    QString failure = copyAndLink();
    if (failure.isEmpty()) {
        refreshCLI();
        setMessage(m_cliOnPath
                ? L(QStringLiteral("装好了。新开一个终端窗口就能用 tarnlight。"))
                : L(QStringLiteral(
                    "装好了，但 ~/.local/bin 好像不在 PATH 里。把下面这行加进 ~/.zshrc，再新开一个终端窗口。")));
    } else {
        setMessage(L10n::format(QStringLiteral("失败：%@"), { failure }));
    }
    if (m_services.log)
        m_services.log(QStringLiteral("cli install ")
            + (m_cliLink.kind == CLILink::Kind::linked ? QStringLiteral("ok") : QStringLiteral("failed")));
}

// Removes the link alone; the copy in the data folder stays. A link that is not ours, or is
// already gone, makes this a silent no-op.
void CommandLineSettings::removeCLI()
{
    if (CLILink::read(m_services.places).kind != CLILink::Kind::linked)
        return;
    // A link that stays is not announced as removed.
    const std::string link = m_services.places.linkPath();
    bool removed = ::unlink(link.c_str()) == 0;
    // errno is taken before refreshCLI(), whose file calls can overwrite it. The value has meaning
    // only when the unlink failed.
    int failure = errno;
    refreshCLI();
    if (!removed) {
        setMessage(L10n::format(QStringLiteral("失败：%@"), { systemError(failure, link) }));
        return;
    }
    setMessage(L(QStringLiteral("已从 ~/.local/bin 移除。")));
    if (m_services.log)
        m_services.log(QStringLiteral("cli remove"));
}

// $HOME and $PATH stay unexpanded for the shell to fill in. Once pasted into ~/.zshrc, the line
// also meets the test in onPath().
QString CommandLineSettings::pathLine()
{
    return QStringLiteral("export PATH=\"$HOME/.local/bin:$PATH\"");
}

void CommandLineSettings::copyPathLine()
{
    if (m_services.copyText)
        m_services.copyText(pathLine());
    setMessage(L(QStringLiteral("已复制。粘贴进 ~/.zshrc，再新开一个终端窗口。")));
}

void CommandLineSettings::testNotify()
{
    if (!m_services.showNotice)
        return;
    ExternalNotice notice;
    // A new UUID for each press gives each test notice its own id.
    notice.id = "settings-" + m_services.environment.newUUID();
    // Cleaning comes before cutting, so the length limit applies to the text that is kept.
    notice.title = utf8::prefixGraphemes(
        ExternalNotice::clean(L(QStringLiteral("测试提醒")).toStdString()), ExternalNotice::maxTitle);
    notice.status = ExternalNotice::Status::done;
    notice.app = utf8::prefixGraphemes(ExternalNotice::clean("tarnlight"), ExternalNotice::maxApp);
    notice.created = m_services.environment.now();
    notice.source = ExternalNotice::clean("settings");
    m_services.showNotice(notice);
}
