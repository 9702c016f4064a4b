#include "widgets/photos/PhotoThumbnail.h"

#include "platform/Picture.h"

#include <QFileInfo>
#include <cmath>
#include <libheif/heif.h>
#include <memory>

namespace PhotoThumbnail {

namespace {

// Photos straight off a camera are tens of megabytes at most, and a panorama a few hundred megapixels.
Picture::Limits limits()
{
    return {};
}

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

QImage viaQt(const QByteArray& bytes)
{
    // JPEG decodes straight at the reduced size; other formats decode whole and are scaled after.
    return finish(Picture::decode(bytes, limits(), maxPixels));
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

QImage viaHeif(const QByteArray& bytes)
{
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context)
        return {};
    // The bytes outlive the context: both go at the end of this function.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HeifHandleFree> handle(rawHandle);
    // The same ceilings Qt's readers keep, checked before anything is decoded.
    const qint64 w = heif_image_handle_get_width(handle.get());
    const qint64 h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0 || w * h > limits().maxPixels || w * h * 4 > qint64(limits().allocationMiB) * 1024 * 1024)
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
    return Picture::fitted(size, maxPixels);
}

QImage make(const QString& path)
{
    // A FIFO or a sparse giant named like a photo is refused here, before any decoder sees it.
    const std::optional<QByteArray> bytes = Picture::readFile(path, limits());
    if (!bytes)
        return {};
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("heic") || ext == QLatin1String("heif"))
        return viaHeif(*bytes);
    return viaQt(*bytes);
}

}
