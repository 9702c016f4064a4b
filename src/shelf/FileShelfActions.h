#pragma once

#include "shelf/FileShelfRuntime.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileShelfStore;
class SerialQueue;
class ShortcutsTool;

// Sending files to nearby devices. Linux has nothing that does it, so the system's service always
// answers that it cannot take the files; the tile then says AirDrop is unavailable.
class FileShelfSharing {
public:
    virtual ~FileShelfSharing() = default;
    virtual bool canPerform(const std::vector<QUrl>& urls) = 0;
    // Starts sending; `done` gets nothing on success or the reason of a failure, on the main thread.
    virtual void perform(const std::vector<QUrl>& urls, std::function<void(std::optional<QString> error)> done) = 0;

    static std::shared_ptr<FileShelfSharing> system();
};

// What the shelf does with files dropped on an action tile: send them (AirDrop), compress one file or
// folder into a ZIP archive at a place the user chooses, or run the chosen shortcut on one file. One
// action at a time; the runtime's `acting` shows one is under way and the store's message line tells
// the outcome. Tools run on a serial queue of their own, each with a time-out, and report back on the
// main thread.
class FileShelfActions : public QObject {
    Q_OBJECT
public:
    // The save panel's answer: the chosen path, or nothing when it was cancelled.
    using SaveAnswer = std::function<void(std::optional<std::string> path)>;

    struct Environment {
        FileShelfRuntime* runtime = nullptr;
        FileShelfStore* store = nullptr;
        std::shared_ptr<ShortcutsTool> shortcuts;
        std::shared_ptr<FileShelfSharing> sharing;
        // Asks where to write the archive, proposing `name` ("Report.zip"); answers later, on the main
        // thread.
        std::function<void(const QString& name, SaveAnswer answer)> savePanel;
        std::function<double()> wallNow;
        QString zipTool = QStringLiteral("/usr/bin/zip");
        // A compression still running after this long is killed and counts as failed.
        std::chrono::milliseconds zipTimeout = std::chrono::hours(2);

        static Environment standard(FileShelfRuntime& runtime);
    };

    explicit FileShelfActions(Environment environment, QObject* parent = nullptr);
    ~FileShelfActions() override;

    // Starts the action of `target` on the dropped files; the accesses are held until its outcome is
    // known.
    void perform(const FileShelfTarget& target, FileShelfRuntime::Accesses accesses);

    // "Report.pdf" → "Report.zip", "Photos" → "Photos.zip".
    static QString proposedArchiveName(const std::string& sourcePath);
    // Whether the chosen archive path is the source or lies inside it, both resolved through symbolic
    // links and made lexically normal.
    static bool insideSource(const std::string& sourcePath, const std::string& chosenPath);
    // The reason a failed tool gives: the first 300 bytes of its error output (bad UTF-8 repaired), or
    // the exit code text when there is none.
    static QString failureReason(const QByteArray& errors, int status);

private:
    struct Outcome {
        std::optional<QString> failure;
    };

    void answerSave(const std::string& source, FileShelfRuntime::Accesses accesses, std::optional<std::string> chosen);
    void finish(const Outcome& outcome);
    void finishShare(std::optional<QString> error);
    void setMessage(const QString& message);

    Environment m_env;
    std::unique_ptr<SerialQueue> m_queue;
    FileShelfRuntime::Accesses m_sharingAccess;
};
