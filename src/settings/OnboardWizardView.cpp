#include "settings/OnboardWizardView.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "settings/OnboardWizardModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Spinner.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// One circle per step, the current one in the brand colour.
class StepDots : public QWidget {
public:
    StepDots(OnboardStep current, QWidget* parent)
        : QWidget(parent)
        , m_current(current)
    {
        setObjectName(QStringLiteral("wizard.dots"));
        int count = int(OnboardSteps::allCases.size());
        setFixedSize(count * 7 + (count - 1) * 6, 7);
    }

    // The centre of the dot of `step`, in this widget.
    static QPointF centre(OnboardStep step) { return { int(step) * 13 + 3.5, 3.5 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor other = withAlpha(Foreground::secondary(settingsContext(this).scheme), 0.28);
        for (OnboardStep step : OnboardSteps::allCases) {
            painter.setBrush(step == m_current ? Brand::orange() : other);
            painter.drawEllipse(centre(step), 3.5, 3.5);
        }
    }

private:
    OnboardStep m_current;
};

// The note line under the agent rows keeps the room of the longest outcome it can show in this
// language, never less than two lines, so a note coming or going moves nothing and a connected agent's
// note is read whole. A script's own failure text may be longer and is cut at that room.
class NoteLine : public KitLabel {
public:
    NoteLine(const QString& text, const QFont& font)
        : KitLabel(text, font, TextRole::secondary, KitLabel::Lines::wrap)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    int heightForWidth(int width) const override
    {
        const QFontMetrics metrics(font());
        int room = std::max(32, 2 * metrics.lineSpacing());
        const int inner = std::max(1, width - contentsMargins().left() - contentsMargins().right());
        for (WizardNote::Kind kind : { WizardNote::Kind::grokConnected, WizardNote::Kind::claudeConnected,
                 WizardNote::Kind::claudeHooksOnly, WizardNote::Kind::claudeConfigUnreadable,
                 WizardNote::Kind::noIsland, WizardNote::Kind::testSent }) {
            const QString text = WizardNote::of(kind).text();
            room = std::max(room, metrics.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, text).height());
        }
        return room + contentsMargins().top() + contentsMargins().bottom();
    }
    // Measured at the width the card gives it: the hint is asked for before the line is laid out.
    QSize sizeHint() const override { return { KitLabel::sizeHint().width(), heightForWidth(width) }; }
    QSize minimumSizeHint() const override { return { KitLabel::minimumSizeHint().width(), heightForWidth(width) }; }

    // The window's 460 less the page's margins (22 on each side) and the card's padding (18 on each side).
    static constexpr int width = 460 - 2 * 22 - 2 * 18;
};

KitLabel* label(const QString& text, const QFont& font, TextRole role, const QString& name,
    KitLabel::Lines lines = KitLabel::Lines::one)
{
    auto* label = new KitLabel(text, font, role, lines);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

// The footer's buttons in one row, the last one at the trailing edge after a flexible gap; when the
// row is too narrow for them at their own sizes (a longer language), the buttons that do not fit go on
// to a second row, the last one still at the trailing edge. Buttons keep their order, so the keyboard
// walk still reads leading to trailing, top to bottom. Sizes are asked of the buttons each time, so
// the rows follow the font and style they have when placed.
class WizardFooterLayout final : public QLayout {
public:
    static constexpr int rowGap = 8;

    explicit WizardFooterLayout(QWidget* parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    ~WizardFooterLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    // `gap` is the least room before the button when it shares a row with the one before it.
    void addButton(QWidget* button, int gap)
    {
        addChildWidget(button);
        m_entries.push_back({ new QWidgetItem(button), gap });
        invalidate();
    }

    void addItem(QLayoutItem* item) override { m_entries.push_back({ item, 0 }); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < int(m_entries.size()) ? m_entries[size_t(index)].item : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= int(m_entries.size()))
            return nullptr;
        QLayoutItem* item = m_entries[size_t(index)].item;
        m_entries.erase(m_entries.begin() + index);
        return item;
    }
    int count() const override { return int(m_entries.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }

    QSize sizeHint() const override
    {
        int width = 0, height = 0;
        bool first = true;
        for (const Entry& e : m_entries) {
            if (e.item->isEmpty())
                continue;
            width += e.item->sizeHint().width() + (first ? 0 : e.gap);
            height = std::max(height, e.item->sizeHint().height());
            first = false;
        }
        return { width, height };
    }
    QSize minimumSize() const override
    {
        int width = 0, height = 0;
        for (const Entry& e : m_entries) {
            if (e.item->isEmpty())
                continue;
            width = std::max(width, e.item->sizeHint().width());
            height = std::max(height, e.item->sizeHint().height());
        }
        return { width, height };
    }
    int heightForWidth(int width) const override
    {
        int height = 0;
        for (const Row& row : rows(width))
            height += (height > 0 ? rowGap : 0) + row.height;
        return height;
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        int y = rect.top();
        for (const Row& row : rows(rect.width())) {
            int x = rect.left();
            for (size_t k = 0; k < row.entries.size(); ++k) {
                const Entry& e = m_entries[row.entries[k]];
                const QSize size = e.item->sizeHint();
                if (k > 0)
                    x += e.gap;
                // The last button keeps to the trailing edge, whichever row it lands on.
                if (row.entries[k] == lastShown())
                    x = std::max(x, rect.right() + 1 - size.width());
                e.item->setGeometry(QRect(QPoint(x, y + (row.height - size.height()) / 2), size));
                x += size.width();
            }
            y += row.height + rowGap;
        }
    }

private:
    struct Entry {
        QLayoutItem* item;
        int gap;
    };
    struct Row {
        std::vector<size_t> entries;
        int height = 0;
    };

    size_t lastShown() const
    {
        for (size_t i = m_entries.size(); i-- > 0;)
            if (!m_entries[i].item->isEmpty())
                return i;
        return m_entries.size();
    }

    // Buttons in order, each on the row before unless it would pass `width`.
    std::vector<Row> rows(int width) const
    {
        std::vector<Row> rows;
        int x = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.item->isEmpty())
                continue;
            const QSize size = e.item->sizeHint();
            if (rows.empty() || x + e.gap + size.width() > width) {
                rows.emplace_back();
                x = 0;
            } else {
                x += e.gap;
            }
            rows.back().entries.push_back(i);
            rows.back().height = std::max(rows.back().height, size.height());
            x += size.width();
        }
        return rows;
    }

    std::vector<Entry> m_entries;
};

PillButton* pill(const QString& title, PillButton::Form form, const QString& name)
{
    auto* button = new PillButton(title, form);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

OnboardWizardView::OnboardWizardView(OnboardWizardModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_layout(new QVBoxLayout(this))
{
    // 22 points on every side and 10 more at top and bottom.
    m_layout->setContentsMargins(22, 32, 22, 32);
    m_layout->setSpacing(0);
    for (auto signal : { &OnboardWizardModel::stepChanged, &OnboardWizardModel::screenAllowedChanged,
             &OnboardWizardModel::revisionChanged, &OnboardWizardModel::agentsChanged,
             &OnboardWizardModel::installingChanged, &OnboardWizardModel::agentNoteChanged,
             &OnboardWizardModel::agentOnChanged })
        connect(&m_model, signal, this, [this] { scheduleRebuild(); });
    rebuildNow();
}

QString OnboardWizardView::title(OnboardStep step)
{
    switch (step) {
    case OnboardStep::welcome:
        return L(QStringLiteral("欢迎使用 tarnlight"));
    case OnboardStep::screen:
        return L(QStringLiteral("读终端窗口标题"));
    case OnboardStep::agents:
        return L(QStringLiteral("接入你的 AI agent"));
    case OnboardStep::automation:
        return L(QStringLiteral("控制「终端」（可跳过）"));
    case OnboardStep::location:
        return L(QStringLiteral("定位以后再说"));
    case OnboardStep::finish:
        return L(QStringLiteral("好了"));
    }
    return {};
}

QString OnboardWizardView::explanation(OnboardStep step)
{
    switch (step) {
    case OnboardStep::welcome:
        return L(QStringLiteral("刘海里的小组件、AI 会话和审批。下面几张便利贴把权限说清楚，可以跳过的会标出来。"));
    case OnboardStep::screen:
        return L(QStringLiteral("屏幕录制只用来读终端窗口的标题。"));
    case OnboardStep::agents:
        return L(QStringLiteral("每个 agent "
                                "一个开关，它的客户端和终端都算。在干活时小猫陪着，干完、等你批准或出错时刘海会亮一下。"
                                "以后也可以在设置里改。"));
    case OnboardStep::automation:
        return L(QStringLiteral(
            "允许 tarnlight "
            "控制「终端」后，点「前往终端」才能跳到对应标签页。现在不想开可以跳过，以后在系统设置里开。"));
    case OnboardStep::location:
        return L(QStringLiteral("天气要用大概位置时，会再单独问你。现在不问，也可以一直用手填城市。"));
    case OnboardStep::finish:
        return L(QStringLiteral("菜单栏胶囊可以隐藏或显示灵动岛。设置 › 通用里有关于、隐私说明和检查更新。"));
    }
    return {};
}

QString OnboardWizardView::symbol(OnboardStep step)
{
    switch (step) {
    case OnboardStep::welcome:
        return QStringLiteral("sparkles");
    case OnboardStep::screen:
        return QStringLiteral("macwindow");
    case OnboardStep::agents:
        return QStringLiteral("link");
    case OnboardStep::automation:
        return QStringLiteral("laptopcomputer.and.arrow.down");
    case OnboardStep::location:
        return QStringLiteral("location");
    case OnboardStep::finish:
        return QStringLiteral("checkmark.circle.fill");
    }
    return {};
}

QString OnboardWizardView::displayName(AgentID agent)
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

void OnboardWizardView::scheduleRebuild()
{
    // Never rebuilt from inside a signal of a control about to be replaced: the press that changed the
    // model is still running in it.
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            rebuildNow();
    });
}

void OnboardWizardView::rebuildNow()
{
    m_pending = false;
    // The keyboard stays on the control of the same name, or on the main button when that one is gone.
    // The window's own focus child counts, so this holds also while another window is active.
    QString focused;
    if (QWidget* focus = window()->focusWidget(); focus && m_page && m_page->isAncestorOf(focus))
        focused = focus->objectName();

    QWidget* page = makePage(m_model.step());
    page->setParent(this);

    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    m_layout->addWidget(page);
    page->show();
    ++m_builds;

    // Tab and Shift+Tab walk the controls in the order they are drawn: top to bottom, leading to trailing.
    QWidget* previous = nullptr;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    // Without a mouse the page starts on the main button; a disabled one takes nothing.
    QWidget* target = focused.isEmpty() ? nullptr : page->findChild<QWidget*>(focused);
    if (!target || !target->isEnabled())
        target = page->findChild<QWidget*>(QStringLiteral("wizard.main"));
    if (!target || !target->isEnabled()) {
        target = nullptr;
        for (QWidget* widget : page->findChildren<QWidget*>())
            if (widget->focusPolicy() != Qt::NoFocus && widget->isEnabled()) {
                target = widget;
                break;
            }
    }
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

QWidget* OnboardWizardView::makePage(OnboardStep step)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("wizard.page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(stickyCard(step));
    column->addSpacing(12);
    column->addStretch(1);
    column->addWidget(footer(step));
    return page;
}

int OnboardWizardView::tallestPage(int width)
{
    const QMargins margins = m_layout->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int tallest = 0;
    for (OnboardStep step : OnboardSteps::allCases) {
        // Measured off screen, with the fonts and texts the shown page gets.
        std::unique_ptr<QWidget> page(makePage(step));
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->ensurePolished();
        QLayout* layout = page->layout();
        layout->activate();
        int height
            = layout->hasHeightForWidth() ? layout->totalHeightForWidth(inner) : layout->totalSizeHint().height();
        tallest = std::max(tallest, height);
    }
    return tallest + margins.top() + margins.bottom();
}

QWidget* OnboardWizardView::stickyCard(OnboardStep step)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(symbol(step), Brand::orange(), 32, true), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Wrapped: a long title (German's) takes a second line rather than losing its end.
    texts->addWidget(label(title(step), systemFont(20, FontWeight::semibold), TextRole::primary,
        QStringLiteral("wizard.title"), KitLabel::Lines::wrap));
    texts->addWidget(label(explanation(step), systemFont(13), TextRole::secondary, QStringLiteral("wizard.explanation"),
        KitLabel::Lines::wrap));
    header->addLayout(texts, 1);
    column->addLayout(header);

    // Where no system settings page exists to open, the screen and automation steps offer no button.
    const bool opens = m_model.opensSettingsPages();
    if (step == OnboardStep::screen) {
        bool allowed = m_model.screenAllowed();
        if (opens) {
            auto* settings = pill(L(QStringLiteral("打开系统设置")),
                allowed ? PillButton::Form::plain : PillButton::Form::prominent,
                QStringLiteral("wizard.screenSettings"));
            connect(settings, &QAbstractButton::clicked, this, [this] { m_model.openScreenSettings(); });
            column->addWidget(settings, 0, Qt::AlignLeft);
        }
        column->addWidget(label(allowed ? L(QStringLiteral("已允许")) : L(QStringLiteral("没有允许")), systemFont(12),
            TextRole::secondary, QStringLiteral("wizard.screenStatus")));
    }
    if (step == OnboardStep::agents) {
        column->addSpacing(2);
        column->addWidget(agentRows());
    }
    if (step == OnboardStep::automation && opens) {
        auto* automation
            = pill(L(QStringLiteral("打开自动化设置")), PillButton::Form::plain, QStringLiteral("wizard.automation"));
        connect(automation, &QAbstractButton::clicked, this,
            [this] { m_model.openSettingsPage(QString::fromLatin1(automationUrl)); });
        column->addWidget(automation, 0, Qt::AlignLeft);
    }
    column->addSpacing(4);
    column->addWidget(new StepDots(step, nullptr), 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto* card = cardSurface(content, 14, false, Brand::orange());
    card->setObjectName(QStringLiteral("wizard.card"));
    return card;
}

QWidget* OnboardWizardView::agentRows()
{
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("wizard.agents"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (AgentID agent : AgentIDs::allCases) {
        auto found = m_model.agents().find(agent);
        WizardAgentState state = found == m_model.agents().end() ? WizardAgentState::missing : found->second;
        auto on = m_model.agentOn().find(agent);
        bool isOn = on == m_model.agentOn().end() ? true : on->second;
        bool active = state != WizardAgentState::missing && isOn;
        QString raw = AgentIDs::rawValue(agent);

        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("wizard.row.") + raw);
        row->setFixedHeight(26);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* icon = new IconTile(AgentIDs::symbol(agent), Brand::orange(), 24, active);
        icon->setObjectName(QStringLiteral("wizard.icon.") + raw);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        line->addWidget(label(displayName(agent), systemFont(13, FontWeight::medium),
                            active ? TextRole::primary : TextRole::secondary, QStringLiteral("wizard.name.") + raw),
            0, Qt::AlignVCenter);
        line->addSpacing(8);
        line->addStretch(1);
        if (QWidget* status = agentStatus(agent, state))
            line->addWidget(status, 0, Qt::AlignVCenter);
        auto* toggle = new BrandSwitch(BoolBinding {
            [isOn] { return isOn; },
            [this, agent](bool value) { m_model.setAgent(agent, value); },
        });
        toggle->setObjectName(QStringLiteral("wizard.switch.") + raw);
        toggle->setAccessibleName(displayName(agent));
        toggle->setFocusPolicy(Qt::StrongFocus);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }

    // A single space when there is no note, so the line keeps its place and the rows do not move.
    QString note = m_model.agentNote().text();
    auto* noteLine = new NoteLine(note.isEmpty() ? QStringLiteral(" ") : note, systemFont(12));
    noteLine->setObjectName(QStringLiteral("wizard.note"));
    column->addWidget(noteLine);
    return rows;
}

QWidget* OnboardWizardView::agentStatus(AgentID agent, WizardAgentState state)
{
    QString raw = AgentIDs::rawValue(agent);
    switch (state) {
    case WizardAgentState::oneClick: {
        if (m_model.installing() == agent) {
            auto* spinner = new Spinner(14);
            spinner->setObjectName(QStringLiteral("wizard.spinner.") + raw);
            return spinner;
        }
        auto* button
            = pill(L(QStringLiteral("一键接入")), PillButton::Form::prominent, QStringLiteral("wizard.connect.") + raw);
        button->setEnabled(!m_model.installing().has_value());
        connect(button, &QAbstractButton::clicked, this, [this, agent] { m_model.connect(agent); });
        return button;
    }
    case WizardAgentState::missing:
        return label(
            L(QStringLiteral("未安装")), systemFont(11), TextRole::secondary, QStringLiteral("wizard.status.") + raw);
    case WizardAgentState::connected:
    case WizardAgentState::soon:
    case WizardAgentState::automatic:
        return nullptr;
    }
    return nullptr;
}

QWidget* OnboardWizardView::footer(OnboardStep step)
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("wizard.footer"));
    auto* row = new WizardFooterLayout(bar);
    if (step == OnboardStep::agents || step == OnboardStep::automation || step == OnboardStep::location) {
        auto* skip = pill(L(QStringLiteral("跳过")), PillButton::Form::plain, QStringLiteral("wizard.skip"));
        connect(skip, &QAbstractButton::clicked, this, [this] {
            OnboardStep now = m_model.step();
            if (now == OnboardStep::agents || now == OnboardStep::automation || now == OnboardStep::location)
                m_model.next();
        });
        row->addButton(skip, 0);
    }
    if (step == OnboardStep::agents) {
        auto* test = pill(L(QStringLiteral("发一条测试提醒")), PillButton::Form::plain, QStringLiteral("wizard.test"));
        connect(test, &QAbstractButton::clicked, this, [this] { m_model.sendTestNotice(); });
        row->addButton(test, 10);
    }
    bool gated = step == OnboardStep::screen && !m_model.screenAllowed();
    auto* main = pill(step == OnboardStep::finish ? L(QStringLiteral("开始用")) : L(QStringLiteral("下一步")),
        gated ? PillButton::Form::plain : PillButton::Form::prominent, QStringLiteral("wizard.main"));
    main->setEnabled(!gated);
    connect(main, &QAbstractButton::clicked, this, [this] { m_model.next(); });
    // At least 8 before the main button, which keeps to the trailing edge.
    row->addButton(main, 8);
    return bar;
}
