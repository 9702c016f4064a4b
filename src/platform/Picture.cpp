#include "platform/Picture.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace Picture {

namespace {

bool isVector(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

}

QSize fitted(QSize size, int longestSide)
{
    const int longer = std::max(size.width(), size.height());
    if (longestSide <= 0 || size.isEmpty() || longer <= longestSide)
        return size;
    const double factor = double(longestSide) / longer;
    return { std::max(1, int(std::lround(size.width() * factor))),
        std::max(1, int(std::lround(size.height() * factor))) };
}

QString describe(Failure failure, FileFailure file)
{
    switch (failure) {
    case Failure::none:
        return QStringLiteral("decoded");
    case Failure::file:
        return QString::fromLatin1(::describe(file));
    case Failure::tooManyPixels:
        return QStringLiteral("too many pixels");
    case Failure::undecodable:
        break;
    }
    return QStringLiteral("not a picture");
}

std::optional<QByteArray> readFile(const QString& path, const Limits& limits, FileFailure* why)
{
    // Pictures are often links (a wallpaper folder, an icon theme), so links are followed.
    FileBytes file = readFileCapped(QFile::encodeName(path).toStdString(), limits.maxFileBytes);
    if (why)
        *why = file.failure;
    if (!file)
        return std::nullopt;
    return QByteArray::fromStdString(file.bytes);
}

Reader::Reader(QByteArray bytes, const Limits& limits, const QByteArray& format)
    : m_bytes(std::move(bytes))
    , m_limits(limits)
{
    m_buffer.setBuffer(&m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_reader.setDevice(&m_buffer);
    if (!format.isEmpty())
        m_reader.setFormat(format);
    m_reader.setAllocationLimit(limits.allocationMiB);
}

bool Reader::fits()
{
    QSize size = m_reader.size();
    // A vector picture is drawn at the size asked for; a raster one is decoded whole first by every
    // format but JPEG, so its stored size is what costs.
    if (isVector(m_reader.format()) && m_reader.scaledSize().isValid())
        size = m_reader.scaledSize();
    if (!size.isValid())
        return true;
    return qint64(size.width()) * size.height() <= m_limits.maxPixels;
}

QImage decode(
    const QByteArray& bytes, const Limits& limits, int longestSide, Failure* failure, const QByteArray& format)
{
    auto fail = [&](Failure why) {
        if (failure)
            *failure = why;
        return QImage();
    };
    if (bytes.isEmpty())
        return fail(Failure::undecodable);
    Reader reader(bytes, limits, format);
    QImageReader& qt = reader.qt();
    qt.setAutoTransform(true);
    const QSize stored = qt.size();
    const QSize target = fitted(stored, longestSide);
    if (target.isValid() && target != stored)
        qt.setScaledSize(target);
    if (!reader.fits())
        return fail(Failure::tooManyPixels);
    QImage image = qt.read();
    if (image.isNull())
        return fail(Failure::undecodable);
    // A reader that cannot scale while decoding gave the stored size.
    if (longestSide > 0 && std::max(image.width(), image.height()) > longestSide)
        image = image.scaled(fitted(image.size(), longestSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (failure)
        *failure = Failure::none;
    return image;
}

QImage decodeFile(const QString& path, const Limits& limits, int longestSide, Failure* failure)
{
    std::optional<QByteArray> bytes = readFile(path, limits);
    if (!bytes) {
        if (failure)
            *failure = Failure::file;
        return {};
    }
    return decode(*bytes, limits, longestSide, failure);
}

}
