/*
 * Lets a test script drive the running island through a command file in an agreed folder. The
 * constructor fills one table that maps a command's first word to a handler, taking entries from
 * here, from the feature commands and from the screenshots. On every third call poll reads the
 * file, deletes it, runs its commands in order and then publishes the island's state once.
 * Handlers get the controller as an argument and act on it at once, apart from the menu command,
 * which finishes on a timer.
 */
#include "devtools/SelfTestCommands.h"

#include "devtools/FeatureCommands.h"
#include "island/IslandLayout.h"
#include "island/DebugMenu.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPreferences.h"
#include "island/IslandScreens.h"
#include "island/IslandView.h"
#include "island/LayoutEditor.h"
#include "island/SessionAreaPort.h"
#include "platform/UserDefaults.h"
#include "records/UniqueFd.h"
#include "widgets/WidgetKind.h"

#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using CommandFile::Command;
using CommandFile::word;

} // namespace

// m_shots is built from the member m_folder because the parameter has already been moved from.
// Members are initialised in declaration order, so m_folder must stay declared ahead of m_shots.
SelfTestCommands::SelfTestCommands(std::string folder, std::function<void(IslandController&)> publish)
    : m_folder(std::move(folder))
    , m_publish(std::move(publish))
    , m_shots(m_folder)
{
    addIslandCommands();
    FeatureCommands::add(m_handlers, m_folder, m_shots.pictures());
    m_shots.addCommands(m_handlers);
}

PointF SelfTestCommands::point(IslandController& c, const Command& command)
{
    return IslandInput::fromTopLeft(c, CommandFile::x(command), CommandFile::y(command));
}

std::optional<QString> SelfTestCommands::readFile(IslandController& c)
{
    // The folder must be the user's own and closed to others, or anyone could drive the island.
    struct stat folder { };
    // lstat does not follow links, so a symbolic link in place of the folder fails the directory
    // test. The mask 022 is write permission for group and others: mode 0755 passes, 0775 does
    // not.
    if (::lstat(m_folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid()
        || (folder.st_mode & 022) != 0)
        return std::nullopt;
    const std::string path = m_folder + "/cmd.txt";
    // A link named cmd.txt makes the open fail. Without O_NONBLOCK, opening a FIFO of that name
    // would hang the island until somebody wrote to it. O_CLOEXEC keeps the descriptor out of
    // programs started later.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return std::nullopt;
    struct stat st { };
    // Asks about the open descriptor, not the path, so the answer holds for the very file read
    // below even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    // Refused and left where it is: a file that large was never written by a test script.
    if (st.st_size > maxFileBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it is repeated until the buffer is full. The size
    // was fixed above, so bytes appended in the meantime are not read.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        // A signal interrupted the call before any data came; that is no failure, so it is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the zero bytes left over when the file turned out shorter than its reported size.
    bytes.resize(got);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // A file that is not UTF-8 was not written for us: it is left where it is and nothing of it runs,
    // said once until a readable file comes.
    if (decoder.hasError()) {
        if (!m_loggedBadText) {
            m_loggedBadText = true;
            c.logInput(QStringLiteral("cmd.txt is not valid UTF-8"));
        }
        return std::nullopt;
    }
    // A readable file arms the message again, so the next bad one is logged once more.
    m_loggedBadText = false;
    // An empty file yields an empty text, not nullopt, so poll still deletes it and publishes.
    return text;
}

void SelfTestCommands::poll(IslandController& c)
{
    m_ticks += 1;
    // Two calls out of three return here, which keeps file system access off most ticks.
    if (m_ticks % 3 != 0)
        return;
    std::optional<QString> text = readFile(c);
    if (!text)
        return;
    ::unlink((m_folder + "/cmd.txt").c_str());
    // The file is already deleted here, so a command that lets poll run again cannot start the
    // same batch twice.
    for (const Command& command : CommandFile::parse(*text))
        run(c, command);
    // Once after the whole batch, so the published state shows the effect of all its commands; a
    // script that wants it in between uses "geo".
    m_publish(c);
}

void SelfTestCommands::run(IslandController& c, const Command& command)
{
    // Takes the first word unchecked, so every command handed in must have at least one.
    auto it = m_handlers.find(command.words.front());
    if (it != m_handlers.end())
        it->second(c, command);
    // Logged after the handler and also for a word nobody handles, so this line alone does not
    // prove that something ran.
    c.debug(QStringLiteral("cmd ") + command.line);
}

void SelfTestCommands::addIslandCommands()
{
    auto& h = m_handlers;
    // The pointer.
    h[QStringLiteral("point")] = [](IslandController& c, const Command& cmd) {
        // A placed pointer stays in force for later commands, including those placed by "down",
        // "drag", "up" and "scroll", until "point off" releases it.
        if (word(cmd, 1) == QStringLiteral("off"))
            c.standInPointer().release();
        else
            c.standInPointer().place(point(c, cmd));
    };
    h[QStringLiteral("down")] = [](IslandController& c, const Command& cmd) {
        PointF p = point(c, cmd);
        c.standInPointer().place(p);
        c.input().mouseDown(c, p);
    };
    h[QStringLiteral("drag")] = [](IslandController& c, const Command& cmd) {
        PointF p = point(c, cmd);
        c.standInPointer().place(p);
        c.input().mouseDragged(c, p);
    };
    h[QStringLiteral("up")] = [](IslandController& c, const Command& cmd) {
        PointF p = point(c, cmd);
        c.standInPointer().place(p);
        c.input().mouseUp(c, p);
    };
    h[QStringLiteral("longpress")] = [](IslandController& c, const Command& cmd) {
        PointF p = point(c, cmd);
        c.standInPointer().place(p);
        c.input().mouseDown(c, p);
        // Past the long-press threshold at the next tick, without waiting for it.
        c.input().ripenLongPress(c, c.now());
    };
    h[QStringLiteral("scroll")] = [](IslandController& c, const Command& cmd) {
        PointF p = point(c, cmd);
        c.standInPointer().place(p);
        // The amount is the third argument, after the two coordinates; a missing or unreadable one
        // scrolls by 0.
        c.sessionArea().scrollBy(c, p, CommandFile::number(word(cmd, 3)).value_or(0));
    };
    h[QStringLiteral("hit")] = [](IslandController& c, const Command& cmd) {
        const PointF p = point(c, cmd);
        std::optional<WidgetCanvas> canvas = c.geometry().terminalsCanvas(c);
        const std::optional<TerminalsPlace>& t = c.layout().result().terminals;
        QString found = QStringLiteral("-");
        if (canvas && t) {
            for (const BarPlace& bar : t->bars) {
                const RectF& r = bar.hit;
                // Converts a bar from layout units to view points, where y runs up, so its lower
                // edge comes from maxY. With origin 100, top 500 and scale 2, a bar at (10, 20)
                // sized 30 × 8 becomes (120, 444) sized 60 × 16.
                const RectF view { canvas->originX + r.minX() * canvas->scaleX, canvas->topY - r.maxY() * canvas->scaleY,
                    std::max(0.0, r.width * canvas->scaleX), std::max(0.0, r.height * canvas->scaleY) };
                // The first bar in layout order wins if several contain the point; "-" is reported
                // if none does or no canvas is up.
                if (view.contains(p)) {
                    found = QString::number(bar.id) + QLatin1Char(' ') + bar.title;
                    break;
                }
            }
        }
        c.debug(QStringLiteral("hit ") + found);
    };

    // The layout editor.
    h[QStringLiteral("edit")]
        = [](IslandController& c, const Command&) { c.editor().enterEdit(true, QStringLiteral("menu")); };
    h[QStringLiteral("done")] = [](IslandController& c, const Command&) { c.editor().endEdit(QStringLiteral("test")); };
    h[QStringLiteral("put-back")] = [](IslandController& c, const Command&) { c.editor().putAllBack(); };
    h[QStringLiteral("reset")] = [](IslandController& c, const Command&) { c.editor().resetLayout(); };
    h[QStringLiteral("size")] = [](IslandController& c, const Command& cmd) {
        std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(word(cmd, 1));
        std::optional<WidgetSize> size = WidgetSizes::fromRawValue(word(cmd, 2));
        // Both names must be known; otherwise the layout stays as it is.
        if (kind && size)
            c.editor().setSize(*kind, *size);
    };
    h[QStringLiteral("maxw")] = [](IslandController& c, const Command& cmd) {
        const QString width = word(cmd, 1);
        // No argument or "off" lifts the cap, while text that is not a number sets a cap of 0.
        if (width.isEmpty() || width == QStringLiteral("off"))
            c.preferences().capWidth(c, std::nullopt);
        else
            c.preferences().capWidth(c, CommandFile::number(width).value_or(0));
        c.layout().refreshLayout(c);
    };

    // The island.
    h[QStringLiteral("geo")] = [this](IslandController& c, const Command&) { m_publish(c); };
    h[QStringLiteral("runtime-open")] = [](IslandController& c, const Command&) {
        c.input().holdOpenFromClick(c);
    };
    // One handler under two names, so closing and clicking outside take the same path here.
    auto close = [](IslandController& c, const Command&) { c.input().closeIsland(c, true); };
    h[QStringLiteral("runtime-close")] = close;
    h[QStringLiteral("runtime-outside")] = close;
    h[QStringLiteral("term-open")] = [](IslandController& c, const Command& cmd) {
        c.sessionArea().openDetail(c, CommandFile::rowID(word(cmd, 1)).value_or(0));
    };
    h[QStringLiteral("term-back")] = [](IslandController& c, const Command&) {
        c.sessionArea().closeDetail(c);
    };
    h[QStringLiteral("preview")] = [](IslandController& c, const Command& cmd) {
        c.open().holdUntil(c.now() + CommandFile::number(word(cmd, 1)).value_or(4), OpenHold::preview);
    };
    h[QStringLiteral("menu-island")] = [](IslandController& c, const Command& cmd) {
        const double seconds = CommandFile::number(word(cmd, 1)).value_or(4);
        DebugMenu::seconds() = seconds;
        // The hold has to outlast the 0.3 s delay before the menu opens as well as its own time:
        // the default of 4 gives 5.5 s.
        c.open().holdUntil(c.now() + seconds + 1.5, OpenHold::preview);
        QPointer<IslandController> island(&c);
        // The controller is the timer's context, so the call is dropped if it is destroyed first.
        // The canvas or its window can still have gone by then, hence the checks inside.
        QTimer::singleShot(300, &c, [island] {
            if (!island || !island->canvas() || !island->canvas()->window())
                return;
            const RectF bounds = island->canvas()->bounds();
            // y runs up here, so this is 120 points below the top edge, at mid-width.
            island->input().rightMouseDown(*island, { bounds.midX(), bounds.maxY() - 120 });
        });
    };
    h[QStringLiteral("island-hide")] = [](IslandController& c, const Command& cmd) {
        // With an argument, "1" hides and any other word shows. Without one the stored setting is
        // flipped; if nothing is stored it counts as shown, so the first call hides.
        const bool hidden = cmd.words.size() > 1 ? word(cmd, 1) == QStringLiteral("1")
                                                 : !c.defaults().boolean("tarnlight.island.hidden").value_or(false);
        c.setIslandHidden(hidden);
        c.debug(QStringLiteral("island-hide ") + (hidden ? QStringLiteral("true") : QStringLiteral("false")));
    };
    h[QStringLiteral("notch")] = [](IslandController& c, const Command& cmd) {
        if (word(cmd, 1) == QStringLiteral("pin")) {
            // Goes back to the real built-in notch, for instance after "notch stale" has installed
            // an altered one.
            if (std::optional<NotchScreen> builtIn = IslandScreens::findBuiltinNotch(*ScreenSource::system()))
                c.adopt(*builtIn);
            else
                c.logInput(QStringLiteral("notch pin missing"));
            return;
        }
        if (word(cmd, 1) != QStringLiteral("stale"))
            return;
        // Works on a copy, so the controller sees the altered notch only through adopt, as one
        // complete change.
        NotchScreen notch = c.notch();
        notch.holeScreen = notch.holeScreen.offsetBy(-180, 0);
        // Lowered by 14 but never under 16: 38 becomes 24, and 24 becomes 16.
        notch.safeTop = notch.safeTop - 14 > 16 ? notch.safeTop - 14 : 16;
        notch.isVirtual = false;
        c.adopt(notch);
        // Must follow adopt, since the card is to snap to the hole just installed, not the former
        // one.
        c.geometry().snapCardToHole(c);
        c.logInput(QStringLiteral("notch stale hole=%1 safeTop=%2")
                       .arg(QString::number(notch.holeScreen.minX(), 'f', 1), QString::number(notch.safeTop, 'f', 1)));
    };
}
