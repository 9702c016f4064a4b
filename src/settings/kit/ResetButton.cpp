#include "settings/kit/ResetButton.h"

#include "foundation/L10n.h"
#include "settings/kit/PillButton.h"

PillButton* resetButton(const QString& titleKey, std::function<void()> action, QWidget* parent)
{
    auto* button = new PillButton(L(titleKey), PillButton::Form::plain, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}
