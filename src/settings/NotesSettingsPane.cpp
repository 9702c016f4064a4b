#include "settings/NotesSettingsPane.h"

#include "foundation/DateFormatter.h"
#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace {

QColor yellow()
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f);
}

// "Edited …" of a note's wall time: month, day, hour and minute, the hour as the locale writes it.
QString editedText(double updated)
{
    auto formatter = L10n::formatter(QStringLiteral("MMMdjmm"), L10n::DayPeriod::keep);
    return L10n::format(QStringLiteral("改于 %@"), { formatter->format(qint64(updated * 1000)) });
}

} // namespace

QString NotesSettingsPane::noteCount(int count)
{
    // One note is a singular in the languages that have one.
    return count == 1 ? L(QStringLiteral("1 条")) : L10n::format(QStringLiteral("%d 条"), { count });
}

// MARK: model

NotesSettingsModel::NotesSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    NotificationCenter::defaultCenter().addObserver(NotesStore::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: symbol button

SymbolButton::SymbolButton(QString symbol, QColor color, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_color(std::move(color))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::setSymbol(const QString& symbol, const QColor& color)
{
    if (symbol == m_symbol && color == m_color)
        return;
    m_symbol = symbol;
    m_color = color;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    auto image = SymbolCache::image(m_symbol, 14, FontWeight::regular, m_color);
    if (!image)
        return;
    QPainter painter(this);
    QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
    painter.drawImage(QRectF(QPointF(width() - s.width(), height() - s.height()) / 2, s), *image);
}

// MARK: row

NoteRow::NoteRow(NotesStore& store, const QuickNote& note, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_note(note)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(11);
    m_divider = new RowDivider;
    outer->addWidget(m_divider);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    ColorScheme scheme = settingsContext(parent).scheme;
    m_marker = new SymbolButton(QStringLiteral("note"), Foreground::secondary(scheme));
    m_marker->setEnabled(false);
    m_marker->setFixedWidth(18);
    auto* markerColumn = new QVBoxLayout;
    markerColumn->setContentsMargins(0, 4, 0, 0);
    markerColumn->addWidget(m_marker);
    markerColumn->addStretch(1);
    line->addLayout(markerColumn);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_editor = new QPlainTextEdit;
    QFont font = systemFont(12.5);
    m_editor->setFont(font);
    m_editor->setMinimumHeight(54);
    m_editor->setMaximumHeight(110);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(4);
    QColor fill = withAlpha(Foreground::primary(scheme), 0.05);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(%1, %2, %3, %4); border: none; "
                                           "border-radius: 8px; }")
                                .arg(fill.red())
                                .arg(fill.green())
                                .arg(fill.blue())
                                .arg(fill.alpha()));
    // Stored text is plain text: markup shows as typed.
    m_editor->setPlainText(note.text);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_editor->toPlainText();
        if (text != m_note.text)
            m_store.setText(text, m_note.id, NotesStore::SaveNow::no);
    });
    texts->addWidget(m_editor);
    m_edited = new KitLabel(editedText(note.updated), TextStyle::caption(), TextRole::tertiary);
    texts->addWidget(m_edited);
    line->addLayout(texts, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(6);
    m_currentButton = new SymbolButton(QStringLiteral("circle"), Foreground::secondary(scheme));
    m_currentButton->setToolTip(L(QStringLiteral("在灵动岛上显示这条")));
    connect(m_currentButton, &QAbstractButton::clicked, this, [this] { makeCurrent(); });
    m_delete = new SymbolButton(QStringLiteral("trash"), Foreground::secondary(scheme));
    m_delete->setToolTip(L(QStringLiteral("删除")));
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_store.remove(m_note.id); });
    buttons->addWidget(m_currentButton, 0, Qt::AlignHCenter);
    buttons->addWidget(m_delete, 0, Qt::AlignHCenter);
    buttons->addStretch(1);
    line->addLayout(buttons);
    outer->addLayout(line);
}

void NoteRow::show(const QuickNote& note, bool current, bool first)
{
    m_note = note;
    m_current = current;
    m_divider->setVisible(!first);
    ColorScheme scheme = settingsContext(this).scheme;
    m_marker->setSymbol(current ? QStringLiteral("note.text") : QStringLiteral("note"),
        current ? yellow() : Foreground::secondary(scheme));
    m_currentButton->setSymbol(current ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
        current ? Brand::orange() : Foreground::secondary(scheme));
    m_edited->setText(editedText(note.updated));
    // Equal text (the usual case while typing here) leaves the editor alone: caret and preedit stay.
    if (m_editor->toPlainText() == note.text)
        return;
    QSignalBlocker blocker(m_editor);
    int position = m_editor->textCursor().position();
    m_editor->setPlainText(note.text);
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(std::min(position, int(note.text.size())));
    m_editor->setTextCursor(cursor);
}

void NoteRow::makeCurrent()
{
    const auto& notes = m_store.file().notes;
    if (notes.empty())
        return;
    // By id alone: the row's copy of the note may be older than the store's (typed into since the last
    // refresh), and it is still the same note.
    auto it = std::find_if(notes.begin(), notes.end(), [&](const QuickNote& n) { return n.id == m_note.id; });
    m_store.setCurrent(it == notes.end() ? 0 : int(it - notes.begin()));
    m_store.changed(0);
}

// MARK: page

NotesSettingsPane::NotesSettingsPane(SettingsModel& model, NotesStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("notesSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new WidgetPlacementCard(model, WidgetKind::notes));

    auto* card = new SettingsCard({ L(QStringLiteral("笔记")), QStringLiteral("note.text"),
        L(QStringLiteral("在灵动岛上点笔记就能直接打字（中文输入法、复制粘贴、撤销都正常），Esc "
                         "或点别处结束；边打边自动保存。也可以在这里改。")),
        nullptr });
    auto* rows = new QWidget;
    m_rowLayout = new QVBoxLayout(rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(11);
    card->addRow(rows);
    card->addRow(new RowDivider);
    auto* bottom = new QWidget;
    auto* bottomLine = new QHBoxLayout(bottom);
    bottomLine->setContentsMargins(0, 0, 0, 0);
    m_add = new PillButton(L(QStringLiteral("新笔记")), PillButton::Form::plain);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_store.add(); });
    bottomLine->addWidget(m_add, 0, Qt::AlignVCenter);
    bottomLine->addStretch(1);
    m_count = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary);
    bottomLine->addWidget(m_count, 0, Qt::AlignVCenter);
    card->addRow(bottom);
    column->addWidget(card);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::notes, nullptr, content, this));

    m_live = new NotesSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* NotesSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new NotesSettingsPane(model, NotesStore::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void NotesSettingsPane::refresh()
{
    const NotesFile& file = m_store.file();
    // Several rows may share an id (a file with one note twice): each is reused at most once, and
    // every row not reused goes, so none is left behind unseen.
    std::multimap<QString, NoteRow*> kept;
    for (NoteRow* row : m_rows)
        kept.emplace(row->note().id, row);

    std::vector<NoteRow*> rows;
    rows.reserve(file.notes.size());
    for (std::size_t i = 0; i < file.notes.size(); ++i) {
        const QuickNote& note = file.notes[i];
        NoteRow* row;
        if (auto found = kept.lower_bound(note.id); found != kept.end() && found->first == note.id) {
            row = found->second;
            kept.erase(found);
        } else {
            row = new NoteRow(m_store, note, m_rowLayout->parentWidget());
        }
        row->show(note, int(i) == file.current, i == 0);
        // Moved only when out of place: taking a focused row out of the layout is harmless, but there
        // is no need to.
        if (m_rowLayout->indexOf(row) != int(i)) {
            m_rowLayout->removeWidget(row);
            m_rowLayout->insertWidget(int(i), row);
        }
        rows.push_back(row);
    }
    // Rows of notes deleted meanwhile go; later, as the press that deleted one may still be running in it.
    for (auto& [id, row] : kept) {
        m_rowLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows = std::move(rows);
    m_count->setText(noteCount(int(file.notes.size())));
}
