/*
 * Carries out what a drop on the shelf asks for: keeping the files, sharing them, zipping one, or
 * running a shortcut on one. `perform` turns a drop away while the runtime's acting flag is up;
 * the sharing, zip and shortcut branches raise that flag before handing work on, and their closing
 * steps lower it and write the outcome to the store. Tools that block run on the serial queue, and
 * their results return through `runOnMain`. Callbacks hold a `QPointer` to the object, so a late
 * answer does nothing once the object is gone.
 */
#include "shelf/FileShelfActions.h"

#include "foundation/L10n.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/ShortcutsTool.h"
#include "records/Utf8.h"
#include "records/WallClock.h"
#include "shelf/FileShelfStore.h"
#include "shelf/ShelfFiles.h"

#include <QFileDialog>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class NoSharing final : public FileShelfSharing {
public:
    bool canPerform(const std::vector<QUrl>&) override { return false; }
    void perform(const std::vector<QUrl>&, std::function<void(std::optional<QString>)> done) override
    {
        // `done` runs before this call returns, so a caller must have its own state ready before
        // it calls `perform`.
        done(QString::fromLocal8Bit(std::strerror(ENOTSUP)));
    }
};

std::string parentOf(const std::string& path)
{
    // "/home/a.txt" gives "/home". For "/a.txt" the last slash is at 0, and cutting there would
    // leave an empty string, so the root is returned instead.
    std::string clean = ShelfPaths::standardized(path);
    std::size_t slash = clean.find_last_of('/');
    return slash == 0 ? std::string("/") : clean.substr(0, slash);
}

// The path with symbolic links resolved as far as it exists: the longest existing ancestor is resolved
// and the rest appended, so a place not yet made still resolves through its folder.
std::string resolved(const std::string& path)
{
    std::string clean = ShelfPaths::standardized(path);
    std::string rest;
    std::string head = clean;
    while (true) {
        char buffer[PATH_MAX];
        // `realpath` fails while any part of the path is missing, so each round moves one
        // component from `head` to `rest`. If "/link" points to "/data" and "new" does not exist,
        // "/link/new/a.zip" fails twice, then "/link" resolves and the result is
        // "/data/new/a.zip".
        if (::realpath(head.c_str(), buffer))
            return ShelfPaths::standardized(std::string(buffer) + rest);
        // The root has no parent to try, so this ends the loop even when `realpath` fails for
        // every ancestor.
        if (head == "/")
            return clean;
        std::size_t slash = head.find_last_of('/');
        rest = head.substr(slash) + rest;
        head = slash == 0 ? std::string("/") : head.substr(0, slash);
    }
}

QString errnoText(int code)
{
    return FileShelfError { code }.description();
}

// One compression: zip runs in the source's parent folder on the source's own name, so the archive
// holds the source under its name as the platform's tool kept its parent; "--" keeps a name that starts
// with "-" a path. The scratch file takes the chosen place only by rename, after success.
std::optional<QString> compress(const QString& tool, const std::string& source, const std::string& scratch,
    const std::string& chosen, std::chrono::milliseconds timeout)
{
    std::optional<QString> failure;
    QProcess process;
    process.setProgram(tool);
    process.setWorkingDirectory(QString::fromStdString(parentOf(source)));
    // `-r` takes in a folder's contents, `-y` stores symbolic links as links instead of following
    // them, and `-q` leaves out the progress lines.
    process.setArguments({ QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-q"),
        QString::fromStdString(scratch), QStringLiteral("--"), QString::fromStdString(ShelfPaths::lastComponent(source)) });
    process.setStandardOutputFile(QProcess::nullDevice());
    // With no input to read, the tool cannot sit waiting for an answer to a question.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        failure = process.errorString();
    } else {
        // Holds at most 4096 bytes: with 4000 kept and 500 arriving, `keep` takes 96 of them.
        QByteArray errors;
        // Read as it comes, so a chatty tool never blocks on a full pipe.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        bool timedOut = false;
        // Only the start of the error output is shown; the rest is read and dropped.
        auto keep = [&errors](const QByteArray& more) { errors += more.left(std::max<qsizetype>(0, 4096 - errors.size())); };
        while (!process.waitForFinished(100)) {
            keep(process.readAllStandardError());
            // `waitForFinished` also returns false for a process that has already ended, so the
            // state tells that case from a plain 100 ms wait running out.
            if (process.state() == QProcess::NotRunning)
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                process.kill();
                // The killed process must be gone before its scratch file is removed below, or it
                // could still be writing there.
                process.waitForFinished(-1);
                timedOut = true;
                break;
            }
        }
        keep(process.readAllStandardError());
        // Tested before the exit status, because a killed process also counts as a crash and would
        // otherwise hide the time-out.
        if (timedOut) {
            failure = QStringLiteral("timed out after %1 s")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        } else if (process.exitStatus() != QProcess::NormalExit) {
            failure = FileShelfActions::failureReason(errors, -1);
        } else if (process.exitCode() != 0) {
            failure = FileShelfActions::failureReason(errors, process.exitCode());
        } else if (::rename(scratch.c_str(), chosen.c_str()) != 0) {
            failure = errnoText(errno);
        }
    }
    if (failure) {
        struct stat st { };
        // The file is looked for first, so a tool that failed before creating it adds no second
        // error. A failed removal is appended to the reason, since a stray file then stays beside
        // the chosen place.
        if (::lstat(scratch.c_str(), &st) == 0 && ::unlink(scratch.c_str()) != 0)
            *failure += QStringLiteral(" · ") + errnoText(errno);
    }
    return failure;
}

}

std::shared_ptr<FileShelfSharing> FileShelfSharing::system()
{
    // One instance serves every caller and lives until the program ends.
    static auto sharing = std::make_shared<NoSharing>();
    return sharing;
}

FileShelfActions::Environment FileShelfActions::Environment::standard(FileShelfRuntime& runtime)
{
    // `zipTool` and `zipTimeout` keep the defaults of their declarations. The store is the
    // runtime's own, so drops and messages reach the same store the runtime works with.
    Environment env;
    env.runtime = &runtime;
    env.store = runtime.environment().store;
    env.shortcuts = ShortcutsTool::system();
    env.sharing = FileShelfSharing::system();
    env.wallNow = [] { return ::wallNow(); };
    env.savePanel = [](const QString& name, SaveAnswer answer) {
        auto* dialog = new QFileDialog(nullptr, QString(), QDir::homePath() + QLatin1Char('/') + name,
            QStringLiteral("ZIP (*.zip)"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("zip"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Saving emits both `fileSelected` and `finished`. The flag, shared by both handlers,
        // makes `finished` report a cancel only when no file was selected before it.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& file) {
            *answered = true;
            answer(QFile::encodeName(file).toStdString());
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, answered](int) {
            if (!*answered) {
                *answered = true;
                answer(std::nullopt);
            }
        });
        // `open` returns at once, so the answer arrives later from the event loop and the caller
        // must not expect it on return.
        dialog->open();
    };
    return env;
}

FileShelfActions::FileShelfActions(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_queue(std::make_unique<SerialQueue>("tarnlight.shelf-actions"))
{
}

FileShelfActions::~FileShelfActions()
{
    // Runs before the members are destroyed, so the queue is told to stop while they still exist.
    m_queue->stop();
}

QString FileShelfActions::proposedArchiveName(const std::string& sourcePath)
{
    QString name = ShelfPaths::displayName(sourcePath);
    // Only the last extension goes: "a.tar.gz" proposes "a.tar.zip", and ".profile" keeps its
    // whole name as ".profile.zip".
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    if (dot > 0)
        name.truncate(dot);
    return name + QStringLiteral(".zip");
}

bool FileShelfActions::insideSource(const std::string& sourcePath, const std::string& chosenPath)
{
    // Both sides are resolved, so a link leading back into the source is caught too. An archive
    // inside the source would put the scratch file in the very tree being packed.
    std::string source = resolved(sourcePath);
    std::string chosen = resolved(chosenPath);
    if (chosen == source)
        return true;
    // The closing slash keeps siblings apart: with source "/a/Photos", "/a/Photos2/x.zip" does not
    // start with "/a/Photos/". The root already ends in a slash, and a second one would match
    // nothing.
    std::string prefix = source == "/" ? source : source + "/";
    return chosen.compare(0, prefix.size(), prefix) == 0;
}

QString FileShelfActions::failureReason(const QByteArray& errors, int status)
{
    // The cut can fall in the middle of a multi-byte character, so the repair comes after it.
    std::string text = utf8::sanitize(std::string_view(errors.constData(), std::size_t(std::min<qsizetype>(errors.size(), 300))));
    if (!text.empty())
        return QString::fromStdString(text);
    return L10n::format(QStringLiteral("运行失败（退出码 %d）"), { status });
}

void FileShelfActions::setMessage(const QString& message)
{
    m_env.store->setMessage(message);
}

void FileShelfActions::perform(const FileShelfTarget& target, FileShelfRuntime::Accesses accesses)
{
    FileShelfRuntime& runtime = *m_env.runtime;
    if (runtime.acting()) {
        setMessage(L(QStringLiteral("正在处理另一个文件动作。")));
        return;
    }
    std::vector<QUrl> urls;
    for (const auto& access : accesses)
        urls.push_back(access->url);
    // Clears the last outcome so it is not taken for this action's. The panel also shows its
    // spinner only while there is no message.
    m_env.store->setMessage(std::nullopt);

    switch (target.kind) {
    // Storing finishes within this call, so the acting flag is not raised.
    case FileShelfTarget::Kind::store:
        m_env.store->add(urls, m_env.wallNow());
        return;
    case FileShelfTarget::Kind::airDrop:
        if (m_env.sharing && m_env.sharing->canPerform(urls)) {
            runtime.setActing(true);
            // `perform` of the sharing object gets only the URLs, so the accesses are kept here
            // until `finishShare`. They and the flag are set first because the answer may come
            // before that call returns.
            m_sharingAccess = std::move(accesses);
            QPointer<FileShelfActions> self(this);
            m_env.sharing->perform(urls, [self](std::optional<QString> error) {
                if (self)
                    self->finishShare(std::move(error));
            });
        } else {
            setMessage(L(QStringLiteral("隔空投送暂不可用。")));
        }
        return;
    case FileShelfTarget::Kind::zip: {
        // Also turns away an empty drop, so `front()` below has an element.
        if (accesses.size() != 1) {
            setMessage(L(QStringLiteral("一次请选择一个文件或文件夹进行压缩。")));
            return;
        }
        std::string source = accesses.front()->path;
        // Raised before the save panel opens, so another drop is refused while the user is still
        // choosing. `answerSave` lowers it again on a cancel.
        runtime.setActing(true);
        QPointer<FileShelfActions> self(this);
        m_env.savePanel(proposedArchiveName(source), [self, source, accesses](std::optional<std::string> chosen) {
            if (self)
                self->answerSave(source, accesses, std::move(chosen));
        });
        return;
    }
    case FileShelfTarget::Kind::shortcut: {
        if (accesses.size() != 1) {
            setMessage(L(QStringLiteral("此快捷动作一次接收一个文件。")));
            return;
        }
        runtime.setActing(true);
        QStringList arguments { QStringLiteral("run"), target.shortcut, QStringLiteral("--input-path"),
            QString::fromStdString(accesses.front()->path) };
        QPointer<FileShelfActions> self(this);
        // Copied here so the job on the queue reads no member of this object from its own thread.
        auto tool = m_env.shortcuts;
        m_queue->async([self, tool, arguments, accesses] {
            // The tool's own time-out ends a shortcut that never exits.
            ShortcutsTool::Result result = tool ? tool->run(arguments) : ShortcutsTool::Result {};
            Outcome outcome;
            if (result.status != 0)
                outcome.failure = failureReason(result.errors.toUtf8(), result.status);
            // `accesses` is not read in the closure; capturing it holds the file access until the
            // outcome has been delivered.
            runOnMain(self, [self, outcome, accesses] {
                if (self)
                    self->finish(outcome);
            });
        });
        return;
    }
    }
}

void FileShelfActions::answerSave(const std::string& source, FileShelfRuntime::Accesses accesses, std::optional<std::string> chosen)
{
    FileShelfRuntime& runtime = *m_env.runtime;
    // A cancel ends the action quietly: the flag falls and no message is set.
    if (!chosen || chosen->empty()) {
        runtime.setActing(false);
        return;
    }
    if (insideSource(source, *chosen)) {
        runtime.setActing(false);
        setMessage(L(QStringLiteral("请选择不同于源文件的位置。")));
        return;
    }
    // The scratch file lies in the chosen folder so the final rename stays within one directory.
    // The random part avoids clashes, and the ".zip" ending matters because zip adds one to an
    // archive name that has no extension.
    const std::string scratch = parentOf(*chosen) + "/.tarnlight-"
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".zip";
    QPointer<FileShelfActions> self(this);
    m_queue->async([self, tool = m_env.zipTool, timeout = m_env.zipTimeout, source, scratch, chosen = *chosen, accesses] {
        Outcome outcome { compress(tool, source, scratch, chosen, timeout) };
        runOnMain(self, [self, outcome, accesses] {
            if (self)
                self->finish(outcome);
        });
    });
}

void FileShelfActions::finish(const Outcome& outcome)
{
    // The flag falls before the message is set, so whoever reacts to the message can already start
    // the next action.
    m_env.runtime->setActing(false);
    if (outcome.failure)
        setMessage(L10n::format(QStringLiteral("文件动作失败：%@"), { *outcome.failure }));
    else
        setMessage(L(QStringLiteral("文件动作已完成。")));
}

void FileShelfActions::finishShare(std::optional<QString> error)
{
    m_env.runtime->setActing(false);
    // Lets go of the accesses `perform` stored for the length of the sharing.
    m_sharingAccess.clear();
    if (error)
        setMessage(L10n::format(QStringLiteral("文件动作失败：%@"), { *error }));
    else
        setMessage(L(QStringLiteral("文件动作已完成。")));
}
