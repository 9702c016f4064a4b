#include "island/WidgetEditor.h"

#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "records/Utf8.h"
#include "widgets/WidgetHost.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <limits>

// --- EditorTextView ---------------------------------------------------------------------------------------

EditorTextView::EditorTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // The text's inset: a point above and below the lines, none at the sides.
    setViewportMargins(0, 1, 0, 1);
}

int EditorTextView::keyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape:
        return 53;
    case Qt::Key_Return:
        return 36;
    case Qt::Key_Enter:
        return 76;
    default:
        return 0;
    }
}

void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    if (int code = keyCode(event->key())) {
        bool marked = hasMarkedText();
        WidgetHost::log(QStringLiteral("editor key ") + QString::number(code) + QStringLiteral(" marked=")
            + (marked ? QStringLiteral("1") : QStringLiteral("0")));
        // Modifiers are not looked at: Shift-Return submits a single-line edit like Return.
        if (!marked && code == 53) {
            event->accept();
            onEscape();
            return;
        }
        if (!marked && onReturn) {
            // The callback may end the edit; keep the function alive while it runs.
            std::function<bool()> handler = onReturn;
            if (handler()) {
                event->accept();
                return;
            }
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditorTextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

void EditorTextView::mousePressEvent(QMouseEvent* event)
{
    if (!hasFocus() && onFirstPress)
        onFirstPress();
    setFocus(Qt::MouseFocusReason);
    QPlainTextEdit::mousePressEvent(event);
}

// --- WidgetEditor -----------------------------------------------------------------------------------------

WidgetEditor::WidgetEditor(QObject* parent)
    : QObject(parent)
    , m_text(new EditorTextView)
    , m_placeholder(new QLabel)
{
    EditorTextView* t = m_text;
    t->setFrameShape(QFrame::NoFrame);
    t->setBackgroundVisible(false);
    t->viewport()->setAutoFillBackground(false);
    t->setAttribute(Qt::WA_TranslucentBackground);
    t->setUndoRedoEnabled(true);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->document()->setDocumentMargin(0);
    QPalette palette = t->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, Ink::typed());
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(1, 0.62f, 0.25f, 0.35f));
    palette.setColor(QPalette::HighlightedText, Ink::typed());
    t->setPalette(palette);
    t->hide();
    connect(t, &QPlainTextEdit::textChanged, this, &WidgetEditor::textChanged);

    QLabel* label = m_placeholder;
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, Ink::meta());
    label->setPalette(labelPalette);
    label->hide();
}

WidgetEditor::~WidgetEditor()
{
    // Views never attached to an island view have no parent to delete them.
    if (m_text && !m_text->parentWidget())
        delete m_text;
    if (m_placeholder && !m_placeholder->parentWidget())
        delete m_placeholder;
}

void WidgetEditor::attach(QWidget* view)
{
    if (!view || !m_text || !m_placeholder)
        return;
    m_text->setParent(view);
    m_placeholder->setParent(view);
    m_text->hide();
    m_placeholder->hide();
}

void WidgetEditor::begin(const Request& request)
{
    if (m_request)
        end(false);
    if (!m_text || !m_placeholder)
        return;
    m_request = request;

    QFont font = systemFont(request.fontSize > 0 && std::isfinite(request.fontSize) ? request.fontSize : 13);
    m_text->setFont(font);
    m_text->setLineWrapMode(request.multiline ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_text->setWordWrapMode(request.multiline ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_text->setVerticalScrollBarPolicy(request.multiline ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A programmatic text is no change the widget needs to hear of.
    m_settingText = true;
    m_text->setPlainText(request.text);
    m_settingText = false;
    m_text->moveCursor(QTextCursor::End);

    m_placeholder->setFont(font);
    m_placeholder->setText(request.placeholder);

    QPointer<WidgetEditor> self(this);
    m_text->onEscape = [self] {
        if (self)
            self->end(false);
    };
    if (request.multiline) {
        m_text->onReturn = nullptr;
    } else {
        m_text->onReturn = [self] {
            if (self)
                self->end(true);
            return true;
        };
    }
    m_placed.reset();
    m_text->show();
    updatePlaceholder();
    log(QStringLiteral("widget editor begin ") + WidgetKinds::rawValue(request.kind) + QStringLiteral(" multiline=")
        + (request.multiline ? QStringLiteral("1") : QStringLiteral("0")));
}

QRect WidgetEditor::toQt(const RectF& rect) const
{
    QWidget* view = m_text ? m_text->parentWidget() : nullptr;
    double height = view ? view->height() : 0;
    return QRectF(rect.minX(), height - rect.maxY(), rect.width, rect.height).toAlignedRect();
}

QRect WidgetEditor::fieldFor(const RectF& area) const
{
    if (!m_text || !m_request || m_request->multiline)
        return toQt(area);
    // A single line needs its font's whole line, descenders included, inside the view's margins: an
    // area too low for it (a to-do row is) gets a field grown about its middle.
    const QMargins inset = m_text->inset();
    const double needs = QFontMetrics(m_text->font()).lineSpacing() + inset.top() + inset.bottom();
    if (area.height >= needs)
        return toQt(area);
    // Rounding out to whole pixels only ever adds to it.
    return toQt(RectF { area.x, area.midY() - needs / 2, area.width, needs });
}

void WidgetEditor::place(const std::optional<RectF>& rect)
{
    if (!m_text || !m_placeholder)
        return;
    auto valid = [](const RectF& r) {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height)
            && std::fabs(r.x) < 1e6 && std::fabs(r.y) < 1e6 && r.width >= 0 && r.height >= 0 && r.width < 1e6
            && r.height < 1e6;
    };
    if (!m_request || !rect || !valid(*rect)) {
        m_text->hide();
        m_placeholder->hide();
        m_placed.reset();
        return;
    }
    // Called every frame: geometry work only when the area moved.
    if (m_placed != rect) {
        m_placed = rect;
        m_text->setGeometry(fieldFor(*rect));
        // On the first line, where the text view draws it: one line of the font below the view's top
        // margin, so the hint's descenders are not cut either.
        const QRect field = m_text->geometry();
        const QMargins inset = m_text->inset();
        m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int width = std::max(0, field.width() - inset.left() - inset.right());
        const QFontMetrics metrics(m_placeholder->font());
        m_placeholder->setGeometry(field.x() + inset.left(), field.y() + inset.top(), width, metrics.lineSpacing());
        // A single line never wraps its hint: where the whole one would run past the field, the short
        // one stands in, and a field too narrow for that too shows none rather than a cut one (its tile
        // and the ring beside it still say where the typing goes).
        auto fits = [&](const QString& hint) { return metrics.horizontalAdvance(hint) <= width; };
        QString hint = m_request->placeholder;
        if (!m_request->multiline && !m_request->shortPlaceholder.isEmpty() && !fits(hint))
            hint = fits(m_request->shortPlaceholder) ? m_request->shortPlaceholder : QString();
        m_placeholder->setText(hint);
    }
    if (m_text->isHidden())
        m_text->show();
    updatePlaceholder();
}

void WidgetEditor::updatePlaceholder()
{
    if (!m_text || !m_placeholder)
        return;
    bool shown = m_request && m_text->document()->isEmpty() && !m_text->isHidden() && !m_placeholder->text().isEmpty();
    if (shown != m_placeholder->isVisible()) {
        m_placeholder->setVisible(shown);
        if (shown)
            m_placeholder->raise();
    }
}

void WidgetEditor::textChanged()
{
    updatePlaceholder();
    if (m_settingText || !m_request || !m_request->onChange)
        return;
    // A copy: the callback may end or restart the edit.
    std::function<void(const QString&)> onChange = m_request->onChange;
    onChange(m_text->toPlainText());
}

void WidgetEditor::end(bool submitted)
{
    if (!m_request)
        return;
    QString final = m_text ? m_text->toPlainText() : QString();
    Request ended = std::move(*m_request);
    // Cleared first: whatever the callbacks below call sees no edit.
    m_request.reset();
    m_placed.reset();
    if (m_text) {
        // Focus first: hiding a focused view would hand the focus to its neighbour.
        if (m_text->hasFocus())
            m_text->clearFocus();
        m_text->hide();
    }
    if (m_placeholder)
        m_placeholder->hide();
    if (ended.onEnd)
        ended.onEnd(final, submitted);
    QByteArray utf8 = final.toUtf8();
    log(QStringLiteral("widget editor end ") + WidgetKinds::rawValue(ended.kind) + QStringLiteral(" submitted=")
        + (submitted ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" chars=")
        + QString::number(utf8::graphemeCount(std::string_view(utf8.constData(), std::size_t(utf8.size())))));
    std::function<void()> ended_ = onEnded;
    if (ended_)
        ended_();
}
