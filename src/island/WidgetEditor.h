#pragma once

#include "foundation/Geometry.h"
#include "widgets/WidgetEditorRequest.h"

#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <optional>



// The text view laid over a widget: Escape and Return (or keypad Enter) are the editor's, unless an
// input method is composing, when they belong to the composition.
class EditorTextView final : public QPlainTextEdit {
public:
    explicit EditorTextView(QWidget* parent = nullptr);

    std::function<void()> onEscape = [] { };
    // Handles Return; true when it took the key. None in a multi-line edit, where Return breaks the line.
    std::function<bool()> onReturn;
    // Asked to take the keyboard when a press lands in the view while it has none, so the first click
    // both focuses the panel and places the caret.
    std::function<void()> onFirstPress;

    // Room kept between the view's edges and its lines: a point above and below them.
    QMargins inset() const { return viewportMargins(); }

    // An input method's composition is in progress.
    bool hasMarkedText() const { return !m_preedit.isEmpty(); }

    // The codes the input log names keys by: Escape 53, Return 36, keypad Enter 76; 0 for other keys.
    static int keyCode(int qtKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_preedit;
};

// One island's in-place text editor: a plain text view and its placeholder, children of the island view,
// laid over the area a widget asked for and glued to it every frame. An edit runs from begin() to end();
// the widget hears every change and, once, the final text. The typed text is never logged: notes and
// to-dos may hold secrets. Main thread.
class WidgetEditor final : public QObject {
    Q_OBJECT
public:
    using Request = WidgetEditorRequest;

    explicit WidgetEditor(QObject* parent = nullptr);
    ~WidgetEditor() override;

    // Puts the text view and placeholder into the island view (hidden until an edit shows them).
    void attach(QWidget* view);
    bool attached() const { return m_text->parentWidget() != nullptr; }

    void begin(const Request& request);
    // Places the editor over a rectangle in the island view's coordinates (y up); nothing hides it
    // without ending the edit. An unchanged rectangle costs no geometry work.
    void place(const std::optional<RectF>& rect);
    void updatePlaceholder();
    void end(bool submitted);

    bool active() const { return m_request.has_value(); }
    const std::optional<Request>& request() const { return m_request; }
    EditorTextView* text() const { return m_text; }
    QLabel* placeholderLabel() const { return m_placeholder; }

    std::function<void(const QString&)> log = [](const QString&) { };
    std::function<void()> onEnded = [] { };

private:
    void textChanged();
    // A view rectangle (y up) as a Qt rectangle in the island view (y down).
    QRect toQt(const RectF& rect) const;
    // The text view's frame over an area (view points, y up): the area itself, or for a single-line
    // edit at least one line of the font plus the view's margins, centred on the area.
    QRect fieldFor(const RectF& area) const;

    std::optional<Request> m_request;
    // The view's own widgets: Qt deletes them with the island view; until attached the editor does.
    QPointer<EditorTextView> m_text;
    QPointer<QLabel> m_placeholder;
    std::optional<RectF> m_placed;
    bool m_settingText = false;
};
