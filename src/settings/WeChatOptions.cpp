/*
 * Builds the chat widget's options: a row for each chat app with a check and an open button, then
 * a switch for message notices. Clicks go to the model or the watcher and leave the row itself
 * alone; the model's signals lead to showCurrent(), which reads both again and rewrites all rows.
 * The check button paints just its focus ring, while its symbols and text are child widgets.
 */
#include "settings/WeChatOptions.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/SystemFont.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shows an app's icon, stretched to a fixed 16 × 16 square whatever the image's own size.
class IconMark final : public QWidget {
public:
    explicit IconMark(QImage image, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setFixedSize(16, 16);
        setObjectName(QStringLiteral("chatIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Icons are usually larger than the square, and scaling them down without smoothing leaves
        // jagged edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

KitLabel* tertiaryNote(const QString& text)
{
    // The second caption font: 10 points, as the kit's caption.
    return new KitLabel(text, TextStyle::caption(), TextRole::tertiary, KitLabel::Lines::wrap);
}

} // namespace

// Adding the mark to the row's layout makes it a child of the button, so the button owns it from
// then on.
ChatAppCheck::ChatAppCheck(ChatApp app, QWidget* mark, QWidget* parent)
    : QAbstractButton(parent)
    , m_app(app)
{
    setObjectName(ChatApps::rawValue(app));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(ChatApps::title(app));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* checkFrame = new QWidget;
    checkFrame->setFixedSize(16, 16);
    // The children let the mouse through, so a press anywhere in the row lands on the button
    // itself.
    checkFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both symbols sit in one fixed frame and setSelected() shows one of them, so the row does not
    // shift when the state changes.
    m_on = new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, int(FontWeight::regular), Brand::orange(), checkFrame);
    QColor off = Foreground::secondary(ColorScheme::light);
    off.setAlphaF(off.alphaF() * 0.6f);
    m_off = new SymbolView(QStringLiteral("circle"), 15, int(FontWeight::regular), off, checkFrame);
    row->addWidget(checkFrame, 0, Qt::AlignVCenter);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    m_line = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary);
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_line, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the first visibility; until then neither symbol is hidden and both would be drawn.
    setSelected(false);
}

void ChatAppCheck::setSelected(bool selected)
{
    m_selected = selected;
    m_on->setVisible(selected);
    m_off->setVisible(!selected);
    // The button is not made checkable, so Qt has no checked state to report; assistive tools get
    // it from this description.
    setAccessibleDescription(selected ? QStringLiteral("on") : QStringLiteral("off"));
}

void ChatAppCheck::setLine(const QString& line)
{
    m_line->setText(line);
    m_line->setToolTip(line);
}

void ChatAppCheck::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = Brand::orange();
    ring.setAlphaF(0.5f);
    painter.setPen(QPen(ring, 1.5));
    // The inset is half the pen's width, which keeps the full 1.5 stroke inside the widget instead
    // of clipping its outer half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
}

QWidget* WeChatOptions::chatMark(ChatApp app, const WeChatWatcher& watcher)
{
    auto found = watcher.install().find(app);
    // An app can be listed without an icon or with an empty image; both cases fall through to the
    // symbol.
    if (found != watcher.install().end() && found->second.icon && !found->second.icon->isNull())
        return new IconMark(*found->second.icon);
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("chatSymbol"));
    frame->setFixedSize(16, 16);
    auto* symbol = new SymbolView(ChatApps::symbol(app), 12, int(FontWeight::medium),
        Foreground::secondary(ColorScheme::light), frame);
    symbol->setObjectName(ChatApps::symbol(app));
    // The frame has no layout, so the symbol is centred by hand: one 12 wide lands at x 2.
    symbol->move((16 - symbol->width()) / 2, (16 - symbol->height()) / 2);
    return frame;
}

WeChatOptions::WeChatOptions(SettingsModel& model, WeChatWatcher& watcher, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_watcher(watcher)
{
    setObjectName(QStringLiteral("wechatOptions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new KitLabel(L(QStringLiteral("卡片上显示")), TextStyle::callout(), TextRole::primary));
    column->addWidget(tertiaryNote(L(QStringLiteral("勾选后出现在卡片上。没勾的不显示，装没装都一样。"))));
    for (ChatApp app : ChatApps::allCases) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* check = new ChatAppCheck(app, chatMark(app, m_watcher));
        // Changes just the model; the check mark itself is set in showCurrent().
        connect(check, &QAbstractButton::clicked, this, [this, app] { m_model.toggleChat(app); });
        layout->addWidget(check, 1);
        auto* open = new PillButton(L10n::format(QStringLiteral("打开 %@"), { ChatApps::title(app) }),
            PillButton::Form::plain);
        connect(open, &QAbstractButton::clicked, this, [this, app] { m_watcher.activate(app); });
        layout->addWidget(open, 0, Qt::AlignVCenter);
        // The two lists grow together, so one index names the same app in both; showCurrent()
        // depends on that.
        m_checks.push_back(check);
        m_open.push_back(open);
        column->addWidget(row);
    }
    auto* toggle = new RowToggle(new KitLabel(L(QStringLiteral("有新消息时弹出通知")), TextStyle::callout(), TextRole::primary),
        BoolBinding { [this] { return m_model.wechatNotices(); },
            [this](bool on) {
                // Written before refresh(), so that whatever the refresh sets off already reads
                // the new choice.
                m_model.prefs().setWechatNotices(on);
                m_model.refresh();
                m_model.cheer();
            } });
    m_notices = toggle->toggle();
    m_notices->setAccessibleName(L(QStringLiteral("有新消息时弹出通知")));
    column->addWidget(toggle);
    column->addWidget(tertiaryNote(L(QStringLiteral(
        "数字来自这些 App 自己的 Dock 角标（系统 LaunchServices 提供，不需要任何权限）；不读聊天内容、不碰它们的文件。"))));

    // All four signals lead to the same full rewrite, so their order does not matter.
    // noticesChanged belongs here because the switch is enabled by the model's general notices
    // setting.
    for (auto signal : { &SettingsModel::chatAppsChanged, &SettingsModel::wechatNoticesChanged,
             &SettingsModel::noticesChanged, &SettingsModel::wechatLineChanged })
        connect(&m_model, signal, this, [this] { showCurrent(); });
    // The rows are built with empty lines and unset checks; this fills them for the first time.
    showCurrent();
}

QWidget* WeChatOptions::make(SettingsModel& model)
{
    return new WeChatOptions(model, WeChatWatcher::shared());
}

void WeChatOptions::showCurrent()
{
    const std::vector<ChatApp>& apps = m_model.chatApps();
    for (size_t i = 0; i < m_checks.size(); ++i) {
        ChatApp app = m_checks[i]->app();
        m_checks[i]->setSelected(std::find(apps.begin(), apps.end(), app) != apps.end());
        // The line reads title, version and status, as in "Name 1.2 · status"; without a version
        // the space before it goes too, giving "Name · status".
        QString line = ChatApps::title(app);
        QString version = m_watcher.versionText(app);
        if (!version.isEmpty())
            line += QLatin1Char(' ') + version;
        line += QStringLiteral(" · ") + m_watcher.statusLine(app);
        m_checks[i]->setLine(line);
        m_open[i]->setVisible(m_watcher.canOpen(app));
    }
    m_notices->refresh();
    // Disabling leaves the switch's stored value alone, so the choice is still there when notices
    // are turned on again.
    m_notices->setEnabled(m_model.notices());
}
