/*
 * Builds the music settings page: a card to choose the player and see the current song, a card
 * with a row for each catalog player, and a permission card. The widgets are made once, apart from
 * the state badges, which are replaced when they change. A revisionChanged from the music settings
 * runs the page's showCurrent(), which refills the picker and has each row read the music centre
 * again. A choice in the picker goes back to the settings through choose(), and coming on screen
 * calls their appeared(). The settings object is held by reference and must outlive the page.
 */
#include "settings/MusicPane.h"

#include "foundation/L10n.h"
#include "settings/MusicSettings.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPages.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/music/MusicCenter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QColor green()
{
    return QColor::fromRgbF(0.20f, 0.78f, 0.35f);
}

QColor gray()
{
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f);
}

QColor orange()
{
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

// A player's application icon, or nothing: the row then shows the fallback tile instead.
class PlayerIcon final : public QWidget {
public:
    explicit PlayerIcon(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(30, 30);
    }
    void setImage(QImage image)
    {
        // A null image is accepted and clears the icon, since paintEvent() then draws nothing.
        m_image = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        // The image is drawn over the full 30 by 30 square whatever its own size, so it is usually
        // scaled; the hint makes that scaling smooth.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

KitLabel* captionLine(QWidget* parent = nullptr)
{
    auto* label = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap, parent);
    return label;
}

} // namespace

// MARK: permission row

PermissionRow::PermissionRow(const QString& title, const QString& detail, bool granted, std::function<void()> action,
    const QString& actionTitle, QWidget* parent)
    : QWidget(parent)
    , m_granted(granted)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(title, TextStyle::body(), TextRole::primary, KitLabel::Lines::wrap));
    texts->addWidget(new KitLabel(detail, TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap));
    row->addLayout(texts, 1);
    // The badge's text and colour are taken from m_granted here and not updated later, so showing
    // another state takes a new row.
    row->addWidget(new Badge(badgeText(), granted ? green() : Foreground::secondary(ColorScheme::light)), 0,
        Qt::AlignVCenter);
    // An empty action makes no button and leaves m_button null, so callers of button() have to
    // expect null.
    if (action) {
        m_button = new PillButton(actionTitle, PillButton::Form::prominent);
        connect(m_button, &QAbstractButton::clicked, this, std::move(action));
        row->addWidget(m_button, 0, Qt::AlignVCenter);
    }
}

QString PermissionRow::badgeText() const
{
    return m_granted ? L(QStringLiteral("已允许")) : L(QStringLiteral("未允许"));
}

// MARK: player row

QString MusicPlayerRow::readText(const MusicPlayer& player)
{
    // A Linux client that publishes MPRIS is read over it, beside the row's own reading.
    if (player.read.kind == MusicPlayer::ReadKind::browserTitle && !player.mprisNames.isEmpty())
        return L(QStringLiteral("读取：YouTube Music 应用的歌名、歌手、播放状态和封面来自它在会话总线上的 MPRIS 接口；"
                                "浏览器里只读前台 YouTube Music 标签页的标题（只有歌名）。"));
    // Only a browserTitle player without MPRIS names still reaches its case here; one that has
    // names was answered above.
    switch (player.read.kind) {
    case MusicPlayer::ReadKind::notification:
        return L(QStringLiteral("读取：歌名、歌手、播放状态来自它自己的系统通知（不需要权限）；封面要「自动化」权限。"));
    case MusicPlayer::ReadKind::browserTitle:
        return L(QStringLiteral("读取：浏览器里正在前台的 YouTube Music 标签页标题（只有歌名，读不到歌手和是否在播；"
                                "网页标题只写「YouTube Music」时就读不到）。"));
    case MusicPlayer::ReadKind::localFile:
        // The Linux client writes no playback record and no lyric service is set up: MPRIS is all there is.
        return L(QStringLiteral("读取：歌名、歌手、播放状态和封面来自它在会话总线上的 MPRIS 接口。它的 Linux 版不写播放记录，"
                                "也没有歌词服务可查，所以没有歌词。不发送任何账号。"));
    case MusicPlayer::ReadKind::helper:
        return L(QStringLiteral("读取：歌名、歌手和进度来自它在会话总线上的 MPRIS 接口。没有歌词服务可查，所以没有歌词。"
                                "不发送任何账号。"));
    // A player of kind none that has MPRIS names gets the same sentence as a notification player;
    // without names it leaves the switch for the closing text.
    case MusicPlayer::ReadKind::none:
        if (!player.mprisNames.isEmpty())
            return L(QStringLiteral("读取：歌名、歌手、播放状态来自它自己的系统通知（不需要权限）；封面要「自动化」权限。"));
        break;
    }
    return L(QStringLiteral("读取：读不到歌名（这个播放器没有公开接口）。"));
}

QString MusicPlayerRow::controlText(const MusicPlayer& player)
{
    if (player.scripted())
        return L(QStringLiteral("控制：AppleScript（要「自动化」权限，第一次按时会问）。"));
    return L(QStringLiteral("控制：没有公开接口，不能从这里播放或切歌。"));
}

QString MusicPlayerRow::automationText(std::optional<AutomationStatus> status)
{
    // No status means the music centre has no entry for the player; it reads the same as
    // notRunning.
    if (!status)
        return L(QStringLiteral("自动化：打开它之后才能查"));
    switch (*status) {
    case AutomationStatus::allowed:
        return L(QStringLiteral("自动化：已允许"));
    case AutomationStatus::denied:
        return L(QStringLiteral("自动化：被拒绝了"));
    case AutomationStatus::notAsked:
        return L(QStringLiteral("自动化：还没问过"));
    case AutomationStatus::notRunning:
        return L(QStringLiteral("自动化：打开它之后才能查"));
    case AutomationStatus::unknown:
        return L(QStringLiteral("自动化：查不到"));
    }
    // Reached only by a value that matches none of the cases above.
    return {};
}

MusicPlayerRow::MusicPlayerRow(MusicPlayerID player, MusicSettings& music, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_music(music)
{
    // The player's raw value as object name lets a row be found by its player.
    setObjectName(MusicPlayerIDs::rawValue(player));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    auto* iconFrame = new QWidget;
    iconFrame->setFixedSize(30, 30);
    // The icon and the fallback tile are both children of the frame, without a layout, so they lie
    // on top of each other. showCurrent() shows exactly one of them.
    m_icon = new PlayerIcon(iconFrame);
    // A still tile, exactly the frame's size: the leaning icon keeps room around itself for its lean and
    // shadow, which the frame would cut off.
    auto* fallback = new IconTile(QStringLiteral("music.note"), gray(), 30, true, iconFrame);
    // showCurrent() finds the tile by this name, so the two strings have to change together;
    // otherwise the tile would no longer be hidden behind a real icon.
    fallback->setObjectName(QStringLiteral("fallbackIcon"));
    row->addWidget(iconFrame, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_nameRow = new QHBoxLayout;
    m_nameRow->setSpacing(6);
    // Names come from the catalog; still plain text, cut to one line.
    m_name = new KitLabel(MusicCenter::player(player).name(), TextStyle::body(), TextRole::primary);
    m_nameRow->addWidget(m_name, 0, Qt::AlignVCenter);
    // The name is at index 0 and the stretch at index 1 until showCurrent() inserts the badge at
    // 1. That pushes the stretch to 2 and keeps the badge right beside the name.
    m_nameRow->addStretch(1);
    column->addLayout(m_nameRow);
    m_read = captionLine();
    // This text and the control text below depend only on the catalog entry, so they are set once
    // and showCurrent() leaves them alone.
    m_read->setText(readText(MusicCenter::player(player)));
    column->addWidget(m_read);
    m_control = captionLine();
    m_control->setText(controlText(MusicCenter::player(player)));
    column->addWidget(m_control);
    m_automation = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary);
    column->addWidget(m_automation);
    row->addLayout(column, 1);
    // Must stay last: it writes to the icon, the name row and the automation line, which all have
    // to exist by now.
    showCurrent();
}

void MusicPlayerRow::showCurrent()
{
    MusicCenter& center = m_music.center();
    const MusicPlayer& player = MusicCenter::player(m_player);
    const bool installed = center.installed().count(m_player) > 0;

    // The icon is asked for only when the player counts as installed. One that runs without being
    // in the installed set therefore shows the fallback tile, as does an installed one whose icon
    // is null.
    QImage image = installed ? center.icon(m_player) : QImage();
    m_fallback = image.isNull();
    static_cast<PlayerIcon*>(m_icon)->setImage(image);
    m_icon->setVisible(!m_fallback);
    if (auto* fallback = m_icon->parentWidget()->findChild<QWidget*>(QStringLiteral("fallbackIcon")))
        fallback->setVisible(m_fallback);

    QString text;
    QColor color;
    // The order of the tests sets the priority: running beats installed, and the browser is
    // considered only when neither holds. With a browser running and nothing installed, YouTube
    // Music gets the blue browser badge while another idle player gets the gray one.
    if (center.running(m_player)) {
        text = L(QStringLiteral("在运行"));
        color = SystemColor::blue();
    } else if (installed) {
        text = L(QStringLiteral("已安装"));
        color = green();
    } else if (m_player == MusicPlayerID::youtubeMusic && center.browserRunning()) {
        text = L(QStringLiteral("浏览器里"));
        color = SystemColor::blue();
    } else {
        text = L(QStringLiteral("未安装"));
        color = gray();
    }
    // The badge is rebuilt only when its text or colour changes, so most revisions leave it alone.
    // On the first call the stored colour is still an invalid QColor, so the test passes and the
    // first badge is made.
    if (text != m_badgeText || color != m_badgeColor) {
        m_badgeText = text;
        m_badgeColor = color;
        // Deleting null is harmless on the first call. Later the deleted widget also drops out of
        // the layout, which frees index 1 for the new badge. A pointer taken from badge() is
        // therefore not valid across a state change.
        delete m_badge;
        m_badge = new Badge(text, color);
        m_nameRow->insertWidget(1, m_badge, 0, Qt::AlignVCenter);
    }

    // The helper is built into the program, so no row offers to fetch it.
    const bool scripted = player.scripted();
    // When the line is hidden its text and colour are left as they were; they are written again
    // before it is next seen.
    m_automation->setVisible(installed && scripted);
    if (installed && scripted) {
        // Looked up with find() so that a player without an entry leaves status empty instead of
        // being taken for some default state.
        auto found = center.automation().find(m_player);
        std::optional<AutomationStatus> status;
        if (found != center.automation().end())
            status = found->second;
        m_automation->setText(automationText(status));
        // An empty optional equals neither value, so a player without an entry falls through to
        // the secondary colour, together with notAsked, notRunning and unknown.
        if (status == AutomationStatus::allowed)
            m_automation->setRole(TextRole::fixed, green());
        else if (status == AutomationStatus::denied)
            m_automation->setRole(TextRole::fixed, orange());
        else
            m_automation->setRole(TextRole::secondary);
    }
}

// MARK: page

MusicPane::MusicPane(MusicSettings& music, QWidget* parent)
    : QWidget(parent)
    , m_music(music)
{
    setObjectName(QStringLiteral("musicPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Which player to show, and what plays now.
    auto* choice = new SettingsCard({ L(QStringLiteral("显示哪个播放器")), QStringLiteral("music.note.list"),
        L(QStringLiteral("「自动」显示正在播放的那个；都没在放时显示最近暂停的那个。小猫在有播放器正在放歌时切到「听歌中」"
                         "（只认读得到播放状态的播放器）。")),
        nullptr });
    auto* pickerRow = new QWidget;
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(new KitLabel(L(QStringLiteral("优先显示")), TextStyle::body(), TextRole::primary), 1);
    m_picker = new QComboBox;
    m_picker->setAccessibleName(L(QStringLiteral("优先显示")));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // QComboBox emits activated only when the user picks an item, not when code sets the index.
    // The handler passes on the item's data, which is the tag stored by fillPicker(), and not the
    // translated title.
    connect(m_picker, &QComboBox::activated, this,
        [this](int index) { m_music.choose(m_picker->itemData(index).toString()); });
    pickerLayout->addWidget(m_picker, 0, Qt::AlignVCenter);
    choice->addRow(pickerRow);
    choice->addRow(new RowDivider);
    // The tip and the row for the current song are both added to the card; showChoice() makes
    // exactly one of them visible.
    m_tip = new CatTip(L(QStringLiteral("没有在放音乐")), CatState::sleeping, std::nullopt);
    choice->addRow(m_tip);
    m_nowRow = new QWidget;
    auto* nowLayout = new QHBoxLayout(m_nowRow);
    nowLayout->setContentsMargins(0, 0, 0, 0);
    nowLayout->setSpacing(12);
    nowLayout->addWidget(new KitLabel(L(QStringLiteral("现在")), TextStyle::body(), TextRole::primary));
    m_nowValue = new KitLabel(QString(), TextStyle::body(), TextRole::secondary);
    m_nowValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nowLayout->addWidget(m_nowValue, 1);
    choice->addRow(m_nowRow);
    m_cards.push_back(choice);

    // 2. Every player of the catalog.
    auto* players = new SettingsCard({ L(QStringLiteral("播放器")), QStringLiteral("hifispeaker.2.fill"),
        L(QStringLiteral("网易云音乐和 QQ 音乐的歌名来自它们在会话总线上报告的正在播放，不去猜。它们的 Linux 版不写播放记录，"
                         "这个版本也没有歌词服务，所以它们的歌没有歌词。没有 MPRIS 接口的播放器不能从按钮切歌。")),
        nullptr });
    // Rows follow the catalog's order. The divider is added before a row, and only if m_rows
    // already has one, so three players get two dividers and none at either end.
    for (const MusicPlayer& player : MusicCenter::players()) {
        if (!m_rows.empty())
            players->addRow(new RowDivider);
        auto* row = new MusicPlayerRow(player.id, m_music);
        m_rows.push_back(row);
        players->addRow(row);
    }
    m_cards.push_back(players);

    // 3. The window-title reading the browser reader relies on: X11 lets any program read titles.
    auto* permissions = new SettingsCard({ L(QStringLiteral("权限")), QStringLiteral("lock.shield.fill"),
        L(QStringLiteral("Apple 音乐和 Spotify 的「自动化」权限在上面各自那一行：只用来读封面、读启动时正在放的歌和控制播放，"
                         "不允许也照样能显示歌名。")),
        nullptr });
    // Granted is passed as a constant, so nothing is queried here and the badge does not change.
    // The empty action leaves the row without a button, which is why the button title can be empty
    // too.
    m_permission = new PermissionRow(L(QStringLiteral("屏幕录制（读标签页标题）")),
        L(QStringLiteral("tarnlight 已经用它读终端窗口标题；浏览器里的 YouTube Music 靠它读歌名。")), true, {},
        QString());
    permissions->addRow(m_permission);
    m_cards.push_back(permissions);

    // The page shows the cards in the order they were pushed into m_cards, so cards() lists them
    // from top to bottom.
    for (SettingsCard* card : m_cards)
        column->addWidget(card);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::music, nullptr, content, this));

    // Connected once the rows and cards exist, because showCurrent() walks over them. With the
    // page as context object, Qt drops the connection when the page is destroyed.
    connect(&m_music, &MusicSettings::revisionChanged, this, [this] { showCurrent(); });
    // The rows showed themselves as they were made.
    showChoice();
}

QWidget* MusicPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    // Set before the page is constructed, because the widgets read the context while they are
    // being made.
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new MusicPane(MusicSettings::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void MusicPane::fillPicker()
{
    // Filled without firing the choice, so showing the page writes nothing.
    QSignalBlocker blocker(m_picker);
    // The list is rebuilt on each revision, since items and selection may both have changed. The
    // blocker lasts until the function returns, so it covers clearing, adding and selecting alike.
    m_picker->clear();
    for (const auto& [tag, title] : m_music.pickerItems())
        m_picker->addItem(title, tag);
    // A stored player that has no item shows no selection.
    m_picker->setCurrentIndex(m_picker->findData(m_music.selection()));
}

void MusicPane::showCurrent()
{
    // The picker and the current song come first, then the rows; neither part relies on the other
    // having run.
    showChoice();
    for (MusicPlayerRow* row : m_rows)
        row->showCurrent();
}

void MusicPane::showChoice()
{
    // Done whether or not a song is current, because the choice of player stays available while
    // nothing plays.
    fillPicker();
    bool current = m_music.hasCurrent();
    m_tip->setVisible(!current);
    m_nowRow->setVisible(current);
    if (current) {
        // The label has one line, so the tooltip carries the same text for reading a long title in
        // full. Without a current song both keep their old text, unseen in the hidden row.
        QString line = m_music.nowLine();
        m_nowValue->setText(line);
        m_nowValue->setToolTip(line);
    }
}

void MusicPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on each show event and not just the first, so returning to the page triggers it again.
    // Changes it causes reach the widgets through revisionChanged, as nothing is redrawn here
    // directly.
    m_music.appeared();
}
