/*
 * Checks how field bindings write into the settings model, how stored words become enum values,
 * and how late thumbnails are treated. Writing through a binding announces the field even when the
 * value is equal, while the model's own setters and refresh() stay silent without a real change.
 * Signal spies separate the two, so they are set up right before the write under test. Thumbnail
 * callbacks are held in a list, which lets a test answer them late or out of order.
 */
#include "settings/SettingsBindings.h"

#include "SettingsModelFixture.h"

#include <QSignalSpy>

class SettingsModelBindings : public SettingsModelFixture { };

TEST_F(SettingsModelBindings, AnEqualWriteThroughABindingAnnouncesOnce)
{
    SettingsModel& m = make();
    SettingsBindings bind(m);
    // Fields of several kinds, each written with the value it already holds.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        { "border", [&] { bind.border().set(m.border()); } },
        { "hookMessage", [&] { bind.hookMessage().set(m.hookMessage()); } },
        { "previewState", [&] { bind.previewState().set(m.previewState()); } },
        { "layout", [&] { bind.layout().set(m.layout()); } },
        { "behavior", [&] { bind.behavior().set(m.behavior()); } },
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // New spies for each write, so signals from earlier rows are not counted.
        auto spies = spyAll();
        write();
        // The row's name doubles as the signal's name: border is expected to fire borderChanged()
        // and nothing else, so names in the table must match the fields exactly.
        QStringList expected { QString::fromLatin1(name) + QStringLiteral("Changed()") };
        EXPECT_EQ(fired(spies), expected);
        for (const auto& spy : spies)
            EXPECT_LE(spy->count(), 1);
    }

    // A binding reads what the model holds and names the field's own signal, also one of the base's.
    FieldBinding<bool> border = bind.border();
    QSignalSpy spy(border.model, border.changed);
    // This write changes the value, unlike those in the table, and must also announce once.
    border.set(!m.border());
    EXPECT_EQ(border.get(), m.border());
    EXPECT_EQ(spy.count(), 1);
    FieldBinding<std::optional<QString>> scroll = bind.scrollRequest();
    QSignalSpy scrolled(scroll.model, scroll.changed);
    scroll.set(QStringLiteral("top"));
    EXPECT_EQ(m.scrollRequest(), QStringLiteral("top"));
    EXPECT_EQ(scrolled.count(), 1);

    // The setters and refresh() still assign only real changes: two identical rounds announce nothing.
    m.refresh();
    // The refresh before this line lets the model settle first, so the spies see just the repeated
    // round.
    auto spies = spyAll();
    m.refresh();
    m.setBorder(m.border());
    EXPECT_EQ(fired(spies), QStringList());
}

TEST_F(SettingsModelBindings, WritingThePageRunsThePageChangeHandler)
{
    SettingsModel& m = make();
    // The SettingsBindings object is a temporary that is gone after this statement, so the binding
    // has to work without it.
    FieldBinding<std::optional<SettingsPane>> pane = SettingsBindings(m).pane();
    QSignalSpy panes(&m, &SettingsModel::paneChanged);
    pane.set(SettingsPane::compact);
    EXPECT_EQ(m.pane(), SettingsPane::compact);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed) << "the compact page shows the collapsed island";
    EXPECT_EQ(panes.count(), 1);

    // The same page again: announced, and the handler sees no change of page.
    m.setPreviewState(IslandPreviewState::hover);
    pane.set(SettingsPane::compact);
    EXPECT_EQ(panes.count(), 2);
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
}

TEST_F(SettingsModelBindings, StoredStyleAndProviderParseByExactRawValue)
{
    struct Case {
        const char* name;
        std::optional<const char*> style;
        IslandStyle expected;
    };
    // Words that match no style exactly fall back to classic. The trailing space shows that
    // nothing is trimmed: "ios " gives classic.
    const Case cases[] = {
        { "absent", std::nullopt, IslandStyle::classic },
        { "empty", "", IslandStyle::classic },
        { "other case", "Classic", IslandStyle::classic },
        { "glass", "glass", IslandStyle::glass },
        { "trailing space", "ios ", IslandStyle::classic },
        { "frosted", "frosted", IslandStyle::frosted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.style)
            defaults.setString("islandStyle", *c.style);
        else
            defaults.remove("islandStyle");
        // A new model is made for each case, after the defaults are set, so the stored word is
        // read afresh.
        EXPECT_EQ(make().style(), c.expected);
    }

    // Not one of the eight provider names.
    defaults.setString("quotaProvider", "openai");
    // An unknown provider name falls back to grok.
    EXPECT_EQ(make().provider(), ProviderID::grok);
    defaults.setString("quotaProvider", "kimi");
    EXPECT_EQ(make().provider(), ProviderID::kimi);
}

TEST_F(SettingsModelBindings, ALateVideoFrameIsDroppedAfterAnotherChoice)
{
    BackgroundConfig video;
    video.kind = BackgroundKind::video;
    video.videoFile = QStringLiteral("a.mp4");
    BackgroundConfig other = video;
    other.videoFile = QStringLiteral("b.mp4");
    BackgroundConfig none = video;
    // Keeps the file name a.mp4 and changes just the kind, so comparing file names alone would
    // wrongly accept the late frame.
    none.kind = BackgroundKind::none;
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::red);

    struct Case {
        const char* name;
        BackgroundConfig next;
        bool newerFrame;
    };
    for (const Case& c : { Case { "another video", other, false }, Case { "another video, its frame first", other, true },
             Case { "no background", none, false } }) {
        SCOPED_TRACE(c.name);
        pendingThumbs.clear();
        // Set before the model is made, because making it already requests the first video's
        // frame, as the count below confirms.
        prefs.setBackground(video);
        SettingsModel& m = make();
        ASSERT_EQ(pendingThumbs.size(), 1u);
        prefs.setBackground(c.next);
        m.refresh();
        std::optional<QImage> newer;
        if (c.newerFrame) {
            // Guards the index below: entry 0 is the request for a.mp4, entry 1 the one for b.mp4.
            ASSERT_EQ(pendingThumbs.size(), 2u);
            QImage blue(8, 8, QImage::Format_RGB32);
            blue.fill(Qt::blue);
            pendingThumbs[1](blue, QString());
            newer = blue;
        }
        const std::optional<QImage> before = m.backgroundThumb();
        // The first request is answered last. The thumbnail must stay blue where the newer frame
        // had arrived, and stay empty in the other two cases.
        pendingThumbs[0](frame, QString());
        EXPECT_EQ(m.backgroundThumb(), before) << "the first video's frame came too late";
        EXPECT_EQ(m.backgroundThumb(), newer);
    }
}
