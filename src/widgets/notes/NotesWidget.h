#pragma once

#include "widgets/IslandWidget.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class NotesStore;
struct WidgetEditorRequest;

// The current quick note in the island: an icon and its first line in an ear; in the body a header
// (caption with the note counter, buttons for a new note and for paging) above the note, which a click
// opens in the island's text editor. The body may wear the "sticky", "ruled" or "chalk" skin. The
// widget keeps nothing: every call reads the store, the editing kind and the skin choice. Main thread
// only.
class NotesWidget final : public IslandWidget {
public:
    struct Sources {
        std::function<NotesStore&()> store;
        std::function<QString()> skin;
        std::function<std::int64_t()> skinRevision;

        static Sources standard();
    };

    enum Region { none = 0, plus = 1, next = 2, previous = 3, text = 4 };

    struct HeaderButton {
        int id;
        RectF rect;
        QString symbol;

        bool operator==(const HeaderButton&) const = default;
    };

    explicit NotesWidget(const WidgetFields& fields, Sources sources = Sources::standard());

    // Makes the registry build this widget for the notes kind; false once the registry is built.
    static bool install();

    // Right to left: plus, then (medium and large, with more than one note) next and previous.
    std::vector<HeaderButton> headerButtons(SizeF size) const;
    // The current note's first line that holds anything, trimmed of spaces and tabs; for the ears.
    QString firstLine() const;
    // "临时笔记" in medium and large, then "2/5" when there are several notes.
    QString caption(SizeF size) const;
    static RectF textArea(SizeF size);
    // Opens the island's editor over the text area for the current note.
    void edit(SizeF size);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

    // The first line of a text as firstLine() takes it.
    static QString firstLineOf(const QString& text);

private:
    NotesStore& store() const { return m_sources.store(); }
    bool editing() const;
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawClassic(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    bool drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawHeaderButtons(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    // The note wrapped into the text area, the last line cut with "…" when more is left.
    void drawNoteText(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& ink) const;
    void drawPlaceholder(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& ink) const;
    // The left edge of the leftmost header button.
    double buttonsLeft(SizeF size) const;

    Sources m_sources;
};
