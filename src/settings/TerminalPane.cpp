/*
 * Builds the terminal settings page as a column of cards, from the switches for the followed
 * agents down to what jumping back to a terminal can reach. Values flow from SettingsModel's
 * change signals into the update() methods, while the approval pickers and the hook buttons call
 * the model. Both hook cards are one class fed through a struct of callbacks, so HookCard itself
 * does not depend on the model. AgentSwitchCard stands apart: it reads and writes AgentSwitch
 * directly and loads again each time it is shown.
 */
#include "settings/TerminalPane.h"

#include "foundation/L10n.h"
#include "records/AgentFolders.h"
#include "records/ApprovalConfig.h"
#include "records/SessionPaths.h"
#include "sessions/AgentSwitch.h"
#include "settings/GeneralPane.h"
#include "settings/NotifyCard.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/Spinner.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Paints a filled circle over its whole fixed size of 8 by 8. It is local to this file, which is
// why HookCard stores it as a plain QWidget pointer and casts it back.
class HookDot : public QWidget {
public:
    explicit HookDot(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    // A bare field that triggers no repaint: whoever changes it must call update() on the dot as
    // well, as HookCard::update() does.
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

QString agentName(AgentID agent)
{
    switch (agent) {
    case AgentID::grok:
        return QStringLiteral("Grok CLI");
    case AgentID::claude:
        return QStringLiteral("Claude Code");
    case AgentID::codex:
        return QStringLiteral("Codex");
    case AgentID::deepseek:
        return QStringLiteral("DeepSeek Harness");
    case AgentID::hermes:
        return QStringLiteral("Hermes");
    case AgentID::workbuddy:
        return QStringLiteral("WorkBuddy");
    }
    return {};
}

// Makes a row without margins and hands its layout back through the second argument, so the caller
// can fill it. The row has no parent yet, so the caller must place it somewhere that takes
// ownership.
QWidget* hbox(int spacing, QHBoxLayout** layout)
{
    auto* row = new QWidget;
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return row;
}

// A label on the left, a value on the right; the value is plain text.
// Program names as the interface language lists them ("tmux, WezTerm, Kitty and xterm").
QString names(const QStringList& programs)
{
    return L10n::locale().createSeparatedList(programs);
}

// File paths and text from the model end up in the value label. Plain text format keeps Qt from
// guessing that such a string is markup.
RowLabeled* labelled(const QString& label, const QString& value)
{
    auto* row = new RowLabeled(new KitLabel(label, TextStyle::body(), TextRole::primary), value);
    row->valueLabel()->setTextFormat(Qt::PlainText);
    return row;
}

// The wording for a missing agent is passed in because each hook names its own program and folder.
// The broken case leaves the switch to reach the shared line at the end, which carries the problem
// text.
QString statusText(const HookStatus& status, const QString& noAgent)
{
    switch (status.kind) {
    case HookStatus::Kind::noAgent:
        return noAgent;
    case HookStatus::Kind::notInstalled:
        return L(QStringLiteral("没安装"));
    case HookStatus::Kind::installed:
        return L(QStringLiteral("已安装"));
    case HookStatus::Kind::broken:
        break;
    }
    return L10n::format(QStringLiteral("有问题：%@"), { status.problem });
}

}

// An empty probe is replaced by the real lookup, so m_probe can be called without a check. A
// caller that passes its own decides which agents count as missing.
AgentSwitchCard::AgentSwitchCard(QWidget* parent, Probe probe)
    : QWidget(parent)
    , m_probe(probe ? std::move(probe) : Probe([](AgentID agent) { return WizardAgentProbe::state(agent); }))
{
    auto* card = new SettingsCard({ L(QStringLiteral("跟着哪些 AI agent")), QStringLiteral("person.2.fill"),
        L(QStringLiteral("每个 agent 一个开关，它的客户端和终端都算。Grok CLI 还要装下面的钩子。")) });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    // Puts a divider between rows but not above the first, whichever agent that is.
    bool first = true;
    for (AgentID agent : AgentIDs::allCases) {
        if (!first)
            card->addRow(new RowDivider);
        first = false;
        QHBoxLayout* layout;
        auto* row = hbox(10, &layout);
        row->setObjectName(QStringLiteral("agentRow.") + AgentIDs::rawValue(agent));
        auto* symbol = new SymbolView(
            AgentIDs::symbol(agent), 13, QFont::Normal, Foreground::secondary(settingsContext(this).scheme));
        symbol->setFixedWidth(18);
        layout->addWidget(symbol, 0, Qt::AlignVCenter);
        layout->addWidget(new KitLabel(agentName(agent), TextStyle::body(), TextRole::primary), 0, Qt::AlignVCenter);
        // Hidden until load() has asked the probe, so no agent is called missing before it was
        // looked for.
        auto* missing = new KitLabel(L(QStringLiteral("未安装")), TextStyle::callout(), TextRole::secondary);
        missing->setObjectName(QStringLiteral("missing"));
        missing->setVisible(false);
        layout->addWidget(missing, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        // The getter answers from m_on and takes an agent without an entry as on, which is the
        // state before the first load(). The setter stores the choice through AgentSwitch and in
        // the map, so the next read is right without another load(). The agent is captured by
        // value because the loop variable is gone by then.
        auto* toggle = new BrandSwitch({ [this, agent] {
                                            auto it = m_on.find(agent);
                                            return it == m_on.end() || it->second;
                                        },
            [this, agent](bool on) {
                AgentSwitch::set(agent, on);
                m_on[agent] = on;
            } });
        toggle->setObjectName(QStringLiteral("agentSwitch.") + AgentIDs::rawValue(agent));
        toggle->setAccessibleName(agentName(agent));
        layout->addWidget(toggle, 0, Qt::AlignVCenter);
        // Both maps need an entry for each agent in allCases: show() indexes them with [], which
        // would insert a null pointer for an absent one and then dereference it.
        m_switches[agent] = toggle;
        m_missing[agent] = missing;
        card->addRow(row);
    }
}

// Loading on each show, not once in the constructor, picks up agents that were installed or
// switched while the page was hidden.
void AgentSwitchCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

// Fills both maps for an agent before show() reads them. Every probe result other than missing
// counts as installed.
void AgentSwitchCard::load()
{
    for (AgentID agent : AgentIDs::allCases) {
        m_on[agent] = AgentSwitch::isOn(agent);
        m_installed[agent] = m_probe(agent) != WizardAgentState::missing;
        show(agent);
    }
}

// Brings one row in line with the maps. The name hides QWidget::show() inside this class, so
// showing the card itself needs the qualified call.
void AgentSwitchCard::show(AgentID agent)
{
    m_switches[agent]->refresh();
    // Looked up with find() so that an agent not yet probed stays unmarked and gains no entry by
    // being asked about.
    auto it = m_installed.find(agent);
    m_missing[agent]->setVisible(it != m_installed.end() && !it->second);
}

// Lays out the card once; later changes only go through update(). The status, busy, message and
// text callbacks must be set, since update() already calls them at the end of this constructor and
// an empty std::function throws. The run callback is needed from the first click on either button.
HookCard::HookCard(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    auto* card = new SettingsCard({ m_fields.title, QStringLiteral("link"), m_fields.footer });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    QHBoxLayout* statusLayout;
    auto* value = hbox(6, &statusLayout);
    m_dot = new HookDot;
    m_dot->setObjectName(QStringLiteral("dot"));
    statusLayout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = new KitLabel(QString(), TextStyle::body(), TextRole::secondary);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    statusLayout->addWidget(m_status, 0, Qt::AlignVCenter);
    QHBoxLayout* rowLayout;
    auto* statusRow = hbox(0, &rowLayout);
    rowLayout->addWidget(new KitLabel(L(QStringLiteral("状态")), TextStyle::body(), TextRole::primary));
    rowLayout->addSpacing(12);
    rowLayout->addStretch(1);
    rowLayout->addWidget(value);
    card->addRow(statusRow);
    card->addRow(new RowDivider);

    auto* fileRow = labelled(m_fields.fileLabel, m_fields.file);
    fileRow->valueLabel()->setObjectName(QStringLiteral("file"));
    // Lets the user select the path with the mouse and copy it.
    fileRow->valueLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->addRow(fileRow);

    QHBoxLayout* buttons;
    auto* buttonRow = hbox(8, &buttons);
    m_spinner = new Spinner(14);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    buttons->addWidget(m_spinner, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_uninstall = new PillButton(L(QStringLiteral("卸载")), PillButton::Form::plain);
    m_uninstall->setObjectName(QStringLiteral("uninstall"));
    // The same callback serves both buttons: false removes the hook, true installs it.
    connect(m_uninstall, &QAbstractButton::clicked, this, [this] { m_fields.run(false); });
    buttons->addWidget(m_uninstall);
    // Starts without a label because the wording depends on the status; update() sets it.
    m_install = new PillButton(QString(), PillButton::Form::prominent);
    m_install->setObjectName(QStringLiteral("install"));
    connect(m_install, &QAbstractButton::clicked, this, [this] { m_fields.run(true); });
    buttons->addWidget(m_install);
    card->addRow(buttonRow);

    // Script output and problem texts come from outside: shown as text, never as markup.
    m_message = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextFormat(Qt::PlainText);
    card->addRow(m_message);
    // Has to stay last, as it dereferences the dot, labels, spinner and buttons made above.
    update();
}

// Green for installed, orange for broken and grey for the rest, so a hook that was never installed
// does not look like a fault.
QColor HookCard::dotColor(const HookStatus& status)
{
    switch (status.kind) {
    case HookStatus::Kind::installed:
        return QColor::fromRgbF(0.20f, 0.78f, 0.35f);
    case HookStatus::Kind::broken:
        return QColor::fromRgbF(1.0f, 0.58f, 0.0f);
    case HookStatus::Kind::noAgent:
    case HookStatus::Kind::notInstalled:
        break;
    }
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f);
}

// Returns the colour now on the dot, not one worked out from the current status. The cast holds
// because the constructor assigns m_dot a HookDot and nothing replaces it.
QColor HookCard::dotColor() const
{
    return static_cast<HookDot*>(m_dot)->color;
}

// Asks the callbacks for the present state and changes only what differs, so a signal that brings
// nothing new causes no repaint or new layout. It hides QWidget::update(): calling it on a
// HookCard reads the fields again and does not ask for a repaint of the card.
void HookCard::update()
{
    HookStatus status = m_fields.status();
    bool busy = m_fields.busy();
    auto* dot = static_cast<HookDot*>(m_dot);
    QColor color = dotColor(status);
    if (dot->color != color) {
        dot->color = color;
        dot->update();
    }
    QString text = m_fields.text(status);
    if (m_status->text() != text)
        m_status->setText(text);
    m_spinner->setVisible(busy);
    using Kind = HookStatus::Kind;
    // Removing needs something to remove, so a broken hook can be uninstalled as well as an
    // installed one. While a script runs both buttons are off, which keeps a second run from
    // starting here.
    m_uninstall->setEnabled(!busy && status.kind != Kind::notInstalled && status.kind != Kind::noAgent);
    // Only an installed hook offers to install again. A broken one shows the plain install label,
    // and pressing it runs the same callback.
    QString install = status.kind == Kind::installed ? L(QStringLiteral("重新安装")) : L(QStringLiteral("安装"));
    if (m_install->text() != install) {
        m_install->setText(install);
        // The two labels differ in length, so the layout is told to ask for the button's size
        // again.
        m_install->updateGeometry();
    }
    // Without the agent there is nothing to hook into, so installing is off too. For a hook that
    // is merely not installed, this is the one button enabled.
    m_install->setEnabled(!busy && status.kind != Kind::noAgent);
    QString message = m_fields.message();
    if (m_message->text() != message)
        m_message->setText(message);
    // An empty message hides the label, so it takes no room under the buttons.
    m_message->setVisible(!message.isEmpty());
}

TerminalPane::TerminalPane(SettingsModel& model, QWidget* parent, AgentSwitchCard::Probe probe)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("terminalPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made under the page so the cards take the page's context (embedded or not) as they are built.
    m_column = new QWidget;
    auto* page = new SettingsPage(SettingsPane::terminal, nullptr, m_column, this);
    outer->addWidget(page);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1.
    m_agents = new AgentSwitchCard(m_column, std::move(probe));
    m_agents->setObjectName(QStringLiteral("agentsCard"));
    column->addWidget(m_agents);

    // 2.
    auto* approval = new SettingsCard({ L(QStringLiteral("审批")), QStringLiteral("checkmark.shield.fill"),
        L(QStringLiteral(
            "「跟随终端」：终端会问你的，就在终端里批准，刘海会提醒你并能一键跳回去；开着完全访问的会话直接运行。"
            "「在刘海批准」：开着完全访问的会话，每次先在刘海点批准才运行，点拒绝就拦下；终端本来就会问的仍在终端批准，"
            "免得批两次。10 分钟没人管就照常运行；tarnlight 没开时不会拦。也可以在灵动岛上右键切换。")) },
        m_column);
    approval->setObjectName(QStringLiteral("approvalCard"));
    m_approval = approval;
    // Builds one approval row and returns it with its picker. The shell flag travels into the
    // callback and tells the model which of the two modes to set: false for file edits, true for
    // terminal commands.
    auto picker = [this](bool shell, const QString& title, const QString& detail) {
        std::vector<PillPicker::Option> options { { int(ApprovalMode::follow), L(QStringLiteral("跟随终端")) },
            { int(ApprovalMode::always), L(QStringLiteral("在刘海批准")) } };
        // Made with no selection; update() at the end of the constructor chooses the pill from the
        // model.
        auto* pills = new PillPicker(std::move(options), QVariant(),
            [this, shell](const QVariant& value) { m_model.setApproval(shell, ApprovalMode(value.toInt())); });
        QHBoxLayout* layout;
        auto* row = hbox(8, &layout);
        layout->addWidget(new RowText(title, detail), 1, Qt::AlignVCenter);
        layout->addWidget(pills, 0, Qt::AlignVCenter);
        return std::pair { row, pills };
    };
    auto [editsRow, edits] = picker(false, L(QStringLiteral("文件改动")),
        L(QStringLiteral("Grok 改文件前，刘海自动展开显示改动（红绿 diff），点「批准」或「拒绝」。")));
    auto [shellRow, shell] = picker(
        true, L(QStringLiteral("终端命令")), L(QStringLiteral("Grok 跑终端命令前，先在刘海里给你看命令。")));
    m_edits = edits;
    m_edits->setObjectName(QStringLiteral("editsPicker"));
    m_shell = shell;
    m_shell->setObjectName(QStringLiteral("shellPicker"));
    approval->addRow(editsRow);
    approval->addRow(new RowDivider);
    approval->addRow(shellRow);
    column->addWidget(approval);

    // 3.
    m_grok = new HookCard(
        {
            L(QStringLiteral("Grok CLI 钩子")),
            L(QStringLiteral("会话状态和审批都靠它。只新建这一个文件，不改 ~/.grok/config.toml；卸载就是删掉它。"
                             "开着的 Grok 会话要重启，或在里面输入 /hooks 再按 r 才生效。")),
            L(QStringLiteral("钩子文件")),
            QStringLiteral("~/.grok/hooks/brightmoor.json"),
            [this] { return m_model.hook(); },
            [this] { return m_model.hookBusy(); },
            [this] { return m_model.hookMessage(); },
            &TerminalPane::hookText,
            [this](bool install) { m_model.runHookScript(install); },
        },
        m_column);
    m_grok->setObjectName(QStringLiteral("grokHookCard"));
    column->addWidget(m_grok);

    // 4.
    m_claude = new HookCard(
        {
            L(QStringLiteral("Claude Code 钩子")),
            L(QStringLiteral("可选。不装也能看到 Claude Code 在干活；装上后，等你批准时刘海也会提醒。只在 "
                             "~/.claude/settings.json 的 hooks 里加 tarnlight 自己的条目（先备份原文件），"
                             "你的其它设置和钩子都不动；卸载只删这些条目。开着的 Claude Code 会话重启后生效。")),
            L(QStringLiteral("设置文件")),
            claudeSettingsPath(),
            [this] { return m_model.claudeHook(); },
            [this] { return m_model.claudeHookBusy(); },
            [this] { return m_model.claudeHookMessage(); },
            &TerminalPane::claudeHookText,
            [this](bool install) { m_model.runClaudeHookScript(install); },
        },
        m_column);
    m_claude->setObjectName(QStringLiteral("claudeHookCard"));
    column->addWidget(m_claude);

    // The notice command line belongs with the hooks: both are how tools reach the island.
    m_notify = new NotifyCard(m_model, m_column);
    m_notify->setObjectName(QStringLiteral("notifyCard"));
    column->addWidget(m_notify);

    // 5.
    auto* jump = new SettingsCard(
        { L(QStringLiteral("跳回终端")), QStringLiteral("arrow.uturn.backward.circle.fill"), std::nullopt }, m_column);
    jump->setObjectName(QStringLiteral("jumpCard"));
    m_jump = jump;
    // The value starts empty and its label is kept, because update() writes it from the model. The
    // same goes for the screen recording row below.
    auto* automation = labelled(L(QStringLiteral("控制「终端」")), QString());
    m_automation = automation->valueLabel();
    m_automation->setObjectName(QStringLiteral("automationValue"));
    jump->addRow(automation);
    jump->addRow(new RowDivider);
    auto* screen = labelled(L(QStringLiteral("屏幕录制（读终端窗口标题）")), QString());
    m_screen = screen->valueLabel();
    m_screen->setObjectName(QStringLiteral("screenValue"));
    jump->addRow(screen);
    jump->addRow(new RowDivider);
    // What the terminal bridge reaches down to the tab or pane here.
    jump->addRow(labelled(L(QStringLiteral("精确到标签页/分屏")), names({ "tmux", "WezTerm", "Kitty", "xterm" })));
    jump->addRow(new RowDivider);
    jump->addRow(labelled(L(QStringLiteral("打开对应窗口")), names({ "VS Code", "Cursor", "Windsurf", "Zed" })));
    jump->addRow(new RowDivider);
    jump->addRow(
        labelled(L(QStringLiteral("只激活 App")), names({ "Ghostty", "Warp", "Alacritty", "Hyper", "Tabby" })));
    column->addWidget(jump);
    column->addStretch(1);

    // Three groups of signals, each refreshing only its own part: this one the pickers and
    // permission texts, the other two one hook card each. With the pane as context object, Qt
    // drops the connections when the pane is destroyed.
    auto follow = [this] { update(); };
    connect(&m_model, &SettingsModel::editsModeChanged, this, follow);
    connect(&m_model, &SettingsModel::shellModeChanged, this, follow);
    connect(&m_model, &SettingsModel::terminalAutomationChanged, this, follow);
    connect(&m_model, &SettingsModel::screenRecordingChanged, this, follow);
    auto grok = [this] { m_grok->update(); };
    connect(&m_model, &SettingsModel::hookChanged, this, grok);
    connect(&m_model, &SettingsModel::hookBusyChanged, this, grok);
    connect(&m_model, &SettingsModel::hookMessageChanged, this, grok);
    auto claude = [this] { m_claude->update(); };
    connect(&m_model, &SettingsModel::claudeHookChanged, this, claude);
    connect(&m_model, &SettingsModel::claudeHookBusyChanged, this, claude);
    connect(&m_model, &SettingsModel::claudeHookMessageChanged, this, claude);
    // Signals report only later changes, so the starting values are read here. The hook cards
    // already filled themselves in their own constructors.
    update();
}

// Kept by hand in the order the constructor adds the cards, so a card added, moved or removed
// there needs the same change here.
QList<QWidget*> TerminalPane::cards() const
{
    return { m_agents, m_approval, m_grok, m_claude, m_notify, m_jump };
}

// Refreshes the two pickers and the two permission values; the hook cards have their own update().
// Like HookCard's, it hides QWidget::update().
void TerminalPane::update()
{
    // The pickers offer only follow and always, and what gets selected is the result of shown(),
    // not the raw mode.
    m_edits->setSelection(int(shown(m_model.editsMode())));
    m_shell->setSelection(int(shown(m_model.shellMode())));
    const QString& automation = m_model.terminalAutomation();
    // An empty string from the model means that the permission has not been checked yet, and is
    // worded that way.
    QString text = automation.isEmpty() ? L(QStringLiteral("未检测")) : automation;
    if (m_automation->text() != text)
        m_automation->setText(text);
    QString screen = m_model.screenRecording() ? L(QStringLiteral("已允许")) : L(QStringLiteral("没有允许"));
    if (m_screen->text() != screen)
        m_screen->setText(screen);
}

// Static and with the signature of the card's text callback, so it is passed as a plain function
// pointer with nothing captured.
QString TerminalPane::hookText(const HookStatus& status)
{
    return statusText(status, L(QStringLiteral("没找到 Grok CLI（~/.grok）")));
}

QString TerminalPane::claudeHookText(const HookStatus& status)
{
    return statusText(status, L(QStringLiteral("没找到 Claude Code（~/.claude）")));
}

// For display only: the folder comes from AgentFolders, so the path follows wherever that points.
// With home /home/u and the folder /home/u/.claude it reads "~/.claude/settings.json". The card
// receives it once, when the pane is built.
QString TerminalPane::claudeSettingsPath()
{
    QString path = QDir(QString::fromStdString(AgentFolders::claudeConfigDir())).filePath(QStringLiteral("settings.json"));
    return GeneralPane::abbreviateHome(path, QString::fromStdString(SessionPaths::home()));
}
