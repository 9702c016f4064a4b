/*
 * Builds the general settings page as a column of cards and supplies the small widgets and text
 * helpers they need. Handlers pass the user's choices to the settings model or the update source;
 * their change signals come back to the follow functions, which read the state again and set the
 * controls. Those functions also run once at the end of the constructor and use widgets the card
 * builders store in members, so the cards must come first. The label for release notes computes
 * its lines in one function used for both sizing and painting, so its height fits what it draws.
 * The privacy sheet exists only while it is shown, under a flag the pane and the sheet share.
 */
#include "settings/GeneralPane.h"
#include "settings/kit/LayoutCheck.h"

#include "cat/CatPreview.h"
#include "foundation/L10n.h"
#include "records/SessionPaths.h"
#include "settings/AppBundle.h"
#include "settings/PrivacySheet.h"
#include "settings/SettingsModel.h"
#include "settings/UpdateSource.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Two steps are needed because # does not expand its argument. With a build number defined as 42,
// TARNLIGHT_TEXT gives "42"; the inner macro alone would give the number macro's name.
#define TARNLIGHT_TEXT_OF(x) #x
#define TARNLIGHT_TEXT(x) TARNLIGHT_TEXT_OF(x)

// The platform's orange, for the login failure.
QColor failureOrange()
{
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

// The program's icon, drawn from its vector so it is sharp at every scale.
class AppIconView final : public QWidget {
public:
    explicit AppIconView(QWidget* parent = nullptr)
        : QWidget(parent)
        , m_svg(QStringLiteral(":/icons/tarnlight.svg"))
    {
        setFixedSize(72, 72);
        setObjectName(QStringLiteral("appIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Rendered again at each paint, into the widget's logical rectangle.
        m_svg.render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer m_svg;
};

// A row of a label and a control that keeps its natural size at the trailing end.
QWidget* labelledRow(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The label has stretch 1 and the control 0, so spare width goes to the label and pushes the
    // control to the end.
    layout->addWidget(new KitLabel(title, TextStyle::body(), TextRole::primary), 1, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// A labelled folder on one line: the path is selectable, so it can be copied, and cut at its end
// when the row is narrow (the whole path is its tooltip).
QWidget* folderRow(const QString& title, const QString& path, KitLabel*& value)
{
    // The path's label is handed back through value so the pane can keep it; the row owns it
    // through its layout.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KitLabel(title, TextStyle::body(), TextRole::primary), 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addStretch(1);
    value = new KitLabel(path, TextStyle::body(), TextRole::secondary);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setToolTip(path);
    // A long path is cut at its end; the whole path is in the tooltip.
    value->setProperty(LayoutCheck::mayElide, true);
    layout->addWidget(value, 1, Qt::AlignVCenter);
    return row;
}

// The layout is installed on the row and belongs to it; the caller only adds items.
QHBoxLayout* plainRow(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// MARK: line clamp

LineClampLabel::LineClampLabel(const QFont& font, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_maxLines(maxLines)
{
    // maxLines counts from 1. With 0 the test for the last line in linesFor() would not match, and
    // the text would not be clamped.
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), since a narrower label wraps into more lines and needs
    // more height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampLabel::setText(const QString& text)
{
    // followUpdates() sets the notes at every change of the update source; an equal text costs no
    // new layout.
    if (text == m_text)
        return;
    m_text = text;
    // The height depends on the text, so the parent layout has to measure again. A repaint alone
    // would keep the old height.
    updateGeometry();
    update();
}

QStringList LineClampLabel::linesFor(int width) const
{
    QStringList lines;
    // No lines also means a height of 0, so an empty label takes no room.
    if (m_text.isEmpty() || width <= 0)
        return lines;
    QFontMetricsF metrics(font());
    // Line feeds break as written; everything else wraps at word boundaries.
    QString text = m_text;
    // QTextLayout breaks lines at the separator character and not at a line feed. One character
    // replaces one, so positions in text still match the original.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    // A word too long for a whole line is broken inside, so it does not run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it must be set before the line's
        // length is read.
        line.setLineWidth(width);
        // With a limit of 3 this holds once two lines are collected. The layout's own break for
        // this line is ignored, as the text is cut with an ellipsis instead of wrapped.
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest, cut at its end.
            QString rest = text.mid(line.textStart());
            // Only the text up to the next line break can be shown here; more says that something
            // follows it. "a", "b", "c" and "d" on separate lines with a limit of 3 end in "c …",
            // although "c" itself fits, so the reader sees that text is left out. The second
            // elidedText handles a line that fits only without the added mark.
            QString first = rest.section(QChar::LineSeparator, 0, 0);
            bool more = first.size() < rest.size();
            QString shown = metrics.elidedText(first, Qt::ElideRight, width);
            if (more && shown == first)
                shown = metrics.elidedText(first + QStringLiteral(" …"), Qt::ElideRight, width);
            lines << shown;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // The line's length includes the separator that ended it, which must not be drawn. A blank
        // line becomes an empty string and still counts as a line.
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    return lines;
}

QStringList LineClampLabel::shownLines() const
{
    return linesFor(width());
}

int LineClampLabel::heightForWidth(int width) const
{
    // Three lines with a spacing of 14.5 make 43.5, rounded up to 44 so the last line is not
    // clipped.
    int count = int(linesFor(width).size());
    return int(std::ceil(count * QFontMetricsF(font()).lineSpacing()));
}

QSize LineClampLabel::sizeHint() const
{
    // The wish is the first written line unwrapped, up to 480; longer text wraps from there. Later
    // lines do not count, even when they are wider.
    int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text.section(QLatin1Char('\n'), 0, 0))));
    w = std::min(w, 480);
    // linesFor() returns nothing for a width of 0, so a text beginning with a line feed is
    // measured at width 1 to give it a height.
    return { w, heightForWidth(std::max(w, 1)) };
}

QSize LineClampLabel::minimumSizeHint() const
{
    // Lets a layout shrink the label below its wished width; the wrapping adapts.
    return { 1, 0 };
}

void LineClampLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // The colour is looked up at each paint and not stored, so it follows the scheme in use at
    // that time.
    painter.setPen(Foreground::tertiary(settingsContext(this).scheme));
    double spacing = QFontMetricsF(font()).lineSpacing();
    double y = 0;
    // Wrapped again for the present width. Each line takes one line spacing, the same step
    // heightForWidth() multiplies by.
    for (const QString& line : shownLines()) {
        painter.drawText(QRectF(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += spacing;
    }
}

// MARK: texts

QString GeneralPane::updateLine(const UpdateStatus& status, const std::optional<QString>& skipped)
{
    switch (status.kind) {
    case UpdateStatus::Kind::idle:
        return L(QStringLiteral("还没查过"));
    case UpdateStatus::Kind::checking:
        return L(QStringLiteral("正在检查…"));
    case UpdateStatus::Kind::upToDate:
        return L10n::format(QStringLiteral("已是最新（%@）"), { status.version });
    case UpdateStatus::Kind::available:
        // An empty optional equals no version, so with nothing skipped this falls through to the
        // line for a new version. A version newer than the skipped one does so too.
        if (skipped == status.version)
            return L10n::format(QStringLiteral("已跳过 %@"), { status.version });
        return L10n::format(QStringLiteral("有新版本 %@"), { status.version });
    case UpdateStatus::Kind::failed:
        // Already in the interface language.
        return status.message;
    case UpdateStatus::Kind::noSource:
        return L(QStringLiteral("没有设置更新源"));
    }
    // Every case above returns, so only a kind without a case gets here.
    return {};
}

QString GeneralPane::updateLine() const
{
    return updateLine(m_updates.status(), m_updates.skipped());
}

QString GeneralPane::versionText(const QString& shortVersion, const QString& build)
{
    // "2.3" and "45" give "2.3 (45)"; two empty strings give "1.0 (1)".
    return (shortVersion.isEmpty() ? QStringLiteral("1.0") : shortVersion) + QStringLiteral(" (")
        + (build.isEmpty() ? QStringLiteral("1") : build) + QLatin1Char(')');
}

QString GeneralPane::versionText() const
{
    return versionText(m_updates.localVersion(), QStringLiteral(TARNLIGHT_TEXT(TARNLIGHT_BUILD_NUMBER)));
}

QString GeneralPane::abbreviateHome(const QString& path, const QString& home)
{
    // Trailing slashes are removed so the comparisons below see one form: "/home/me/" becomes
    // "/home/me". The size check keeps a lone "/" from becoming empty.
    QString h = home;
    while (h.size() > 1 && h.endsWith(QLatin1Char('/')))
        h.chop(1);
    // A home of "/" would turn every path into "~…".
    if (h.isEmpty() || h == QLatin1String("/"))
        return path;
    if (path == h)
        return QStringLiteral("~");
    // The slash makes the match end at a folder's name: with the home "/home/me", "/home/me/x"
    // becomes "~/x" while "/home/me2/x" stays whole.
    if (path.startsWith(h + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(h.size());
    return path;
}

QString GeneralPane::projectFolder()
{
    return abbreviateHome(QString::fromStdString(AppBundle::current().projectDir()),
        QString::fromStdString(SessionPaths::home()));
}

QString GeneralPane::dataFolder()
{
    return abbreviateHome(QString::fromStdString(SessionPaths::root()), QString::fromStdString(SessionPaths::home()));
}

// MARK: page

GeneralPane::GeneralPane(SettingsModel& model, UpdateSource& updates, QWidget* parent)
    : WideContent(parent)
    , m_model(model)
    , m_updates(updates)
{
    setObjectName(QStringLiteral("generalPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A braced list is evaluated from left to right, so this is both the order in which the cards
    // are built and their order on the page.
    for (SettingsCard* card : { languageCard(), loginCard(), aboutCard(), updateCard(), privacyCard() }) {
        m_cards.push_back(card);
        column->addWidget(card);
    }
    // Takes the spare height, so the cards stay together at the top of a tall page.
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::general, nullptr, content, this));

    connect(&m_model, &SettingsModel::languageChanged, this, [this] { followLanguage(); });
    connect(&m_model, &SettingsModel::loginStatusChanged, this, [this] { followLogin(); });
    connect(&m_model, &SettingsModel::loginMessageChanged, this, [this] { followLogin(); });
    // Needs no first call below, because aboutCard() already creates the cat with the model's
    // present face.
    connect(&m_model, &SettingsModel::catFaceChanged, this, [this] { m_cat->setState(m_model.catFace()); });
    connect(&m_updates, &UpdateSource::changed, this, [this] { followUpdates(); });
    // The signals report later changes only; these calls fill in the present state, including
    // texts and visibility the builders left open.
    followLanguage();
    followLogin();
    followUpdates();
}

PrivacySheet* GeneralPane::privacySheet() const
{
    return m_sheet.data();
}

GeneralPane::~GeneralPane()
{
    // The sheet's functions read m_showPrivacy through this pane, so it is deleted while the
    // pane's members still exist. Deleting a null pointer does nothing.
    delete m_sheet.data();
}

SettingsCard* GeneralPane::languageCard()
{
    auto* card = new SettingsCard({ L(QStringLiteral("语言")), QStringLiteral("globe"),
        L(QStringLiteral("设置窗口、灵动岛、右键菜单和审批卡片都会立刻换成这个语言。「跟随系统」按 macOS 的首选语言来。")),
        nullptr });
    m_language = new QComboBox;
    m_language->setAccessibleName(L(QStringLiteral("语言")));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each language is named in its own language, whatever the interface speaks.
    for (AppLanguage language : AppLanguages::allCases) {
        QString name;
        switch (language) {
        case AppLanguage::system:
            name = L(QStringLiteral("跟随系统"));
            break;
        case AppLanguage::zhHans:
            name = QStringLiteral("简体中文");
            break;
        case AppLanguage::zhHant:
            name = QStringLiteral("繁體中文");
            break;
        case AppLanguage::en:
            name = QStringLiteral("English");
            break;
        case AppLanguage::ja:
            name = QStringLiteral("日本語");
            break;
        case AppLanguage::ko:
            name = QStringLiteral("한국어");
            break;
        case AppLanguage::de:
            name = QStringLiteral("Deutsch");
            break;
        }
        // The enumerator's number is the item's data: the handler casts it back and
        // followLanguage() searches for it. The order of the items can therefore change freely.
        m_language->addItem(name, int(language));
    }
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        auto language = AppLanguage(m_language->itemData(index).toInt());
        // activated is also sent when the present language is picked again, and that must not
        // start a language change.
        if (language != m_model.language())
            m_model.setLanguage(language);
    });
    card->addRow(labelledRow(L(QStringLiteral("语言")), m_language));
    return card;
}

SettingsCard* GeneralPane::loginCard()
{
    auto* card = new SettingsCard({ L(QStringLiteral("启动")), QStringLiteral("power"), std::nullopt, nullptr });
    // An autostart entry is on or off; nothing waits for approval, so there is no hint row to show.
    auto* toggle = new RowToggle(new RowText(L(QStringLiteral("登录时自动打开")),
                                     L(QStringLiteral("开机登录后自动显示灵动岛，不弹设置窗口。"))),
        BoolBinding { [this] { return m_model.loginEnabled(); }, [this](bool on) { m_model.setLogin(on); } });
    // Kept for followLogin(), which makes the switch read the model again. After a flip it thus
    // shows the state the model reports.
    m_login = toggle->toggle();
    m_login->setAccessibleName(L(QStringLiteral("登录时自动打开")));
    card->addRow(toggle);
    // Empty until followLogin() sets the model's message; the label is hidden while there is none.
    m_loginMessage = new KitLabel(QString(), TextStyle::callout(), TextRole::fixed, KitLabel::Lines::wrap);
    // The fixed role takes its colour from here, not from the scheme.
    m_loginMessage->setRole(TextRole::fixed, failureOrange());
    card->addRow(m_loginMessage);
    return card;
}

SettingsCard* GeneralPane::aboutCard()
{
    auto* card
        = new SettingsCard({ L(QStringLiteral("关于")), QStringLiteral("info.circle.fill"), std::nullopt, nullptr });
    auto* header = new QWidget;
    auto* row = plainRow(header, 16);
    m_icon = new AppIconView;
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Noto Sans has no rounded design; the plain bold face stands in.
    QFont name = Brand::heading();
    name.setPointSizeF(20);
    texts->addWidget(new KitLabel(QStringLiteral("tarnlight"), name, TextRole::primary));
    m_version = new KitLabel(
        L10n::format(QStringLiteral("版本 %@"), { versionText() }), TextStyle::body(), TextRole::secondary);
    m_version->setToolTip(m_version->text());
    texts->addWidget(m_version);
    texts->addWidget(
        new KitLabel(L(QStringLiteral("刘海里的小组件、AI 会话状态和审批")), TextStyle::body(), TextRole::secondary));
    row->addLayout(texts, 1);
    // The cat mirrors the mood the rail's cat shows.
    auto* frame = new QWidget;
    // The frame reserves a cell of constant size in the row, whatever size the cat's widget has.
    frame->setFixedSize(74, 54);
    m_cat = new CatPreview(m_model.catFace(), 52, frame);
    // The frame has no layout, so the cat is centred by hand: a widget 52 wide would start at x =
    // 11, one 52 high at y = 1.
    m_cat->move((74 - m_cat->width()) / 2, (54 - m_cat->height()) / 2);
    row->addWidget(frame, 0, Qt::AlignVCenter);
    card->addRow(header);
    card->addRow(new RowDivider);
    // The call also stores the path's label in m_project, as the one below does in m_data.
    card->addRow(folderRow(L(QStringLiteral("项目位置")), projectFolder(), m_project));
    card->addRow(new RowDivider);
    card->addRow(folderRow(L(QStringLiteral("数据位置")), dataFolder(), m_data));
    return card;
}

SettingsCard* GeneralPane::updateCard()
{
    auto* card = new SettingsCard({ L(QStringLiteral("检查更新")), QStringLiteral("arrow.triangle.2.circlepath"),
        PrivacyCopy::updateCheck(), nullptr });
    auto* line = new QWidget;
    auto* row = plainRow(line, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The line, the notes and the buttons' visibility are filled in by followUpdates().
    m_updateLine = new KitLabel(QString(), TextStyle::body(), TextRole::secondary);
    texts->addWidget(m_updateLine);
    m_notes = new LineClampLabel(TextStyle::caption(), 3);
    texts->addWidget(m_notes);
    row->addLayout(texts, 1);
    // The texts stretch; the row's spacing keeps more than 8 points before the buttons.
    m_check = new PillButton(L(QStringLiteral("检查更新")), PillButton::Form::prominent);
    // Asked for here, the result shows on this card, and a newer version also on the island, as
    // after the menu's check: a version skipped before is shown again when the user asks.
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_updates.check(true, true); });
    m_download = new PillButton(L(QStringLiteral("打开下载页")), PillButton::Form::plain);
    connect(m_download, &QAbstractButton::clicked, this, [this] { m_updates.openDownload(); });
    m_skip = new PillButton(L(QStringLiteral("跳过这个版本")), PillButton::Form::plain);
    // The status is read at the click, not when the button appeared, so the version skipped is the
    // one available at that moment, and any other status is left alone.
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        if (m_updates.status().kind == UpdateStatus::Kind::available)
            m_updates.skip(m_updates.status().version);
    });
    // A hidden button takes no room in the layout, so the texts get its width.
    for (PillButton* button : { m_check, m_download, m_skip })
        row->addWidget(button, 0, Qt::AlignVCenter);
    card->addRow(line);
    return card;
}

SettingsCard* GeneralPane::privacyCard()
{
    auto* card = new SettingsCard({ L(QStringLiteral("隐私说明")), QStringLiteral("hand.raised.fill"),
        L(QStringLiteral("tarnlight 不上传你的聊天内容、终端输出或密钥。额度、天气等只在你用到时向对应服务请求。")),
        nullptr });
    card->addRow(new KitLabel(PrivacyCopy::summary(), TextStyle::callout(), TextRole::secondary,
        KitLabel::Lines::wrap));
    auto* line = new QWidget;
    auto* row = plainRow(line, 0);
    // Takes the free width, which puts the button at the trailing end.
    row->addStretch(1);
    m_notice = new PillButton(L(QStringLiteral("查看完整说明")), PillButton::Form::plain);
    connect(m_notice, &QAbstractButton::clicked, this, [this] { setShowPrivacy(true); });
    row->addWidget(m_notice);
    card->addRow(line);
    return card;
}

// MARK: following

void GeneralPane::followLanguage()
{
    // Setting the index from code must not look like a change to listeners of the combo box. A
    // language without an item gives index -1, which clears the selection.
    QSignalBlocker blocker(m_language);
    m_language->setCurrentIndex(m_language->findData(int(m_model.language())));
}

void GeneralPane::followLogin()
{
    // Serves both the status and the message signal, so it reads both from the model whichever of
    // them changed.
    m_login->refresh();
    const QString& message = m_model.loginMessage();
    m_loginMessage->setText(message);
    m_loginMessage->setVisible(!message.isEmpty());
}

void GeneralPane::followUpdates()
{
    const UpdateStatus& status = m_updates.status();
    QString line = updateLine();
    m_updateLine->setText(line);
    m_updateLine->setToolTip(line);
    bool available = status.kind == UpdateStatus::Kind::available;
    // Notes are shown for an available version only; clearing them keeps those of an earlier
    // result from staying in the label.
    m_notes->setText(available ? status.notes : QString());
    m_notes->setVisible(available && !status.notes.isEmpty());
    // Disabled during a check, so a second one cannot be started from this button.
    m_check->setEnabled(status.kind != UpdateStatus::Kind::checking);
    m_download->setVisible(available);
    // With 2.0 available and also skipped, the download button stays while this one goes, and the
    // line above says the version was skipped.
    m_skip->setVisible(available && m_updates.skipped() != status.version);
}

void GeneralPane::setShowPrivacy(bool show)
{
    // The sheet's own binding calls this function too, so a repeated request for the same state
    // must end here. Otherwise a second sheet could be made.
    if (show == m_showPrivacy)
        return;
    // Set before the sheet is made, because the sheet reads this flag through its binding and has
    // to find it true.
    m_showPrivacy = show;
    if (show) {
        m_sheet = new PrivacySheet({ [this] { return m_showPrivacy; }, [this](bool on) { setShowPrivacy(on); } }, this);
        m_sheet->open();
    } else if (PrivacySheet* sheet = m_sheet.data()) {
        // Cleared first, so code that runs while the sheet hides no longer finds it through
        // privacySheet().
        m_sheet = nullptr;
        sheet->hide();
        // The request to close may come from the sheet's own handler. Deletion waits for the event
        // loop, so that handler can return before its object is gone.
        sheet->deleteLater();
    }
}
