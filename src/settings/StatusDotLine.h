#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class KitLabel;

// One status line after a dot: green while the thing it reports on works, orange while it needs
// attention. The weather, mirror and Shortcuts pages say where they stand with it.
class StatusDotLine : public QWidget {
public:
    enum class Lines { one, wrap };

    // A wrapping line keeps its dot beside the first line, for texts that explain a failure at length.
    StatusDotLine(const QString& text, bool ok, QWidget* parent = nullptr, Lines lines = Lines::one);

    void set(const QString& text, bool ok);
    bool ok() const { return m_ok; }
    QColor dotColor() const;
    KitLabel* label() const { return m_label; }

private:
    QWidget* m_dot;
    KitLabel* m_label;
    bool m_ok;
};
