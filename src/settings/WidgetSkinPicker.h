#pragma once

#include "foundation/Geometry.h"
#include "settings/kit/KitButton.h"
#include "widgets/WidgetSkins.h"

#include <QImage>
#include <QLayout>
#include <QWidget>
#include <optional>
#include <vector>

class PillPicker;
class SettingsCard;
class SkinThumbnailCache;
class UserDefaults;
class QVBoxLayout;

// One row of the picker's category column: a symbol and a title; "All" stands for no category.
class SkinCategoryRow : public KitButton {
public:
    SkinCategoryRow(std::optional<SkinCategory> category, bool selected, QWidget* parent = nullptr);

    std::optional<SkinCategory> category() const { return m_category; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;
    // Whether the title is painted whole at the row's width now.
    bool titleFits() const;

    static QString title(std::optional<SkinCategory> category);
    static QString symbol(std::optional<SkinCategory> category);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<SkinCategory> m_category;
    bool m_selected;
};

// One thumbnail of the picker's grid: the widget drawn in the skin, its name and category, a star when
// it is the skin in use. Until the cache hands over the image it shows the frame and the plate alone.
class SkinCell : public KitButton {
public:
    SkinCell(WidgetKind kind, WidgetSkin skin, bool inUse, SkinThumbnailCache& cache, QWidget* parent = nullptr);

    const WidgetSkin& skin() const { return m_skin; }
    bool inUse() const { return m_inUse; }
    bool hasImage() const { return !m_image.isNull(); }
    // Where the thumbnail sits for the cell's width, in the cell's coordinates.
    QRectF thumbnailRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The name as the cell paints it at a label width: whole on one or two lines, and only a name too
    // long for two lines is cut at the end of the second.
    struct NameLines {
        QStringList lines;
        bool cut = false;
    };
    static NameLines nameLines(const QString& name, double width);
    // The width the name and the category get in a cell this wide.
    static double labelWidth(int width);
    // The name as painted at the cell's width now.
    NameLines paintedName() const { return nameLines(m_skin.name, labelWidth(width())); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fetch();

    WidgetKind m_kind;
    WidgetSkin m_skin;
    bool m_inUse;
    SkinThumbnailCache& m_cache;
    SizeF m_imageSize;
    QImage m_image;
};

// Lays thumbnails out in columns at least `minimum` wide that share the width, `spacing` apart both
// ways; a row is as high as its tallest cell at the column width.
class SkinGridLayout : public QLayout {
public:
    SkinGridLayout(double minimum, double spacing, QWidget* parent = nullptr);
    ~SkinGridLayout() override;

    int columns(int width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    double m_minimum;
    double m_spacing;
    std::vector<QLayoutItem*> m_items;
};

// The card in which the user picks the skin of a skinnable widget: a column of the kind's categories
// and a grid of real thumbnails, the skin in use starred. A click on a thumbnail stores that skin for
// the kind and raises the skin revision, so the island changes at once; nothing else happens (no
// sound, no preview). Without a fixed kind the card starts with a chooser of the skinnable kinds.
class WidgetSkinPicker : public QWidget {
public:
    explicit WidgetSkinPicker(std::optional<WidgetKind> fixedKind, QWidget* parent = nullptr);
    WidgetSkinPicker(std::optional<WidgetKind> fixedKind, UserDefaults& defaults, SkinThumbnailCache& cache,
        QWidget* parent = nullptr);

    std::optional<WidgetKind> fixedKind() const { return m_fixedKind; }
    // The kind whose skins are shown: the fixed one, else the chosen one.
    WidgetKind kind() const { return m_fixedKind.value_or(m_chosen); }
    std::optional<SkinCategory> category() const { return m_category; }
    int tick() const { return m_tick; }

    // The categories the kind uses, in the offered order.
    static std::vector<SkinCategory> categories(WidgetKind kind);

    // What the picker does on a press, also for tests.
    void chooseKind(WidgetKind kind);
    void selectCategory(std::optional<SkinCategory> category);
    void choose(const WidgetSkin& skin);

    SettingsCard* card() const { return m_card; }
    // Null with a fixed kind.
    PillPicker* chooser() const { return m_chooser; }
    const std::vector<SkinCategoryRow*>& categoryRows() const { return m_rows; }
    const std::vector<SkinCell*>& cells() const { return m_cells; }

private:
    void rebuild();

    std::optional<WidgetKind> m_fixedKind;
    WidgetKind m_chosen = WidgetKind::clock;
    std::optional<SkinCategory> m_category;
    int m_tick = 0;
    UserDefaults& m_defaults;
    SkinThumbnailCache& m_cache;

    SettingsCard* m_card;
    PillPicker* m_chooser = nullptr;
    QVBoxLayout* m_column;
    SkinGridLayout* m_grid;
    std::vector<SkinCategoryRow*> m_rows;
    std::vector<SkinCell*> m_cells;
};
