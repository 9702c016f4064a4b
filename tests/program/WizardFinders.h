#pragma once

#include "program/ProgramFixture.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"

#include <QLabel>
#include <QString>
#include <QWidget>

// The first-run wizard's window as the program shows it, and its controls found by name.
namespace wizardtest {

inline OnboardWizardController& wizard()
{
    return OnboardWizardController::shared();
}

// The shown control of that name; a page being replaced is hidden first, and only the shown one counts.
template <typename T = QWidget> T* control(const QString& name)
{
    QWidget* window = wizard().window();
    if (!window)
        return nullptr;
    for (T* widget : window->findChildren<T*>(name))
        if (widget->isVisibleTo(window))
            return widget;
    return nullptr;
}

inline QString text(const QString& name)
{
    auto* label = control<QLabel>(name);
    return label ? label->text() : QString();
}

// Waits until the wizard shows the step's title.
inline bool onStep(OnboardStep step)
{
    return ProgramFixture::turnUntil([step] { return text(QStringLiteral("wizard.title")) == OnboardWizardView::title(step); });
}

}
