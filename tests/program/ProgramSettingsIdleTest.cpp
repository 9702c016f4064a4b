// The settings window left alone costs nothing: on every tab, once what it shows has settled (the cats
// come to rest), it paints nothing until something happens in it; the pointer moving over it wakes them.

#include "program/ProgramFixture.h"
#include "settings/SettingsController.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Counts the paint events of the widgets of one window, by the widget's class and name.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(const QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    int total() const { return m_total; }
    void reset()
    {
        m_total = 0;
        m_byWidget.clear();
    }
    std::string painted() const
    {
        std::string text;
        for (const auto& [name, count] : m_byWidget)
            text += name + " ×" + std::to_string(count) + "; ";
        return text;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            ++m_total;
            std::string name = watched->metaObject()->className();
            if (!watched->objectName().isEmpty())
                name += " " + watched->objectName().toStdString();
            ++m_byWidget[name];
        }
        return false;
    }

private:
    const QWidget* m_window;
    int m_total = 0;
    std::map<std::string, int> m_byWidget;
};

class ProgramSettingsIdle : public ::testing::TestWithParam<SettingsTab> { };

TEST_P(ProgramSettingsIdle, PaintsNothingWhileNothingChanges)
{
    ProgramFixture program;
    program.settings().show(SettingsTabs::firstPage(GetParam()));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.settings().surface().windowVisible(); }))
        << "the settings window never showed";
    auto* surface = dynamic_cast<SettingsWindow*>(&program.settings().surface());
    ASSERT_TRUE(surface && surface->window());
    QMainWindow* window = surface->window();
    PaintCounter paints(window);
    window->update();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return paints.total() > 0; })) << "the window never painted";

    // Settled: the window is drawn, the preview's intro has played, the first readings are in. A window
    // that keeps repainting never gets here.
    QElapsedTimer quiet;
    quiet.start();
    std::string last;
    const bool settled = ProgramFixture::turnUntil(
        [&] {
            if (paints.total() > 0) {
                last = paints.painted();
                paints.reset();
                quiet.restart();
            }
            return quiet.elapsed() >= 2000;
        },
        40000);
    ASSERT_TRUE(settled) << "the idle window kept painting; the last paints: " << last;

    // The pointer over the window: the rail's cat moves again, frame after frame.
    paints.reset();
    QWidget* under = window->childAt(window->width() / 2, window->height() / 2);
    QWidget* target = under ? under : window;
    const QPoint at = target->mapFrom(window, QPoint(window->width() / 2, window->height() / 2));
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return paints.total() >= 3; }))
        << "the pointer moving over the window woke no cat; paints: " << paints.painted();
}

INSTANTIATE_TEST_SUITE_P(Tabs, ProgramSettingsIdle, ::testing::ValuesIn(SettingsTabs::allCases),
    [](const auto& info) { return SettingsTabs::rawValue(info.param).toStdString(); });

} // namespace
