#pragma once

#include "island/IslandChrome.h"
#include "island/IslandParts.h"

#include <memory>

class CatLabel;
class IslandBackdrop;

// What the chrome's per-frame step asks of the island's neighbours: the music ear's activity routing
// and whether an activity hides the cat's label. Both answer "no" until the band joins.
class IslandChromeSources {
public:
    virtual ~IslandChromeSources() = default;
    // The ear's routing has a foreground-app text or a main activity.
    virtual bool earActivityBusy(IslandController&) { return false; }
    virtual bool activitySuppressesCatLabel(IslandController&) { return false; }
};

// The band's answers, once the band part is there.
class BandChromeSources : public IslandChromeSources {
public:
    bool earActivityBusy(IslandController& c) override;
    bool activitySuppressesCatLabel(IslandController& c) override;
};

// The island's chrome part: one IslandChrome per island, installed in the island view, given the look
// preferences, the effects the notices and the hover ask for, and once per frame the outline and state
// (updateChrome, first thing of the backdrop step).
class IslandChromeDriver : public IslandChromePart {
public:
    // Whether the glass asks the panel's window manager to blur behind it.
    enum class BlurHint { none, window };

    // `backdrop` is the island's backdrop; null makes one with the program's media, screen state and
    // frame grabber.
    explicit IslandChromeDriver(IslandChrome::Environment environment = IslandChrome::Environment::standard(),
        std::shared_ptr<IslandChromeSources> sources = std::make_shared<IslandChromeSources>(),
        BlurHint blurHint = BlurHint::none, std::unique_ptr<IslandBackdrop> backdrop = nullptr);
    ~IslandChromeDriver() override;

    IslandChrome& chrome() { return m_chrome; }

    void install(IslandController& c) override;
    void setHover(IslandController& c, bool hover, double now) override;
    void setCatState(IslandController& c, CatState state, bool reduceMotion) override;
    CatRig* catRig(IslandController& c) override;
    CatLabel* catLabel(IslandController& c) override;
    void apply(IslandController& c, IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale) override;
    void applyBackground(IslandController& c, const BackgroundConfig& config) override;
    IslandBackdrop* backdrop(IslandController& c) override;
    void setBackdropLog(IslandController& c, std::function<void(const QString&)> log) override;
    // The chrome first, then the backdrop on the union of the open frame and the island, revealed
    // by the drawn open progress while it has media and a strength above 0.
    void updateBackdrop(IslandController& c) override;
    void pulse(IslandController& c, NoticeTone tone, double duration, double now) override;
    void stopPulse(IslandController& c) override;
    void celebrate(IslandController& c, PointF at, double delay) override;
    void setAura(IslandController& c, AuraKind kind) override;
    void setMusicTint(IslandController& c, const QColor& color) override;

    // The frame handed to the chrome: outline, island, open and notice amounts, the cat's frame and
    // alpha, the label's origin and the right side's owner.
    IslandChrome::Frame chromeFrame(IslandController& c);
    void updateChrome(IslandController& c);

private:
    // The cat and its label repaint on their own from kept pictures.
    void handPieces(IslandController& c);

    IslandChrome m_chrome;
    // Made with the chrome and handed to it, which places and fades it.
    std::shared_ptr<CatLabel> m_label;
    std::shared_ptr<IslandChromeSources> m_sources;
    bool m_blurHint = false;
    std::unique_ptr<IslandBackdrop> m_backdrop;
};
