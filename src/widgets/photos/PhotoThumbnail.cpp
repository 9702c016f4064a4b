#include "widgets/photos/PhotoThumbnail.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <libheif/heif.h>
#include <cmath>
#include <memory>

namespace PhotoThumbnail {

namespace {

QImage finish(QImage image)
{
    if (image.isNull())
        return {};
    const QSize target = fitted(image.size());
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

QImage viaQt(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // JPEG decodes straight at the reduced size; other formats decode whole and are scaled after.
    const QSize size = reader.size();
    if (size.isValid()) {
        const QSize target = fitted(size);
        if (target != size)
            reader.setScaledSize(target);
    }
    return finish(reader.read());
}

struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

QImage viaHeif(const QString& path)
{
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context)
        return {};
    const QByteArray file = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), file.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HeifHandleFree> handle(rawHandle);
    // The same ceiling Qt's readers keep, checked before anything is decoded.
    const qint64 w = heif_image_handle_get_width(handle.get());
    const qint64 h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0 || w * h * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    // Decoding without options applies the picture's rotation, mirroring and crop.
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, HeifImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int iw = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int ih = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || iw <= 0 || ih <= 0)
        return {};
    // The view borrows libheif's buffer; finish() copies it before the buffer goes.
    const QImage view(data, iw, ih, stride, QImage::Format_RGBA8888);
    QImage scaled = finish(view);
    if (scaled.constBits() == view.constBits())
        scaled = view.copy();
    return scaled;
}

}

QSize fitted(QSize size)
{
    const int longer = std::max(size.width(), size.height());
    if (size.isEmpty() || longer <= maxPixels)
        return size;
    const double factor = double(maxPixels) / longer;
    return { std::max(1, int(std::lround(size.width() * factor))), std::max(1, int(std::lround(size.height() * factor))) };
}

QImage make(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("heic") || ext == QLatin1String("heif"))
        return viaHeif(path);
    return viaQt(path);
}

}
