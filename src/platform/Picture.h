#pragma once

#include "records/RegularFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <cstddef>
#include <optional>

// The one way the program decodes a picture: icons named by desktop entries, the photo wall, the island
// background, cover art and thumbnails. A picture file is read whole under a size cap first (a sparse
// file of a terabyte must never reach a decoder, which would read or allocate all of it), and decoded
// from those bytes, never from the path: a decoder opening the path itself would block on a FIFO and
// read past any cap. The header's size is checked before anything is decoded, and Qt's allocation limit
// stops a header that lies about it.
namespace Picture {

struct Limits {
    // A file larger than this is refused before a byte is read.
    std::size_t maxFileBytes = std::size_t(128) << 20;
    // The largest picture a header may claim, in pixels (width × height). Vector pictures count at the
    // size they are drawn at.
    qint64 maxPixels = 16384LL * 16384;
    // Qt's ceiling for one image allocation while decoding, in MiB.
    int allocationMiB = 512;

    // Application icons: small files, small pictures.
    static Limits icon() { return { std::size_t(16) << 20, 8192LL * 8192, 256 }; }
};

// Why a picture gave no image.
enum class Failure {
    none,
    file, // the file itself: absent, not a regular file, too large or unreadable (see FileFailure)
    tooManyPixels, // the header claims more than Limits::maxPixels
    undecodable,
};

// A short English phrase for logs.
QString describe(Failure failure, FileFailure file = FileFailure::none);

// The bytes of a picture file under limits.maxFileBytes; nothing (and why in `why`) otherwise.
std::optional<QByteArray> readFile(const QString& path, const Limits& limits, FileFailure* why = nullptr);

// A Qt image reader over a picture's bytes, with the allocation limit set. `fits()` says whether the
// header's size is within the pixel cap for what the reader will decode: ask it after setting any
// scaled size and before reading.
class Reader {
public:
    Reader(QByteArray bytes, const Limits& limits, const QByteArray& format = {});
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    QImageReader& qt() { return m_reader; }
    const QByteArray& bytes() const { return m_bytes; }
    // False when the header claims too many pixels; a picture whose header gives no size fits, and
    // the allocation limit bounds it.
    bool fits();

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
    Limits m_limits;
};

// `size` shrunk to at most `longestSide` pixels on its longer side, aspect kept and each side at least
// 1; a size that already fits, an empty one or a `longestSide` of 0 is returned as it is.
QSize fitted(QSize size, int longestSide);

// A still picture (the first frame of an animation) decoded from bytes, turned as it says, and shrunk
// while decoding where the format allows to at most `longestSide` pixels on its longer side (0: as
// stored). A null image when it does not decode or is too large; `failure` says which.
QImage decode(const QByteArray& bytes, const Limits& limits, int longestSide = 0, Failure* failure = nullptr,
    const QByteArray& format = {});

// The same for a file: read under the cap, then decoded from the bytes.
QImage decodeFile(const QString& path, const Limits& limits, int longestSide = 0, Failure* failure = nullptr);

}
