#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The user's shortcuts: "list" prints the name of every shortcut, one a line; "run NAME" runs one and
// "run NAME --input-path FILE" runs it on a file. The outcome is what a command-line tool reports:
// standard output, standard error and an exit status, with −1 and the reason on standard error when
// nothing could be started.
//
//   ShortcutsTool::Result r = ShortcutsTool::system()->run({ "run", name });
//   if (r.status != 0) showError(r.errors);
//
// run() blocks until the shortcut ends, so it is called on a worker, never on the main thread.
// Implementations are safe to call from several workers at once.
class ShortcutsTool {
public:
    // What came back, undecoded.
    struct Output {
        QByteArray standardOutput;
        QByteArray standardError;
        int status = -1;
    };
    // What callers read: standard output as UTF-8, standard error as UTF-8 trimmed of white space at
    // both ends; either is empty when its bytes are not valid UTF-8, never a text of replacement marks.
    struct Result {
        QString output;
        QString errors;
        int status = -1;

        bool operator==(const Result&) const = default;
    };

    virtual ~ShortcutsTool();

    Result run(const QStringList& arguments);

    static Result decode(const Output& output);

    // The script folder of this user, made on first use.
    static std::shared_ptr<ShortcutsTool> system();

protected:
    virtual Output execute(const QStringList& arguments) = 0;
};

// Shortcuts are the executable files of one folder, by default $XDG_CONFIG_HOME/tarnlight/shortcuts
// (~/.config when the variable is unset). A run starts the script by its absolute path, with the input
// file as its only argument when there is one, standard input on the null device and the program's
// environment and working folder; the script leads a process group of its own so a time-out ends
// whatever it started too.
class ScriptFolderShortcuts final : public ShortcutsTool {
public:
    // Long enough for any real shortcut; stops one that hangs from holding a worker for ever.
    static constexpr std::chrono::milliseconds defaultTimeout { 600'000 };
    // Between the polite and the final signal of a time-out.
    static constexpr std::chrono::milliseconds killGrace { 5000 };
    // Each stream keeps at most this much; the rest is read and dropped so the pipe never fills.
    static constexpr qsizetype streamCap = 16 << 20;
    // Status and standard error of a refused request.
    static constexpr int refusedStatus = 2;

    explicit ScriptFolderShortcuts(QString folder, std::chrono::milliseconds timeout = defaultTimeout);

    static QString standardFolder();
    const QString& folder() const { return m_folder; }

    // The names "list" prints, in file-name order: executable regular files (a link counts as its
    // target), without hidden names and names that hold a line break.
    QStringList names() const;

protected:
    Output execute(const QStringList& arguments) override;

private:
    Output runScript(const QString& name, const QStringList& scriptArguments) const;

    QString m_folder;
    std::chrono::milliseconds m_timeout;
};

// Answers from a handler the test sets, and keeps every argument list it was asked with. The handler
// runs on the caller's worker, so it may block there to hold a run open.
class FakeShortcutsTool final : public ShortcutsTool {
public:
    using Handler = std::function<Output(const QStringList& arguments)>;

    void setHandler(Handler handler);
    // Every call so far, in the order they arrived.
    std::vector<QStringList> calls() const;

protected:
    Output execute(const QStringList& arguments) override;

private:
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<QStringList> m_calls;
};
