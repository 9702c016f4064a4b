#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>

class IslandPreviewView;
class KitLabel;
class KitTween;
class NotificationCenter;
class PillPicker;
class PreviewDropEffect;
class PreviewMenuBar;
class QToolButton;
class ScheduledTask;
class SettingsModel;
enum class ExpandSpeed;
enum class IslandPreviewState;

// The speed of a scrub drag from its last ~100 ms of movement, and where a fling would carry it.
class DragVelocity {
public:
    void reset() { m_samples.clear(); }
    // One sample: the drag's vertical translation in points at `seconds` on any steady clock.
    void add(double seconds, double translation);
    // Points per second; 0 with fewer than two samples or no time between them.
    double velocity() const;
    // The translation the drag would end at if let go now.
    double predictedEnd() const;

private:
    struct Sample {
        double seconds;
        double translation;
    };
    std::deque<Sample> m_samples;
};

// The live preview band over the Island and Widgets tabs: a fake menu bar along its top, the island
// hanging from it as the preview view draws it, under the collapsed island a line naming the edited
// side's readout, and a bar with the state picker and the scale menu that also takes a vertical drag
// to scrub between the states. While on screen it keeps the model's preview images fresh; it plays a
// short intro when the window opens, which any click skips.
//
// The logical values (progress, lid, drop) take their new value at once and are what every rule reads;
// only the drawn values follow them over an animation, and the preview view gets the drawn progress on
// each frame. Main thread only.
class SettingsPreview : public QWidget {
public:
    // `center` carries the weather, file shelf and backdrop announcements (the default centre when
    // none).
    explicit SettingsPreview(SettingsModel& model, NotificationCenter* center = nullptr, QWidget* parent = nullptr);
    ~SettingsPreview() override;

    // The stage's vertical places for a drawn box h points high and the open state's box at the
    // stage's width. The stage is as tall as the open state needs in every state and the controls sit
    // at its bottom: a change of state never moves the tab below or the controls under the pointer.
    struct Layout {
        double sideLineTop;
        double controlsTop;
        double height;
    };
    static Layout layout(double boxHeight, double openBoxHeight);
    static constexpr double menuBarHeight = 24;
    static constexpr double controlsHeight = 44;
    // The progress glide for a change of state at the island's chosen speed.
    static double transitionDuration(ExpandSpeed speed, bool opening);
    // The state a drag let go at `progress` settles on, nudged by the fling.
    static IslandPreviewState settleTarget(double progress, double lastDragDirection);
    // The progress for a drag from `origin` moved `translation` points (down opens), with a rubber
    // band past either end unless motion is reduced.
    static double scrubbed(double origin, double translation, bool reduced);

    // The expanded and hover images' scales for a preview `width` points wide.
    double scale(double width) const;
    double hoverScale(double width) const;

    // Scrub: one movement of the drag (translation and predicted end in points, positive downward), and
    // its end. The control bar's mouse handling feeds these.
    void scrubChanged(double translation, double predictedEnd);
    void scrubEnded();
    void transition(double target, double seconds);
    void playIntro();
    void skipIntro();

    bool active() const;
    bool reduceMotion() const;
    double progress() const { return m_progress; }
    std::optional<double> dragOrigin() const { return m_dragOrigin; }
    double lastDragDirection() const { return m_lastDragDirection; }
    double previewScale() const { return m_previewScale; }
    void setPreviewScale(double scale);
    double lid() const { return m_lid; }
    double drop() const { return m_drop; }
    int introToken() const { return m_introToken; }
    // The drawn values, following the logical ones over their animations.
    const KitTween& drawnProgress() const { return *m_drawnProgress; }
    const KitTween& drawnLid() const { return *m_drawnLid; }
    const KitTween& drawnDrop() const { return *m_drawnDrop; }
    // The last glide of the progress: its length in seconds, 0 when it jumped; none before the first.
    std::optional<double> lastTransition() const { return m_lastTransition; }

    PreviewMenuBar* menuBar() const { return m_menuBar; }
    IslandPreviewView* islandView() const { return m_view; }
    KitLabel* sideLine() const { return m_sideLine; }
    QWidget* controls() const { return m_controls; }
    PillPicker* statePicker() const { return m_picker; }
    QToolButton* scaleMenu() const { return m_scaleMenu; }
    QWidget* dimming() const { return m_dimming; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void watch(QObject* object);
    void appeared();
    void disappeared();
    void stateChanged();
    void arrange();
    void updateSideLine();
    QString sideLineText() const;
    double boxHeight(double width, double progress) const;
    bool scrubEvent(QWidget* target, QEvent* event);

    QPointer<SettingsModel> m_model;
    NotificationCenter* m_center;

    double m_progress = 1;
    std::optional<double> m_dragOrigin;
    double m_lastDragDirection = 0;
    double m_previewScale = 0.8;
    double m_lid = 1;
    double m_drop = 1;
    int m_introToken = 0;
    std::optional<double> m_lastTransition;

    KitTween* m_drawnProgress = nullptr;
    KitTween* m_drawnLid = nullptr;
    KitTween* m_drawnDrop = nullptr;
    std::unique_ptr<ScheduledTask> m_dropStep;
    // Whether this stage counts among the model's preview viewers now.
    bool m_counted = false;

    // The control bar's mouse: where the press was (global y), whether it became a drag.
    QPointer<QWidget> m_pressTarget;
    std::optional<double> m_pressY;
    quint64 m_pressTime = 0;
    bool m_scrubbing = false;
    DragVelocity m_velocity;

    PreviewMenuBar* m_menuBar = nullptr;
    IslandPreviewView* m_view = nullptr;
    PreviewDropEffect* m_dropEffect = nullptr;
    KitLabel* m_sideLine = nullptr;
    QWidget* m_controls = nullptr;
    PillPicker* m_picker = nullptr;
    QToolButton* m_scaleMenu = nullptr;
    QWidget* m_dimming = nullptr;
};
