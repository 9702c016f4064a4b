#pragma once

#include "foundation/BackgroundConfig.h"
#include "foundation/Geometry.h"
#include "island/IslandChrome.h"
#include "island/Tween.h"
#include "sessions/Notice.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CatLabel;
class CatRig;
class IslandBackdrop;
class IslandController;
enum class CatState;
enum class IslandStyle;

// The island's chrome: one IslandChrome per island, installed in the island view, with the cat's label
// beside the notch and the backdrop behind the island. It takes the look preferences, the effects the
// notices, the cat and the hover ask for, and once per frame the outline and state (updateBackdrop, the
// repaint's backdrop step). Its layers, label and backdrop are its own: the island changes them only
// through these verbs, and each verb that changes what a frame shows asks the island's frame requests
// for the look stage; the hover fade keeps the band stage, which steps it, and a notice pulse or a spark
// burst keeps the look stage while it shows. Main thread only.
class IslandChromeDriver {
public:
    // Whether the glass asks the panel's window manager to blur behind it.
    enum class BlurHint { none, window };

    // `backdrop` is the island's backdrop; null makes one with the program's media, screen state and
    // frame grabber.
    explicit IslandChromeDriver(IslandChrome::Environment environment = IslandChrome::Environment::standard(),
        BlurHint blurHint = BlurHint::none, std::unique_ptr<IslandBackdrop> backdrop = nullptr);
    ~IslandChromeDriver();
    IslandChromeDriver(const IslandChromeDriver&) = delete;
    IslandChromeDriver& operator=(const IslandChromeDriver&) = delete;

    // Read by the island, the developer tools and tests.
    const IslandChrome& layers() const { return m_chrome; }
    // The notch cat while the look shows one; nothing before.
    const CatRig* catRig() const { return m_chrome.cat(); }
    const CatLabel& catLabel() const { return *m_label; }
    // A still of the notch cat with its props at `pixelsPerPoint`; nothing without a rig or an image.
    // The rig's layers are set aside for the render and put back as they were.
    std::optional<QImage> catStill(double pixelsPerPoint);
    const IslandBackdrop& backdrop() const { return *m_backdrop; }
    // The hover glow's fade toward its last target (1 shown, 0 gone, its loops stopped at the end), and
    // the last notice pulse from its start to its end (resting at 0 once stopped), in island time.
    const Tween& hoverFade() const { return m_hoverFade; }
    const Tween& pulseSpan() const { return m_pulseSpan; }

    // Puts the chrome's layers into the island view's slots.
    void install(IslandController& c);
    // Rebuilds the layers for a look; `scale` is the panel's device pixel ratio.
    void apply(IslandController& c, IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale);
    void applyBackground(IslandController& c, const BackgroundConfig& config);
    // The backdrop's messages go to the island's input log through this sink.
    void setBackdropLog(std::function<void(const QString&)> log);

    void setHover(IslandController& c, bool hover, double now);
    // Shows the cat state on the cat rig, when the look has one.
    void setCatState(IslandController& c, CatState state, bool reduceMotion);
    // Turns the cat's eyes toward a look (x and y from −1 to 1); nothing lets them go.
    void followWithCat(IslandController& c, std::optional<PointF> look);
    void showCatLabel(IslandController& c, const QString& text, const QColor& color, bool dotsOn, double scale);
    // Pulses the outline in a notice tone's colours for `duration` seconds from island time `now`.
    void pulse(IslandController& c, NoticeTone tone, double duration, double now);
    void stopPulse(IslandController& c);
    // A spark burst from a view point, starting `delay` seconds from now.
    void celebrate(IslandController& c, PointF at, double delay);
    // The state glow the cat's mood picks, and the music ear's tint for the music glow.
    void setAura(IslandController& c, AuraKind kind);
    void setMusicTint(IslandController& c, const QColor& color);

    // The backdrop's cover stills, which arrive later with their own announcement.
    void requestCoverStill(SizeF size);
    void setStillConsumerVisible(bool visible);
    void cancelStillRequest();

    // The chrome first, then the backdrop on the union of the open frame and the island, revealed
    // by the drawn open progress while it has media and a strength above 0.
    void updateBackdrop(IslandController& c);
    // The frame handed to the chrome: outline, island, open and notice amounts, the cat's frame and
    // alpha, the label's origin and the right side's owner.
    IslandChrome::Frame chromeFrame(IslandController& c) const;

private:
    // The cat and its label repaint on their own from kept pictures.
    void handPieces(IslandController& c);

    IslandChrome m_chrome;
    // Made with the chrome and handed to it, which places and fades it.
    std::shared_ptr<CatLabel> m_label;
    bool m_blurHint = false;
    std::unique_ptr<IslandBackdrop> m_backdrop;
    Tween m_hoverFade;
    Tween m_pulseSpan;
    // What the cat's eyes and the music glow last took, so a step that hands the same again asks for no
    // frame.
    std::optional<PointF> m_catLook;
    std::optional<QColor> m_musicTint;
};
