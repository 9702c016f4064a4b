#include "IslandCardsFixture.h"
#include "settings/ActivitySettingsSections.h"
#include "settings/AnimationCard.h"
#include "settings/CompactSizeCard.h"
#include "settings/ExpandMethodCard.h"
#include "settings/RuntimeSettingsSections.h"
#include "settings/SizeCard.h"
#include "island/IslandActivityPrefs.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ValueSlider.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <set>

namespace {

// The interaction section's cards in a column as the Island tab stacks them, 18 points apart.
struct Section {
    QWidget window;
    ExpandMethodCard* expand;
    AnimationCard* animation;
    RuntimeSettingsSections* runtime;
    SizeCard* size;

    explicit Section(SettingsModel& model)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(18);
        expand = new ExpandMethodCard(model);
        animation = new AnimationCard(model);
        runtime = new RuntimeSettingsSections(model, [] { return QStringList { "eDP-1" }; });
        size = new SizeCard(model);
        for (QWidget* card : std::initializer_list<QWidget*> { expand, animation, runtime, size })
            layout->addWidget(card);
    }
};

// Every widget Tab stops at, walking the focus chain once around from `start`.
std::vector<QWidget*> tabStops(QWidget* window)
{
    std::vector<QWidget*> stops;
    QWidget* w = window;
    for (int guard = 0; guard < 2000; ++guard) {
        w = w->nextInFocusChain();
        if (w == window)
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled())
            stops.push_back(w);
    }
    return stops;
}

}

using IslandInteractSection = IslandCardsTest;

TEST_F(IslandInteractSection, ScreenshotLightAndDark)
{
    defaults.setBool("island.hoverExpand", true);
    defaults.setBool("island.haptics", true);
    SettingsModel& m = active();
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        Section section(m);
        setSettingsContext(&section.window, { scheme, true, &m });
        section.window.resize(560, section.window.sizeHint().height());
        section.window.show();
        bool light = scheme == ColorScheme::light;
        QImage image = grab(section.window,
            light ? QStringLiteral("island-interact-light") : QStringLiteral("island-interact-dark"),
            light ? QColor(0xf2, 0xf2, 0xf4) : QColor(0x1e, 0x1e, 0x22));
        ASSERT_FALSE(image.isNull());
        // Inside the first card, left of its rows: the card's translucent fill.
        QPoint inside = section.expand->mapTo(&section.window, QPoint(8, section.expand->height() / 2));
        EXPECT_GT(kittest::pixelAt(image, inside.x(), inside.y()).alpha(), 0);
        // The size card's longest value text is drawn whole: its last glyph ("t" of "pt") has ink.
        ValueSlider* height = section.size->heightSlider();
        QPoint end = height->mapTo(&section.window, QPoint(height->width() - 2, height->height() / 2));
        bool ink = false;
        for (int dy = -5; dy <= 5 && !ink; ++dy)
            ink = kittest::pixelAt(image, end.x(), end.y() + dy).alpha() > 100;
        EXPECT_TRUE(ink);
        // Between the window's edge and the cards: nothing drawn.
        EXPECT_EQ(kittest::pixelAt(image, 4, 4).alpha(), 0);
    }
}

TEST_F(IslandInteractSection, TabReachesEveryControlOfEveryCard)
{
    defaults.setBool("island.hoverExpand", true);
    defaults.setBool("island.haptics", true);
    defaults.setString("island.closeMode", "click");
    defaults.setString("island.widthMode", "fixed");
    defaults.setNumber("compact.widthOffset", 4);
    SettingsModel& m = active();
    Section section(m);
    IslandActivityPrefs prefs(defaults);
    prefs.setForegroundEnabled(true);
    auto* compact = new CompactSizeCard(m);
    auto* activity = new ActivitySettingsSections(m, prefs);
    section.window.layout()->addWidget(compact);
    section.window.layout()->addWidget(activity);
    section.window.show();

    // Linux has no haptic feedback: its switch and try button are never shown, so Tab skips them.
    EXPECT_FALSE(section.runtime->hapticSwitch()->isVisibleTo(&section.window));
    EXPECT_FALSE(section.runtime->tryHapticsButton()->isVisibleTo(&section.window));

    std::vector<QWidget*> controls { section.expand->resetButton(), section.expand->hoverSwitch(),
        section.expand->delaySlider()->slider(), section.expand->clickSwitch(), section.animation->resetButton(),
        section.runtime->displayPicker(), section.runtime->dragSwitch(), section.runtime->idleSwitch(),
        section.runtime->fullscreenSwitch(), section.runtime->centerButton(), section.runtime->displayResetButton(),
        section.runtime->closeModeResetButton(),
        section.runtime->bounceResetButton(), section.size->widthModePicker(), section.size->widthSlider()->slider(),
        section.size->heightSlider()->slider(), section.size->resetButton(), compact->resetButton(),
        compact->widthSlider()->slider(), compact->heightSlider()->slider(), activity->placementResetButton(),
        activity->foregroundResetButton(), activity->foregroundSwitch(), activity->fieldPicker(),
        activity->secondsSlider()->slider() };
    for (PillPicker* picker : { section.animation->speedPicker(), section.runtime->closeModePicker(),
             section.runtime->bouncePicker() }) {
        for (int i = 0; i < picker->count(); ++i)
            controls.push_back(picker->segment(i));
    }
    for (int i = 0; i < 4; ++i)
        controls.push_back(activity->placementPicker(i));

    std::vector<QWidget*> stops = tabStops(&section.window);
    std::set<QWidget*> reached(stops.begin(), stops.end());
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(reached.count(controls[i])) << "control " << i << " is not a Tab stop";
        EXPECT_FALSE(controls[i]->accessibleName().isEmpty()) << "control " << i << " has no accessible name";
    }
    // The cards come in their order: the first card's reset before the size card's.
    auto at = [&](QWidget* w) { return std::find(stops.begin(), stops.end(), w) - stops.begin(); };
    EXPECT_LT(at(section.expand->resetButton()), at(section.runtime->displayPicker()));
    EXPECT_LT(at(section.runtime->bounceResetButton()), at(section.size->widthModePicker()));

    // An arrow on a focused slider moves it one step and commits.
    QSlider* width = compact->widthSlider()->slider();
    width->setFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(width, &right);
    EXPECT_EQ(defaults.number("compact.widthOffset"), 5);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
}
