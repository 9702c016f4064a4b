#include "IslandCardsFixture.h"
#include "island/IslandActivityPrefs.h"
#include "settings/ActivitySettingsSections.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/ValueSlider.h"

#include <QAbstractButton>
#include <QComboBox>

class ActivitySettings : public IslandCardsTest {
protected:
    // The activity preferences over the test's defaults; creating them writes the foreground keys back.
    ActivitySettingsSections& sections()
    {
        SettingsModel& m = model ? *model : make();
        prefs = std::make_unique<IslandActivityPrefs>(defaults);
        opened = stored();
        view = std::make_unique<ActivitySettingsSections>(m, *prefs);
        view->show();
        return *view;
    }

    std::unique_ptr<IslandActivityPrefs> prefs;
    std::map<std::string, std::string> opened;
    std::unique_ptr<ActivitySettingsSections> view;
};

TEST_F(ActivitySettings, NothingStoredShowsAutomaticEverywhereAndTheSwitchOff)
{
    ActivitySettingsSections& s = sections();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.placementPicker(i)->currentText(), "Automatic") << i;
    EXPECT_EQ(s.placementPicker(3)->accessibleName(), "AI thinking");
    EXPECT_FALSE(s.foregroundSwitch()->isOn());
    EXPECT_FALSE(s.foregroundGroup()->isEnabled());
    EXPECT_TRUE(s.foregroundGroup()->isVisible()) << "shown, but disabled";
    EXPECT_EQ(s.fieldPicker()->currentText(), "App name");
    EXPECT_EQ(s.secondsSlider()->text(), "1.0 s");
    // Only what the preferences wrote back when created.
    EXPECT_EQ(stored(), opened);
    for (const char* key : { "island.activity.foreground", "island.activity.field", "island.activity.seconds" })
        EXPECT_TRUE(opened.count(key)) << key;
    EXPECT_FALSE(opened.count("island.activity.placements"));
    EXPECT_EQ(island->activityRefreshes, 0);
}

TEST_F(ActivitySettings, PlacementsStoreOnlyWhatIsNotAutomatic)
{
    ActivitySettingsSections& s = sections();
    emit s.placementPicker(1)->activated(1);
    emit s.placementPicker(3)->activated(2);
    EXPECT_EQ(defaults.value("island.activity.placements")->dump(), R"({"agent":"main","thinking":"satellite"})");
    emit s.placementPicker(1)->activated(0);
    EXPECT_EQ(defaults.value("island.activity.placements")->dump(), R"({"thinking":"satellite"})")
        << "automatic removes the entry";
    EXPECT_EQ(island->activityRefreshes, 3);

    s.placementResetButton()->click();
    EXPECT_FALSE(defaults.contains("island.activity.placements"));
    EXPECT_EQ(s.placementPicker(3)->currentText(), "Automatic");
    EXPECT_EQ(island->activityRefreshes, 4);
}

TEST_F(ActivitySettings, AnUnknownPlacementShowsAutomatic)
{
    defaults.setValue("island.activity.placements", nlohmann::json { { "music", "everywhere" }, { "agent", "main" } });
    ActivitySettingsSections& s = sections();
    EXPECT_EQ(s.placementPicker(0)->currentText(), "Automatic");
    EXPECT_EQ(s.placementPicker(1)->currentText(), "Main island");
    EXPECT_EQ(stored(), opened);
}

TEST_F(ActivitySettings, ForegroundControlsRerouteOnceEachAndResetRestoresTheDefaults)
{
    ActivitySettingsSections& s = sections();
    s.foregroundSwitch()->click();
    EXPECT_TRUE(s.foregroundGroup()->isEnabled());
    emit s.fieldPicker()->activated(1);
    s.secondsSlider()->valueRule(12);
    EXPECT_EQ(defaults.boolean("island.activity.foreground"), true);
    EXPECT_EQ(defaults.string("island.activity.field"), "memory");
    EXPECT_EQ(defaults.number("island.activity.seconds"), 10) << "the slider's upper end";
    EXPECT_EQ(s.secondsSlider()->text(), "10.0 s");
    s.secondsSlider()->valueRule(0.74);
    EXPECT_EQ(defaults.number("island.activity.seconds"), 0.5) << "steps of a half";
    EXPECT_EQ(island->activityRefreshes, 4);

    s.foregroundResetButton()->click();
    EXPECT_EQ(defaults.boolean("island.activity.foreground"), false);
    EXPECT_EQ(defaults.string("island.activity.field"), "name");
    EXPECT_EQ(defaults.number("island.activity.seconds"), 1.0);
    EXPECT_FALSE(s.foregroundSwitch()->isOn());
    EXPECT_FALSE(s.foregroundGroup()->isEnabled());
    EXPECT_EQ(island->activityRefreshes, 5);
}

TEST_F(ActivitySettings, WithoutAnIslandThePreferencesStillChange)
{
    island->alive = false;
    ActivitySettingsSections& s = sections();
    s.foregroundSwitch()->click();
    emit s.placementPicker(0)->activated(2);
    EXPECT_EQ(defaults.boolean("island.activity.foreground"), true);
    EXPECT_EQ(prefs->placement(IslandActivityKind::music), IslandActivityPlacement::satellite);
    EXPECT_EQ(island->activityRefreshes, 0);
}

TEST_F(ActivitySettings, SecondsTextInOtherLanguages)
{
    struct Case {
        AppLanguage language;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        { AppLanguage::en, 1, "1.0 s" },
        { AppLanguage::de, 2.5, "2,5 s" },
        { AppLanguage::zhHans, 10, "10.0 秒" },
    };
    for (const Case& c : cases) {
        L10n::set(c.language);
        EXPECT_EQ(ActivitySettingsSections::secondsText(c.seconds), QString::fromUtf8(c.text));
    }
}
