#pragma once

#include "settings/kit/CardSurface.h"

#include <QString>
#include <optional>

class QGridLayout;
class QVBoxLayout;
class KitLabel;

// A card's header: its symbol, its title wrapping at words, and a trailing view beside the title, or
// under it, at the trailing edge, when beside it the title would have the room of a word or two.
class CardHeader : public QWidget {
public:
    CardHeader(const std::optional<QString>& symbol, const QString& title, QWidget* trailing);

    bool trailingBelow() const { return m_below; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool below);

    QGridLayout* m_grid;
    KitLabel* m_title;
    QWidget* m_trailing;
    bool m_below = false;
};

// A titled card of rows: an optional header (symbol, title, trailing view), the rows 11 apart, and an
// optional footer that wraps. Without a title neither the symbol nor the trailing view shows.
class SettingsCard : public CardSurface {
public:
    struct Fields {
        std::optional<QString> title;
        std::optional<QString> symbol;
        std::optional<QString> footer;
        QWidget* trailing = nullptr; // none: an empty view
    };

    SettingsCard(Fields fields, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // A view under the footer text, as part of the footer: what the text talks about, with its control.
    void addFooterView(QWidget* view);
    // The header row, when there is a title.
    QWidget* header() const { return m_header; }
    KitLabel* footer() const { return m_footer; }
    QWidget* rows() const { return m_rows; }

private:
    QWidget* m_header = nullptr;
    QWidget* m_rows;
    QVBoxLayout* m_rowLayout;
    QVBoxLayout* m_column;
    KitLabel* m_footer = nullptr;
};

// A symbol image widget: the named symbol in a font size, weight and colour.
class SymbolView : public QWidget {
public:
    SymbolView(QString symbol, double pointSize, int weight, QColor color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    double m_size;
    int m_weight;
    QColor m_color;
    double m_opacity = 1;
};
