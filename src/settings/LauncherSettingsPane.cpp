#include "settings/LauncherSettingsPane.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "settings/NotesSettingsPane.h"
#include "settings/OrderArrows.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/launcher/LauncherStore.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace {

// The entry's icon, drawn into 26 × 26 points whatever size the theme gave.
class AppIconView : public QWidget {
public:
    explicit AppIconView(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(26, 26);
    }

    void setImage(const QImage& image)
    {
        if (image.cacheKey() == m_image.cacheKey())
            return;
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 26, 26), m_image);
    }

private:
    QImage m_image;
};

// The drop highlight: a 2-point orange dash of 6 on, 4 off, inside the card's rounded edge.
class DropOutline : public QWidget {
public:
    explicit DropOutline(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Brand::orange(), 2);
        // Qt counts dashes in pen widths; square caps would lengthen each dash by a width.
        pen.setDashPattern({ 3, 2 });
        pen.setCapStyle(Qt::FlatCap);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the edge: the path runs one half-width in.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13, 13);
    }
};

bool carriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

KitLabel* oneLine(const QFont& font, TextRole role)
{
    auto* label = new KitLabel(QString(), font, role);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setText(KitLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// MARK: model

LauncherSettingsModel::LauncherSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    NotificationCenter::defaultCenter().addObserver(LauncherStore::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

void LauncherSettingsModel::setDropping(bool dropping)
{
    if (dropping == m_dropping)
        return;
    m_dropping = dropping;
    if (m_changed)
        m_changed();
}

// MARK: row

LauncherAppRow::LauncherAppRow(LauncherStore& store, QString path, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_path(std::move(path))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(11);
    m_divider = new RowDivider;
    outer->addWidget(m_divider);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    m_icon = new AppIconView;
    line->addWidget(m_icon, 0, Qt::AlignVCenter);

    // Names and paths stay on one line, cut at the end: a long one never widens or deepens the row.
    auto* text = new QWidget;
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_name = oneLine(TextStyle::body(), TextRole::primary);
    m_folder = oneLine(TextStyle::caption(), TextRole::secondary);
    column->addWidget(m_name);
    column->addWidget(m_folder);
    line->addWidget(text, 1, Qt::AlignVCenter);

    m_arrows = new OrderArrows([this](int step) { m_store.move(m_path, step); }, parent);
    line->addWidget(m_arrows, 0, Qt::AlignVCenter);
    ColorScheme scheme = settingsContext(parent).scheme;
    m_open = new SymbolButton(QStringLiteral("arrow.up.forward.app"), Foreground::primary(scheme));
    m_open->setToolTip(L(QStringLiteral("打开")));
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_store.launch(m_path); });
    line->addWidget(m_open, 0, Qt::AlignVCenter);
    m_remove = new SymbolButton(QStringLiteral("trash"), Foreground::secondary(scheme));
    m_remove->setToolTip(L(QStringLiteral("移除")));
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_store.removeApp(m_path); });
    line->addWidget(m_remove, 0, Qt::AlignVCenter);
    outer->addLayout(line);
}

void LauncherAppRow::show(int index, int count)
{
    m_divider->setVisible(index > 0);
    static_cast<AppIconView*>(m_icon)->setImage(m_store.icon(m_path));
    setText(m_name, m_store.name(m_path));
    // The row stays when its file has gone, so the user sees what to remove.
    setText(
        m_folder, m_store.exists(m_path) ? QFileInfo(m_path).absolutePath() : L(QStringLiteral("找不到这个 App 了")));
    m_arrows->place(index, count);
}

// MARK: card

LauncherAppsCard::LauncherAppsCard(Fields fields, std::function<void(bool hovering)> hover,
    std::function<void(const QList<QUrl>& urls)> drop, QWidget* parent)
    : SettingsCard(std::move(fields), parent)
    , m_hover(std::move(hover))
    , m_drop(std::move(drop))
{
    setAcceptDrops(true);
    m_outline = new DropOutline(this);
    m_outline->hide();
}

void LauncherAppsCard::setOutlineShown(bool shown)
{
    if (shown) {
        m_outline->setGeometry(rect());
        m_outline->raise();
    }
    m_outline->setVisible(shown);
}

bool LauncherAppsCard::outlineShown() const
{
    return !m_outline->isHidden();
}

void LauncherAppsCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_hover(true);
}

void LauncherAppsCard::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void LauncherAppsCard::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    m_hover(false);
}

void LauncherAppsCard::dropEvent(QDropEvent* event)
{
    // Always taken: what the drop carries is the store's to judge.
    event->acceptProposedAction();
    m_hover(false);
    if (event->mimeData() && event->mimeData()->hasUrls())
        m_drop(event->mimeData()->urls());
}

void LauncherAppsCard::resizeEvent(QResizeEvent* event)
{
    SettingsCard::resizeEvent(event);
    m_outline->setGeometry(rect());
}

// MARK: page

LauncherSettingsPane::Environment LauncherSettingsPane::Environment::standard()
{
    Environment env;
    env.chooseEntries = [](QWidget* parent) {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(QStringLiteral("*.desktop"));
        dialog.setDirectory(QStringLiteral("/usr/share/applications"));
        dialog.setLabelText(QFileDialog::Accept, L(QStringLiteral("添加")));
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        return dialog.selectedFiles();
    };
    return env;
}

LauncherSettingsPane::LauncherSettingsPane(
    SettingsModel& model, LauncherStore& store, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_env(std::move(environment))
{
    setObjectName(QStringLiteral("launcherSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new WidgetPlacementCard(model, WidgetKind::launcher));

    m_card = new LauncherAppsCard(
        { L(QStringLiteral("App")), QStringLiteral("square.grid.3x3.fill"),
            L(QStringLiteral(
                "从访达把 App 拖到这张卡片上，或点「添加 App…」。用 ‹ › 调整顺序。小卡片显示 4 个、中卡片 8 "
                "个、大卡片 9 个（带名字）；放在刘海旁时，每个 App 占一格，格子里是图标和名字。")),
            nullptr },
        [this](bool hovering) { m_live->setDropping(hovering); }, [this](const QList<QUrl>& urls) { drop(urls); });

    m_tip = new CatTip(
        L(QStringLiteral("还没有 App：把 App 从访达拖到这里，或点下面的按钮。")), CatState::fishing, std::nullopt);
    m_card->addRow(m_tip);

    m_rowArea = new QWidget;
    m_rowLayout = new QVBoxLayout(m_rowArea);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(11);
    m_card->addRow(m_rowArea);
    m_card->addRow(new RowDivider);

    auto* addRow = new QWidget;
    auto* line = new QHBoxLayout(addRow);
    line->setContentsMargins(0, 0, 0, 0);
    m_add = new PillButton(L(QStringLiteral("添加 App…")), PillButton::Form::prominent);
    connect(m_add, &QAbstractButton::clicked, this, [this] { pick(); });
    line->addWidget(m_add, 0, Qt::AlignVCenter);
    line->addStretch(1);
    m_dropHint = new KitLabel(L(QStringLiteral("松开就添加")), TextStyle::callout(), TextRole::fixed);
    m_dropHint->setRole(TextRole::fixed, Brand::orange());
    m_dropHint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps its place while hidden, so the row does not shift as a drag comes and goes.
    QSizePolicy keep = m_dropHint->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_dropHint->setSizePolicy(keep);
    line->addWidget(m_dropHint, 0, Qt::AlignVCenter);
    m_card->addRow(addRow);

    column->addWidget(m_card);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::launcher, nullptr, content, this));

    m_live = new LauncherSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* LauncherSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new LauncherSettingsPane(model, LauncherStore::shared(), Environment::standard(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void LauncherSettingsPane::refresh()
{
    // An entry listed twice in a hand-edited file shows once; removing it removes every copy.
    std::vector<QString> apps;
    for (const QString& path : m_store.file().apps) {
        if (std::find(apps.begin(), apps.end(), path) == apps.end())
            apps.push_back(path);
    }
    m_tip->setVisible(apps.empty());

    std::map<QString, LauncherAppRow*> kept;
    for (LauncherAppRow* row : m_rows)
        kept.emplace(row->path(), row);
    std::vector<LauncherAppRow*> next;
    next.reserve(apps.size());
    const int count = int(apps.size());
    for (int i = 0; i < count; ++i) {
        const QString& path = apps[std::size_t(i)];
        LauncherAppRow* row;
        if (auto found = kept.find(path); found != kept.end()) {
            row = found->second;
            kept.erase(found);
        } else {
            row = new LauncherAppRow(m_store, path, m_rowArea);
        }
        row->show(i, count);
        if (m_rowLayout->indexOf(row) != i) {
            m_rowLayout->removeWidget(row);
            m_rowLayout->insertWidget(i, row);
        }
        row->setVisible(true);
        next.push_back(row);
    }
    // Later, as the press that removed the entry may still be running in its row.
    for (auto& [path, row] : kept) {
        m_rowLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows = std::move(next);
    m_rowArea->setVisible(!m_rows.empty());

    m_card->setOutlineShown(m_live && m_live->dropping());
    m_dropHint->setVisible(m_live && m_live->dropping());
}

void LauncherSettingsPane::pick()
{
    QStringList chosen = m_env.chooseEntries ? m_env.chooseEntries(window()) : QStringList();
    if (!chosen.isEmpty())
        m_store.add(chosen);
}

void LauncherSettingsPane::drop(const QList<QUrl>& urls)
{
    // One call per entry, as each arrives: the store posts once per call that pinned something.
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            m_store.add({ url.toLocalFile() });
    }
}
