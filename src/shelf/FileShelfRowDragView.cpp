/*
 * Turns the mouse events of one shelf row into a drag out of the shelf or a reveal in the file
 * manager. A left press records where it began and whether Alt was held; moves are measured from
 * there until the distance is enough, and then the drag runs to its end inside startDrag, which
 * decides about removal. A double click takes the other path. Both paths first ask the store for
 * access to the file and put a failure into the store's message.
 */
#include "shelf/FileShelfRowDragView.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "platform/FileReveal.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <cmath>

namespace {

class QtDragStarter final : public FileShelfDragStarter {
public:
    Qt::DropAction exec(QWidget* source, QMimeData* data, const QPixmap& icon) override
    {
        // Qt deletes the drag object itself and the drag owns the data, so neither is deleted
        // here. The source widget is what a drop inside this program gets from the event, and
        // where it finds the row marker.
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        if (!icon.isNull()) {
            drag->setPixmap(icon);
            // The middle of the 32 by 32 icon, so that it sits centred under the pointer.
            drag->setHotSpot(QPoint(16, 16));
        }
        return drag->exec(Qt::CopyAction, Qt::CopyAction);
    }
};

// Works from the real path, unlike themeIcon, and is called when a drag starts rather than for
// each row made.
QPixmap fileIcon(const std::string& path)
{
    QFileIconProvider provider;
    QIcon icon = provider.icon(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))));
    return icon.pixmap(32, 32);
}

constexpr int iconSize = 14;

// Read by the name's extension only: the row is made on the main thread and must not open the file.
QPixmap themeIcon(const QString& name)
{
    // Keyed by type, so a hundred text files ask the theme once. An empty result is kept as well,
    // which spares repeated searches for a type the theme lacks. There is no lock: main thread
    // only.
    static QHash<QString, QPixmap> byType;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    auto found = byType.constFind(type.name());
    if (found != byType.constEnd())
        return *found;
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(iconSize, iconSize);
    byType.insert(type.name(), pixmap);
    return pixmap;
}

}

QPixmap FileShelfRowDragView::shippedIcon()
{
    // Drawn on the first call and then shared by the rows. If the symbol cannot be drawn, the
    // empty pixmap is what stays.
    static const QPixmap pixmap = [] {
        std::optional<QImage> image
            = SymbolCache::image(QStringLiteral("doc"), 11, FontWeight::regular, QColor::fromRgbF(1, 1, 1, 0.78f));
        return image ? QPixmap::fromImage(*image) : QPixmap();
    }();
    return pixmap;
}

QPixmap FileShelfRowDragView::iconFor(const QString& name)
{
    const QPixmap theme = themeIcon(name);
    return theme.isNull() ? shippedIcon() : theme;
}

std::shared_ptr<FileShelfDragStarter> FileShelfDragStarter::system()
{
    static auto starter = std::make_shared<QtDragStarter>();
    return starter;
}

FileShelfRowDragView::Environment FileShelfRowDragView::Environment::standard()
{
    Environment env;
    env.store = &FileShelfStore::shared();
    env.prefs = &FileShelfPrefs::shared();
    env.starter = FileShelfDragStarter::system();
    env.reveal = [](const std::string& path) { FileReveal::reveal(QFile::decodeName(QByteArray::fromStdString(path))); };
    // Asks the window system for the state now; the modifiers of the last event received could be
    // out of date after a drag.
    env.altHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); };
    return env;
}

FileShelfRowDragView::FileShelfRowDragView(FileShelfItem item, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_env(std::move(environment))
{
    // A drag from here is a shelf row's: the shelf refuses to take it back.
    setProperty(FileShelfDrag::rowMarker, true);
    setFixedHeight(28);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 4, 0);
    layout->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSize, iconSize);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_label->font();
    font.setPointSizeF(11.5);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setMinimumWidth(0);
    // The text's own width is ignored by the layout, so a long name is shortened to fit instead of
    // widening the row.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_icon);
    layout->addWidget(m_label, 1);
    refreshLabel();
}

void FileShelfRowDragView::setItem(const FileShelfItem& item)
{
    m_item = item;
    refreshLabel();
}

// Must run again whenever the name or the width changes, because the label holds the shortened
// text, not the full name.
void FileShelfRowDragView::refreshLabel()
{
    m_icon->setPixmap(iconFor(m_item.name));
    // Names are outside text: shown plain, and escaped in the tool tip, which Qt would read as rich
    // text when it looks like markup.
    QFontMetrics metrics(m_label->font());
    m_label->setText(metrics.elidedText(m_item.name, Qt::ElideMiddle, std::max(0, m_label->width())));
    setToolTip(QStringLiteral("<p style='white-space:pre'>") + m_item.name.toHtmlEscaped() + QStringLiteral("</p>"));
}

void FileShelfRowDragView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshLabel();
}

void FileShelfRowDragView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_startPoint = event->scenePosition();
    // Overwritten at each left press, so the choice made for an earlier drag does not carry over.
    m_keepAfterDrag = event->modifiers().testFlag(Qt::AltModifier);
    event->accept();
}

void FileShelfRowDragView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this event in place of the second press, so it records the same start as a press
    // does and a drag can still follow.
    m_startPoint = event->scenePosition();
    m_keepAfterDrag = event->modifiers().testFlag(Qt::AltModifier);
    openAndReveal();
    event->accept();
}

void FileShelfRowDragView::openAndReveal()
{
    FileShelfError error;
    auto access = m_env.store->accessURL(m_item, error);
    if (!access) {
        m_env.store->setMessage(L10n::format(QStringLiteral("打不开暂存文件：%@"), { error.description() }));
        return;
    }
    if (m_env.reveal)
        m_env.reveal(access->path);
}

void FileShelfRowDragView::mouseReleaseEvent(QMouseEvent* event)
{
    m_startPoint.reset();
    QWidget::mouseReleaseEvent(event);
}

void FileShelfRowDragView::mouseMoveEvent(QMouseEvent* event)
{
    // The second test matters while a drag runs: it waits in an event loop of its own, and a move
    // arriving there must not start another.
    if (!m_startPoint || m_draggingID)
        return;
    QPointF delta = event->scenePosition() - *m_startPoint;
    // Straight-line distance: 3 across and 4 down make exactly 5 and start the drag, while 3 and 3
    // make about 4.2 and do not.
    if (std::hypot(delta.x(), delta.y()) < dragDistance)
        return;
    // Cleared before the attempt, so one press tries once, even when access to the file fails.
    m_startPoint.reset();
    startDrag(event->modifiers().testFlag(Qt::AltModifier));
}

void FileShelfRowDragView::startDrag(bool altNow)
{
    FileShelfError error;
    auto access = m_env.store->accessURL(m_item, error);
    if (!access) {
        m_env.store->setMessage(L10n::format(QStringLiteral("打不开暂存文件：%@"), { error.description() }));
        return;
    }
    // Held until the drop has been answered, since the target may read the file at any time before
    // that.
    m_access = access;
    m_draggingID = m_item.id;
    // Alt at the press or at the start is enough to keep the item; the end is tested separately
    // below.
    m_keepAfterDrag = m_keepAfterDrag || altNow;

    auto* data = new QMimeData;
    data->setUrls({ access->url });
    Qt::DropAction result = m_env.starter->exec(this, data, fileIcon(access->path));

    bool altAtEnd = m_env.altHeld && m_env.altHeld();
    // A cancelled or refused drag does not return the copy action, so the item stays. The
    // preference is read after the drop, so a change made during the drag counts.
    bool remove = result == Qt::CopyAction && !m_keepAfterDrag && !altAtEnd && m_env.prefs->removeAfterDrag();
    // The id is the one taken at the start, because setItem may have put another item into this
    // row meanwhile.
    std::optional<QUuid> dragged = std::exchange(m_draggingID, std::nullopt);
    m_access.reset();
    // Last: the panel rebuilds its rows when the list changes.
    if (remove && dragged)
        m_env.store->remove(*dragged, true);
}
