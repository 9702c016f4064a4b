#pragma once

#include "settings/kit/KitButton.h"
#include "settings/kit/LayoutCheck.h"
#include "settings/kit/KitContext.h"

#include <QColor>

class Underlay;

// A text button in the capsule look of the settings panes: prominent (orange, filled) or plain.
class PillButton : public KitButton, public LayoutCheck::Drawn {
public:
    enum class Form { plain, prominent };

    PillButton(const QString& title, Form form, QWidget* parent = nullptr);

    Form form() const { return m_form; }
    QSize sizeHint() const override;
    // The title, kept clear of the capsule's round ends.
    std::vector<LayoutCheck::DrawnText> drawnTexts() const override;

    struct Look {
        QColor fill;
        QColor border;
        QColor text;
        QColor glow; // clear without a glow
        double brighten = 0; // white laid over the fill
        double opacity = 1;
    };
    // What the button looks like with `hover` between 0 and 1.
    static Look look(Form form, ColorScheme scheme, double hover, bool enabled, bool pressed);

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;

private:
    Form m_form;
    Underlay* m_glow;
};
