#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

// A file's identity as stat gives it: any write, rename or replacement changes one of these. Readers
// that run often keep what they decoded from a file while its identity stays the same. File times are
// only as fine as the kernel's clock tick, so two writes close together can leave the same identity:
// what was read is worth keeping only once the file has settled, its change time well in the past.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    // The identity of a regular file at `path`; none when it cannot be stat'ed or is not a regular file.
    static std::optional<FileIdentity> of(const std::string& path);

    // Whether the file last changed at least `settle` seconds before `now` (seconds since 1970).
    bool settledBy(double now, double settle) const;

    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};
