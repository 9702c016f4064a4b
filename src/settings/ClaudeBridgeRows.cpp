/*
 * Shows the Claude Code status-line link and lets the user connect or disconnect it. The
 * constructor builds the labels, spinner and buttons once, ties five of the SettingsModel's change
 * signals to update(), and calls update() for the first fill. The buttons change nothing here
 * themselves: they ask the model to run the bridge script, and the outcome comes back through
 * those signals. update() reads the whole state again each time, so the order in which the signals
 * arrive does not matter.
 */
#include "settings/ClaudeBridgeRows.h"

#include "foundation/L10n.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Spinner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ClaudeBridgeRows::ClaudeBridgeRows(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("claudeBridgeRows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new KitLabel(
        L(QStringLiteral(
            "Claude Code 只把订阅额度（5 小时和 7 天用了多少）交给它的状态栏命令。接入会在 "
            "~/.claude/settings.json 里加一个 "
            "statusLine（先备份原文件），状态栏显示模型名和两个百分比，同时把这两个数字抄一份给 tarnlight。")),
        TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap));

    // One line: the command is another program's and may be long or hold anything.
    m_warning = new KitLabel(QString(), TextStyle::callout(), TextRole::fixed);
    m_warning->setRole(TextRole::fixed, QColor(255, 149, 0));
    m_warning->setObjectName(QStringLiteral("otherStatusLine"));
    column->addWidget(m_warning);

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(14);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_disconnect = new PillButton(L(QStringLiteral("取消接入")), PillButton::Form::plain);
    m_disconnect->setObjectName(QStringLiteral("disconnectClaude"));
    // The argument picks the direction: false disconnects, true connects.
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] { m_model.runBridgeScript(false); });
    row->addWidget(m_disconnect, 0, Qt::AlignVCenter);
    m_connect = new PillButton(L(QStringLiteral("接入 Claude Code")), PillButton::Form::prominent);
    m_connect->setObjectName(QStringLiteral("connectClaude"));
    connect(m_connect, &QAbstractButton::clicked, this, [this] { m_model.runBridgeScript(true); });
    row->addWidget(m_connect, 0, Qt::AlignVCenter);
    column->addWidget(buttons);

    m_reason = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setObjectName(QStringLiteral("connectReason"));
    column->addWidget(m_reason);

    m_message = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    m_message->setObjectName(QStringLiteral("bridgeMessage"));
    column->addWidget(m_message);

    // The braced list gives `signal` a single type, so a signal added here must have the same
    // signature as the others.
    for (auto signal : { &SettingsModel::claudeBridgeChanged, &SettingsModel::claudeOtherChanged,
             &SettingsModel::bridgeBusyChanged, &SettingsModel::bridgeMessageChanged, &SettingsModel::installsChanged })
        connect(&m_model, signal, this, &ClaudeBridgeRows::update);
    update();
}

// Characters are replaced one for one, so the length stays the same: "a\nb" becomes "a b", and
// "\r\n" becomes two spaces. The line and paragraph separators are tested by themselves because
// Unicode does not class them as control characters.
QString ClaudeBridgeRows::warningText(const QString& command)
{
    QString flat = command;
    for (QChar& c : flat) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return L10n::format(QStringLiteral("你已经设置了别的 statusLine（%@），tarnlight 不会覆盖它。"), { flat });
}

// This hides QWidget's update(), which schedules a repaint; a call through a ClaudeBridgeRows
// recomputes the rows instead.
void ClaudeBridgeRows::update()
{
    const bool busy = m_model.bridgeBusy();
    const bool connected = m_model.claudeBridge();
    // There are three cases: no value means no foreign status line, an empty string means one
    // without a command, and other text is its command.
    const std::optional<QString>& other = m_model.claudeOther();
    const auto& installs = m_model.installs();
    auto claude = installs.find(ProviderID::claude);
    // A provider missing from the map counts as not installed.
    const bool installed = claude != installs.end() && claude->second.installed;

    const bool warn = other && !other->isEmpty();
    // When the warning goes away its old text stays in the hidden label, so later code must test
    // `warn` before using that text, as the tooltip does.
    if (warn) {
        QString text = warningText(*other);
        if (m_warning->text() != text)
            m_warning->setText(text);
    }
    m_warning->setVisible(warn);
    m_spinner->setVisible(busy);
    m_disconnect->setVisible(connected);
    m_disconnect->setEnabled(!busy);
    m_connect->setVisible(!connected);
    // An empty command is still another status line: it blocks Connect without a warning.
    m_connect->setEnabled(!busy && !other && installed);
    // A disabled Connect says why. A running script shows its spinner instead; a warned-of status line
    // is named by the warning above.
    QString reason;
    // With no foreign status line and no installation, the reason is that Claude Code was not
    // found. With a foreign command such as "foo", both branches are passed over and the reason
    // stays empty, since the warning label already names it.
    if (!connected && !busy) {
        if (other && other->isEmpty())
            reason = L(
                QStringLiteral("~/.claude/settings.json 里已经有一个没写命令的 statusLine，tarnlight 不会覆盖它。"));
        else if (!other && !installed)
            reason = L(QStringLiteral("没找到 Claude Code（~/.claude）"));
    }
    if (m_reason->text() != reason)
        m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
    // In the "foo" case the reason is empty and `warn` is true, so the tooltip takes the warning's
    // text. If Connect is enabled, both are absent and the tooltip is cleared.
    m_connect->setToolTip(reason.isEmpty() && warn ? m_warning->text() : reason);
    const QString& message = m_model.bridgeMessage();
    if (m_message->text() != message)
        m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}
