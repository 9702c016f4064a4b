/*
 * Lays out the shelf panel: a header, then either the drop prompt or the file list, then the
 * message, the spinner and the action tray. The buttons only call the store or the runtime, and
 * the view changes when their signals come back. Those signals all end in `refresh`, which derives
 * visibility and tints from the current state; a change of items rebuilds the rows first. Rows are
 * added in batches over several event loop turns, and a generation number stops batches meant for
 * an older list.
 */
#include "shelf/FileShelfPanelContent.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // Scales the colour's own alpha instead of replacing it: 0.5 at a factor of 0.2 gives 0.1.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QPixmap symbol(const QString& name, double size, const QColor& color, FontWeight weight = FontWeight::regular)
{
    auto image = SymbolCache::image(name, size, weight, color);
    // An unknown symbol gives a null pixmap, which `Tray` allows for when it places its captions.
    return image ? QPixmap::fromImage(*image) : QPixmap();
}

// A box whose background is a rounded rectangle of the accent at a tint that may change.
class TintBox : public QWidget {
public:
    TintBox(QColor accent, double radius, QWidget* parent)
        : QWidget(parent)
        , m_accent(accent)
        , m_radius(radius)
    {
    }
    // Setting this does not repaint; `refresh` calls `update` afterwards. At zero or below nothing
    // is drawn.
    double tint = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (tint <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_accent, tint));
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_accent;
    double m_radius;
};

// The action tiles, laid out as the runtime maps drop points: its tiles shifted by the content's
// left padding.
class Tray : public QWidget {
public:
    Tray(FileShelfRuntime& runtime, const FileShelfPanelContent::Style& style, QWidget* parent)
        : QWidget(parent)
        , m_runtime(runtime)
        , m_style(style)
    {
        // Taken from the runtime's tray bounds, so the painted tiles stay as tall as the area
        // those bounds describe.
        setFixedHeight(int(FileShelfRuntime::trayTop - FileShelfRuntime::trayBottom));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont caption = m_style.caption;
        // One point below the caption size but at least 6. A font set in pixels reports -1 here
        // and so also ends at 6.
        caption.setPointSizeF(std::max(6.0, caption.pointSizeF() - 1));
        QFontMetricsF metrics(caption);
        for (const auto& [tile, rect] : m_runtime.tiles()) {
            // Only the horizontal place and the width come from the runtime's tile; vertically a
            // tile fills the tray.
            QRectF box(rect.minX() - FileShelfRuntime::trayLeft, 0, rect.width, height());
            bool lit = m_runtime.highlight() == tile.key();
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(m_style.accent, lit ? 0.23 : 0.1));
            p.drawRoundedRect(box, 9, 9);
            QString name = tile.kind == FileShelfTarget::Kind::airDrop ? L(QStringLiteral("隔空投送"))
                : tile.kind == FileShelfTarget::Kind::zip              ? L(QStringLiteral("压缩为 ZIP"))
                                                                       : tile.shortcut;
            QString icon = tile.kind == FileShelfTarget::Kind::airDrop ? QStringLiteral("airplay.audio")
                : tile.kind == FileShelfTarget::Kind::zip              ? QStringLiteral("archivebox")
                                                                       : QStringLiteral("square.stack.3d.up");
            QPixmap glyph = symbol(icon, 11, m_style.accent, FontWeight::semibold);
            // The pixmap's size is in device pixels, so it is divided by its ratio to get layout
            // units. A missing glyph still reserves 11, which keeps its caption in line with the
            // others.
            double glyphHeight = glyph.isNull() ? 11 : glyph.height() / glyph.devicePixelRatio();
            // Centres glyph, a gap of 1 and caption as one block in the tile.
            double top = box.center().y() - (glyphHeight + 1 + metrics.height()) / 2;
            if (!glyph.isNull()) {
                double w = glyph.width() / glyph.devicePixelRatio();
                p.drawPixmap(QPointF(box.center().x() - w / 2, top), glyph);
            }
            p.setFont(caption);
            p.setPen(m_style.accent);
            // Leaves 3 units free on each side; a longer shortcut name ends in an ellipsis.
            QString line = metrics.elidedText(name, Qt::ElideRight, box.width() - 6);
            p.drawText(QRectF(box.x() + 3, top + glyphHeight + 1, box.width() - 6, metrics.height()),
                Qt::AlignHCenter | Qt::AlignTop, line);
        }
    }

private:
    FileShelfRuntime& m_runtime;
    FileShelfPanelContent::Style m_style;
};

// One list row: the draggable file, the pin and remove buttons, on a faint rounded plate.
class RowPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.055f));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QToolButton* iconButton(const QString& name, const QString& label, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(symbol(name, 13, color)));
    // The button shows only an icon, so the label is given to assistive tools and as the tooltip.
    button->setAccessibleName(label);
    button->setToolTip(label);
    return button;
}

}

FileShelfPanelContent::FileShelfPanelContent(FileShelfRuntime& runtime, FileShelfStore& store, FileShelfPrefs& prefs,
    Style style, FileShelfRowDragView::Environment rows, QWidget* parent)
    : QWidget(parent)
    , m_runtime(runtime)
    , m_store(store)
    , m_prefs(prefs)
    , m_style(std::move(style))
    , m_rowEnv(std::move(rows))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.58f);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(symbol(QStringLiteral("tray.fill"), 13, m_style.accent));
    auto* title = new QLabel(L(QStringLiteral("文件暂存")), this);
    title->setFont(m_style.headline);
    title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,242)"));
    auto* undo = new QPushButton(L(QStringLiteral("撤销移除")), this);
    undo->setFlat(true);
    undo->setFocusPolicy(Qt::NoFocus);
    undo->setStyleSheet(QStringLiteral("color: %1; border: none").arg(m_style.accent.name()));
    m_undo = undo;
    m_close = iconButton(QStringLiteral("xmark.circle.fill"), L(QStringLiteral("关闭")), secondary, this);
    header->addWidget(glyph);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_undo);
    header->addWidget(m_close);
    stack->addLayout(header);

    auto* prompt = new TintBox(m_style.accent, 12, this);
    auto* promptStack = new QVBoxLayout(prompt);
    promptStack->setSpacing(6);
    promptStack->addStretch(1);
    auto* arrow = new QLabel(prompt);
    arrow->setPixmap(symbol(QStringLiteral("arrow.down.to.line"), 20, m_style.accent));
    arrow->setAlignment(Qt::AlignCenter);
    auto* drag = new QLabel(L(QStringLiteral("将文件拖到这里")), prompt);
    QFont callout = m_style.callout;
    callout.setWeight(QFont::Medium);
    drag->setFont(callout);
    drag->setAlignment(Qt::AlignCenter);
    drag->setStyleSheet(QStringLiteral("color: rgba(255,255,255,242)"));
    auto* note = new QLabel(L(QStringLiteral("暂存只保留文件引用。")), prompt);
    note->setFont(m_style.caption);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: rgba(255,255,255,148)"));
    promptStack->addWidget(arrow);
    promptStack->addWidget(drag);
    promptStack->addWidget(note);
    promptStack->addStretch(1);
    m_prompt = prompt;
    // Prompt and list both have a stretch of 1, but `refresh` shows just one of them, and that one
    // takes the spare height.
    stack->addWidget(m_prompt, 1);

    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* listBox = new TintBox(m_style.accent, 12, nullptr);
    m_rowsHost = listBox;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    // Pushes the rows to the top. It stays the last layout item: `rebuildRows` leaves it in place
    // and rows are inserted before it.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(m_rowsHost);
    // The scroll area fills the widget it holds with the window colour, a light grey that hid the
    // rows' buttons on the dark panel: the list shows the panel through it.
    m_rowsHost->setAutoFillBackground(false);
    stack->addWidget(m_list, 1);

    m_message = new QLabel(this);
    // Messages can carry a tool's error output, which must not be read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(m_style.caption);
    m_message->setStyleSheet(QStringLiteral("color: rgba(255,255,255,148)"));
    // Room for two lines; anything longer is cut off so the message cannot squeeze the list.
    m_message->setMaximumHeight(2 * QFontMetrics(m_style.caption).lineSpacing());
    stack->addWidget(m_message);
    m_spinner = new QProgressBar(this);
    // An empty range makes Qt show a busy indicator instead of a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 6);
    stack->addWidget(m_spinner);

    m_tray = new Tray(m_runtime, m_style, this);
    stack->addWidget(m_tray);

    connect(m_undo, &QAbstractButton::clicked, this, [this] { m_store.undoRemoval(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_runtime.close(); });
    connect(&m_store, &FileShelfStore::itemsChanged, this, [this] {
        rebuildRows();
        refresh();
    });
    connect(&m_store, &FileShelfStore::messageChanged, this, &FileShelfPanelContent::refresh);
    connect(&m_store, &FileShelfStore::canUndoChanged, this, &FileShelfPanelContent::refresh);
    connect(&m_runtime, &FileShelfRuntime::actionTrayChanged, this, &FileShelfPanelContent::refresh);
    connect(&m_runtime, &FileShelfRuntime::highlightChanged, this, &FileShelfPanelContent::refresh);
    connect(&m_runtime, &FileShelfRuntime::actingChanged, this, &FileShelfPanelContent::refresh);
    // Signals report only later changes, so the state already in the store and runtime is drawn
    // once here.
    rebuildRows();
    refresh();
}

std::vector<FileShelfRowDragView*> FileShelfPanelContent::rows() const
{
    std::vector<FileShelfRowDragView*> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        // The trailing stretch has no widget and is passed over. Rows of a batch still waiting are
        // not in the result.
        if (QWidget* plate = m_rowsLayout->itemAt(i)->widget()) {
            if (auto* row = plate->findChild<FileShelfRowDragView*>())
                out.push_back(row);
        }
    }
    return out;
}

double FileShelfPanelContent::bodyTint() const
{
    // Reports the tint of whichever body is showing. The casts hold because the constructor makes
    // both widgets as `TintBox`.
    if (m_store.items().empty())
        return static_cast<TintBox*>(m_prompt)->tint;
    return static_cast<TintBox*>(m_rowsHost)->tint;
}

void FileShelfPanelContent::rebuildRows()
{
    // Rows may be rebuilt from inside a row's own event (a drag out that removes its item): the old
    // ones go on the next turn.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* entry = m_rowsLayout->takeAt(0);
        if (QWidget* widget = entry->widget()) {
            // Deletion waits for the event loop, so the old row is hidden now to keep it from
            // showing beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // `takeAt` hands over the layout item but not its widget, so the two are disposed of
        // separately.
        delete entry;
    }
    // Makes any batch still queued for the former list fail its check in `addRows`.
    ++m_rowsGeneration;
    addRows(0, firstRows);
}

void FileShelfPanelContent::addRows(std::size_t from, std::size_t count)
{
    const auto& items = m_store.items();
    const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.58f);
    // With 50 items, a start of 20 and a count of 40, this gives 50 and no further batch is
    // queued.
    std::size_t end = std::min(items.size(), from + count);
    for (std::size_t i = from; i < end; ++i) {
        const FileShelfItem& item = items[i];
        auto* plate = new RowPlate(m_rowsHost);
        auto* line = new QHBoxLayout(plate);
        line->setContentsMargins(6, 0, 6, 0);
        line->setSpacing(8);
        auto* row = new FileShelfRowDragView(item, m_rowEnv, plate);
        auto* pin = iconButton(item.pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
            item.pinned ? L(QStringLiteral("取消固定")) : L(QStringLiteral("固定文件")), secondary, plate);
        auto* remove = iconButton(QStringLiteral("minus.circle"), L(QStringLiteral("移除引用")), secondary, plate);
        // The handlers keep the id, not the item: the reference points into the store's list,
        // which may change before a click.
        const QUuid id = item.id;
        connect(pin, &QAbstractButton::clicked, this, [this, id] { m_store.togglePin(id); });
        connect(remove, &QAbstractButton::clicked, this, [this, id] { m_store.remove(id, true); });
        line->addWidget(row, 1);
        line->addWidget(pin);
        line->addWidget(remove);
        // Rows before `i` are already in the layout, so the item's index is also its place there,
        // ahead of the stretch.
        m_rowsLayout->insertWidget(int(i), plate);
    }
    if (end >= items.size())
        return;
    // Going back to the event loop between batches keeps a long list from holding up the panel.
    // With `this` as context, the timer does not fire after the content is destroyed.
    QTimer::singleShot(0, this, [this, end, generation = m_rowsGeneration] {
        if (generation == m_rowsGeneration)
            addRows(end, rowBatch);
    });
}

void FileShelfPanelContent::refresh()
{
    const bool empty = m_store.items().empty();
    const bool storeLit = m_runtime.highlight() == QStringLiteral("store");
    // The prompt keeps a faint tint at rest so the drop area can be seen, while the list has none
    // until a drag points at the store.
    static_cast<TintBox*>(m_prompt)->tint = storeLit ? 0.23 : 0.08;
    static_cast<TintBox*>(m_rowsHost)->tint = storeLit ? 0.16 : 0;
    m_prompt->setVisible(empty);
    m_list->setVisible(!empty);
    m_undo->setVisible(m_store.canUndo());
    m_message->setVisible(m_store.message().has_value());
    if (m_store.message())
        m_message->setText(*m_store.message());
    // A message takes the spinner's place. `FileShelfActions::perform` clears the message as it
    // starts, which lets the spinner appear.
    m_spinner->setVisible(!m_store.message() && m_runtime.acting());
    m_tray->setVisible(m_runtime.actionTray());
    // Tints are plain fields and the tray reads the highlight while painting, so neither repaints
    // by itself.
    m_prompt->update();
    m_rowsHost->update();
    m_tray->update();
}

void FileShelfPanelContent::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 18, 18);
    // The material: a tinted translucent fill.
    p.fillPath(shape, QColor::fromRgbF(0.11f, 0.11f, 0.13f, 0.92f));
    QPen border(withAlpha(m_style.accent, 0.32), 0.8);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // The pen is 0.8 wide and centred on its path, so the box shrinks by half of that, 0.4, and
    // the radius goes from 18 to 17.6. The whole border then lies inside the widget.
    p.drawRoundedRect(box.adjusted(0.4, 0.4, -0.4, -0.4), 17.6, 17.6);
}
