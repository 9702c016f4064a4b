// The first-run wizard on a real desktop: openbox frames the window; the frame sits in the middle of
// the screen across and stays where it is, with the window's size, from step to step.

#include "program/ProgramFixture.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "support/TempDir.h"
#include "support/X11Client.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using testsupport::EnvGuard;
using testsupport::X11Client;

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

TEST(ProgramWizardWindowX11, TheFrameIsCentredAcrossAndStaysFromStepToStep)
{
    EnvGuard loud("TARNLIGHT_QUIET", std::nullopt);
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
    QWidget* window = wizard().window();
    // openbox has framed it once the frame is larger than the window.
    ASSERT_TRUE(
        ProgramFixture::turnUntil([window] { return window->frameGeometry().height() > window->height(); }, 30000))
        << "openbox never framed the wizard";

    // openbox may still finish its decoration after it framed the window, and says where the frame is
    // after it moved it: what the program holds as the frame is read once it is what the server holds.
    X11Client client { std::getenv("DISPLAY") };
    ASSERT_TRUE(client.connected());
    const auto id = xcb_window_t(window->winId());
    auto serverFrame = [&]() -> std::optional<QRect> {
        const std::optional<xcb_get_geometry_reply_t> framed = client.geometry(client.parent(id));
        if (!framed)
            return std::nullopt;
        return QRect(framed->x, framed->y, framed->width, framed->height);
    };
    auto settled = [&] { return serverFrame() == window->frameGeometry(); };
    ASSERT_TRUE(ProgramFixture::turnUntil(settled)) << "the program never held openbox's frame";

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();

    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << "frame x " << frame.x();

    ASSERT_TRUE(onStep(OnboardStep::welcome));
    next();
    ASSERT_TRUE(onStep(OnboardStep::screen));
    next();
    ASSERT_TRUE(onStep(OnboardStep::agents));
    const QSize size = window->size();
    next();
    ASSERT_TRUE(onStep(OnboardStep::automation));
    // The server still holds the window at its size and the frame where it was.
    auto text = [](const std::optional<QRect>& r) {
        return r ? std::to_string(r->x()) + "," + std::to_string(r->y()) + " " + std::to_string(r->width()) + "x"
                + std::to_string(r->height())
                 : std::string("none");
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        const std::optional<xcb_get_geometry_reply_t> inside = client.geometry(id);
        return inside && inside->height == size.height() && settled();
    })) << "the server's frame " << text(serverFrame()) << ", the program's " << text(window->frameGeometry());
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(window->frameGeometry(), frame);
}
