#include "devtools/FeatureCommands.h"

#include "cat/CatState.h"
#include "cat/DesktopPetFile.h"
#include "cat/DesktopPetGeometry.h"
#include "cat/DesktopPetWindow.h"
#include "devtools/WidgetDebug.h"
#include "devtools/WidgetGallery.h"
#include "foundation/ChatApp.h"
#include "foundation/SoundCenter.h"
#include "foundation/SoundEvent.h"
#include "island/IslandBand.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandServices.h"
#include "island/PerfProbe.h"
#include "island/SystemLevels.h"
#include "platform/LauncherBadges.h"
#include "platform/ScreenState.h"
#include "sessions/Notice.h"
#include "widgets/WidgetKind.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace FeatureCommands {

namespace {

using CommandFile::Command;
using CommandFile::number;
using CommandFile::word;
using Handlers = std::map<QString, SelfTestCommands::Handler>;

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<NoticeTone> noticeTone(const QString& raw)
{
    for (NoticeTone tone :
        { NoticeTone::done, NoticeTone::waiting, NoticeTone::error, NoticeTone::message, NoticeTone::info }) {
        if (rawValue(tone) == raw)
            return tone;
    }
    return std::nullopt;
}

std::optional<LevelKind> levelKind(const QString& raw)
{
    if (raw == QStringLiteral("volume"))
        return LevelKind::volume;
    if (raw == QStringLiteral("brightness"))
        return LevelKind::brightness;
    return std::nullopt;
}

// A simulated label: no word or "off" clears it.
std::optional<QString> simulatedLabel(const Command& cmd, int index)
{
    const QString label = word(cmd, index);
    if (cmd.words.size() <= index || label == QStringLiteral("off"))
        return std::nullopt;
    return label;
}

// The desktop entry a process was started from, as launchers hand it down in its environment; its id
// is what launcher badges are keyed by.
std::optional<QString> desktopIDOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        for (const char* key : { "GIO_LAUNCHED_DESKTOP_FILE=", "BAMF_DESKTOP_FILE_HINT=" }) {
            if (entry.startsWith(key)) {
                const QString path = QString::fromUtf8(entry.mid(qsizetype(std::strlen(key))));
                if (!path.isEmpty())
                    return QFileInfo(path).fileName();
            }
        }
    }
    return std::nullopt;
}

void addCatAndNotices(Handlers& h)
{
    h[QStringLiteral("cat")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<CatState> state = CatStates::fromRawValue(word(cmd, 1)))
            c.cat().force(c, *state, c.now() + number(word(cmd, 2)).value_or(30));
        else
            c.cat().force(c, std::nullopt, 0);
    };
    h[QStringLiteral("pet")] = [](IslandController& c, const Command& cmd) {
        DesktopPet& pet = desktopPetShared();
        const QString what = word(cmd, 1);
        if (what == QStringLiteral("on") || what == QStringLiteral("off")) {
            pet.setEnabled(what == QStringLiteral("on"));
        } else if (what == QStringLiteral("size")) {
            if (std::optional<DesktopPetSize> size = DesktopPetSizes::fromRawValue(word(cmd, 2)))
                pet.setSize(*size);
        } else if (what == QStringLiteral("ct")) {
            pet.setClickThrough(word(cmd, 2) == QStringLiteral("1"));
        } else if (what == QStringLiteral("menu")) {
            const double seconds = number(word(cmd, 2)).value_or(3);
            QPointer<IslandController> island(&c);
            QTimer::singleShot(0, &c, [island, seconds] {
                if (!island)
                    return;
                DesktopPet& pet = desktopPetShared();
                auto* window = dynamic_cast<DesktopPetWindow*>(pet.window());
                if (!window || !window->widget())
                    return;
                pet.debugMenuSeconds = seconds;
                QMenu* menu = pet.menu();
                if (!menu)
                    return;
                QWidget* view = window->widget();
                const RectF cat = DesktopPetGeometry::catRect(DesktopPetSizes::height(pet.file().size));
                const QPoint at(int(cat.midX()), int(view->height() - cat.midY()));
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(view->mapToGlobal(at));
            });
        } else if (what == QStringLiteral("stretch")) {
            pet.stretch();
        } else if (what == QStringLiteral("move")) {
            std::optional<double> x = number(word(cmd, 2));
            std::optional<double> y = number(word(cmd, 3));
            if (cmd.words.size() >= 4 && x && y)
                pet.debugMove(*x, *y);
        }
    };
    h[QStringLiteral("pomo-end")] = [](IslandController&, const Command& cmd) {
        Pomodoro& pomodoro = Pomodoro::shared();
        if (pomodoro.phase() == PomodoroPhase::idle)
            pomodoro.start();
        pomodoro.debugEnd(number(word(cmd, 1)).value_or(3));
    };
    h[QStringLiteral("notice")] = [](IslandController& c, const Command& cmd) {
        c.notices().demoNotice(c, noticeTone(word(cmd, 1)).value_or(NoticeTone::waiting));
    };
}

void addMusic(Handlers& h)
{
    h[QStringLiteral("music-sim")] = [](IslandController&, const Command& cmd) {
        MusicCenter& music = MusicCenter::shared();
        std::optional<MusicPlayerID> player = MusicPlayerIDs::fromRawValue(word(cmd, 1));
        std::optional<PlayState> state = PlayStates::fromRawValue(word(cmd, 2));
        if (cmd.words.size() < 3 || !player || !state) {
            music.simulate(std::nullopt, PlayState::playing, QString(), QString(), 0, std::nullopt);
            return;
        }
        const QStringList fields = cmd.words.mid(3).join(QLatin1Char(' ')).split(QLatin1Char('|'));
        auto field = [&](int i) { return i < fields.size() ? fields[i] : QString(); };
        music.simulate(player, *state, field(0), field(1), number(field(2)).value_or(0), number(field(3)));
    };
    h[QStringLiteral("music-cmd")] = [](IslandController& c, const Command& cmd) {
        std::optional<MusicCommand> command = MusicCommands::fromRawValue(word(cmd, 1));
        if (!command)
            return;
        MusicCenter& music = MusicCenter::shared();
        std::optional<MusicChoice> current = music.current();
        if (!current)
            return;
        c.logInput(QStringLiteral("music-cmd ") + word(cmd, 1) + QStringLiteral(" -> ")
            + MusicPlayerIDs::rawValue(current->player));
        music.command(*command, current->player);
    };
    h[QStringLiteral("music-auth")] = [](IslandController&, const Command& cmd) {
        if (std::optional<MusicPlayerID> player = MusicPlayerIDs::fromRawValue(word(cmd, 1)))
            MusicCenter::shared().checkAutomation(*player, word(cmd, 2) == QStringLiteral("ask"));
    };
    h[QStringLiteral("music-pref")] = [](IslandController&, const Command& cmd) {
        MusicCenter::shared().setPreferred(MusicPlayerIDs::fromRawValue(word(cmd, 1)));
    };
    h[QStringLiteral("music-probe")] = [](IslandController& c, const Command&) {
        MusicCenter& music = MusicCenter::shared();
        QStringList installed;
        for (const auto& [player, entry] : music.installed())
            installed << MusicPlayerIDs::rawValue(player);
        std::sort(installed.begin(), installed.end());
        QStringList running;
        for (MusicPlayerID player : MusicPlayerIDs::allCases) {
            if (music.running(player))
                running << MusicPlayerIDs::rawValue(player);
        }
        // On X11 any client may read the screen, post input and read other windows: all three hold.
        c.logInput(QStringLiteral("music-probe installed=") + installed.join(QLatin1Char(' '))
            + QStringLiteral(" running=") + running.join(QLatin1Char(',')) + QStringLiteral(" browser=")
            + boolText(music.browserRunning()) + QStringLiteral(" AXTrusted=true postEvent=true screenCapture=true"));
        QPointer<IslandController> island(&c);
        music.probeMediaRemote([island](const QString& text) {
            if (island)
                island->logInput(QStringLiteral("music-probe MediaRemote (private) -> ") + text);
        });
    };
}

void addChats(Handlers& h)
{
    h[QStringLiteral("wechat-sim")] = [](IslandController&, const Command& cmd) {
        WeChatWatcher::shared().setSimulated(ChatApp::wechat, simulatedLabel(cmd, 1));
    };
    h[QStringLiteral("chat-sim")] = [](IslandController&, const Command& cmd) {
        WeChatWatcher& chats = WeChatWatcher::shared();
        if (word(cmd, 1) == QStringLiteral("off")) {
            for (ChatApp app : ChatApps::allCases)
                chats.setSimulated(app, std::nullopt);
            return;
        }
        if (std::optional<ChatApp> app = ChatApps::fromRawValue(word(cmd, 1)))
            chats.setSimulated(*app, simulatedLabel(cmd, 2));
    };
    h[QStringLiteral("chat-click")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<ChatApp> app = ChatApps::fromRawValue(word(cmd, 1))) {
            c.logInput(QStringLiteral("chat-click ") + ChatApps::rawValue(*app));
            WeChatWatcher::shared().activate(*app);
        }
    };
    h[QStringLiteral("wechat-click")]
        = [](IslandController&, const Command&) { WeChatWatcher::shared().activate(ChatApp::wechat); };
    h[QStringLiteral("wechat-poll")] = [](IslandController&, const Command&) { WeChatWatcher::shared().poll(); };
    h[QStringLiteral("badge-probe")] = [](IslandController& c, const Command& cmd) {
        const auto label = [](const QString& id) { return DBusLauncherBadges::system().label(id); };
        if (std::optional<QString> line = badgeProbeLine(word(cmd, 1), label))
            c.logInput(*line);
    };
}

void addSounds(Handlers& h, const std::string& folder)
{
    auto event = [](const Command& cmd) { return SoundEvent::fromId(word(cmd, 1)); };
    h[QStringLiteral("sound")] = [event](IslandController&, const Command& cmd) {
        if (std::optional<SoundEvent> e = event(cmd))
            SoundCenter::shared().event(*e, QStringLiteral("debug"));
    };
    h[QStringLiteral("sound-preview")] = [event](IslandController&, const Command& cmd) {
        if (std::optional<SoundEvent> e = event(cmd))
            SoundCenter::shared().preview(*e);
    };
    h[QStringLiteral("sound-play")] = [](IslandController&, const Command& cmd) {
        SoundCenter::shared().play(word(cmd, 1), 1, QStringLiteral("debug"));
    };
    h[QStringLiteral("sound-vol")] = [](IslandController&, const Command& cmd) {
        if (std::optional<double> volume = number(word(cmd, 1)))
            SoundCenter::shared().setVolume(*volume);
    };
    h[QStringLiteral("sound-on")] = [](IslandController&, const Command& cmd) {
        if (cmd.words.size() > 1)
            SoundCenter::shared().setEnabled(word(cmd, 1) == QStringLiteral("1"));
    };
    h[QStringLiteral("sound-quiet")] = [](IslandController&, const Command& cmd) {
        if (cmd.words.size() > 1)
            SoundCenter::shared().setQuietHours(word(cmd, 1) == QStringLiteral("1"));
    };
    h[QStringLiteral("sound-event")] = [event](IslandController&, const Command& cmd) {
        std::optional<SoundEvent> e = event(cmd);
        if (cmd.words.size() >= 3 && e)
            SoundCenter::shared().setOn(*e, word(cmd, 2) == QStringLiteral("1"));
    };
    h[QStringLiteral("sound-set")] = [event](IslandController&, const Command& cmd) {
        std::optional<SoundEvent> e = event(cmd);
        if (cmd.words.size() >= 3 && e)
            SoundCenter::shared().setSound(*e, word(cmd, 2));
    };
    h[QStringLiteral("sound-check")] = [](IslandController& c, const Command&) {
        QPointer<IslandController> island(&c);
        SoundCenter::shared().checkAll([island](const QStringList& lines) {
            if (island)
                island->logInput(QStringLiteral("sound-check ") + lines.join(QLatin1Char(' ')));
        });
    };
    const QString wavs = QString::fromStdString(folder) + QStringLiteral("/sound/wav");
    h[QStringLiteral("sound-dump")] = [wavs](IslandController& c, const Command&) {
        c.logInput(QStringLiteral("sound-dump ") + SoundCenter::shared().dump(wavs).join(QLatin1Char(' ')));
    };
}

void addScreenBatteryLevel(Handlers& h)
{
    h[QStringLiteral("screen-sim")] = [](IslandController&, const Command& cmd) {
        ScreenState::shared().setSimulatedLock(word(cmd, 1) == QStringLiteral("locked"));
    };
    h[QStringLiteral("battery-sim")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<double> fraction = number(word(cmd, 1)))
            c.battery().simulate(BatteryStatus { *fraction, word(cmd, 2) == QStringLiteral("1") });
        else
            c.battery().simulate(std::nullopt);
        c.refreshBattery();
    };
    h[QStringLiteral("level")] = [](IslandController& c, const Command& cmd) {
        if (word(cmd, 1) == QStringLiteral("off")) {
            if (word(cmd, 2) == QStringLiteral("now"))
                c.band().hideLevel(c);
            else
                c.band().dismissLevel(c, c.now());
            c.logInput(QStringLiteral("level preview off"));
            return;
        }
        std::optional<LevelKind> kind = levelKind(word(cmd, 1));
        std::optional<double> value = number(word(cmd, 2));
        if (kind && value)
            c.band().previewLevel(c, *kind, *value, word(cmd, 3) == QStringLiteral("mute"));
    };
}

void addProbesAndWidgets(Handlers& h, const std::string& folder, PictureWork* pictures)
{
    h[QStringLiteral("quota-refresh")] = [](IslandController& c, const Command&) {
        if (c.services().quota)
            c.services().quota->refresh();
    };
    h[QStringLiteral("perf-label")]
        = [](IslandController&, const Command& cmd) { PerfProbe::shared().label = word(cmd, 1); };
    const QString gallery = QString::fromStdString(folder) + QStringLiteral("/gallery.png");
    h[QStringLiteral("gallery")] = [gallery, pictures](IslandController& c, const Command& cmd) {
        std::vector<WidgetKind> kinds;
        for (const QString& w : cmd.words.mid(2)) {
            if (std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(w))
                kinds.push_back(*kind);
        }
        WidgetGallery::renderWhenReady(c, cmd.words.size() > 1 ? word(cmd, 1) : gallery, kinds, *pictures);
    };
    h[QStringLiteral("widget")] = [](IslandController& c, const Command& cmd) { widgetDebug(c, cmd.words.mid(1)); };
}

} // namespace

std::optional<QString> badgeProbeLine(const QString& text, const std::function<QString(const QString&)>& label)
{
    bool ok = false;
    const int pid = text.toInt(&ok, 10);
    if (!ok || text.trimmed() != text)
        return std::nullopt;
    std::optional<QString> badge;
    if (std::optional<QString> id = desktopIDOf(pid)) {
        const QString found = label(*id);
        if (!found.isEmpty())
            badge = found;
    }
    return QStringLiteral("badge-probe pid=") + QString::number(pid) + QStringLiteral(" label=")
        + (badge ? QLatin1Char('"') + *badge + QLatin1Char('"') : QStringLiteral("nil")) + QStringLiteral(" count=")
        + QString::number(badge ? WeChatWatcher::count(*badge) : -1);
}

void add(Handlers& handlers, const std::string& folder, PictureWork& pictures)
{
    addCatAndNotices(handlers);
    addMusic(handlers);
    addChats(handlers);
    addSounds(handlers, folder);
    addScreenBatteryLevel(handlers);
    addProbesAndWidgets(handlers, folder, &pictures);
}

}
