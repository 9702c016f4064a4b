#pragma once

#include "platform/reminders/VtodoCodec.h"

#include <QByteArray>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What an item's file looked like when it was read. Any difference found just before we replace or
// remove the file means another program wrote it since, and our write must not go ahead.
struct FileStamp {
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    QByteArray sha256;

    bool operator==(const FileStamp&) const = default;
};

// One to-do file of the folder as read.
struct VdirItem {
    std::string fileName;
    FileStamp stamp;
    mode_t mode = 0;
    std::shared_ptr<const std::string> bytes;
    VtodoCodec::Parsed parsed;
};

// A file of the folder that should hold a to-do but could not be read as one: empty, cut short, not
// iCalendar, too large, or no regular file at all. Its to-do is not gone; it may be mid-write.
struct VdirUnreadable {
    std::string fileName;
    // The UID the file held the last time this scanner read it whole.
    std::optional<std::string> identifier;
    bool regularFile = false;
};

struct VdirScan {
    std::vector<VdirItem> items; // in file-name order
    std::vector<VdirUnreadable> unreadable;
};

// Lists and reads a vdir folder of to-dos. Files whose inode, size and times are those of the last scan
// are not read again, so a scan of an unchanged folder costs one stat per file. One scanner belongs to
// one worker thread.
class VdirScanner {
public:
    // Readable files larger than this are not to-dos anyone typed.
    static constexpr std::int64_t maxItemBytes = 1024 * 1024;

    // The folder's to-dos and the files that hold none we could read, or nothing when the folder cannot be
    // listed or a file in it cannot be read for a reason other than its content.
    std::optional<VdirScan> scan(const std::string& folder);

    // Whether `name` may hold an item: visible, ending in ".ics".
    static bool isItemName(const std::string& name);

private:
    struct Entry {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::int64_t ctimeNs = 0;
        std::optional<VdirItem> item; // nothing for a file that was skipped
        std::optional<std::string> identifier; // of the last whole read
    };

    std::string m_folder;
    std::map<std::string, Entry> m_cache;
};

// The stamp of the file at `path` now, and its bytes; nothing when it is gone, not a regular file or
// cannot be read. Never blocks on a FIFO.
std::optional<FileStamp> currentStamp(const std::string& path, mode_t* mode = nullptr);

QByteArray sha256Of(std::string_view bytes);
