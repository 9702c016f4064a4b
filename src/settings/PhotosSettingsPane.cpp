/*
 * Builds the photo wall's settings page and keeps it in step with the wall. The switches, the
 * interval picker and the folder dialog write through PhotoWall::update, and nothing is stored in
 * the page itself. Each PhotoWall::didChange notification reaches PhotosSettingsModel, whose
 * callback runs refresh(), and that reads the wall again and fills the controls. The constructor
 * therefore makes the controls first, then the model, and ends with one refresh() for the starting
 * values.
 */
#include "settings/PhotosSettingsPane.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/LayoutCheck.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "settings/GeneralPane.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/TextMeasure.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/photos/PhotoWall.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// A row of a label at the left and a value filling the rest of the row.
QWidget* valueRow(const QString& title, QWidget* value)
{
    // The label keeps its own size and the value has the only stretch, so a long value can never
    // squeeze the title. The row is made without a parent, and whoever adds it takes it over.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* label = new KitLabel(title, TextStyle::body(), TextRole::primary);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(label, 0, Qt::AlignVCenter);
    line->addWidget(value, 1, Qt::AlignVCenter);
    return row;
}

// Writes the text only when it differs, so a notification that changed something else leaves the
// label untouched.
template <typename View> void setText(View* view, const QString& text)
{
    if (view->text() != text)
        view->setText(text);
}

} // namespace

// MARK: model

PhotosSettingsModel::PhotosSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // Passing `this` as the observer's owner ties it to the model's lifetime, which the captured
    // `this` depends on. The tick goes up before the callback, so a callback that reads tick()
    // sees the new number.
    NotificationCenter::defaultCenter().addObserver(PhotoWall::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: label

MiddleElidedLabel::MiddleElidedLabel(const QFont& font, TextRole role, QWidget* parent)
    : KitLabel(QString(), font, role, Lines::one, parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The row decides the width; a long path never widens the card, and is cut in its middle.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setProperty(LayoutCheck::mayElide, true);
}

QString MiddleElidedLabel::shownText() const
{
    // Worked out afresh from the present width at each call, while text() keeps the whole path.
    // Nothing has to be recomputed by hand after a resize.
    return TextMeasure::elided(font(), text(), Qt::ElideMiddle, contentsRect().width());
}

// Draws the shortened text in place of the base class's painting, with the label's own font,
// colour and alignment. It uses shownText(), so what a caller reads there is what is on screen.
void MiddleElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(contentsRect(), int(alignment()), shownText());
}

// MARK: page

PhotosSettingsPane::Environment PhotosSettingsPane::Environment::standard()
{
    Environment env;
    // Runs the dialog modally and returns only when it closes.
    env.chooseFolder = [](QWidget* parent) -> std::optional<QString> {
        QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The pictures location can be empty or name a folder that was never created; the dialog
        // then starts in the home folder.
        if (pictures.isEmpty() || !QDir(pictures).exists())
            pictures = QDir::homePath();
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(pictures);
        dialog.setLabelText(QFileDialog::Accept, L(QStringLiteral("选择")));
        // An accepted dialog with nothing selected counts as cancelled, which also keeps first()
        // from being called on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    env.home = [] { return QDir::homePath(); };
    return env;
}

PhotosSettingsPane::PhotosSettingsPane(SettingsModel& model, PhotoWall& wall, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_wall(wall)
    , m_env(std::move(environment))
{
    setObjectName(QStringLiteral("photosSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new WidgetPlacementCard(model, WidgetKind::photos));

    auto* folderCard = new SettingsCard({ L(QStringLiteral("照片文件夹")), QStringLiteral("folder.fill"),
        L(QStringLiteral("只读你选的这个文件夹里的图片（JPG、PNG、HEIC、GIF…），不需要「照片」图库权限。")), nullptr });
    m_folder = new MiddleElidedLabel(TextStyle::body(), TextRole::secondary);
    folderCard->addRow(valueRow(L(QStringLiteral("文件夹")), m_folder));
    m_count = new KitLabel(QString(), TextStyle::body(), TextRole::secondary);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The whole row is kept, not just its value, because refresh() hides title and count together
    // while no folder is chosen.
    m_countRow = valueRow(L(QStringLiteral("照片")), m_count);
    folderCard->addRow(m_countRow);
    folderCard->addRow(new RowDivider);

    // The two buttons side by side while they fit, else the second under the first, each whole.
    auto* buttons = new QWidget;
    auto* line = new FlowLayout(8, buttons);
    line->setContentsMargins(0, 0, 0, 0);
    m_choose = new PillButton(L(QStringLiteral("选择文件夹…")), PillButton::Form::prominent);
    connect(m_choose, &QAbstractButton::clicked, this, [this] { pick(); });
    line->addWidget(m_choose);
    m_reveal = new PillButton(L(QStringLiteral("在访达中显示当前照片")), PillButton::Form::plain);
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { m_wall.revealCurrent(); });
    line->addWidget(m_reveal);
    folderCard->addRow(buttons);

    folderCard->addRow(new RowDivider);
    // The binding holds no value: the getter reads the wall's file whenever the switch is
    // refreshed, and the setter changes that one field through update(). `on` is captured by
    // value, so the inner function does not depend on the setter's arguments.
    auto* subfolders = new RowToggle(new RowText(L(QStringLiteral("包括子文件夹")), std::nullopt),
        BoolBinding { [this] { return m_wall.file().subfolders; },
            [this](bool on) { m_wall.update([on](PhotosFile& file) { file.subfolders = on; }); } });
    // Kept so that refresh() can block this switch's signals while it reads the value again.
    m_subfolders = subfolders->toggle();
    folderCard->addRow(subfolders);
    folderCard->addRow(new RowDivider);
    auto* shuffle = new RowToggle(new RowText(L(QStringLiteral("随机顺序")), std::nullopt),
        BoolBinding { [this] { return m_wall.file().shuffle; },
            [this](bool on) { m_wall.update([on](PhotosFile& file) { file.shuffle = on; }); } });
    m_shuffle = shuffle->toggle();
    folderCard->addRow(shuffle);
    column->addWidget(folderCard);

    auto* slideshow = new SettingsCard({ L(QStringLiteral("轮播")), QStringLiteral("timer"),
        L(QStringLiteral(
            "只在灵动岛展开、看得到照片墙时才换（0.6 秒淡入淡出）；收起后不读文件。点照片右边看下一张，左边"
            "看上一张。")),
        nullptr });
    // Each option pairs the seconds to store with the key of its localised text. Picking "1 分钟"
    // hands 60.0 to the callback as a QVariant, and 60.0 is what lands in file.interval.
    std::vector<PillPicker::Option> choices;
    for (auto [seconds, key] : { std::pair { 5.0, "5 秒" }, { 10.0, "10 秒" }, { 30.0, "30 秒" }, { 60.0, "1 分钟" } })
        choices.push_back({ seconds, L(QString::fromUtf8(key)) });
    m_interval = new PillPicker(std::move(choices), m_wall.file().interval, [this](const QVariant& value) {
        double seconds = value.toDouble();
        m_wall.update([seconds](PhotosFile& file) { file.interval = seconds; });
    });
    auto* intervalRow = new QWidget;
    auto* intervalLine = new QHBoxLayout(intervalRow);
    intervalLine->setContentsMargins(0, 0, 0, 0);
    intervalLine->setSpacing(12);
    intervalLine->addWidget(new KitLabel(L(QStringLiteral("多久换一张")), TextStyle::body(), TextRole::primary), 1);
    intervalLine->addWidget(m_interval, 0, Qt::AlignVCenter);
    slideshow->addRow(intervalRow);
    column->addWidget(slideshow);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::photos, nullptr, content, this));

    // Made after all the controls: refresh() uses their pointers, most of which have no value
    // until the lines above assign them. A control added to refresh() must be created before this
    // point.
    m_live = new PhotosSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* PhotosSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    // Has to be set before the page is constructed, since the constructor and the cards it makes
    // look the context up through their parents.
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new PhotosSettingsPane(model, PhotoWall::shared(), Environment::standard(), &staging);
    // Detaches the page before `staging` goes out of scope; a QWidget deletes its children, so the
    // page would otherwise be destroyed on return. From here the caller owns it until it gets a
    // new parent.
    pane->setParent(nullptr);
    return pane;
}

void PhotosSettingsPane::refresh()
{
    // A snapshot of the wall; the controls are filled without calling back into it.
    const PhotosFile& file = m_wall.file();
    const int count = int(m_wall.files().size());
    const int index = m_wall.index();
    const bool chosen = file.folder.has_value();

    // The label shows the path shortened against the home folder, and the tooltip carries it in
    // full, since the label may also be cut in its middle.
    setText(m_folder, chosen ? GeneralPane::abbreviateHome(*file.folder, m_env.home()) : L(QStringLiteral("未设置")));
    m_folder->setToolTip(chosen ? *file.folder : QString());
    // Without a folder the count is not rewritten; the old text stays in the hidden label until a
    // folder is chosen again.
    m_countRow->setVisible(chosen);
    if (chosen)
        setText(m_count, L10n::format(QStringLiteral("%d 张"), { count }));
    QString choose = chosen ? L(QStringLiteral("换一个文件夹…")) : L(QStringLiteral("选择文件夹…"));
    // The two texts differ in width, so a change also asks the surrounding layout to take the
    // button's size again; the flow layout may then have to wrap differently.
    if (m_choose->text() != choose) {
        m_choose->setText(choose);
        m_choose->updateGeometry();
    }
    // There is a current photo to reveal only when the index lies inside the list. With no files,
    // index 0 gives 0 < 0 and the button is hidden, as it is for a negative index.
    m_reveal->setVisible(index >= 0 && index < count);

    // The three blockers last until the function returns, then put each control's earlier signal
    // state back. Without them, filling a control from the wall could be taken for a click and
    // written back to the wall.
    QSignalBlocker subfolders(m_subfolders);
    m_subfolders->refresh();
    QSignalBlocker shuffle(m_shuffle);
    m_shuffle->refresh();
    QSignalBlocker interval(m_interval);
    m_interval->setSelection(file.interval);
}

// A missing dialog function, a cancelled dialog and an empty path all leave the stored folder as
// it was. The labels are not touched here: they follow when the wall reports its change and
// refresh() runs.
void PhotosSettingsPane::pick()
{
    std::optional<QString> folder = m_env.chooseFolder ? m_env.chooseFolder(window()) : std::nullopt;
    if (!folder || folder->isEmpty())
        return;
    QString path = *folder;
    m_wall.update([path](PhotosFile& file) { file.folder = path; });
}
