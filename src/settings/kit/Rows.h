#pragma once

#include "settings/kit/BrandSwitch.h"

#include <QColor>
#include <QWidget>
#include <optional>

class KitLabel;

// A hairline between card rows.
class RowDivider : public QWidget {
public:
    explicit RowDivider(QWidget* parent = nullptr);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A row's title with an optional caption below it that wraps.
class RowText : public QWidget {
public:
    RowText(const QString& title, std::optional<QString> detail, QWidget* parent = nullptr);
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* detailLabel() const { return m_detail; }

private:
    KitLabel* m_title;
    KitLabel* m_detail = nullptr;
};

// A page's toggle row: its label across the row, a brand switch at the right end.
class RowToggle : public QWidget {
public:
    RowToggle(QWidget* label, BoolBinding binding, QWidget* parent = nullptr);
    BrandSwitch* toggle() const { return m_switch; }

private:
    BrandSwitch* m_switch;
};

// A labelled value: the label, at least 12 points of room, then the value in the secondary colour,
// right-aligned, its lines aligned to the right edge.
class RowLabeled : public QWidget {
public:
    RowLabeled(QWidget* label, const QString& value, QWidget* parent = nullptr);
    KitLabel* valueLabel() const { return m_value; }

private:
    KitLabel* m_value;
};

// A short coloured text on a capsule of its colour.
class Badge : public QWidget {
public:
    Badge(QString text, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QColor m_color;
};
