#include "widgets/photos/PhotoThumbnail.h"

#include "platform/Picture.h"

#include <QFileInfo>
#include <cmath>
#include <dlfcn.h>
#include <libheif/heif.h>
#include <memory>
#include <optional>
#include <type_traits>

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

// libheif and its codecs (x265, libde265, aom, dav1d) are loaded with the first HEIC photo, not with the
// program: mapped at start they hold a couple of megabytes for the many users without such photos.
struct Heif {
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_decode_image) decode = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_plane_readonly) plane = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
};

// nullptr when the library or one of its functions is missing: HEIC photos then show nothing.
const Heif* heif()
{
    static const std::optional<Heif> loaded = []() -> std::optional<Heif> {
        void* library = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        Heif h;
        bool complete = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function;
        };
        bind(h.contextAlloc, "heif_context_alloc");
        bind(h.contextFree, "heif_context_free");
        bind(h.readFromMemory, "heif_context_read_from_memory_without_copy");
        bind(h.primaryHandle, "heif_context_get_primary_image_handle");
        bind(h.handleRelease, "heif_image_handle_release");
        bind(h.handleWidth, "heif_image_handle_get_width");
        bind(h.handleHeight, "heif_image_handle_get_height");
        bind(h.decode, "heif_decode_image");
        bind(h.imageRelease, "heif_image_release");
        bind(h.plane, "heif_image_get_plane_readonly");
        bind(h.imageWidth, "heif_image_get_width");
        bind(h.imageHeight, "heif_image_get_height");
        // Kept loaded for the rest of the process, as a linked library would be.
        return complete ? std::optional<Heif>(h) : std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

QImage viaHeif(const QByteArray& bytes)
{
    const Heif* lib = heif();
    if (!lib)
        return {};
    std::unique_ptr<heif_context, decltype(lib->contextFree)> context(lib->contextAlloc(), lib->contextFree);
    if (!context)
        return {};
    // The bytes outlive the context: both go at the end of this function.
    if (lib->readFromMemory(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (lib->primaryHandle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, decltype(lib->handleRelease)> handle(rawHandle, lib->handleRelease);
    // The same ceilings Qt's readers keep, checked before anything is decoded.
    const qint64 w = lib->handleWidth(handle.get());
    const qint64 h = lib->handleHeight(handle.get());
    if (w <= 0 || h <= 0 || w * h > limits().maxPixels || w * h * 4 > qint64(limits().allocationMiB) * 1024 * 1024)
        return {};
    // Decoding without options applies the picture's rotation, mirroring and crop.
    heif_image* rawImage = nullptr;
    if (lib->decode(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(lib->imageRelease)> image(rawImage, lib->imageRelease);
    int stride = 0;
    const uint8_t* data = lib->plane(image.get(), heif_channel_interleaved, &stride);
    const int iw = lib->imageWidth(image.get(), heif_channel_interleaved);
    const int ih = lib->imageHeight(image.get(), heif_channel_interleaved);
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
