/*
 * Looks up the first word in a fixed table and runs the handler found there with the remaining
 * words. The handlers act directly on the shared stores and widget objects, and those with
 * something to report write a line to the island's input log. Free text arrives split into words,
 * so it is joined with single spaces before use. Arguments that can't be used mostly end a handler
 * quietly, whereas an unknown first word is logged. The weather search answers through a callback,
 * so its log line can come after the command has returned.
 */
#include "devtools/WidgetDebug.h"

#include "island/IslandEditorPart.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/IslandWidgetText.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/launcher/LauncherStore.h"
#include "widgets/mirror/MirrorCamera.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/photos/PhotoWall.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/shortcuts/ShortcutsStore.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/todo/TodoStore.h"
#include "widgets/weather/WeatherCenter.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Command = std::function<void(IslandController&, const QStringList& args)>;

QString one(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A leading "due:N" word, when N reads as `parse` wants it; the word is taken off the text then.
template <typename Parse> auto takeDue(QStringList& args, Parse parse) -> decltype(parse(QString()))
{
    // The prefix is taken off only together with a value that parses: "due:5 buy milk" gives 5 and
    // leaves "buy milk", while "due:soon buy milk" gives nothing and keeps all three words as
    // text. The parse function must return an optional, because its return type is also the type
    // returned here.
    if (args.isEmpty() || !args.front().startsWith(QStringLiteral("due:")))
        return std::nullopt;
    // Skips the four characters of "due:" and leaves the rest to the caller's parser, which
    // settles the unit and the number format.
    auto value = parse(args.front().mid(4));
    if (value)
        args.removeFirst();
    return value;
}

// The camera as a number, in the order of the usual authorisation states: 3 when a video device opens
// for reading, 2 when there is one but none opens, 0 when there is none.
int cameraStatus(const QString& deviceFolder = QStringLiteral("/dev"))
{
    bool any = false;
    // Device nodes are not regular files, and Qt lists them only when the System filter is set;
    // with Files alone they would be missed.
    const QStringList nodes = QDir(deviceFolder).entryList({ QStringLiteral("video*") }, QDir::System | QDir::Files);
    for (const QString& name : nodes) {
        const QByteArray path = QFile::encodeName(deviceFolder + QLatin1Char('/') + name);
        struct stat info { };
        // The name alone is not enough: an entry counts as a camera only if it is a character
        // device. An ordinary file called video0, or a node that vanished since the listing, is
        // skipped and does not set any.
        if (::stat(path.constData(), &info) != 0 || !S_ISCHR(info.st_mode))
            continue;
        any = true;
        // Non-blocking mode keeps the open call from waiting on the device, and close-on-exec
        // keeps the descriptor out of any process started meanwhile.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Opening is the whole test, so the descriptor is closed at once. The first node that
        // opens settles the answer and the others are not tried.
        if (fd >= 0) {
            ::close(fd);
            return 3;
        }
    }
    // With two nodes that both refuse to open this gives 2; with no device node at all it gives 0.
    return any ? 2 : 0;
}

// Every pomodoro command ends here, so the script reads the state that its command left behind.
void logPomodoro(IslandController& c)
{
    Pomodoro& p = Pomodoro::shared();
    // Runs before the line is put together, so today= shows the count as rollDay leaves it.
    p.rollDay();
    // The remaining seconds are cut towards zero and not rounded: 59.9 is logged as left=59.
    c.logInput(QStringLiteral("pomodoro phase=") + PomodoroPhases::rawValue(p.phase()) + QStringLiteral(" running=")
        + one(p.running()) + QStringLiteral(" left=") + QString::number(qint64(std::trunc(p.remaining())))
        + QStringLiteral(" today=") + QString::number(p.file().today));
}

// The table is built on the first call and kept for the rest of the program. The handlers in it
// capture nothing; the island and the arguments come in with each call, so one table serves any
// controller.
const std::map<QString, Command>& commands()
{
    static const std::map<QString, Command> table = {
        { QStringLiteral("weather-city"),
            [](IslandController& c, const QStringList& args) {
                // The answer may arrive after the island has been destroyed, so the callback holds
                // a guarded pointer and not the reference.
                QPointer<IslandController> island(&c);
                WeatherCenter::shared().search(args.join(QLatin1Char(' ')), [island](WeatherCenter::SearchAnswer answer) {
                    const std::vector<WeatherPlace>& found = answer.places;
                    // Checked before anything else in the callback: without the island the place
                    // is not changed either.
                    if (!island)
                        return;
                    if (found.empty()) {
                        island->logInput(QStringLiteral("weather place none"));
                        return;
                    }
                    // The first match is taken without asking, so an ambiguous name needs enough
                    // words to bring the wanted place to the front.
                    WeatherCenter::shared().setPlace(found.front());
                    island->logInput(QStringLiteral("weather place ") + found.front().name + QLatin1Char(' ')
                        + found.front().detail);
                });
            } },
        { QStringLiteral("click"),
            [](IslandController& c, const QStringList& args) {
                // Expects the widget's raw value, x and y. Everything is parsed before the widget
                // is touched, so a bad line has no partial effect and logs nothing.
                if (args.size() < 3)
                    return;
                std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(args[0]);
                bool okX = false;
                bool okY = false;
                const double x = args[1].toDouble(&okX);
                const double y = args[2].toDouble(&okY);
                if (!kind || !okX || !okY)
                    return;
                // Gives nothing when the island has no canvas for this widget, and then there is
                // no placement or size to click with.
                std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, *kind, 1);
                if (!placed)
                    return;
                // The point is handed over unchanged, together with the placement and size the
                // widget has on the island, so the script has to use the coordinates that click
                // works in.
                const bool handled
                    = WidgetRegistry::widget(*kind).click({ x, y }, placed->placement, placed->size, c.layout().context());
                c.logInput(
                    QStringLiteral("widget debug click ") + args[0] + QStringLiteral(" handled=") + one(handled));
                // Repaints whether or not the click was handled.
                c.repaintInFull();
            } },
        { QStringLiteral("pomodoro"),
            [](IslandController& c, const QStringList& args) {
                Pomodoro& p = Pomodoro::shared();
                // An absent argument matches none of the branches, so a bare "pomodoro" changes no
                // phase by itself and serves to ask for the state.
                const QString what = args.value(0);
                if (what == QStringLiteral("start")) {
                    p.start();
                } else if (what == QStringLiteral("pause")) {
                    p.pause();
                } else if (what == QStringLiteral("skip")) {
                    // Skipping moves on from the current phase and marks it as not counted. When
                    // idle there is no phase to leave, and only the log line is written.
                    if (p.phase() != PomodoroPhase::idle)
                        p.next(p.phase(), Pomodoro::Counted::no);
                } else if (what == QStringLiteral("reset")) {
                    p.reset();
                } else if (what == QStringLiteral("end")) {
                    if (p.phase() != PomodoroPhase::idle) {
                        bool ok = false;
                        const double seconds = args.value(1).toDouble(&ok);
                        // Falls back to 3 when the number is missing, unreadable or not finite:
                        // "end 10" passes 10, while "end" and "end inf" pass 3.
                        p.debugEnd(ok && std::isfinite(seconds) ? seconds : 3);
                    }
                }
                logPomodoro(c);
            } },
        { QStringLiteral("sticky-add"),
            [](IslandController& c, const QStringList& given) {
                // takeDue removes the word it uses, so it needs a list of its own; the given one
                // is const.
                QStringList args = given;
                std::optional<double> seconds = takeDue(args, [](const QString& text) -> std::optional<double> {
                    bool ok = false;
                    const double value = text.toDouble(&ok);
                    // Qt reads "inf" and "nan" as valid doubles; the finite check keeps them from
                    // becoming a due time, and the word then stays in the note's text.
                    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
                });
                std::optional<double> due;
                // The offset is in seconds from now and may have a fraction. At clock time 1000.5,
                // "due:90" gives 1090.5, and a negative number gives a time already past.
                if (seconds)
                    due = double(QDateTime::currentMSecsSinceEpoch()) / 1000 + *seconds;
                StickyBoard& board = StickyBoard::shared();
                board.add(args.join(QLatin1Char(' ')), due);
                c.logInput(QStringLiteral("sticky add open=") + QString::number(board.openItems().size()));
            } },
        { QStringLiteral("sticky-clear-test"),
            [](IslandController& c, const QStringList&) {
                StickyBoard& board = StickyBoard::shared();
                board.clearTest();
                c.logInput(QStringLiteral("sticky clear open=") + QString::number(board.openItems().size()));
            } },
        { QStringLiteral("todo-add"),
            [](IslandController&, const QStringList& given) {
                QStringList args = given;
                // For to-dos the number counts whole days, not seconds as for sticky notes.
                // "due:1.5" is not an int and stays in the text.
                std::optional<int> days = takeDue(args, [](const QString& text) -> std::optional<int> {
                    bool ok = false;
                    const int value = text.toInt(&ok, 10);
                    return ok ? std::optional<int>(value) : std::nullopt;
                });
                std::optional<double> due;
                // The due time is the start of the local day: "due:0" is the start of today and
                // "due:1" the start of tomorrow, whatever the hour now.
                if (days)
                    due = double(QDate::currentDate().addDays(*days).startOfDay().toSecsSinceEpoch());
                TodoStore::shared().add(args.join(QLatin1Char(' ')), std::nullopt, due);
            } },
        { QStringLiteral("todo-toggle"),
            [](IslandController&, const QStringList& args) {
                bool ok = false;
                const int index = args.value(0).toInt(&ok, 10);
                TodoStore& todos = TodoStore::shared();
                // The index counts from 0 in the list as shown, so the same number can mean
                // another item once the list has changed.
                const std::vector<TodoItem>& shown = todos.shown();
                if (!ok || index < 0 || std::size_t(index) >= shown.size())
                    return;
                // The id is copied out first, because shown is only a reference and the toggle may
                // change the list behind it.
                const QString id = shown[std::size_t(index)].id;
                todos.toggle(id);
            } },
        { QStringLiteral("launcher-add"),
            [](IslandController&, const QStringList& args) {
                QStringList paths;
                // The words are joined again before the split at "|", so paths may contain spaces:
                // "/opt/a b|/opt/c" gives the two paths "/opt/a b" and "/opt/c". Empty pieces are
                // dropped.
                for (const QString& piece : args.join(QLatin1Char(' ')).split(QLatin1Char('|'), Qt::SkipEmptyParts))
                    paths << piece;
                if (!paths.isEmpty())
                    LauncherStore::shared().add(paths);
            } },
        { QStringLiteral("shortcuts-list"),
            [](IslandController&, const QStringList&) { ShortcutsStore::shared().refreshList(); } },
        { QStringLiteral("shortcuts-pick"),
            [](IslandController&, const QStringList& args) {
                // Passes true in every case, so this command can pick a shortcut but not take the
                // pick back.
                ShortcutsStore::shared().setPicked(args.join(QLatin1Char(' ')), true);
            } },
        { QStringLiteral("shortcuts-run"),
            [](IslandController&, const QStringList& args) {
                ShortcutsStore::shared().runShortcut(args.join(QLatin1Char(' ')));
            } },
        { QStringLiteral("photos-folder"),
            [](IslandController&, const QStringList& args) {
                const QString folder = args.join(QLatin1Char(' '));
                PhotoWall::shared().update([&](PhotosFile& file) { file.folder = folder; });
            } },
        { QStringLiteral("photos-next"),
            [](IslandController&, const QStringList&) {
                PhotoWall& wall = PhotoWall::shared();
                const int count = int(wall.files().size());
                // The check also keeps the modulo from dividing by zero. After the last picture it
                // wraps round: with 5 files and index 4, (4 + 1) % 5 gives 0.
                if (count > 0)
                    wall.load((wall.index() + 1) % count, true);
            } },
        { QStringLiteral("keystate"),
            [](IslandController& c, const QStringList&) {
                IslandWidgetText* text = c.widgetArea().widgetText(c);
                // Without a widget text there is no view, and the line then reports marked=0 and
                // an empty text.
                EditorTextView* view = text ? text->editor().text() : nullptr;
                QWidget* focus = QApplication::focusWidget();
                // Tells whether the island's own window is active, while active= below is about
                // the whole application; the two can differ when another window of the program is
                // in front.
                const bool key = c.window() && c.window()->isActiveWindow();
                // The text comes last because it may contain spaces and line breaks; everything
                // after "text=" belongs to it.
                c.logInput(QStringLiteral("keystate key=") + one(key) + QStringLiteral(" active=")
                    + one(QGuiApplication::applicationState() == Qt::ApplicationActive)
                    + QStringLiteral(" firstResponder=")
                    + (focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nil"))
                    + QStringLiteral(" editor=") + one(c.input().widgetEditorHasRequest(c))
                    + QStringLiteral(" marked=") + one(view && view->hasMarkedText()) + QStringLiteral(" text=")
                    + (view ? view->toPlainText() : QString()));
            } },
        { QStringLiteral("editor-end"),
            [](IslandController& c, const QStringList& args) {
                // Only "submit" ends the editor with true; any other word, or none, ends it with
                // false. Without a widget text nothing happens.
                if (IslandWidgetText* text = c.widgetArea().widgetText(c))
                    text->editor().end(args.value(0) == QStringLiteral("submit"));
            } },
        { QStringLiteral("notes-set"),
            [](IslandController&, const QStringList& args) {
                NotesStore& notes = NotesStore::shared();
                const NotesFile& file = notes.file();
                // The current index is used to reach into the list below, so an index outside it,
                // as with an empty list, ends the command first.
                if (file.current < 0 || std::size_t(file.current) >= file.notes.size())
                    return;
                QString text = args.join(QLatin1Char(' '));
                // A script line can't hold a real line break, so a backslash followed by n stands
                // for one: "a\nb" becomes two lines.
                text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                notes.setText(text, file.notes[std::size_t(file.current)].id, NotesStore::SaveNow::yes);
            } },
        { QStringLiteral("mirror-status"),
            [](IslandController& c, const QStringList&) {
                MirrorCamera& mirror = MirrorCamera::shared();
                // The status is probed from the device nodes at each call, while enabled= and
                // running= are what the mirror itself holds.
                c.logInput(QStringLiteral("mirror status=") + QString::number(cameraStatus())
                    + QStringLiteral(" enabled=") + one(mirror.file().enabled) + QStringLiteral(" running=")
                    + one(mirror.running()));
            } },
    };
    return table;
}

}

void widgetDebug(IslandController& c, const QStringList& words)
{
    if (words.isEmpty())
        return;
    auto it = commands().find(words.front());
    if (it == commands().end()) {
        c.logInput(QStringLiteral("widget debug unknown ") + words.front());
        return;
    }
    // The command name is cut off, so the handlers count their arguments from 0.
    it->second(c, words.mid(1));
}
