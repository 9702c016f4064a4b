#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QUrl;

// A failure of the file layer: an errno value and its text, shown to the user as the "%@" of the
// shelf's messages.
struct FileShelfError {
    int code = 0;

    QString description() const;
    static FileShelfError fromErrno(int code);
};

// File paths as the shelf handles them: raw bytes, since a Linux file name need not be UTF-8, and URLs
// carry those bytes percent-encoded.
namespace ShelfPaths {

// The local path of a "file" URL whose host is empty or "localhost", as the bytes the URL encodes.
// Nothing for any other URL: QUrl::isLocalFile alone would take "file://otherhost/x" for "/otherhost/x".
std::optional<std::string> localPath(const QUrl& url);
// The "file" URL of a path, every byte outside the unreserved set percent-encoded.
QUrl fileUrl(const std::string& path);

// Lexically normal: ".", empty components and a trailing "/" removed, ".." folded into its parent;
// symbolic links are left as they are. Equal files spelled differently give equal paths.
std::string standardized(const std::string& path);
// The last component, or "/" for the root.
std::string lastComponent(const std::string& path);
// The last component as display text, invalid UTF-8 replaced.
QString displayName(const std::string& path);

}

// The shelf's file reference. Linux has no bookmark that follows a file, so the reference is our own
// blob: a version byte, the path's length and raw bytes, and the file's device and inode at the time it
// was made. Resolving finds the file at its path, or, after a rename in its own folder, by its device
// and inode there; a move to another folder is not followed.
namespace ShelfBookmark {

inline constexpr std::uint8_t version = 1;
// How many entries of the original folder a resolution looks through for a renamed file.
inline constexpr int searchLimit = 10000;

struct Resolved {
    std::string path;
    // The file was found under another name; the reference should be made anew.
    bool stale = false;
};

// A reference to the file at `path` (following a symbolic link for the identity), or the stat error.
std::optional<std::string> make(const std::string& path, FileShelfError& error);
std::optional<Resolved> resolve(const std::string& bookmark, FileShelfError& error);

// Whether the file can be reached; the stat error otherwise.
bool reachable(const std::string& path, FileShelfError& error);

}
