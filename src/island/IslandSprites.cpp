#include "island/IslandSprites.h"

#include "island/DevicePoints.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/RasterBlend.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void mix(uint64_t& hash, uint64_t value)
{
    // splitmix64's finaliser over the running hash: every bit of a value reaches every bit of the key.
    uint64_t z = hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    hash = z ^ (z >> 31);
}

void mixQuantized(uint64_t& hash, double value, double steps)
{
    const double q = std::round(value * steps);
    mix(hash, std::isfinite(q) ? uint64_t(int64_t(std::clamp(q, -1e15, 1e15))) : 0x7ff8ULL);
}

void mixColor(uint64_t& hash, const layers::Color& c)
{
    for (double channel : { c.red, c.green, c.blue, c.alpha })
        mixQuantized(hash, channel, 255);
}

// Room around a layer's frame for what it casts beyond it, as the view repaints it.
double spill(const layers::LayerProperties& p)
{
    double s = 2 + std::max(0.0, p.blurRadius) * 3;
    if (p.shadowOpacity > 0)
        s += std::max(0.0, p.shadowRadius) * 3
            + std::max(std::fabs(p.shadowOffset.width), std::fabs(p.shadowOffset.height));
    return s;
}

// What a walk over a subtree gathers: its key, the device pixels it may cover, and whether it can be kept.
struct Gathered {
    uint64_t key = 0;
    QRectF area;
    bool cacheable = true;
};

// One layer's own share of a key: what places it and what it draws, quantized.
void gatherOwn(const layers::Layer& layer, const layers::LayerProperties& p, const QTransform& m, Gathered& out)
{
    // An eighth of a pixel at the far edge of the layer: finer than any eye sees, coarse enough that
    // the idle motion's held poses and repeated cycles meet the same key.
    const double extent = std::max({ 1.0, std::fabs(p.bounds.width), std::fabs(p.bounds.height) }) * 8;
    mix(out.key, uint64_t(reinterpret_cast<uintptr_t>(&layer)));
    mix(out.key, layer.revision());
    mix(out.key, uint64_t(p.contents.cacheKey()));
    for (double v : { m.m11(), m.m12(), m.m21(), m.m22() })
        mixQuantized(out.key, v, extent);
    mixQuantized(out.key, m.dx(), 8);
    mixQuantized(out.key, m.dy(), 8);
    mixQuantized(out.key, p.bounds.width, 8);
    mixQuantized(out.key, p.bounds.height, 8);
    mixQuantized(out.key, p.opacity, 255);
    mixColor(out.key, p.backgroundColor);
    mixQuantized(out.key, p.cornerRadius, 8);
    mixQuantized(out.key, p.borderWidth, 8);
    mixQuantized(out.key, p.shadowOpacity, 255);
    mixQuantized(out.key, p.blurRadius, 8);

    const double s = spill(p);
    const QRectF local(p.bounds.minX() - s, p.bounds.minY() - s, p.bounds.width + 2 * s, p.bounds.height + 2 * s);
    out.area = out.area.united(m.mapRect(local));
}

// The properties a layer shows, or null when it draws nothing; not cacheable when a mask or a layer that
// draws beyond its bounds (an emitter) moves on its own clock or reaches where the key does not look.
const layers::LayerProperties* shownProperties(const layers::Layer& layer, double parentTime, Gathered& out)
{
    const layers::LayerProperties& p = layer.presentedAt(parentTime);
    if (p.hidden || !(p.opacity > layers::Layer::invisibleOpacity))
        return nullptr;
    if (layer.mask() || layer.drawsOutsideBounds()) {
        out.cacheable = false;
        return nullptr;
    }
    return &p;
}

void walk(const layers::Layer& layer, double parentTime, const QTransform& parentToDevice, Gathered& out)
{
    const layers::LayerProperties* p = shownProperties(layer, parentTime, out);
    if (!p)
        return;
    const QTransform m = layers::Layer::layerToParent(*p) * parentToDevice;
    gatherOwn(layer, *p, m, out);
    const double time = layer.localTimeFromParent(parentTime);
    for (const layers::LayerPtr& child : layer.sublayers())
        walk(*child, time, m, out);
}

// A piece whose root draws nothing of its own and lays its sublayers straight onto the picture: its
// picture is theirs laid one over the other, each kept on its own.
bool composable(const layers::LayerProperties& p)
{
    return p.opacity >= 1 && !(p.blurRadius > 0) && !(p.shadowOpacity > 0) && p.contents.isNull()
        && !(p.backgroundColor.alpha > 0) && !(p.borderWidth > 0) && !p.masksToBounds;
}

constexpr uint64_t poseSeed = 0x6c62272e07bb0142ULL;
constexpr uint64_t partSeed = 0x2545f4914f6cdd1dULL;

// A layer that puts nothing of its own on the picture and places its sublayers as they are: drawing
// them one by one is drawing it.
bool plain(const layers::Layer& layer, double parentTime)
{
    const layers::LayerProperties& p = layer.presentedAt(parentTime);
    return !p.hidden && p.opacity >= 1 && !layer.mask() && !(p.blurRadius > 0) && !(p.shadowOpacity > 0)
        && layers::Layer::layerToParent(p).isIdentity() && p.contents.isNull() && !(p.backgroundColor.alpha > 0)
        && !(p.borderWidth > 0);
}

const uint32_t* pixelRow(const IslandSprites::Frame& f, int y)
{
    if (f.image.isNull() || y < f.origin.y() || y >= f.origin.y() + f.image.height())
        return nullptr;
    return reinterpret_cast<const uint32_t*>(f.image.constScanLine(y - f.origin.y()));
}

// How often a piece whose animations accept `range` is posed: on the island's own frames, or every so
// many of them, where its range takes them, as the frame link shares its frames; else as fast as it asks
// (a move the island's frames are too slow for).
double pace(const layers::FrameRateRange& range, double island)
{
    const double fastest = std::max(range.maximum, range.preferred);
    if (island > 0 && fastest > 0) {
        const double shared = island / std::max(1.0, std::ceil(island / fastest - 1e-9));
        if (shared >= range.minimum - 1e-9)
            return shared;
    }
    return fastest;
}

} // namespace

IslandSprites::IslandSprites() = default;
IslandSprites::~IslandSprites() = default;

void IslandSprites::setTree(layers::LayerPtr root, layers::LayerPtr holder, Prepare prepare)
{
    m_root = root;
    m_holder = holder;
    m_prepare = std::move(prepare);
    forget();
}

void IslandSprites::setPieces(const std::vector<layers::LayerPtr>& pieces)
{
    std::vector<layers::LayerPtr> now;
    for (const Piece& piece : m_pieces)
        now.push_back(piece.layer.lock());
    std::vector<layers::LayerPtr> wanted;
    for (const layers::LayerPtr& layer : pieces)
        if (layer)
            wanted.push_back(layer);
    if (now == wanted)
        return;
    m_pieces.clear();
    for (const layers::LayerPtr& layer : pieces)
        if (layer)
            m_pieces.push_back(Piece { layer });
    forget();
}

void IslandSprites::setGeometry(QSize size, double devicePixelRatio)
{
    if (size == m_size && devicePixelRatio == m_dpr)
        return;
    m_size = size;
    m_dpr = devicePixelRatio;
    forget();
}

void IslandSprites::forget()
{
    m_spares.clear();
    m_frames.clear();
    m_uses.clear();
    m_ownerBytes.clear();
    m_bytes = 0;
    for (Piece& piece : m_pieces) {
        piece.handled = false;
        piece.pictured = false;
        piece.frame.reset();
        piece.parts.clear();
        piece.partKeys.clear();
        piece.picture = {};
        piece.shown = false;
        piece.extent = {};
        piece.pending = {};
        piece.backRect = {};
        piece.under = {};
        piece.over = {};
        piece.planned.clear();
        piece.plannedNext = 0;
    }
}

bool IslandSprites::handles(const layers::Layer* layer) const
{
    return std::any_of(m_pieces.begin(), m_pieces.end(),
        [&](const Piece& piece) { return piece.handled && piece.layer.lock().get() == layer; });
}

const layers::Layer* IslandSprites::heldBy(const layers::Layer& layer) const
{
    const layers::LayerPtr holder = m_holder.lock();
    for (const layers::Layer* l = &layer; l && holder; l = l->superlayer()) {
        // A piece taken out of the holder shows nothing more of its own.
        if (l->superlayer() != holder.get())
            continue;
        for (const Piece& piece : m_pieces)
            if (piece.shown && piece.pictured && piece.layer.lock().get() == l)
                return l;
        return nullptr;
    }
    return nullptr;
}

bool IslandSprites::showsAsItIs(const layers::Layer& layer) const
{
    const layers::LayerPtr holder = m_holder.lock();
    for (const Piece& piece : m_pieces) {
        if (piece.layer.lock().get() == &layer)
            return holder && layer.superlayer() == holder.get() && piece.shown && piece.pictured
                && piece.posedRevision == layer.subtreeRevision();
    }
    return false;
}

bool IslandSprites::holderDrawsNothing(double mediaTime) const
{
    layers::LayerPtr root = m_root.lock();
    layers::LayerPtr holder = m_holder.lock();
    if (!root || !holder || holder->superlayer() != root.get())
        return false;
    const double rootParent = root->superlayer() ? root->superlayer()->localTime(mediaTime) : mediaTime;
    return plain(*root, rootParent) && plain(*holder, root->localTimeFromParent(rootParent));
}

QRegion IslandSprites::step(double mediaTime, Rates rates, const std::vector<const layers::Layer*>* only)
{
    const auto chosen = [&](const Piece& piece) {
        return !only || std::find(only->begin(), only->end(), piece.layer.lock().get()) != only->end();
    };
    for (Piece& piece : m_pieces)
        if (chosen(piece))
            piece.handled = false;
    // Pictures kept in whole pixels line up with the view's pixels only at a whole scale.
    if (m_size.isEmpty() || !(m_dpr >= 1) || m_dpr != std::round(m_dpr) || !holderDrawsNothing(mediaTime))
        return {};
    layers::LayerPtr holder = m_holder.lock();
    const double parentTime = holder->localTime(mediaTime);
    // What places every piece: the holder and the root above it, as they are now.
    uint64_t around = poseSeed;
    mix(around, holder->revision());
    mix(around, m_root.lock()->revision());
    const QTransform toDevice
        = layers::Compositor::flipTransform({ 0, 0, double(m_size.width()), double(m_size.height()) }, m_dpr);
    const QRect view(QPoint(0, 0), m_size);

    QRegion out;
    for (Piece& piece : m_pieces) {
        if (!chosen(piece))
            continue;
        layers::LayerPtr layer = piece.layer.lock();
        if (!layer || layer->superlayer() != holder.get())
            continue;
        const layers::FrameRateRange rate = layer->activeFrameRateRange(mediaTime);
        // One that no longer moves is posed once more where it changed since it was shown.
        const bool changed = layer->subtreeRevision() != piece.posedRevision;
        if (!(rate.preferred > 0) && !(changed && piece.shown && piece.pictured))
            continue;
        // Frames come as fast as the fastest thing on the island asks (the label's slide at 60 a
        // second); a piece whose animations accept fewer is posed at its own pace, and shows the picture
        // it has in between: on the island's own frames where that is its pace, else as soon as three
        // quarters of its interval passed, so a frame a little late or early still poses it. A change in
        // its subtree poses it at once.
        const double every = pace(rate, rates.island);
        const bool faster = every > 0 && every < rates.frames * 0.9;
        const bool onIslandFrames = faster && rates.island > 0 && std::fabs(every - rates.island) < 1e-6;
        if (!changed && piece.shown && piece.pictured) {
            const bool between = onIslandFrames
                ? !rates.islandFrame
                : faster && mediaTime >= piece.posedAt && mediaTime - piece.posedAt < 0.75 / every;
            // A clock held still shows what it showed.
            const bool still = mediaTime == piece.posedAt && around == piece.posedAround;
            if (between || still) {
                piece.handled = true;
                continue;
            }
        }
        piece.posedAt = mediaTime;
        piece.posedRevision = layer->subtreeRevision();
        piece.posedAround = around;
        // A piece the kept pictures no longer show is drawn the ordinary way, and so is everywhere its
        // pictures were, or a change inside it that left its place would leave them on screen.
        const auto drop = [&] {
            if (piece.shown && piece.pictured) {
                const QRect reach = toPoints(piece.extent.united(piece.picture)).intersected(view);
                out += reach;
            }
            piece.shown = false;
        };
        // Where the frames' pace is known (the view's own frames), the coming poses are worked out in
        // runs, as far apart as the piece is posed.
        const bool paced = rates.island > 0 && rates.frames > 0 && every > 0;
        const double interval = !paced ? 0
            : onIslandFrames           ? 1 / rates.island
            : faster                   ? std::ceil(0.75 * rates.frames / every - 1e-9) / rates.frames
                                       : 1 / std::min(every, rates.frames);
        const Planned* planned = paced ? plannedAt(piece, *layer, around, mediaTime, interval) : nullptr;
        if (!planned) {
            IslandSprites::pose(*layer, parentTime, toDevice, m_pose);
            if (paced && m_pose.cacheable && !m_pose.deviceArea.isEmpty())
                planAhead(piece, *layer, *holder, around, toDevice, mediaTime, interval);
        }
        const Pose& pose = planned ? planned->pose : m_pose;
        if (!pose.cacheable || pose.deviceArea.isEmpty()) {
            drop();
            continue;
        }
        if (piece.shown && piece.pictured && piece.key == pose.key) {
            // Looks as it did: nothing to draw, nothing to send.
            piece.handled = true;
            piece.extent = piece.extent.united(pose.deviceArea.toAlignedRect());
            continue;
        }
        const bool wasShown = piece.shown && piece.pictured;
        QRect dirty;
        if (!(pose.inParts ? showParts(piece, pose, dirty, planned)
                           : showWhole(piece, *layer, pose, mediaTime, dirty, planned))) {
            drop();
            continue;
        }
        piece.handled = true;
        piece.extent = piece.extent.united(pose.deviceArea.toAlignedRect());
        // What the view shows of the piece was drawn the ordinary way, somewhere in its extent.
        if (!wasShown)
            dirty = piece.extent.united(piece.picture);
        piece.key = pose.key;
        piece.shown = true;
        const QRect points = toPoints(dirty).intersected(view);
        if (points.isEmpty())
            continue;
        piece.pending += points;
        out += points;
    }
    return out;
}

std::size_t IslandSprites::posesAhead() const
{
    std::size_t count = 0;
    for (const Piece& piece : m_pieces)
        count += piece.planned.size() - piece.plannedNext;
    return count;
}

QRegion IslandSprites::pending() const
{
    QRegion out;
    for (const Piece& piece : m_pieces)
        out += piece.pending;
    return out;
}

bool IslandSprites::isPiece(const layers::Layer* layer) const
{
    return layer && std::any_of(m_pieces.begin(), m_pieces.end(), [&](const Piece& p) { return p.layer.lock().get() == layer; });
}

std::vector<QRect> IslandSprites::paintAreas(const QRegion& region) const
{
    // A region of two pieces falls into bands across both: painted band by band, one piece's rectangle
    // would be painted in several goes.
    std::vector<QRect> out;
    QRegion left = region;
    for (const Piece& piece : m_pieces) {
        const QRegion mine = piece.pending.intersected(left);
        if (mine.isEmpty())
            continue;
        out.insert(out.end(), mine.begin(), mine.end());
        left -= mine;
    }
    out.insert(out.end(), left.begin(), left.end());
    return out;
}

void IslandSprites::pose(const layers::Layer& piece, double parentTime, const QTransform& toDevice, Pose& pose)
{
    pose.key = 0;
    pose.deviceArea = {};
    pose.cacheable = true;
    pose.inParts = false;
    pose.parts.clear();
    pose.partTime = 0;
    pose.partToDevice = {};
    Gathered own { poseSeed };
    const layers::LayerProperties* p = shownProperties(piece, parentTime, own);
    if (!p) {
        pose.key = own.key;
        pose.cacheable = own.cacheable;
        return;
    }
    const QTransform m = layers::Layer::layerToParent(*p) * toDevice;
    gatherOwn(piece, *p, m, own);
    const bool inParts = composable(*p);
    pose.partTime = piece.localTimeFromParent(parentTime);
    pose.partToDevice = m;
    // Each sublayer keyed on its own: the idle motion's parts repeat on cycles of their own, far sooner
    // than all of them together do.
    for (const layers::LayerPtr& child : piece.sublayers()) {
        Gathered part { partSeed };
        walk(*child, pose.partTime, m, part);
        own.cacheable = own.cacheable && part.cacheable;
        mix(own.key, part.key);
        own.area = own.area.united(part.area);
        if (inParts && !part.area.isEmpty())
            pose.parts.push_back(Part { child.get(), part.key, part.area });
    }
    pose.key = own.key;
    pose.deviceArea = own.area;
    pose.cacheable = own.cacheable;
    if (!inParts)
        pose.parts.clear();
    pose.inParts = inParts;
}

std::size_t IslandSprites::bytesOf(const Frame& frame)
{
    return std::size_t(frame.image.sizeInBytes()) + sizeof(Frame);
}

std::shared_ptr<const IslandSprites::Frame> IslandSprites::kept(uint64_t key)
{
    auto it = m_frames.find(key);
    if (it == m_frames.end())
        return nullptr;
    m_uses.splice(m_uses.begin(), m_uses, it->second.use);
    return it->second.frame;
}

void IslandSprites::keep(uint64_t key, const layers::Layer* owner, std::shared_ptr<const Frame> frame)
{
    const std::size_t bytes = bytesOf(*frame);
    m_uses.push_front(key);
    m_bytes += bytes;
    std::size_t& owned = m_ownerBytes[owner];
    owned += bytes;
    m_frames.emplace(key, Kept { std::move(frame), m_uses.begin(), owner });
    auto drop = [&](std::list<uint64_t>::iterator use) {
        auto kept = m_frames.find(*use);
        const std::size_t size = bytesOf(*kept->second.frame);
        m_bytes -= size;
        auto share = m_ownerBytes.find(kept->second.owner);
        share->second -= size;
        if (share->second == 0)
            m_ownerBytes.erase(share);
        m_frames.erase(kept);
        m_uses.erase(use);
    };
    // A layer whose poses seldom come back (the idle cat's body, where breath, glance, ear and blink
    // meet again only after minutes) would fill the budget with pictures shown once and push out those
    // of the parts that repeat every few seconds: its own least recently shown go first.
    if (owned > ownerBudgetBytes) {
        for (auto use = std::prev(m_uses.end()); owned > ownerBudgetBytes && use != m_uses.begin();) {
            auto previous = std::prev(use);
            if (m_frames.find(*use)->second.owner == owner)
                drop(use);
            use = previous;
        }
    }
    while (m_bytes > frameBudgetBytes && m_uses.size() > 1)
        drop(std::prev(m_uses.end()));
}

std::shared_ptr<IslandSprites::Frame> IslandSprites::inked(QImage& picture, const QRect& points) const
{
    auto frame = std::make_shared<Frame>();
    const QRect ink = layers::Compositor::inkBounds(picture);
    if (!ink.isNull()) {
        frame->image = ink == picture.rect() ? std::move(picture) : picture.copy(ink);
        frame->origin = points.topLeft() * int(m_dpr) + ink.topLeft();
    }
    return frame;
}

QImage IslandSprites::blank(QSize size)
{
    QImage picture;
    auto spare = std::find_if(m_spares.begin(), m_spares.end(), [&](const QImage& i) { return i.size() == size; });
    if (spare != m_spares.end()) {
        picture = std::move(*spare);
        m_spares.erase(spare);
    } else {
        picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    picture.fill(Qt::transparent);
    return picture;
}

void IslandSprites::recycle(QImage picture)
{
    if (picture.isNull())
        return;
    if (m_spares.size() >= spareCount)
        m_spares.erase(m_spares.begin());
    m_spares.push_back(std::move(picture));
}

std::shared_ptr<const IslandSprites::Frame> IslandSprites::partFrame(const Pose& pose, const Part& part)
{
    if (std::shared_ptr<const Frame> frame = kept(part.key))
        return frame;
    const QRect points = toPoints(part.area.toAlignedRect()).intersected(QRect(QPoint(0, 0), m_size));
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    if (!points.isEmpty()) {
        const int dpr = int(m_dpr);
        const QSize size = points.size() * dpr;
        QPainter* painter = canvas(size);
        if (!painter)
            return nullptr;
        // Only the canvas's corner of this size is cleared and read; what the drawing casts beyond it
        // is cleared before any later part reads it.
        for (int y = 0; y < size.height(); ++y)
            std::memset(m_canvas.scanLine(y), 0, std::size_t(size.width()) * 4);
        // As the piece's own drawing reaches this sublayer: the same hints, the piece's placement.
        painter->setWorldTransform(pose.partToDevice * QTransform::fromTranslate(-points.x() * dpr, -points.y() * dpr));
        layers::Compositor::render(*painter, *part.layer, pose.partTime, layers::Compositor::Mode::Presentation,
            QRectF(0, 0, size.width(), size.height()));
        const QImage drawn(
            m_canvas.constBits(), size.width(), size.height(), m_canvas.bytesPerLine(), m_canvas.format());
        const QRect ink = layers::Compositor::inkBounds(drawn);
        if (!ink.isNull()) {
            frame->image = drawn.copy(ink);
            frame->origin = points.topLeft() * dpr + ink.topLeft();
        }
        ++m_drawn;
    }
    keep(part.key, part.layer, frame);
    return frame;
}

QPainter* IslandSprites::canvas(QSize size)
{
    if (m_canvasPainter && m_canvas.width() >= size.width() && m_canvas.height() >= size.height())
        return m_canvasPainter.get();
    // A new pose of a part is drawn most frames: the canvas and its painter stay open between them.
    m_canvasPainter.reset();
    m_canvas = QImage(std::max(m_canvas.width(), size.width()), std::max(m_canvas.height(), size.height()),
        QImage::Format_ARGB32_Premultiplied);
    if (m_canvas.isNull())
        return nullptr;
    m_canvasPainter = std::make_unique<QPainter>(&m_canvas);
    m_canvasPainter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    return m_canvasPainter.get();
}

std::shared_ptr<const IslandSprites::Frame> IslandSprites::frameFor(
    const layers::Layer& piece, const Pose& pose, double mediaTime)
{
    if (std::shared_ptr<const Frame> frame = kept(pose.key))
        return frame;
    // Drawn over whole points, so the picture's pixels are the view's pixels.
    const QRect points = toPoints(pose.deviceArea.toAlignedRect()).intersected(QRect(QPoint(0, 0), m_size));
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    if (!points.isEmpty()) {
        QImage picture = blank(points.size() * int(m_dpr));
        if (picture.isNull())
            return nullptr;
        layers::Compositor::renderTo(picture, piece, viewRect(points), m_dpr, mediaTime);
        ++m_drawn;
        frame = inked(picture, points);
        recycle(std::move(picture));
    }
    keep(pose.key, &piece, frame);
    return frame;
}

bool IslandSprites::showWhole(
    Piece& piece, const layers::Layer& layer, const Pose& pose, double mediaTime, QRect& dirty, const Planned* planned)
{
    std::shared_ptr<const Frame> frame = planned ? planned->frame : frameFor(layer, pose, mediaTime);
    if (!frame)
        return false;
    if (piece.shown && piece.pictured && piece.frame)
        dirty = piece.frame == frame ? QRect() : difference(*piece.frame, *frame);
    else if (piece.shown && piece.pictured)
        dirty = piece.picture.united(frame->rect());
    piece.pictured = true;
    piece.picture = frame->rect();
    piece.frame = std::move(frame);
    piece.parts.clear();
    piece.partKeys.clear();
    return true;
}

bool IslandSprites::showParts(Piece& piece, const Pose& pose, QRect& dirty, const Planned* planned)
{
    m_nextParts.clear();
    m_nextKeys.clear();
    QRect picture;
    // A part in the pose it had is the picture already shown there: no looking it up among the kept.
    const bool showsParts = piece.pictured && !piece.frame;
    for (const Part& part : pose.parts) {
        const std::size_t i = m_nextParts.size();
        std::shared_ptr<const Frame> frame = planned                                ? planned->parts[i]
            : showsParts && i < piece.parts.size() && piece.partKeys[i] == part.key ? piece.parts[i]
                                                                                    : partFrame(pose, part);
        if (!frame) {
            m_nextParts.clear();
            return false;
        }
        picture = picture.united(frame->rect());
        m_nextParts.push_back(std::move(frame));
        m_nextKeys.push_back(part.key);
    }
    if (piece.shown && piece.pictured && !piece.frame) {
        // Where the parts laid together differ, some part at that place differs: the parts that
        // changed, each against the one it takes the place of, bound what changed.
        static const Frame none;
        const std::size_t count = std::max(m_nextParts.size(), piece.parts.size());
        for (std::size_t i = 0; i < count; ++i) {
            const bool before = i < piece.parts.size(), now = i < m_nextParts.size();
            if (before && now && piece.partKeys[i] == m_nextKeys[i])
                continue;
            dirty = dirty.united(difference(before ? *piece.parts[i] : none, now ? *m_nextParts[i] : none));
        }
    } else if (piece.shown && piece.pictured) {
        dirty = piece.picture.united(picture);
    }
    piece.pictured = true;
    piece.picture = picture;
    piece.frame.reset();
    piece.parts.swap(m_nextParts);
    piece.partKeys.swap(m_nextKeys);
    m_nextParts.clear();
    return true;
}

const IslandSprites::Planned* IslandSprites::plannedAt(
    Piece& piece, const layers::Layer& layer, uint64_t around, double mediaTime, double interval)
{
    if (piece.planned.empty())
        return nullptr;
    if (piece.plannedRevision != layer.subtreeRevision() || piece.plannedAround != around) {
        retirePlan(piece);
        return nullptr;
    }
    // Frames come a little late or early on their grid: a pose worked out for a moment up to 4 ms from
    // this one stands for it. The idle motion moves a fraction of a pixel in that time.
    const double tolerance = std::min(0.004, 0.25 * interval);
    while (piece.plannedNext < piece.planned.size() && piece.planned[piece.plannedNext].time < mediaTime - tolerance)
        ++piece.plannedNext;
    const Planned* next = piece.plannedNext < piece.planned.size() ? &piece.planned[piece.plannedNext] : nullptr;
    if (!next || next->time > mediaTime + tolerance) {
        // Used up, or its moments are not those the piece is posed at (a frame much later than its
        // moment, a clock set back): the next run starts from this moment.
        retirePlan(piece);
        return nullptr;
    }
    ++piece.plannedNext;
    return next;
}

void IslandSprites::retirePlan(Piece& piece)
{
    if (piece.planned.empty())
        return;
    // Used up: the next run covers more. Cut short before half of it was shown: fewer.
    const int most = 16;
    if (piece.plannedNext >= piece.planned.size())
        piece.ahead = std::min(most, std::max(1, piece.ahead) * 2);
    else if (piece.plannedNext * 2 < piece.planned.size())
        piece.ahead /= 2;
    piece.planned.clear();
    piece.plannedNext = 0;
}

void IslandSprites::planAhead(Piece& piece, const layers::Layer& layer, const layers::Layer& holder, uint64_t around,
    const QTransform& toDevice, double mediaTime, double interval)
{
    retirePlan(piece);
    // A piece whose runs are always cut short is posed frame by frame; once it has stood a second
    // without a change it gets another short run.
    if (piece.ahead <= 0) {
        if (layer.subtreeRevision() != piece.plannedRevision) {
            piece.plannedRevision = layer.subtreeRevision();
            piece.unplanned = 0;
        }
        if (++piece.unplanned < int(std::ceil(1 / interval)))
            return;
        piece.ahead = 2;
    }
    piece.unplanned = 0;
    // No further than a second ahead.
    const int count = std::min(piece.ahead, std::max(1, int(std::ceil(1 / interval))));
    piece.planned.reserve(std::size_t(count));
    for (int k = 1; k <= count; ++k) {
        Planned next;
        next.time = mediaTime + k * interval;
        IslandSprites::pose(layer, holder.localTime(next.time), toDevice, next.pose);
        if (!next.pose.cacheable || next.pose.deviceArea.isEmpty())
            break;
        bool drawn = true;
        if (next.pose.inParts) {
            for (std::size_t i = 0; i < next.pose.parts.size() && drawn; ++i) {
                next.parts.push_back(partFrame(next.pose, next.pose.parts[i]));
                drawn = next.parts.back() != nullptr;
            }
        } else {
            next.frame = frameFor(layer, next.pose, next.time);
            drawn = next.frame != nullptr;
        }
        if (!drawn)
            break;
        piece.planned.push_back(std::move(next));
    }
    piece.plannedNext = 0;
    piece.plannedRevision = layer.subtreeRevision();
    piece.plannedAround = around;
}

QRect IslandSprites::difference(const Frame& a, const Frame& b)
{
    const QRect all = a.rect().united(b.rect());
    if (all.isEmpty())
        return {};
    // A pixel outside a picture is transparent. Each row is compared from the left to its first
    // difference and from the right to its last; rows both pictures cover whole compare in one go.
    const int ax = a.origin.x(), aw = a.image.isNull() ? 0 : a.image.width();
    const int bx = b.origin.x(), bw = b.image.isNull() ? 0 : b.image.width();
    const int l = all.left(), r = all.right();
    const bool aCovers = ax <= l && ax + aw > r;
    const bool bCovers = bx <= l && bx + bw > r;
    auto at = [](const uint32_t* row, int x0, int w, int x) -> uint32_t {
        return row && x >= x0 && x < x0 + w ? row[x - x0] : 0u;
    };
    int top = all.bottom() + 1, bottom = all.top() - 1, left = r + 1, right = l - 1;
    for (int y = all.top(); y <= all.bottom(); ++y) {
        const uint32_t* rowA = pixelRow(a, y);
        const uint32_t* rowB = pixelRow(b, y);
        if (rowA && rowB && aCovers && bCovers
            && std::memcmp(rowA + (l - ax), rowB + (l - bx), std::size_t(r - l + 1) * 4) == 0)
            continue;
        int first = l;
        while (first <= r && at(rowA, ax, aw, first) == at(rowB, bx, bw, first))
            ++first;
        if (first > r)
            continue;
        int last = r;
        while (last > first && at(rowA, ax, aw, last) == at(rowB, bx, bw, last))
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < top ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect IslandSprites::toPoints(const QRect& device) const
{
    return DevicePoints::covering(device, m_dpr);
}

RectF IslandSprites::viewRect(const QRect& points) const
{
    return DevicePoints::inView(points, m_size.height());
}

bool IslandSprites::makeBack(Piece& piece, const layers::Layer& layer, const QRect& area, double mediaTime)
{
    if (!piece.under.isNull() && piece.backRect.contains(area))
        return true;
    layers::LayerPtr root = m_root.lock();
    layers::LayerPtr holder = m_holder.lock();
    if (!root || !holder)
        return false;
    const int dpr = int(m_dpr);
    // Room for the motion to come, so the copy is made once.
    QRect rect = area.united(toPoints(piece.extent)).adjusted(-2, -2, 2, 2).intersected(QRect(QPoint(0, 0), m_size));
    if (piece.pictured)
        rect = rect.united(toPoints(piece.picture)).intersected(QRect(QPoint(0, 0), m_size));
    QImage under(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    QImage over(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    if (under.isNull() || over.isNull())
        return false;
    under.fill(Qt::transparent);
    over.fill(Qt::transparent);
    const RectF target = viewRect(rect);
    if (m_prepare)
        m_prepare(target);
    // The slots in order, the holder's sublayers one by one: under the piece, then over it. Other
    // pieces are left out; none may reach this rectangle (paint checks).
    bool above = false;
    for (const layers::LayerPtr& slot : root->sublayers()) {
        if (slot != holder) {
            layers::Compositor::renderTo(above ? over : under, *slot, target, m_dpr, mediaTime);
            continue;
        }
        for (const layers::LayerPtr& child : holder->sublayers()) {
            if (child.get() == &layer) {
                above = true;
                continue;
            }
            const bool isPiece = std::any_of(
                m_pieces.begin(), m_pieces.end(), [&](const Piece& other) { return other.layer.lock() == child; });
            if (!isPiece)
                layers::Compositor::renderTo(above ? over : under, *child, target, m_dpr, mediaTime);
        }
    }
    piece.backRect = rect;
    piece.under = std::move(under);
    piece.over = layers::Compositor::inkBounds(over).isNull() ? QImage() : std::move(over);
    return true;
}

bool IslandSprites::paint(QImage& target, const QRect& area, double mediaTime)
{
    if (area.isEmpty() || !holderDrawsNothing(mediaTime))
        return false;
    Piece* owner = nullptr;
    for (Piece& piece : m_pieces) {
        if (piece.handled && piece.pictured && piece.pending.intersects(area)) {
            owner = &piece;
            break;
        }
    }
    if (!owner)
        return false;
    layers::LayerPtr layer = owner->layer.lock();
    if (!layer)
        return false;
    // Another piece within reach would be missing from the copy of what lies around this one.
    for (const Piece& other : m_pieces) {
        if (&other == owner)
            continue;
        const QRect reach = toPoints(other.extent).united(toPoints(other.picture));
        if (reach.adjusted(-2, -2, 2, 2).intersects(area.adjusted(-2, -2, 2, 2)))
            return false;
    }
    if (!makeBack(*owner, *layer, area, mediaTime))
        return false;
    const int dpr = int(m_dpr);
    const QRect pixels(area.topLeft() * dpr, area.size() * dpr);
    if (target.width() < pixels.width() || target.height() < pixels.height())
        return false;
    const QPoint from = pixels.topLeft() - owner->backRect.topLeft() * dpr;
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(
            target.scanLine(y), owner->under.constScanLine(from.y() + y) + qsizetype(from.x()) * 4, size_t(rowBytes));
    drawPicture(*owner, target, pixels, from);
    return true;
}

namespace {

// Lays `source` of a picture over `target` at device pixel `at`, as QPainter::drawImage would: with the
// same blend and no painter to start, or through one where the blend does not apply.
void lay(QImage& target, QPoint at, const QImage& picture, const QRect& source)
{
    if (target.devicePixelRatio() == 1 && picture.devicePixelRatio() == 1
        && layers::blendImageAt(target, at, picture, source))
        return;
    QPainter painter(&target);
    painter.drawImage(at, picture, source);
}

} // namespace

void IslandSprites::drawPicture(const Piece& piece, QImage& target, const QRect& pixels, const QPoint& from, bool withOver)
{
    // Parts that meet nowhere in the area go straight onto the target. Where two meet they are laid
    // together on a clear picture first, which then goes over the target as one: laid one by one over
    // what lies under, a translucent pixel over another would round otherwise.
    bool overlap = false;
    bool any = piece.frame && !piece.frame->image.isNull() && piece.frame->rect().intersects(pixels);
    if (!piece.frame) {
        QRect reached;
        for (const std::shared_ptr<const Frame>& part : piece.parts) {
            const QRect r = part->rect().intersected(pixels);
            if (r.isEmpty())
                continue;
            any = true;
            if (reached.intersects(r)) {
                overlap = true;
                break;
            }
            reached = reached.united(r);
        }
    }
    if (overlap) {
        if (m_laying.width() < pixels.width() || m_laying.height() < pixels.height())
            m_laying = QImage(std::max(m_laying.width(), pixels.width()), std::max(m_laying.height(), pixels.height()),
                QImage::Format_ARGB32_Premultiplied);
        if (m_laying.isNull())
            return;
        // Only the area's corner of the kept picture is cleared and read: the picture serves every frame.
        for (int y = 0; y < pixels.height(); ++y)
            std::memset(m_laying.scanLine(y), 0, size_t(pixels.width()) * 4);
        for (const std::shared_ptr<const Frame>& part : piece.parts)
            if (!part->image.isNull() && part->rect().intersects(pixels))
                lay(m_laying, part->origin - pixels.topLeft(), part->image, part->image.rect());
    }
    if (!any && (piece.over.isNull() || !withOver))
        return;
    if (piece.frame) {
        if (any)
            lay(target, piece.frame->origin - pixels.topLeft(), piece.frame->image, piece.frame->image.rect());
    } else if (overlap) {
        lay(target, QPoint(0, 0), m_laying, QRect(QPoint(0, 0), pixels.size()));
    } else {
        for (const std::shared_ptr<const Frame>& part : piece.parts)
            if (!part->image.isNull() && part->rect().intersects(pixels))
                lay(target, part->origin - pixels.topLeft(), part->image, part->image.rect());
    }
    if (withOver && !piece.over.isNull())
        lay(target, QPoint(0, 0), piece.over, QRect(from, pixels.size()));
}

namespace {

// The device pixels a subtree may draw on: each layer that draws something of its own, with room for
// what it casts; a host that draws nothing adds only its sublayers.
QRectF drawnArea(const layers::Layer& layer, double parentTime, const QTransform& parentToDevice)
{
    const layers::LayerProperties& p = layer.presentedAt(parentTime);
    if (p.hidden || !(p.opacity > layers::Layer::invisibleOpacity))
        return {};
    const QTransform m = layers::Layer::layerToParent(p) * parentToDevice;
    QRectF area;
    const bool drawsNothing = typeid(layer) == typeid(layers::Layer) && !layer.mask() && p.contents.isNull()
        && !(p.backgroundColor.alpha > 0) && !(p.borderWidth > 0) && !(p.shadowOpacity > 0) && !(p.blurRadius > 0);
    if (!drawsNothing) {
        const double s = spill(p);
        area = m.mapRect(QRectF(p.bounds.minX() - s, p.bounds.minY() - s, p.bounds.width + 2 * s, p.bounds.height + 2 * s));
    }
    const double time = layer.localTimeFromParent(parentTime);
    for (const layers::LayerPtr& child : layer.sublayers())
        area |= drawnArea(*child, time, m);
    return area;
}

} // namespace

bool IslandSprites::layPictures(QImage& target, const QRect& pixels, double mediaTime)
{
    const layers::LayerPtr holder = m_holder.lock();
    if (!holder)
        return true;
    const double parentTime = holder->localTime(mediaTime);
    const QTransform toDevice
        = layers::Compositor::flipTransform({ 0, 0, double(m_size.width()), double(m_size.height()) }, m_dpr);
    // Whether a layer drawn the ordinary way shows here: then the pictures cannot stand in for it.
    const auto reaches = [&](const layers::Layer& layer, const QRect& also) {
        return drawnArea(layer, parentTime, toDevice).toAlignedRect().united(also).adjusted(-2, -2, 2, 2).intersects(pixels);
    };
    bool pieceBelow = false;
    for (const layers::LayerPtr& child : holder->sublayers()) {
        Piece* piece = nullptr;
        for (Piece& p : m_pieces)
            if (p.layer.lock() == child)
                piece = &p;
        const layers::LayerProperties& p = child->presentedAt(parentTime);
        if (p.hidden || !(p.opacity > layers::Layer::invisibleOpacity))
            continue;
        if (!piece) {
            if (pieceBelow && reaches(*child, {}))
                return false;
            continue;
        }
        pieceBelow = true;
        if (!piece->handled || !piece->pictured) {
            if (reaches(*child, piece->extent.united(piece->picture)))
                return false;
            continue;
        }
        drawPicture(*piece, target, pixels, {}, false);
    }
    return true;
}

void IslandSprites::drawnElsewise(const QRegion& area)
{
    for (Piece& piece : m_pieces) {
        const QRect reach = toPoints(piece.extent).united(toPoints(piece.picture));
        if (area.intersects(reach))
            piece.shown = false;
        if (!piece.backRect.isEmpty() && area.intersects(piece.backRect)) {
            piece.backRect = {};
            piece.under = {};
            piece.over = {};
        }
    }
}

void IslandSprites::painted()
{
    for (Piece& piece : m_pieces)
        piece.pending = {};
}
