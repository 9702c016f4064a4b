#include "settings/IslandPreviewView.h"

#include "foundation/L10n.h"
#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"
#include "platform/UserDefaults.h"
#include "platform/layers/GaussianBlur.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// A transparent click area beside the notch: orange when its side is the edited one.
class SideTarget final : public QAbstractButton {
public:
    explicit SideTarget(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void nextCheckState() override { }
    void paintEvent(QPaintEvent*) override
    {
        if (!isChecked())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        p.fillPath(roundedPath(r, 7), withAlpha(Brand::orange(), 0.18));
        p.setPen(QPen(withAlpha(Brand::orange(), 0.9), 1));
        p.drawPath(roundedPath(r, 7, 0.5));
    }
};

// The hover band's soft glow: its outline stroked 5 points wide and blurred, cached per box and look.
QImage blurredGlow(const QPainterPath& shape, QSize pixels, double scale)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QRectF b = shape.boundingRect();
        p.setPen(QPen(QBrush(PreviewDrawing::clockwiseGradient(b.center(), PreviewDrawing::glowStops())), 5));
        p.drawPath(shape);
    }
    // A blur radius of 5; the engine takes half of it as the deviation.
    return layers::gaussianBlurred(image, 2.5 * scale, layers::BlurEdges::Transparent);
}

} // namespace

IslandPreviewView::IslandPreviewView(SettingsModel& model, UserDefaults* defaults, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    setObjectName(QStringLiteral("islandPreview"));
    for (CompactSide side : CompactSides::allCases) {
        auto* target = new SideTarget(this);
        target->setAccessibleName(L(side == CompactSide::left ? QStringLiteral("左侧") : QStringLiteral("右侧")));
        connect(target, &QAbstractButton::clicked, this, [this, side] { m_model.previewSide(side); });
        target->hide();
        m_sides[size_t(side)] = target;
    }
    // The look keys are read when they change, not on every paint.
    connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String("island.background") || key == QLatin1String("island.shape"))
            readKeys();
    });
    const auto refresh = [this] {
        readKeys();
        placeSides();
        update();
    };
    connect(&m_model, &SettingsModel::styleChanged, this, refresh);
    connect(&m_model, &SettingsModel::hoverGlowChanged, this, refresh);
    connect(&m_model, &SettingsModel::snapshotChanged, this, refresh);
    connect(&m_model, &SettingsModel::collapsedSnapshotChanged, this, refresh);
    connect(&m_model, &SettingsModel::hoverSnapshotChanged, this, refresh);
    connect(&m_model, &SettingsModel::previewStateChanged, this, refresh);
    connect(&m_model, &SettingsModel::compactSideChanged, this, refresh);
    readKeys();
}

void IslandPreviewView::readKeys()
{
    const QString background = QString::fromStdString(m_defaults->string("island.background").value_or("classic"));
    m_look = PreviewLook::of(background, m_model.style());
    m_capsule = m_defaults->string("island.shape").value_or("") == "capsule";
    update();
}

void IslandPreviewView::setProgress(double progress)
{
    const double p = std::isfinite(progress) ? progress : 0;
    if (p == m_progress)
        return;
    m_progress = p;
    placeSides();
    update();
}

void IslandPreviewView::setScales(double expandedScale, double hoverScale)
{
    m_expandedScale = expandedScale;
    m_hoverScale = hoverScale;
    placeSides();
    update();
}

PreviewGeometry::Frames IslandPreviewView::frames() const
{
    const auto ptr = [](const std::optional<IslandSnapshot>& s) { return s ? &*s : nullptr; };
    const PreviewGeometry::Snapshots snapshots { ptr(m_model.collapsedSnapshot()), ptr(m_model.hoverSnapshot()),
        ptr(m_model.snapshot()) };
    PreviewGeometry::Frames f = PreviewGeometry::frames(snapshots, m_progress, m_expandedScale, m_hoverScale);
    // A snapshot without a usable size draws nothing.
    for (int i = 0; i < f.layerCount; ++i) {
        const SizeF s = f.layers[size_t(i)].snapshot->size;
        if (!(s.width > 0) || !(s.height > 0) || !std::isfinite(s.width) || !std::isfinite(s.height))
            return {};
    }
    return f;
}

PointF IslandPreviewView::origin(const PreviewGeometry::Frames& f) const
{
    return PreviewGeometry::boxOrigin(f, width() / 2.0, m_capsule, m_progress);
}

QAbstractButton* IslandPreviewView::sideButton(CompactSide side) const
{
    return m_sides[size_t(side)];
}

void IslandPreviewView::placeSides()
{
    const auto& collapsed = m_model.collapsedSnapshot();
    const PreviewGeometry::Frames f = frames();
    const bool show = collapsed && !f.empty() && m_model.previewState() == IslandPreviewState::collapsed
        && std::abs(m_progress) < 0.01;
    for (CompactSide side : CompactSides::allCases) {
        QAbstractButton* target = m_sides[size_t(side)];
        target->setChecked(m_model.compactSide() == side);
        if (!show) {
            target->hide();
            continue;
        }
        const PointF o = origin(f);
        const RectF r = PreviewGeometry::sideTarget(side, *collapsed, f.size);
        target->setGeometry(QRectF(o.x + r.x, o.y + r.y, r.width, r.height).toAlignedRect());
        target->show();
        target->update();
    }
}

QImage IslandPreviewView::layerImage(const PreviewGeometry::Layer& layer, SizeF size, double scale) const
{
    const QSize pixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const IslandSnapshot& s = *layer.snapshot;
    const double kx = size.width / s.size.width;
    const double ky = size.height / s.size.height;
    const QRectF r(s.islandBounds.x * kx, s.islandBounds.y * ky, s.islandBounds.width * kx, s.islandBounds.height * ky);
    const double top = m_capsule ? std::min(15.0, r.height() / 2) : 0;
    const bool expanded = layer.state == IslandPreviewState::expanded;
    const double bottom = std::min(r.height() / 2, expanded ? 20.0 : 12.0);
    const QPainterPath shape = PreviewDrawing::roundedPath(r, top, top, bottom, bottom);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    if (expanded) {
        if (m_look.shadow)
            DropShadow { QColor::fromRgbF(0, 0, 0, 0.5f), 9, 4 }.paint(p, r, bottom);
        if (m_look.material != PreviewLook::Material::none)
            p.fillPath(shape, PreviewLook::fill(m_look.material));
    }
    // A null image leaves its layer empty.
    if (!s.image.isNull())
        p.drawImage(QRectF(0, 0, size.width, size.height), s.image);
    if (expanded && m_look.rim > 0.01) {
        QLinearGradient rim(r.topLeft(), r.bottomLeft());
        rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(m_look.rim)));
        rim.setColorAt(1, QColor::fromRgbF(1, 1, 1, float(m_look.rim * 0.2)));
        p.setPen(QPen(QBrush(rim), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(PreviewDrawing::roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), top, top, bottom, bottom));
    }
    if (layer.state == IslandPreviewState::hover && m_model.hoverGlow()) {
        p.save();
        p.resetTransform();
        p.setOpacity(0.85);
        const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8 %9")
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height())
                                .arg(top)
                                .arg(bottom)
                                .arg(scale);
        if (key != m_glowKey) {
            m_glow = blurredGlow(shape, pixels, scale);
            m_glowKey = key;
        }
        p.drawImage(QPointF(0, 0), m_glow);
        p.restore();
        p.setOpacity(0.9);
        p.setPen(QPen(QBrush(PreviewDrawing::clockwiseGradient(r.center(), PreviewDrawing::glowStops())), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    return image;
}

void IslandPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const PreviewGeometry::Frames f = frames();
    if (f.empty()) {
        p.setFont(TextStyle::callout());
        p.setPen(Foreground::secondary(settingsContext(this).scheme));
        p.drawText(QRectF(0, 30, width(), height() - 30), Qt::AlignHCenter | Qt::AlignTop,
            L(QStringLiteral("预览暂不可用")));
        return;
    }
    const double scale = devicePixelRatioF();
    const PointF o = origin(f);
    // Each layer is drawn whole, then faded as a group. The second is added rather than laid over the
    // first, so weights 1 − t and t blend the two images evenly at t = 0.5 instead of letting the upper
    // one cover three quarters.
    QImage composed;
    for (int i = 0; i < f.layerCount; ++i) {
        const PreviewGeometry::Layer& layer = f.layers[size_t(i)];
        QImage image = layerImage(layer, f.size, scale);
        if (composed.isNull()) {
            composed = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
            composed.fill(Qt::transparent);
        }
        {
            // Faded in place: Qt's additive mode clamps before it applies an opacity.
            QPainter fade(&image);
            fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            fade.fillRect(image.rect(), QColor::fromRgbF(0, 0, 0, float(std::clamp(layer.opacity, 0.0, 1.0))));
        }
        QPainter c(&composed);
        c.setCompositionMode(QPainter::CompositionMode_Plus);
        c.drawImage(QPointF(0, 0), image);
    }
    composed.setDevicePixelRatio(scale);
    p.drawImage(QPointF(o.x, o.y), composed);
}
