/*
 * Lays out the card about the command-line tool and keeps its state rows in step with
 * SettingsModel. The rows are built once; after that four model signals lead to update(), which
 * works out the state texts and visibilities again from the model. The buttons only call the
 * model, and whatever they change there comes back through those signals. CodeLine keeps its full
 * text apart from the text QLabel shows, because the shown one is cut to the width.
 */
#include "settings/NotifyCard.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Used by the label's margins, its size hints and the width left for eliding. These must agree, or
// the text is cut too early or runs under the margin.
constexpr int codePadX = 8;
constexpr int codePadY = 4;

QColor dotColorFor(CLILink::Kind kind)
{
    switch (kind) {
    case CLILink::Kind::linked:
        return QColor::fromRgbF(0.20f, 0.78f, 0.35f);
    case CLILink::Kind::other:
        return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
    // Leaves the switch for the grey below, which also covers a value outside the enumerators.
    case CLILink::Kind::none:
        break;
    }
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f);
}

class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    // A plain field: setting it does not repaint, so the one who sets it must call update() on the
    // dot as well.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }
};

}

CodeLine::CodeLine(QString text, QWidget* parent)
    : QLabel(parent)
    , m_text(std::move(text))
{
    setFont(monospacedSystemFont(11.5));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContentsMargins(codePadX, codePadY, codePadX, codePadY);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tooltip gives the whole command while the label shows a cut one.
    setToolTip(m_text);
    QLabel::setText(m_text);
}

QSize CodeLine::sizeHint() const
{
    QFontMetrics metrics(font());
    // Measured from m_text, not from the text shown, so a line that has been cut still asks for
    // its full width. A text 200 pixels wide asks for 200 + 2 * 8 = 216.
    return { metrics.horizontalAdvance(m_text) + 2 * codePadX, metrics.height() + 2 * codePadY };
}

QSize CodeLine::minimumSizeHint() const
{
    // Room for about four average characters, so a layout can make the line much narrower than its
    // hint. With an average width of 7 that is 16 + 28 = 44 pixels.
    return { 2 * codePadX + QFontMetrics(font()).averageCharWidth() * 4, sizeHint().height() };
}

void CodeLine::elide()
{
    // A label 116 pixels wide leaves 100 for the text; one narrower than the padding leaves 0
    // instead of a negative width. Cutting starts from m_text each time, so widening brings
    // characters back.
    int room = std::max(0, width() - 2 * codePadX);
    QLabel::setText(QFontMetrics(font()).elidedText(m_text, Qt::ElideMiddle, room));
}

void CodeLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Setting the text asks for a new layout, but both size hints depend on m_text, so they stay
    // the same and the resizing does not feed itself.
    elide();
}

void CodeLine::paintEvent(QPaintEvent* event)
{
    {
        // The block ends this painter before QLabel paints: a widget can have only one active
        // painter at a time. The plate comes first so that the text lies on top of it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor plate = Foreground::primary(settingsContext(this).scheme);
        plate.setAlphaF(0.06f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, plate);
    }
    // Only when the scheme changed: setting a palette asks for another paint.
    QColor text = Foreground::primary(settingsContext(this).scheme);
    if (palette().color(QPalette::WindowText) != text) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, text);
        setPalette(palette);
    }
    QLabel::paintEvent(event);
}

NotifyCard::NotifyCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* test = resetButton(QStringLiteral("发一条试试"), [this] { m_model.testNotify(); });
    auto* card = new SettingsCard({ L(QStringLiteral("任何工具都能提醒")), QStringLiteral("bell.badge.fill"),
        L(QStringLiteral(
            "命令只往 tarnlight 的数据目录写一个小文件，tarnlight 没开时什么都不做；run 总是用原命令的退出码退出。"
            "链接只显示提醒，不会运行任何东西。")),
        test });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    card->addRow(new RowText(
        L(QStringLiteral("命令行")), L(QStringLiteral("Gemini CLI、Aider、make、脚本跑完时让刘海亮一下："))));
    // Only the title inside the quotes is translated; the command's own words must stay as they
    // are.
    card->addRow(new CodeLine(QStringLiteral("tarnlight notify --title \"") + L(QStringLiteral("构建完成"))
        + QStringLiteral("\" --status done")));
    card->addRow(new CodeLine(QStringLiteral("tarnlight run -- make test")));
    card->addRow(new RowDivider);
    card->addRow(
        new RowText(L(QStringLiteral("链接")), L(QStringLiteral("快捷指令、Raycast、浏览器扩展打开这个链接："))));
    card->addRow(new CodeLine(QStringLiteral("tarnlight://notify?title=Done&status=done")));
    card->addRow(new RowDivider);

    // 5. The tool's state: a dot and a one-line text cut in the middle.
    auto* stateRow = new QWidget;
    auto* stateLayout = new QHBoxLayout(stateRow);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->setSpacing(0);
    stateLayout->addWidget(new KitLabel(L(QStringLiteral("tarnlight 命令")), TextStyle::body(), TextRole::primary));
    stateLayout->addSpacing(12);
    stateLayout->addStretch(1);
    m_dot = new StatusDot;
    stateLayout->addWidget(m_dot, 0, Qt::AlignVCenter);
    stateLayout->addSpacing(6);
    m_status = new KitLabel(QString(), TextStyle::body(), TextRole::secondary);
    // The status can contain a file path, which must not be read as markup.
    m_status->setTextFormat(Qt::PlainText);
    stateLayout->addWidget(m_status);
    card->addRow(stateRow);

    // 6. The path line to copy, only while the link is there but off the path.
    m_copyRow = new QWidget;
    auto* copyLayout = new QHBoxLayout(m_copyRow);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    copyLayout->setSpacing(8);
    copyLayout->addWidget(new CodeLine(CommandLineSettings::pathLine()), 1);
    copyLayout->addWidget(resetButton(QStringLiteral("复制"), [this] { m_model.copyPathLine(); }));
    card->addRow(m_copyRow);

    // 7.
    auto* actions = new QWidget;
    auto* actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(8);
    actionLayout->addStretch(1);
    m_remove = resetButton(QStringLiteral("移除"), [this] { m_model.removeCLI(); });
    actionLayout->addWidget(m_remove);
    // Made without a title, as that depends on the link's kind; update() sets it.
    m_install = new PillButton(QString(), PillButton::Form::prominent);
    connect(m_install, &QAbstractButton::clicked, this, [this] { m_model.installCLI(); });
    actionLayout->addWidget(m_install);
    // Installing could only fail where the tree ships no tool: the card says so instead of offering it.
    m_notShipped = new KitLabel(L(QStringLiteral("这个安装里没有 tarnlight 命令行工具，所以没法装进 PATH。")),
        TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    m_notShipped->setTextFormat(Qt::PlainText);
    m_notShipped->setObjectName(QStringLiteral("cliNotShipped"));
    actionLayout->addWidget(m_notShipped, 1);
    card->addRow(actions);

    // 8.
    m_message = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    m_message->setTextFormat(Qt::PlainText);
    card->addRow(m_message);

    connect(&m_model, &SettingsModel::cliLinkChanged, this, &NotifyCard::update);
    connect(&m_model, &SettingsModel::cliOnPathChanged, this, &NotifyCard::update);
    connect(&m_model, &SettingsModel::cliMessageChanged, this, &NotifyCard::update);
    connect(&m_model, &SettingsModel::cliToolShippedChanged, this, &NotifyCard::update);
    // The signals report later changes only. This call fills the status, the dot's colour and the
    // install title before the card is first shown.
    update();
}

QColor NotifyCard::dotColor() const
{
    // The cast holds because the constructor puts a StatusDot in m_dot and nothing replaces it.
    // The member is a plain QWidget pointer since StatusDot is local to this source file.
    return static_cast<StatusDot*>(m_dot)->color;
}

void NotifyCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.refreshCLI();
}

// Hides QWidget::update(): a bare update() in this class reads the model again instead of
// scheduling a repaint. The call on m_dot below is the ordinary repaint.
void NotifyCard::update()
{
    const CLILink& link = m_model.cliLink();
    bool linked = link.kind == CLILink::Kind::linked;
    QString status;
    switch (link.kind) {
    case CLILink::Kind::none:
        status = L(QStringLiteral("没装"));
        break;
    case CLILink::Kind::linked:
        status = m_model.cliOnPath() ? L(QStringLiteral("已装进 ~/.local/bin"))
                                     : L(QStringLiteral("已装进 ~/.local/bin（还不在 PATH 里）"));
        break;
    case CLILink::Kind::other:
        status = L10n::format(QStringLiteral("%@ 已经是别的文件"), { QString::fromStdString(link.path) });
        break;
    }
    m_status->setText(status);
    m_status->setToolTip(status);
    static_cast<StatusDot*>(m_dot)->color = dotColorFor(link.kind);
    m_dot->update();
    // Needs both conditions: with no link, or another file in its place, the row stays hidden
    // whatever cliOnPath() says.
    m_copyRow->setVisible(linked && !m_model.cliOnPath());
    // Removal is offered only for a link of kind linked, so a different file at that path gets no
    // remove button.
    m_remove->setVisible(linked);
    QString installTitle = linked ? L(QStringLiteral("重新安装")) : L(QStringLiteral("把 tarnlight 命令装进 PATH"));
    m_install->setText(installTitle);
    m_install->setAccessibleName(installTitle);
    // The title switches between texts of different length, so the layout has to ask for the
    // button's size again.
    m_install->updateGeometry();
    // Exactly one of the button and the explanation is enabled to show. This follows the shipped
    // tool and not the link, so an existing link can still be removed where no tool is shipped.
    m_install->setVisible(m_model.cliToolShipped());
    m_notShipped->setVisible(!m_model.cliToolShipped());
    m_message->setText(m_model.cliMessage());
    // Hidden when empty, so the label takes no space of its own.
    m_message->setVisible(!m_model.cliMessage().isEmpty());
}
