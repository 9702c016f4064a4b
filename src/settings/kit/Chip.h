#pragma once

#include "settings/kit/KitButton.h"
#include "settings/kit/KitContext.h"

#include <QColor>
#include <functional>
#include <optional>

class Underlay;

// A small selectable button with an optional symbol. Every press sounds "ui.select", also on a
// selected chip, then runs the action.
class Chip : public KitButton {
public:
    Chip(QString title, std::optional<QString> symbol, bool selected, bool enabled, std::function<void()> action,
        QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QString title() const { return m_title; }
    // A page that updates in place renames its chip rather than making a new one.
    void setTitle(const QString& title);
    QSize sizeHint() const override;

    struct Look {
        QColor fill;
        QColor border;
        QColor text;
        QColor glow;
    };
    static Look look(ColorScheme scheme, bool selected, bool enabled, double hover);

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;

private:
    QString m_title;
    std::optional<QString> m_symbol;
    bool m_selected;
    std::function<void()> m_action;
    Underlay* m_glow;
};
