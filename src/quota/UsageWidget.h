#pragma once

#include "foundation/QuotaRecords.h"
#include "widgets/IslandWidget.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QColor;
enum class AgentID;

// The target of a menu that lets the user pick one provider; `chosen` reads the provider's raw value from
// the action's data. Nothing targets it yet, so `pick` keeps doing nothing.
class UsageMenuBox : public QObject {
    Q_OBJECT
public:
    std::function<void(std::optional<QString>)> pick = [](std::optional<QString>) {};

public slots:
    void chosen(QAction* sender);
};

// The subscription quota of every coding tool the user follows: a small, medium or large board in the
// body, a row of up to three cells in an ear. Everything is worked out from the frame's context on every
// call; the only state kept between frames is where the Claude Code button was last drawn per board size,
// for the click and hover tests. Main thread only.
class UsageWidget final : public IslandWidget {
public:
    struct Sources {
        std::function<bool(AgentID)> isOn;
        std::function<void()> openClaude;
        // The text stored under "usageWidget.focus".
        std::function<std::optional<QString>()> focus;

        static Sources standard();
    };

    // One quota window as the boards show it; `percent` is used (100 = spent), as the reading gives it.
    struct UsageWindow {
        QString label;
        std::optional<int> minutes;
        double percent = 0;
        std::optional<QDateTime> reset;
    };
    // One provider with a snapshot.
    struct UsageBlock {
        QString id;
        QString title;
        std::optional<QImage> mark;
        std::vector<UsageWindow> windows;
    };
    // One row of the boards.
    struct AgentQuota {
        QString id;
        QString name;
        std::optional<QImage> mark;
        std::vector<UsageWindow> windows;
        QString note;

        // The window with the greatest used percent, the first among equals.
        std::optional<UsageWindow> tightest() const;
    };
    // One cell of the ear readout.
    struct EarQuota {
        QString title;
        double used = 0;
        std::optional<QDateTime> reset;
    };

    explicit UsageWidget(const WidgetFields& fields, Sources sources = Sources::standard());
    ~UsageWidget() override;

    // Makes the registry build this widget for the usage kind; false once the registry is built.
    static bool install();

    // "192x96": both sides without their fraction.
    static QString sizeKey(SizeF size);
    // The board's readings, or the context's single-provider fields when it has none.
    std::vector<QuotaReading> quotaLines(const WidgetContext& ctx) const;
    std::vector<UsageBlock> allBlocks(const WidgetContext& ctx) const;
    std::vector<UsageBlock> shownBlocks(const WidgetContext& ctx) const;
    // Rows by tightest window, fullest first; rows without numbers last.
    std::vector<AgentQuota> agents(const WidgetContext& ctx) const;
    // The shortest window of every block, then the others; at most three.
    std::vector<EarQuota> earQuotas(const WidgetContext& ctx) const;
    // The Claude Code button as last drawn on a board of this size; nothing when that board showed none.
    std::optional<RectF> claudeButton(SizeF size) const;

    const std::optional<QString>& focus() const { return m_focus; }
    UsageMenuBox& menuBox() { return m_menuBox; }
    // The developer recording's reset: forget the focus and make the island repaint.
    void resetFocus();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    std::optional<WidgetAnchor> anchor(Placement placement, SizeF size, const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override { return m_rev; }
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    bool overButton(PointF point, Placement placement, SizeF size) const;

    void drawBoard(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx);
    void drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<AgentQuota>& list,
        const QDateTime& now) const;
    void drawMedium(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<AgentQuota>& list,
        const QDateTime& now);
    void drawEarQuotas(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;

    // The large board and the pieces the medium board shares (UsageBoards.cpp).
    void drawLarge(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<AgentQuota>& list,
        const QDateTime& now);
    void drawLargeCompact(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<AgentQuota>& list,
        double top, const QDateTime& now);
    void drawRow(
        Surface& surface, const WidgetCanvas& canvas, const AgentQuota& row, double mid, SizeF size, double pad);
    // Mark and name of a large-board row at y; returns nothing.
    void drawHead(Surface& surface, const WidgetCanvas& canvas, const AgentQuota& row, double y, double pad,
        double right, double reserve, const QColor& color) const;
    bool drawClaudeButton(
        Surface& surface, const WidgetCanvas& canvas, const AgentQuota& row, double right, double midY);

    Sources m_sources;
    std::int64_t m_rev = 0;
    std::optional<QString> m_focus;
    std::map<QString, RectF> m_claudeButtons;
    QString m_drawingSizeKey;
    UsageMenuBox m_menuBox;
};
