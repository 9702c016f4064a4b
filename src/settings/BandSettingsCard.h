#pragma once

#include "island/BandItem.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class Chip;
class KitLabel;
class PillButton;
class QAbstractButton;
class QVBoxLayout;
class SettingsCard;
class SettingsModel;

// The hover band's modules: their order, sizes and removal, the modules and widgets that may still join
// as chips, and the default set. The card keeps a copy of the band's list and reads it back from the
// band after each change it stores, so it shows the band's own normalisation. It writes only through
// Band::setItems; every stored change shows the hover band in the preview.
class BandSettingsCard : public QWidget {
public:
    // The longest band, in points.
    static constexpr double maximumLength = 860;
    // Below this much free room the add card says the row is full.
    static constexpr double fullBelow = 90;

    explicit BandSettingsCard(SettingsModel& model, QWidget* parent = nullptr);

    const std::vector<BandItem>& items() const { return m_items; }
    // Arrows, cross, size picker, chip and reset.
    void move(int index, int by);
    void remove(int index);
    void resize(int index, WidgetSize size);
    void add(const BandItem& item);
    void reset();

    // The band's length for `items` at `scale`: the scaled widths and a 16-point gap between neighbours.
    static double length(const std::vector<BandItem>& items, double scale);
    static double freeLength(const std::vector<BandItem>& items, double scale);
    // Whether a module fits the band as it is now.
    static bool fits(const std::vector<BandItem>& items, double scale, const BandItem& item);
    static QString symbol(const BandItem& item);
    static QColor tint(const BandItem& item);
    // What the add card offers, in its order.
    static std::vector<BandItem> addable(const std::vector<BandItem>& items);

    PillButton* resetButton() const { return m_reset; }
    // One row per module: its arrows and cross, and its size picker (or nothing).
    struct Row {
        QWidget* row;
        QAbstractButton* left;
        QAbstractButton* right;
        QAbstractButton* remove;
        QWidget* sizes;
    };
    const std::vector<Row>& rows() const { return m_rows; }
    const std::vector<Chip*>& chips() const { return m_chips; }
    KitLabel* fullFooter() const { return m_full; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void store(const std::vector<BandItem>& items);
    void rebuild();

    SettingsModel& m_model;
    std::vector<BandItem> m_items;
    PillButton* m_reset;
    SettingsCard* m_list;
    QVBoxLayout* m_listRows;
    QWidget* m_chipBox;
    KitLabel* m_full;
    std::vector<Row> m_rows;
    std::vector<Chip*> m_chips;
};
