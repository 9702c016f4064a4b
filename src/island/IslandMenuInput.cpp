// The right button and the keys: the island's context menu, run modally over the island view, the keys
// that end the layout editor, and the approval modes the menu sets.

#include "foundation/MenuTarget.h"
#include "island/DebugMenu.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandMenu.h"
#include "island/IslandView.h"
#include "platform/ViewCoordinates.h"
#include "records/ApprovalConfig.h"
#include "sessions/SessionStore.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

QString modeText(ApprovalMode mode)
{
    std::string_view t = text(mode);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

} // namespace

void IslandInput::rightMouseDown(IslandController& c, PointF p)
{
    double visual = IslandGeometry::visualT(c);
    if (!c.editor().editing() && (visual <= 0.9 || !c.geometry().contains(c, p))) {
        c.logInput(QStringLiteral("  menu skipped: island not open (t=") + QString::asprintf("%.1f", visual)
            + QStringLiteral(")"));
        return;
    }
    // The press that may have come before the right click does not go on.
    dropPresses(c);

    IslandMenuModel model = IslandMenuModel::build(c, p);
    // The previous menu's target goes only now: its actions stay alive as long as its menu ran.
    m_menuTarget = std::make_unique<MenuTarget>();
    IslandView* view = c.canvas();
    std::unique_ptr<QMenu> menu = model.makeMenu(*m_menuTarget, view);
    noteMenuShown(c, true);
    c.logInput(QStringLiteral("  menu open"));

    if (std::optional<double> seconds = DebugMenu::seconds()) {
        DebugMenu::seconds().reset();
        QPointer<QMenu> shown(menu.get());
        // Held to an hour, as the desktop cat's hold is: milliseconds beyond an int overflow.
        QTimer::singleShot(int(std::lround(std::clamp(*seconds, 0.0, 3600.0) * 1000)), menu.get(), [shown] {
            if (shown)
                shown->close();
        });
    }

    // A nested event loop: the frame loop's timers keep running while the menu is on screen, and the
    // island may be gone by the time it returns.
    QPointer<IslandController> island(&c);
    QPoint at = view ? view->mapToGlobal(qtPointFromView(p, view->height()).toPoint()) : QPoint();
    menu->exec(at);
    menu.reset();
    if (!island)
        return;
    noteMenuShown(c, false);
    c.logInput(QStringLiteral("  menu closed editing=") + (c.editor().editing() ? "1" : "0"));
}

bool IslandInput::keyDown(IslandController& c, int keyCode)
{
    if (!c.editor().editing())
        return false;
    if (keyCode != IslandKeys::escape && keyCode != IslandKeys::returnKey && keyCode != IslandKeys::keypadEnter)
        return false;
    c.editor().endEdit(QStringLiteral("key ") + QString::number(keyCode));
    return true;
}

void IslandInput::setApproval(IslandController& c, bool shell, ApprovalMode mode)
{
    SessionStore* store = c.services().store.get();
    if (!store)
        return;
    ApprovalConfig config = store->config();
    (shell ? config.shellMode : config.editsMode) = mode;
    // The menu must never show a mode the hook does not follow: a failed write keeps the old one.
    if (!store->setConfig(config)) {
        c.logInput(QStringLiteral("approval config write failed: edits=") + modeText(store->config().editsMode)
            + QStringLiteral(" shell=") + modeText(store->config().shellMode) + QStringLiteral(" kept"));
        return;
    }
    c.logInput(QStringLiteral("approval config edits=") + modeText(config.editsMode) + QStringLiteral(" shell=")
        + modeText(config.shellMode));
}
