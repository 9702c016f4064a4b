#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class HoverPanelHost;
class KitTween;
class HoverPanelView;
class ScheduledTask;

// How a panel lines up with its tile horizontally.
enum class HoverPanelEdge { leading, center, trailing };

// One published panel: its tile, how it lines up with it, its outer width (content + 24) and the
// styled panel.
struct HoverPanelItem {
    QPointer<QWidget> tile;
    HoverPanelEdge edge = HoverPanelEdge::leading;
    double width = 0;
    QPointer<HoverPanelView> view;
};

// A tile's floating detail panel. It comes up 0.2 s after the pointer comes to rest on the tile and
// goes 0.15 s after the pointer has left both tile and panel; crossing between them in time keeps it.
// The panel is published to the nearest HoverPanelHost up the tree, which draws it over its area.
// Lives as a child of its tile: a tile that leaves takes its panel with it.
class HoverPanel : public QObject {
public:
    HoverPanel(QWidget* tile, bool enabled, HoverPanelEdge edge, double width, std::function<QWidget*()> panel);
    ~HoverPanel() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool shown() const { return m_shown; }
    bool onTile() const { return m_onTile; }
    bool onPanel() const { return m_onPanel; }

    // The pointer entered (true) or left the tile or the panel.
    void setOnTile(bool on);
    void setOnPanel(bool on);
    // Takes the panel away at once, as Escape does; it comes again when the pointer or the focus
    // comes back to the tile.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle();
    void publish();
    void watchKeys(bool watch);
    HoverPanelHost* findHost() const;

    QWidget* m_tile;
    bool m_enabled;
    HoverPanelEdge m_edge;
    double m_width;
    std::function<QWidget*()> m_panel;
    bool m_onTile = false;
    bool m_onPanel = false;
    bool m_shown = false;
    bool m_watchingKeys = false;
    std::unique_ptr<ScheduledTask> m_pending;
    QPointer<HoverPanelHost> m_host;
    QPointer<HoverPanelView> m_view;
};

// The styled panel: content framed to its width, padded 12, on a translucent rounded plate with a
// white rim and a soft shadow. It keeps room around the plate for the shadow; only the plate counts as
// "on the panel".
class HoverPanelView : public QWidget {
public:
    HoverPanelView(QWidget* content, double contentWidth, QWidget* parent);

    static int shadowRoom();
    // The plate, in the view's coordinates.
    QRectF plate() const;
    double appearance() const { return m_appearance; }

    std::function<void(bool)> onPointer;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class HoverPanelHost;
    void setPointer(bool on);

    double m_appearance = 0;
    bool m_pointer = false;
};

// Shows the panels published below a widget (the settings window's right-hand column) over its whole
// area, above its content, in the tiles' tree order, each 8 points inside its side edges and 4 points
// below its tile; where the visible part of the host (the window and the screen cut it) has no room
// below the tile, above it, and failing both, 8 points inside the visible part's bottom or top. Panels come with a fade and a 4-point slide (the fade alone under reduce motion, and
// no animation at all then, since the change is not animated).
class HoverPanelHost : public QObject {
public:
    // Makes `widget` a host; its one host is returned on later calls.
    static HoverPanelHost* install(QWidget* widget);
    static HoverPanelHost* of(const QWidget* widget);

    QWidget* widget() const { return m_widget; }
    // The published items, in tree order; panels still fading out are not among them.
    std::vector<HoverPanelItem> items() const;
    // Panels on screen, fading ones included.
    int visiblePanels() const;

    // x = min(max(W − w − 8, 8), max(x₀, 8)) and y = tile bottom + 4, in host coordinates.
    static QPointF placement(const QRectF& tile, HoverPanelEdge edge, double width, double hostWidth);
    // The same rule within `visible`, the part of the host that shows, for a plate of `size`.
    static QPointF placement(const QRectF& tile, HoverPanelEdge edge, QSizeF size, const QRectF& visible);
    // The part of the host inside every widget above it and inside its screen, in host coordinates.
    QRectF visibleArea() const;
    // Places every panel again (after tiles moved).
    void placePanels();

    void publish(const HoverPanelItem& item);
    enum class Removal { fade, now };
    void withdraw(const QWidget* tile, Removal removal = Removal::fade);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HoverPanelHost(QWidget* widget);
    struct Entry {
        HoverPanelItem item;
        bool leaving = false;
        KitTween* tween = nullptr;
    };
    void order();
    void place(Entry& entry);

    QWidget* m_widget;
    std::vector<Entry> m_entries;
};
