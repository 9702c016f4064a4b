// The first-run wizard on a real desktop: openbox frames the window; the frame sits in the middle of
// the screen across and keeps its top edge while a step grows the window.

#include "program/ProgramFixture.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using testsupport::EnvGuard;

namespace {

OnboardWizardController& wizard()
{
    return OnboardWizardController::shared();
}

QWidget* shown(const char* name)
{
    QWidget* window = wizard().window();
    if (!window)
        return nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>(QString::fromLatin1(name)))
        if (widget->isVisibleTo(window))
            return widget;
    return nullptr;
}

bool onStep(OnboardStep step)
{
    return ProgramFixture::turnUntil([step] {
        auto* title = qobject_cast<QLabel*>(shown("wizard.title"));
        return title && title->text() == OnboardWizardView::title(step);
    });
}

// Space on the main button, as the keyboard would send it.
void next()
{
    QWidget* button = shown("wizard.main");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(ProgramFixture::turnUntil([button] { return button->isEnabled(); }));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

}

TEST(ProgramWizardWindowX11, TheFrameIsCentredAcrossAndKeepsItsTopWhileItGrows)
{
    EnvGuard loud("TARNLIGHT_QUIET", std::nullopt);
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
    QWidget* window = wizard().window();
    // openbox has framed it once the frame is larger than the window.
    ASSERT_TRUE(
        ProgramFixture::turnUntil([window] { return window->frameGeometry().height() > window->height(); }, 30000))
        << "openbox never framed the wizard";

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << "frame x " << frame.x();

    ASSERT_TRUE(onStep(OnboardStep::welcome));
    next();
    ASSERT_TRUE(onStep(OnboardStep::screen));
    next();
    ASSERT_TRUE(onStep(OnboardStep::agents));
    ASSERT_TRUE(ProgramFixture::turnUntil([window] { return window->height() == 480; }, 30000));
    // Let the window manager report where it put the grown frame.
    ProgramFixture::turnUntil([] { return false; }, 500);
    EXPECT_EQ(window->frameGeometry().top(), frame.top());
    EXPECT_EQ(window->frameGeometry().left(), frame.left());
}
