#include "devtools/SelfTestShots.h"

#include "cat/CatPreview.h"
#include "cat/CatRig.h"
#include "devtools/PictureWork.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "island/SessionAreaPort.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "sessions/GrokActivity.h"
#include "sessions/GrokSessionLog.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/chat/WeChatWidget.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>
#include <nlohmann/json.hpp>

namespace {

using CommandFile::Command;
using CommandFile::word;

const QColor darkBackground(16, 16, 18);

// Folders 0700 and files 0600, as everything else in the self-test folder, written on the pictures'
// worker; a failure leaves the file missing or stale, which the script sees.
void writePNG(const QImage& image, const std::string& path)
{
    PictureWork::writePNG(image, path);
}

bool reduceMotion()
{
    return ReduceMotion::forced().value_or(ReduceMotion::systemSetting());
}

// The window of the big cat: black with round corners, on top of everything, clicks passing through.
class BigCatWindow final : public QWidget {
public:
    BigCatWindow(IslandController& island, QScreen* screen)
        : QWidget(nullptr,
            Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                | Qt::NoDropShadowWindowHint)
        , m_island(&island)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        m_host = new CatHostView(200, this);
        const double h = 200, w = 1.4 * h;
        const QRect frame = screen->geometry();
        const int width = static_cast<int>(w + 40), height = static_cast<int>(h + 30);
        setGeometry(frame.x() + (frame.width() - width) / 2, frame.y() + 90, width, height);
        m_host->setGeometry(20, 15, static_cast<int>(w), static_cast<int>(h));
        follow();
        // The island's cat may change while the big one shows it.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &BigCatWindow::follow);
        timer->start(250);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        p.fillPath(path, Qt::black);
    }

private:
    void follow()
    {
        if (m_island && m_host->rig())
            m_host->rig()->set(m_island->cat().catState(), reduceMotion());
    }

    QPointer<IslandController> m_island;
    CatHostView* m_host = nullptr;
};

void drawSheetCell(QPainter& p, int index, const SelfTestShots::Shot& shot)
{
    const QRectF cell((index % 4) * 320 + 8, (index / 4) * 250 + 8, 304, 234);
    QPainterPath plate;
    plate.addRoundedRect(cell, 16, 16);
    p.fillPath(plate, Qt::black);
    const QImage& image = shot.second;
    const double w = image.width() / 2.0, h = image.height() / 2.0;
    p.drawImage(QRectF(cell.center().x() - w / 2 + 14, cell.bottom() - 40 - h, w, h), image);
    QFont font = QGuiApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    p.drawText(QPointF(cell.left() + 14, cell.bottom() - 12), shot.first);
}

QImage iconBesideCat()
{
    QImage canvas(1680, 840, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(darkBackground);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    // The application's icon; the program's own drawing when the desktop gave the application none.
    const QRectF iconRect(10, 10, 400, 400);
    const QIcon icon = QGuiApplication::windowIcon();
    QSvgRenderer drawing(QStringLiteral(":/icons/tarnlight.svg"));
    if (!icon.isNull())
        p.drawPixmap(iconRect, icon.pixmap(800, 800), QRectF());
    else if (drawing.isValid())
        drawing.render(&p, iconRect);
    // The cat's reference box (x 4, y 13.5, 92 × 79.5 design units) as wide as the icon's glyph.
    const double h = 270.3125 / 92 * 100, k = h / 100;
    CatRig rig(h, 2);
    rig.set(CatState::waiting, true);
    if (std::optional<QImage> cat = rig.snapshot(2, false))
        p.drawImage(QRectF(630 - 50 * k, 218.984375 - 53.25 * k, cat->width() / 2.0, h), *cat);
    return canvas;
}

std::optional<QImage> chatIcon(ChatApp app)
{
    const auto& install = WeChatWatcher::shared().install();
    auto it = install.find(app);
    return it == install.end() ? std::nullopt : it->second.icon;
}

ChatVisual visual(
    ChatApp app, WeChatStatus::State state, int count, const QString& label, bool simulated, std::optional<QImage> icon)
{
    return { app, { state, count, label }, simulated, std::move(icon) };
}

// The fixed sets: one app with a few messages, one with many, one not installed, one not running.
std::vector<ChatVisual> demoSet(ChatApp first, int count)
{
    using S = WeChatStatus::State;
    return { visual(first, S::running, count, QString::number(count), true, chatIcon(first)),
        visual(ChatApp::telegram, S::running, 99, QStringLiteral("99+"), false, chatIcon(ChatApp::telegram)),
        visual(ChatApp::facebook, S::notInstalled, 0, {}, false, std::nullopt),
        visual(ChatApp::instagram, S::notRunning, 0, {}, false, std::nullopt) };
}

// Every chosen app with nothing unread, or not installed when it has no icon.
std::vector<ChatVisual> calmSet()
{
    std::vector<ChatVisual> out;
    for (ChatApp app : Prefs::shared().chatApps()) {
        std::optional<QImage> icon = chatIcon(app);
        const auto state = icon ? WeChatStatus::State::running : WeChatStatus::State::notInstalled;
        out.push_back(visual(app, state, 0, {}, false, std::move(icon)));
    }
    return out;
}

nlohmann::json sessionObject(const AgentSession& s)
{
    nlohmann::json out { { "id", s.id }, { "agent", s.agent }, { "state", std::string(text(s.state)) } };
    if (s.turnStarted)
        out["turnStarted"] = *s.turnStarted;
    if (s.turnEnded)
        out["turnEnded"] = *s.turnEnded;
    if (s.toolName)
        out["toolName"] = *s.toolName;
    if (s.toolTarget)
        out["toolTarget"] = *s.toolTarget;
    return out;
}

} // namespace

SelfTestShots::SelfTestShots(std::string folder)
    : m_folder(std::move(folder))
{
}

SelfTestShots::~SelfTestShots()
{
    delete m_bigCat.data();
}

void SelfTestShots::addCommands(std::map<QString, Handler>& h)
{
    h[QStringLiteral("catshot")] = [this](IslandController& c, const Command&) { writeCatShots(c); };
    // In turn with the pictures queued before it: a file of many "catbig" lines opens and closes its
    // windows between frames.
    h[QStringLiteral("catbig")] = [this](IslandController& c, const Command& cmd) {
        m_pictures.add([this, island = QPointer<IslandController>(&c), show = word(cmd, 1) == QStringLiteral("on")] {
            if (island)
                showBigCat(*island, show);
        });
    };
    h[QStringLiteral("chat-shot")] = [this](IslandController& c, const Command&) { writeChatShots(c); };
    h[QStringLiteral("term-dump")] = [this](IslandController& c, const Command& cmd) {
        dumpTerminal(c, CommandFile::rowID(word(cmd, 1)).value_or(0), GrokSessionLog::shared());
    };
}

QImage SelfTestShots::contactSheet(const std::vector<Shot>& shots)
{
    const int rows = static_cast<int>((shots.size() + 3) / 4);
    QImage sheet(2560, std::max(1, rows * 500), QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull())
        return sheet;
    sheet.fill(darkBackground);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(2, 2);
    for (std::size_t i = 0; i < shots.size(); ++i)
        drawSheetCell(p, static_cast<int>(i), shots[i]);
    return sheet;
}

void SelfTestShots::writeCatShots(IslandController& c)
{
    const std::string folder = m_folder + "/cat3d";
    QPointer<IslandController> island(&c);
    auto shots = std::make_shared<std::vector<Shot>>();
    m_pictures.add([folder] { makeFolders(folder); });
    // One cat a step: a rig is built and drawn whole for each.
    for (CatState state : CatStates::allCases) {
        m_pictures.add([folder, shots, state] {
            CatRig rig(150, 2);
            rig.set(state, true);
            std::optional<QImage> image = rig.snapshot(2, true);
            if (!image)
                return;
            writePNG(*image, folder + "/cat-" + CatStates::rawValue(state).toStdString() + ".png");
            shots->push_back({ CatStates::title(state) + QStringLiteral("  ") + CatStates::rawValue(state), *image });
        });
    }
    const std::pair<const char*, PointF> looks[] = {
        { "看左边 look left", { -1, 0 } },
        { "看右边 look right", { 1, 0 } },
        { "看下面 look down", { 0.4, 0.9 } },
    };
    for (const auto& [label, look] : looks) {
        m_pictures.add([shots, label = QString::fromUtf8(label), look = look] {
            CatRig rig(150, 2);
            rig.set(CatState::fishing, false);
            rig.follow(look);
            if (std::optional<QImage> image = rig.snapshot(2, false))
                shots->push_back({ label, *image });
        });
    }
    m_pictures.add([folder, shots] {
        const QImage sheet = contactSheet(*shots);
        shots->clear();
        if (sheet.isNull())
            return;
        writePNG(sheet, folder + "/gallery-still.png");
        shots->push_back({ QString(), sheet });
    });
    // Without a sheet there is no comparison and no log line either.
    m_pictures.add([folder, shots, island] {
        if (shots->empty())
            return;
        writePNG(iconBesideCat(), folder + "/icon-vs-cat.png");
        PictureWork::afterWrites(island,
            [island, folder] { island->logInput(QStringLiteral("catshot -> ") + QString::fromStdString(folder)); });
    });
}

void SelfTestShots::showBigCat(IslandController& c, bool show)
{
    if (m_bigCat) {
        m_bigCat->hide();
        m_bigCat->deleteLater();
    }
    m_bigCat = nullptr;
    if (!show)
        return;
    QScreen* screen = c.canvas() ? c.canvas()->screen() : nullptr;
    if (!screen)
        return;
    auto* window = new BigCatWindow(c, screen);
    window->show();
    m_bigCat = window;
}

void SelfTestShots::writeChatShots(IslandController& c)
{
    auto* chat = dynamic_cast<WeChatWidget*>(&WidgetRegistry::widget(WidgetKind::wechat));
    if (!chat)
        return;
    const std::string folder = m_folder + "/chat";
    makeFolders(folder);
    const std::vector<ChatVisual> live = WeChatWatcher::shared().visuals();
    const std::vector<ChatVisual> demoA = demoSet(ChatApp::wechat, 3);
    const std::vector<ChatVisual> demoB = demoSet(ChatApp::whatsapp, 2);
    const std::vector<ChatVisual> calm = calmSet();
    const SizeF medium { 184, 88 }, small { 88, 88 };
    const std::tuple<const std::vector<ChatVisual>*, SizeF, const char*> shots[] = {
        { &live, medium, "live-medium.png" },
        { &live, small, "live-small.png" },
        { &demoA, medium, "demo-medium.png" },
        { &demoA, small, "demo-small.png" },
        { &demoB, medium, "whatsapp-medium.png" },
        { &calm, medium, "calm-medium.png" },
    };
    for (const auto& [visuals, size, file] : shots) {
        if (std::optional<QImage> image = chat->image(size, *visuals, 2))
            PictureWork::writePNGNow(*image, folder + "/" + file);
    }
    c.logInput(QStringLiteral("chat-shot ") + QString::fromStdString(folder));
}

void SelfTestShots::dumpTerminal(IslandController& c, std::uint32_t row, GrokSessionLog& grok)
{
    std::optional<AgentSession> session = c.sessionArea().topSession(c, row);
    const std::string folder = m_folder + "/termdetail";
    QPointer<IslandController> island(&c);
    QPointer<GrokSessionLog> log(&grok);
    // The session is the one taken now, whatever the log read meanwhile.
    auto write = [island, log, folder, row, session] {
        if (!island)
            return;
        nlohmann::json dump { { "row", row } };
        if (session) {
            dump["session"] = sessionObject(*session);
            dump["activity"] = nullptr;
            if (session->agent == "grok" && log) {
                if (std::optional<GrokActivity> activity = log->activity(session->id))
                    dump["activity"] = activity->dumpObject();
            }
        }
        makeFolders(folder);
        try {
            writeFileAtomically(folder + "/dump.json", dump.dump(2));
        } catch (const nlohmann::json::exception&) {
            // A session field that is not UTF-8 cannot be written; the old dump stays.
        }
        island->logInput(QStringLiteral("term-dump ") + QString::number(row));
    };
    if (session && session->agent == "grok")
        grok.request(session->id, session->cwd, GrokSessionLog::Detail::Yes, GrokSessionLog::Force::Yes, write);
    else
        write();
}
