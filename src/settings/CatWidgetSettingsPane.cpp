/*
 * Builds the cat widget's settings page and keeps it in step with a CatWidgetCenter. The
 * constructor lays out the cards once, then creates a CatWidgetSettingsModel whose observer calls
 * refresh() when the centre posts its change notification. refresh() copies the centre's state
 * into the controls already on the page, so nothing is rebuilt. Input goes the other way: the
 * follow toggle calls the centre's setter, and the cat page button changes the pane of the
 * SettingsModel. make() builds the same page over the shared centre and returns it without a
 * parent.
 */
#include "settings/CatWidgetSettingsPane.h"

#include "cat/CatMood.h"
#include "cat/CatPreview.h"
#include "cat/CatWidgetCenter.h"
#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

// MARK: model

CatWidgetSettingsModel::CatWidgetSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // The count goes up before the callback runs, so a callback that reads tick() sees the new
    // value. The check is needed because calling an empty std::function throws.
    NotificationCenter::defaultCenter().addObserver(CatWidgetCenter::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: page

CatWidgetSettingsPane::CatWidgetSettingsPane(SettingsModel& model, CatWidgetCenter& center, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_center(center)
{
    setObjectName(QStringLiteral("catWidgetSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Where the widget sits.
    column->addWidget(new WidgetPlacementCard(model, WidgetKind::cat,
        L(QStringLiteral("和刘海旁边的小猫互不影响：可以只要一个，也可以两个都要。也可以在灵动岛上右键「编辑小组件…」，从面板把它拖进来。"))));

    // 2. The cat now, with why.
    auto* previewRow = new QWidget;
    previewRow->setObjectName(QStringLiteral("catWidgetPreviewCard"));
    auto* row = new QHBoxLayout(previewRow);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(18);
    m_previewFrame = new QWidget;
    m_previewFrame->setObjectName(QStringLiteral("catWidgetPreview"));
    m_previewFrame->setFixedSize(108, 80);
    m_preview = new CatPreview(m_center.state(), previewHeight, m_previewFrame);
    // The frame has a fixed size and no layout, so the preview is centred by hand, once. A preview
    // that comes out 76 high gets (80 - 76) / 2 = 2 pixels above it.
    m_preview->move((108 - m_preview->width()) / 2, (80 - m_preview->height()) / 2);
    row->addWidget(m_previewFrame, 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    m_title = new KitLabel(QString(), systemFont(17, FontWeight::bold), TextRole::primary);
    words->addWidget(m_title);
    // The height cap set below is rounded up: a line spacing of 18.4 gives 55.2 for three lines,
    // hence 56, where cutting to 55 could clip the last one.
    m_reason = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    // Reasons can run long (a project path, a tool's arguments): at most three lines.
    m_reason->setMaximumHeight(int(std::ceil(QFontMetricsF(TextStyle::callout()).lineSpacing() * reasonLines)));
    words->addWidget(m_reason);
    row->addLayout(words, 1);
    column->addWidget(cardSurface(previewRow, 14, false, Brand::orange()));

    // 3. What each size shows.
    auto* sizes = new SettingsCard({ L(QStringLiteral("每个尺寸显示什么")), QStringLiteral("square.resize"),
        L(QStringLiteral(
            "原因和时间线只来自真实信号（会话、审批、聊天角标、番茄钟、音乐）；时间线只记在内存里，退出就清空。")),
        nullptr });
    sizes->addRow(new RowText(L(QStringLiteral("小")), L(QStringLiteral("只有小猫"))));
    sizes->addRow(new RowDivider);
    sizes->addRow(new RowText(
        L(QStringLiteral("中")), L(QStringLiteral("小猫 + 现在的状态 + 为什么（哪个工具、哪个项目在跑…）"))));
    sizes->addRow(new RowDivider);
    sizes->addRow(new RowText(L(QStringLiteral("大")),
        L(QStringLiteral("大一点的小猫 + 状态 + 持续多久 + 原因；有状态变化时加一条最近 30 分钟的时间线"))));
    column->addWidget(sizes);

    // 4. Motion.
    auto* motion = new SettingsCard({ L(QStringLiteral("动作")), QStringLiteral("cursorarrow.motionlines"),
        L(QStringLiteral(
            "只在灵动岛展开、看得到组件时动；收起、锁屏时暂停。系统打开「减弱动态效果」时只显示静态姿势。")),
        nullptr });
    // The binding reads and writes the centre directly, so the page holds no copy of the follow
    // flag that could drift from it.
    auto* follow = new RowToggle(
        new RowText(L(QStringLiteral("跟着指针看")), L(QStringLiteral("摸鱼、等待时，头和眼睛跟着鼠标转"))),
        BoolBinding { [this] { return m_center.file().follow; }, [this](bool on) { m_center.setFollow(on); } });
    m_follow = follow->toggle();
    m_follow->setAccessibleName(L(QStringLiteral("跟着指针看")));
    motion->addRow(follow);
    motion->addRow(new RowDivider);
    m_catPage = new PillButton(L(QStringLiteral("打开「小猫」页")), PillButton::Form::plain);
    connect(m_catPage, &QAbstractButton::clicked, this, [this] { m_model.setPane(SettingsPane::cat); });
    auto* notchRow = new QWidget;
    auto* notch = new QHBoxLayout(notchRow);
    notch->setContentsMargins(0, 0, 0, 0);
    notch->setSpacing(12);
    notch->addWidget(new RowText(L(QStringLiteral("刘海旁边的小猫")), L(QStringLiteral("在「小猫」页单独开关"))), 1,
        Qt::AlignVCenter);
    notch->addWidget(m_catPage, 0, Qt::AlignVCenter);
    motion->addRow(notchRow);
    column->addWidget(motion);
    // The stretch takes the spare height, which keeps the cards at their own height at the top.
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::catWidget, nullptr, content, this));

    // This comes after the controls are built because its callback, refresh(), dereferences the
    // preview, both labels and the switch. As a child of the pane, the model is destroyed with it.
    m_live = new CatWidgetSettingsModel([this] { refresh(); }, this);
    // The title and reason labels were created empty, and the observer reports later changes
    // alone, so the first fill has to be made here.
    refresh();
}

// The caller gets a widget without a parent and must give it one or delete it. The detaching
// before the return matters: a pane still parented to `staging` would be deleted with it at the
// end of this function, leaving the caller a dangling pointer.
QWidget* CatWidgetSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new CatWidgetSettingsPane(model, CatWidgetCenter::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

// Two parts "a" and "b" give "a · b". An empty list joins to an empty string, and then the trigger
// text for the current state is used instead.
QString CatWidgetSettingsPane::reasonText(const CatWidgetCenter& center)
{
    QString joined = center.reasonParts().join(QStringLiteral(" · "));
    return joined.isEmpty() ? CatStates::trigger(center.state()) : joined;
}

// The state is read once, so the preview and the title show the same mood within one pass.
void CatWidgetSettingsPane::refresh()
{
    const CatState state = m_center.state();
    m_preview->setState(state);
    m_title->setText(L10n::format(QStringLiteral("现在：%@"), { CatStates::title(state) }));
    m_reason->setText(reasonText(m_center));
    m_follow->refresh();
}
