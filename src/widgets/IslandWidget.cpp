#include "widgets/IslandWidget.h"

#include "foundation/L10n.h"

IslandWidget::IslandWidget(WidgetFields fields)
    : m_fields(std::move(fields))
{
}

IslandWidget::~IslandWidget() = default;

GridSpan IslandWidget::gridSpan(const WidgetContext&, WidgetSize size) const
{
    switch (size) {
    case WidgetSize::small:
        return { 2, 2 };
    case WidgetSize::medium:
        return { 4, 2 };
    case WidgetSize::large:
        return { 4, 4 };
    case WidgetSize::wide:
        return { 0, 0 };
    }
    return { 0, 0 };
}

std::optional<WidgetAnchor> IslandWidget::anchor(Placement, SizeF, const WidgetContext&)
{
    return std::nullopt;
}

int IslandWidget::hoverRegion(PointF, Placement, SizeF, const WidgetContext&)
{
    return 0;
}

bool IslandWidget::isAnimating(Placement, const WidgetContext&)
{
    return false;
}

std::vector<RectF> IslandWidget::animatedRects(Placement, SizeF size, const WidgetContext&)
{
    return { RectF(0, 0, size.width, size.height) };
}

std::vector<IslandWidget::TickingText> IslandWidget::tickingTexts(Placement, SizeF, const WidgetContext&)
{
    return {};
}

std::int64_t IslandWidget::revision() const
{
    return 0;
}

std::vector<QString> IslandWidget::changeNotices() const
{
    return {};
}

std::optional<double> IslandWidget::nextChange(const WidgetContext&) const
{
    return std::nullopt;
}

bool IslandWidget::click(PointF, Placement, SizeF, const WidgetContext&)
{
    return false;
}

bool IslandWidget::scrollBy(double, PointF, SizeF, const WidgetContext&)
{
    return false;
}

void IslandWidget::setVisible(bool)
{
}

WidgetOverlayProvider* IslandWidget::overlayProvider()
{
    return nullptr;
}

QString PlainWidget::title() const
{
    return L(fields().titleKey);
}

double PlainWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 0;
}

void PlainWidget::draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&)
{
}
