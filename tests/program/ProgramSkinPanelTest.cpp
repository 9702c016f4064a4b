// The Quick Note's skin panel on the Island tab's widget library: it stays inside the settings window
// when its tile sits at the window's foot, and Escape takes it away.

#include "program/ProgramFixture.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/ExpandedLibrary.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/kit/HoverPanel.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ProgramSkinPanel : public ::testing::Test {
protected:
    SettingsModel& model() { return dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model(); }

    WidgetToggleCard* notesCard()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* card = dynamic_cast<WidgetToggleCard*>(widget);
            if (card && card->kind() == WidgetKind::notes && card->isVisible())
                return card;
        }
        return nullptr;
    }

    static QScrollArea* scrollAreaOf(QWidget* widget)
    {
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w))
                return area;
        }
        return nullptr;
    }

    ProgramFixture program;
};

TEST_F(ProgramSkinPanel, StaysInsideTheWindowAtItsFootAndEscapeClosesIt)
{
    program.settings().show(SettingsPane::island);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.settings().surface().windowVisible(); }));
    model().setPreviewState(IslandPreviewState::expanded);
    WidgetToggleCard* card = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (card = notesCard()) != nullptr; }))
        << "the library shows no Quick Note card";
    QWidget* window = card->window();

    // The page scrolled just so far that the card's foot is the viewport's foot: no room below it.
    QScrollArea* scroll = scrollAreaOf(card);
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(card, 0, 0);
    ProgramFixture::turn(100);
    const QRect cardInWindow(card->mapTo(window, QPoint(0, 0)), card->size());
    const QRect viewport(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
    ASSERT_LE(viewport.bottom() - cardInWindow.bottom(), 40) << "the card is not at the viewport's foot";

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(card, &enter);
    HoverPanelHost* host = HoverPanelHost::of(card);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return host->items().size() == 1 && host->items()[0].view; }));
    HoverPanelView* view = host->items()[0].view;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return view->appearance() >= 1; }));
    const QRectF plate = view->plate().translated(QPointF(view->mapTo(window, QPoint(0, 0))));
    // What the user sees of the window: the offscreen screen is smaller than the settings window.
    const QRect screen = window->screen()->availableGeometry();
    const QRectF seen = QRectF(window->rect()) & QRectF(QRect(window->mapFromGlobal(screen.topLeft()), screen.size()));
    EXPECT_TRUE(seen.contains(plate)) << "plate " << plate.x() << "," << plate.y() << " " << plate.width() << "x"
                                      << plate.height() << " in " << seen.x() << "," << seen.y() << " "
                                      << seen.width() << "x" << seen.height();
    EXPECT_TRUE(QRectF(host->visibleArea()).translated(QPointF(host->widget()->mapTo(window, QPoint(0, 0))))
                    .contains(plate));
    std::filesystem::create_directories("artefacts");
    window->grab().toImage().save(QStringLiteral("artefacts/skin-panel-at-foot.png"));

    // Escape reaches whichever widget has the focus; the panel goes and stays gone while the pointer
    // rests on the tile.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
    EXPECT_FALSE(card->skinHover()->shown());
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return host->visiblePanels() == 0; }));
    ProgramFixture::turn(500);
    EXPECT_TRUE(host->items().empty());
    EXPECT_TRUE(window->isVisible()) << "Escape closed the settings window instead";
}

} // namespace
