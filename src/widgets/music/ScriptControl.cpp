#include "widgets/music/ScriptControl.h"

#include "foundation/L10n.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "widgets/WidgetHost.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"

#include <QPointer>
#include <QTimer>

namespace {

QString name(MusicPlayerID player)
{
    return MusicPlayerIDs::rawValue(player);
}

QString text(const QVariantList& items, int index)
{
    const QVariant item = items.value(index);
    return item.metaType().id() == QMetaType::QString ? item.toString() : QString();
}

double number(const QVariantList& items, int index)
{
    bool ok = false;
    const double value = items.value(index).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

ScriptOperation operationFor(MusicCommand command)
{
    switch (command) {
    case MusicCommand::previous:
        return ScriptOperation::previous;
    case MusicCommand::playPause:
        return ScriptOperation::playPause;
    case MusicCommand::next:
        break;
    }
    return ScriptOperation::next;
}

}

ScriptControl::ScriptControl(std::shared_ptr<ScriptTransport> transport, MusicReaders& readers)
    : m_transport(std::move(transport))
    , m_readers(readers)
{
}

AutomationStatus ScriptControl::statusFor(int error)
{
    switch (error) {
    case 0:
        return AutomationStatus::allowed;
    case -1744:
        return AutomationStatus::notAsked;
    case ScriptAnswer::notPermitted:
        return AutomationStatus::denied;
    case ScriptAnswer::notRunning:
        return AutomationStatus::notRunning;
    default:
        return AutomationStatus::unknown;
    }
}

void ScriptControl::script(MusicCenter& center, MusicPlayerID player, ScriptOperation operation, Done done)
{
    MusicCenter* target = &center;
    // The name on the bus now; before the bus has been read, the player's own name, which the transport
    // looks for itself. Chromium's name is never guessed: it would reach a browser.
    QString busName = center.busName(player);
    if (busName.isEmpty()) {
        for (const QString& base : MusicCenter::player(player).mprisNames) {
            if (base != MusicPlayer::chromiumName) {
                busName = base;
                break;
            }
        }
    }
    // The centre stops its queue before it goes, so the pointer holds while a script runs; the answer
    // is dropped on the main thread when the centre has gone by then.
    center.scriptQueue().async([transport = m_transport, target, busName, operation, done = std::move(done)] {
        const ScriptAnswer answer = transport->run(busName, operation);
        runOnMain(target, [done, answer] { done(answer.items, answer.error); });
    });
}

void ScriptControl::fetchCurrent(MusicCenter& center, MusicPlayerID player)
{
    if (!center.running(player)) {
        currentResult(center, player, std::nullopt, ScriptAnswer::notRunning);
        return;
    }
    MusicCenter* target = &center;
    script(center, player, ScriptOperation::currentTrack,
        [this, target, player](const std::optional<QVariantList>& items, int error) {
            currentResult(*target, player, items, error);
        });
}

void ScriptControl::currentResult(
    MusicCenter& center, MusicPlayerID player, const std::optional<QVariantList>& items, int error)
{
    if (!items || items->size() < 5) {
        center.writeLog(QStringLiteral("music ") + name(player) + QStringLiteral(" current track via AppleScript failed (")
            + QString::number(error) + u')');
        return;
    }
    const QString stateText = text(*items, 0);
    const PlayState state = stateText == QLatin1String("playing") ? PlayState::playing
        : stateText == QLatin1String("paused")                     ? PlayState::paused
                                                                   : PlayState::stopped;
    center.writeLog(QStringLiteral("music ") + name(player) + QStringLiteral(" current via AppleScript state=") + stateText);

    const QString title = text(*items, 1);
    if (state != PlayState::stopped && !title.isEmpty()) {
        NowPlaying record;
        record.player = player;
        record.title = title;
        record.artist = text(*items, 2);
        record.album = text(*items, 3);
        record.state = state;
        record.source = QStringLiteral("applescript");
        record.key = text(*items, 4);
        record.updated = center.uptime();
        center.setRecord(record);
        m_readers.fetchArtwork(center, player, record.key);
        // The track read carries no playhead: it is read next, for every player whose scripts run
        // over MPRIS as for Apple Music.
        if (player == MusicPlayerID::appleMusic || !MusicCenter::player(player).mprisNames.isEmpty())
            fetchPosition(center, player);
    } else {
        center.removeRecord(player);
    }
    center.changed();
}

void ScriptControl::fetchPosition(MusicCenter& center, MusicPlayerID player)
{
    if (!center.running(player)) {
        positionResult(center, player, std::nullopt, ScriptAnswer::notRunning);
        return;
    }
    MusicCenter* target = &center;
    script(center, player, ScriptOperation::position,
        [this, target, player](const std::optional<QVariantList>& items, int error) {
            positionResult(*target, player, items, error);
        });
}

void ScriptControl::positionResult(
    MusicCenter& center, MusicPlayerID player, const std::optional<QVariantList>& items, int error)
{
    auto existing = center.now().find(player);
    if (items && items->size() >= 2 && existing != center.now().end()) {
        NowPlaying record = existing->second;
        const double playhead = number(*items, 0);
        const double length = number(*items, 1);
        if (length > 0)
            record.duration = length;
        record.position = playhead;
        record.positionAt = center.uptime();
        center.setRecord(record);
        center.changed();
        return;
    }
    if (error != 0) {
        center.writeLog(QStringLiteral("music ") + name(player) + QStringLiteral(" position via AppleScript failed (")
            + QString::number(error) + u')');
    }
}

void ScriptControl::command(MusicCenter& center, MusicCommand command, MusicPlayerID player)
{
    const bool isRunning = center.running(player);
    if (!isRunning && !(player == MusicPlayerID::youtubeMusic && center.browserRunning())) {
        center.writeLog(QStringLiteral("music command ") + MusicCommands::rawValue(command) + u' ' + name(player)
            + QStringLiteral(": not running, ignored"));
        return;
    }
    if (!center.controllable(player)) {
        center.writeLog(QStringLiteral("music command ") + name(player) + QStringLiteral(": no public control"));
        MusicReaderState& state = center.readerState();
        const double now = center.uptime();
        if (now - state.noControlNotedAt > noticeInterval) {
            state.noControlNotedAt = now;
            WidgetHost::notify(L(QStringLiteral("不能控制这个播放器")),
                L(QStringLiteral("它没有公开的播放接口，这里的按钮不能播放或切歌。")), QStringLiteral("music.note"));
        }
        return;
    }
    if (!isRunning) {
        commandResult(center, command, player, ScriptAnswer::notRunning);
        return;
    }
    MusicCenter* target = &center;
    script(center, player, operationFor(command),
        [this, target, command, player](const std::optional<QVariantList>&, int error) {
            commandResult(*target, command, player, error);
        });
}

void ScriptControl::commandResult(MusicCenter& center, MusicCommand command, MusicPlayerID player, int error)
{
    center.writeLog(QStringLiteral("music command ") + MusicCommands::rawValue(command) + u' ' + name(player)
        + QStringLiteral(" via AppleScript -> ")
        + (error == 0 ? QStringLiteral("ok") : QStringLiteral("error ") + QString::number(error)));
    if (error == ScriptAnswer::notPermitted) {
        center.setAutomation(player, AutomationStatus::denied);
        center.changed();
        return;
    }
    if (error != 0)
        return;
    auto status = center.automation().find(player);
    if (status == center.automation().end() || status->second != AutomationStatus::allowed) {
        center.setAutomation(player, AutomationStatus::allowed);
        center.changed();
    }
    QPointer<MusicCenter> target(&center);
    QTimer::singleShot(refreshMilliseconds, &center, [this, target, player] {
        if (target)
            fetchCurrent(*target, player);
    });
}

void ScriptControl::checkAutomation(
    MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done)
{
    if (!MusicCenter::player(player).scripted())
        return;
    if (!center.running(player)) {
        center.setAutomation(player, AutomationStatus::notRunning);
        if (done)
            done(AutomationStatus::notRunning);
        return;
    }
    MusicCenter* target = &center;
    // Linux has no consent prompt: `ask` changes nothing but the log line.
    script(center, player, ScriptOperation::permission,
        [target, player, ask, done = std::move(done)](const std::optional<QVariantList>&, int error) {
            const AutomationStatus status = statusFor(error);
            target->writeLog(QStringLiteral("music ") + name(player) + QStringLiteral(" automation=")
                + AutomationStatuses::rawValue(status) + QStringLiteral(" (OSStatus ") + QString::number(error)
                + QStringLiteral(", ask=") + (ask ? u'1' : u'0') + u')');
            auto stored = target->automation().find(player);
            const bool differs = stored == target->automation().end() || stored->second != status;
            target->setAutomation(player, status);
            if (differs)
                target->changed();
            if (done)
                done(status);
        });
}
