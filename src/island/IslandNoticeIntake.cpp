// The island as notice sources outside it see it: the intake of other programs' notices and the
// update checker.

#include "island/IslandController.h"

#include "cat/CatWidgetCenter.h"
#include "island/IslandCat.h"
#include "island/IslandNotices.h"
#include "island/IslandView.h"
#include "sessions/NoticeIntake.h"

void IslandController::setExternalParts(const QStringList& parts)
{
    notices().setExternalParts(*this, parts);
}

void IslandController::holdUntil(Hold hold, double until)
{
    switch (hold) {
    case Hold::happy:
        cat().holdHappy(*this, until);
        return;
    case Hold::error:
        cat().holdError(*this, until);
        return;
    case Hold::externalWaiting:
        notices().holdExternalWaiting(*this, until);
        return;
    case Hold::message:
        notices().holdMessage(*this, until);
        return;
    }
}

void IslandController::present(const Notice& notice, double now)
{
    notices().present(*this, notice, now);
}

void IslandController::noteExternal(const ExternalNotice& notice)
{
    // The program's own: the last-job lines that name the notice go to the cat widget.
    auto standard = [] {
        return NoticeIntake::Services::standard(
            [](const QStringList& parts) { CatWidgetCenter::shared().setLastDone(parts); },
            [](const QStringList& parts) { CatWidgetCenter::shared().setLastError(parts); });
    };
    NoticeIntake(*this, m_env.noticeServices ? m_env.noticeServices() : standard()).noteExternal(notice);
}

void IslandController::noteUpdate(const QString& version)
{
    present(IslandNotices::updateNotice(version), now());
    repaintInFull();
    m_canvas->setNeedsDisplay();
}

void IslandController::noteChannelUnavailable(const QString& path)
{
    present(IslandNotices::channelNotice(path), now());
    repaintInFull();
    m_canvas->setNeedsDisplay();
}
