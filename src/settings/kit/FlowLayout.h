#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <span>
#include <vector>

// A layout that places its children left to right at their ideal sizes and wraps them into rows;
// rows are top-aligned and as high as their tallest child. A child is never shrunk or split: one
// wider than the room still takes a row of its own. Measuring and placing follow the same rows, so
// every child lands where measuring assumed.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The rows' size for the given sizes: width the proposed one when there is one, else the widest
    // row; without children (proposed width or 0) × 0. Negative, non-finite or huge sizes count as
    // 0 or the largest size a widget can have.
    static QSizeF measure(std::span<const QSizeF> sizes, double spacing, std::optional<double> width);
    // Each child's frame inside `bounds`.
    static std::vector<QRectF> place(std::span<const QSizeF> sizes, double spacing, const QRectF& bounds);

    double flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> idealSizes() const;

    double m_spacing;
    QList<QLayoutItem*> m_items;
};
