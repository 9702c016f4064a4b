#pragma once

#include "shelf/ShelfFiles.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;
enum class FileShelfRetention;

// One shelved file: a reference to the file where it lies, never a copy. `added` is wall time, seconds
// since 1970 (the list file counts from 2001).
struct FileShelfItem {
    QUuid id;
    // Display text: the file's last path component when added or renewed, invalid UTF-8 replaced. The
    // true bytes of the path live in the bookmark.
    QString name;
    std::string bookmark;
    double added = 0;
    bool pinned = false;

    bool operator==(const FileShelfItem&) const = default;
};

// A shelved file held open for use. Linux has no security-scoped access to start or stop, so
// `didStart` is always false and dropping the object ends nothing; holders keep it for as long as they
// use the file all the same, which is where such access would live.
struct FileShelfURLAccess {
    QUrl url;
    // The resolved path's raw bytes.
    std::string path;
    bool didStart = false;
};

// The files on the shelf, kept in "file-shelf.json" in the data folder: a compact JSON array, newest
// first, "added" on the 2001 epoch. Publishes the items, a one-line failure message and whether the last
// removal can still be undone; posts "FileShelfDidChange" after every successful write. A list file that
// exists but cannot be read is never written over for the rest of the run. Main thread only.
class FileShelfStore : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Wall time, seconds since 1970.
        std::function<double()> now;
        // Announces a successful write ("FileShelfDidChange").
        std::function<void(FileShelfStore&)> post;

        // The system clock and the notification centre.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("FileShelfDidChange");
    inline static const std::string fileName = "file-shelf.json";
    // Larger list files count as unreadable.
    static constexpr std::size_t fileCap = 16u << 20;
    // How long a removal can be undone, in seconds.
    static constexpr double undoLifetime = 60;

    // On "file-shelf.json" in the data folder, made on first use.
    static FileShelfStore& shared();

    // Reads the list file at once.
    explicit FileShelfStore(std::string file, Environment environment = Environment::standard(),
        QObject* parent = nullptr);
    ~FileShelfStore() override;

    const std::string& file() const { return m_file; }
    const std::vector<FileShelfItem>& items() const { return m_items; }
    const std::optional<QString>& message() const { return m_message; }
    bool canUndo() const { return m_canUndo; }
    bool loaded() const { return m_loaded; }
    // The shelf's other parts set or clear the one-line message (an action's failure, for one).
    void setMessage(const std::optional<QString>& message);

    // Shelves the local files among `urls` at `now`, the last given first. True when the list was
    // saved or nothing needed saving; a file that cannot be reached fails the whole call.
    bool add(const std::vector<QUrl>& urls, double now);
    bool remove(const QUuid& id, bool allowUndo);
    void undoRemoval();
    void togglePin(const QUuid& id);
    // Drops unpinned items added at or before `now` minus the retention's age.
    void clean(FileShelfRetention retention, double now);
    // Opens a shelved file; a reference found under a new name is renewed in the list. Nothing, with
    // the error set, when the file cannot be found or reached.
    std::shared_ptr<FileShelfURLAccess> accessURL(const FileShelfItem& item, FileShelfError& error);

    // The single writer of `items` and the file. False, with the message set, when the list could not be
    // read at start or the write failed.
    bool commit(const std::vector<FileShelfItem>& items);
    void clearUndo();

    // The pending undo expiry, for tests that run it early.
    QTimer* undoTimer() const { return m_undoTimer; }

    // The list file's form: decoding fails as a whole on any missing key, wrong type, bad UUID or
    // bad Base64.
    static std::optional<std::vector<FileShelfItem>> decode(const std::string& bytes);
    static std::string encode(const std::vector<FileShelfItem>& items);

signals:
    void itemsChanged();
    void messageChanged();
    void canUndoChanged(bool canUndo);

private:
    struct Undo {
        FileShelfItem item;
        std::size_t index = 0;
        double expiration = 0;
    };

    void reload();
    void setCanUndo(bool value);
    // The standardized path an item's reference resolves to, if it resolves.
    static std::optional<std::string> resolvedPath(const FileShelfItem& item);

    std::string m_file;
    Environment m_env;
    std::vector<FileShelfItem> m_items;
    std::optional<QString> m_message;
    bool m_canUndo = false;
    std::optional<Undo> m_undo;
    QTimer* m_undoTimer = nullptr;
    bool m_loaded = false;
};
