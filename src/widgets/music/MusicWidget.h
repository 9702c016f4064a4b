#pragma once

#include "foundation/Geometry.h"
#include "widgets/IslandWidget.h"
#include "widgets/music/MusicCatalog.h"

#include <QFont>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class MusicCenter;
class QColor;

// The music widget: in the body the current player's track with artwork, progress, times and the
// previous, play/pause and next buttons (the classic layout or one of the vinyl, lyric and aurora skins),
// or, for players that cannot be driven, a poster of the title or lyric line; beside the notch a one-line
// readout. Every call reads the music centre afresh; the only state is the poster text's cross-fade.
// Main thread only.
//
// Rectangles are widget-local (origin top-left, y down, widget points). The island's click handling
// turns a click on a button into a command through lines() and controlRects(); the band's music module
// draws from lines().
class MusicWidget final : public IslandWidget {
public:
    // What the widget shows for the current player.
    struct Lines {
        MusicPlayerID player = MusicPlayerID::appleMusic;
        QString title; // the track title, or the player's name when none is known
        QString sub; // the lyric line, the artist, the tab-title text or a placeholder
        PlayState state = PlayState::unknown;
        bool canControl = false;
        bool hasSong = false;
        bool showsLyric = false;
        std::optional<NowPlaying> info;

        bool operator==(const Lines&) const = default;
    };

    // The layout classes, by the drawing size itself: large above 136 high, else medium above 136 wide.
    enum class SizeClass { small, medium, large };

    // The layout values shared by drawing and hit testing.
    struct Geo {
        explicit Geo(SizeF size);

        double w = 0;
        double h = 0;
        SizeClass sizeClass = SizeClass::small;
        RectF art; // the artwork square
        double textX = 0; // left edge of the title and second line
        double titleMid = 0;
        double subMid = 0;
        double bottomMid = 0;
        double progressMid = 0;
        RectF play; // the play/pause button
        double bottomRoom = 0; // width for the progress row, left of the buttons
    };

    struct Control {
        MusicCommand command;
        RectF rect;

        bool operator==(const Control&) const = default;
    };

    // What the widget reads besides its arguments; each one left empty is the program's own.
    struct Sources {
        std::function<MusicCenter&()> center;
        std::function<QString()> skin; // the music kind's skin in use
        std::function<std::int64_t()> skinRevision;
        std::function<bool()> reduceMotion;
    };

    explicit MusicWidget(WidgetFields fields, Sources sources = {});

    // Sets the registry's factory for the music kind; false once the registry is built.
    static bool install();

    // The lines of the shared music centre's current player; nothing without one.
    static std::optional<Lines> lines();
    static std::optional<Lines> lines(MusicCenter& center);
    // The transport buttons at this size, in the order previous, play/pause, next; the small class has
    // play/pause alone.
    static std::vector<Control> controlRects(SizeF size);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    bool isAnimating(Placement placement, const WidgetContext& ctx) override;
    std::vector<RectF> animatedRects(Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;

    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::optional<Lines>& lines);
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx,
        const std::optional<Lines>& lines) const;
    void drawControls(Surface& surface, const WidgetCanvas& canvas, SizeF size, const Lines& lines) const;
    // Wrapped white text laid out from the top of a view rectangle, line spacing 2, the last line that
    // fits ending in "…" when text is left over.
    static void drawPosterText(Surface& surface, const QString& text, const RectF& viewRect, const QFont& font,
        double alpha);

    // The poster's cross-fade: the text shown before the last change, the text shown now and when the
    // change began (system uptime).
    const QString& fadeFrom() const { return m_fadeFrom; }
    const QString& fadeTo() const { return m_fadeTo; }
    double fadeAt() const { return m_fadeAt; }
    static constexpr double fadeSeconds = 0.18;

private:
    MusicCenter& center() const;
    bool reduceMotion() const;
    QString skin() const;

    void drawClassic(Surface& surface, const WidgetCanvas& canvas, const Geo& geo, const Lines& lines) const;
    void drawPoster(Surface& surface, const WidgetCanvas& canvas, const Geo& geo, const Lines& lines);
    // The skin in use, when it is one of vinyl, lyric and aurora; false (nothing drawn) otherwise.
    bool drawSkin(Surface& surface, const WidgetCanvas& canvas, const Geo& geo, const Lines& lines) const;
    // The second line in font f: the sub text, or the lyric line with its glow.
    void drawSub(Surface& surface, const WidgetCanvas& canvas, const Lines& lines, const QFont& f, double x,
        double midY, double maxWidth) const;

    Sources m_sources;
    QString m_fadeFrom;
    QString m_fadeTo;
    double m_fadeAt = 0;
};

// How far the karaoke glow has run along the current lyric line, 0 to 1.
namespace LyricGlow {
double fraction(const QString& line, const std::optional<NowPlaying>& info, const MusicCenter& center);
}
