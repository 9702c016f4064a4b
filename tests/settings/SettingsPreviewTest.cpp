/*
 * Drives the settings model's island preview through a fake island that logs its renders as
 * "state@scale". The model draws when its window is visible and a preview view is on screen, and
 * then either by force or because the preview signature has changed. The tests share the fixture's
 * island, preferences and compact-readout recorders, alter one of them, refresh the model and
 * compare the log. They also cover the render scale, the stored snapshots, the wait for a backdrop
 * still and the live refresh that reaches the real islands.
 */
#include "SettingsModelFixture.h"

#include <cmath>
#include <limits>

class SettingsModelPreview : public SettingsModelFixture {
protected:
    // A model whose preview is on screen, with the renders of its opening forgotten.
    SettingsModel& active()
    {
        // A viewer and a visible window are both needed before the forced refresh, or it would
        // draw nothing. That refresh also records the current signature, so a later unforced
        // refresh without a change stays silent. The log is cleared last, which lets tests compare
        // it in full.
        SettingsModel& m = make();
        m.addPreviewViewers(1);
        m.setWindowVisible(true);
        m.updateCompactPreviewVisibility();
        m.refreshSnapshot(SettingsModel::Force::yes);
        island->renders.clear();
        return m;
    }
};

TEST_F(SettingsModelPreview, InactiveRendersNothingAndReleasesTheBackdrop)
{
    // Must be set before active(), because the forced refresh in there is what starts the wait for
    // the backdrop still.
    BackgroundConfig image;
    image.kind = BackgroundKind::image;
    image.imageFile = QStringLiteral("a.png");
    prefs.setBackground(image);
    SettingsModel& m = active();
    EXPECT_TRUE(island->consumerVisible);
    EXPECT_TRUE(m.backgroundPreviewAwaitingMedia());

    m.setWindowVisible(false);
    m.updateCompactPreviewVisibility();
    EXPECT_FALSE(m.backgroundPreviewAwaitingMedia());
    EXPECT_FALSE(island->consumerVisible);
    // Hiding must cancel exactly once; a second cancel for the same hide would fail here.
    EXPECT_EQ(island->cancels, 1);
    EXPECT_EQ(compactPreview.back(), false);
    // Force and all states together still do not override the visibility rule.
    m.refreshSnapshot(SettingsModel::Force::yes, SettingsModel::States::all);
    EXPECT_EQ(island->renders, QStringList());

    // A visible window without a preview view on screen is no better.
    m.setWindowVisible(true);
    // The viewer count stops at zero: active() made it 1, the first call brings it to 0 and the
    // second leaves it there. A count of -1 would swallow the next view that appears.
    m.addPreviewViewers(-1);
    m.addPreviewViewers(-1);
    EXPECT_EQ(m.previewViewers(), 0);
    m.refreshSnapshot(SettingsModel::Force::yes);
    EXPECT_EQ(island->renders, QStringList());
}

TEST_F(SettingsModelPreview, UnchangedSignatureRendersNothing)
{
    SettingsModel& m = active();
    m.setPreviewState(IslandPreviewState::collapsed);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("collapsed@2") });
    EXPECT_EQ(compactPreview.back(), true) << "the collapsed preview shows the readouts";
    island->renders.clear();
    m.refresh();
    EXPECT_EQ(island->renders, QStringList());

    // The changes pile up on one model, and every pass starts from the signature the previous pass
    // rendered. A size of 1 therefore belongs to that pass's change alone; an input left out of
    // the signature would give 0.
    for (auto change : std::vector<std::function<void()>> { [this] { island->signature = 99; },
             [this] { compactSignature = "other"; }, [this] { compactRevision = 5; },
             [this] { island->closedRect.width += 1; }, [&m] { m.bumpPreviewDataRevision(); } }) {
        change();
        m.refresh();
        EXPECT_EQ(island->renders.size(), 1) << "each input of the signature counts";
        island->renders.clear();
    }
}

TEST_F(SettingsModelPreview, StateChangeRendersAtOnceWithForce)
{
    SettingsModel& m = active();
    m.setPreviewState(IslandPreviewState::hover);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("hover@2") });
    ASSERT_TRUE(m.hoverSnapshot().has_value());
    // The log is not cleared in between, so a size still at 1 shows the repeated call added no
    // render.
    m.setPreviewState(IslandPreviewState::hover);
    EXPECT_EQ(island->renders.size(), 1) << "the same state again does nothing";
}

TEST_F(SettingsModelPreview, ScaleKeepsTheOpenImageWithin1500Pixels)
{
    struct Case {
        double width;
        double scale;
    };
    // The scale is 1500 divided by the width, capped at 2: 1000 gives 1.5, 3000 gives 0.5, and 600
    // would give 2.5 but is held to 2. Zero, NaN and infinity fall back to 2; plain division would
    // turn infinity into a scale of 0.
    for (Case c :
        { Case { 1000, 1.5 }, Case { 600, 2 }, Case { 0, 2 }, Case { 0.5, 2 }, Case { 3000, 0.5 },
            Case { std::numeric_limits<double>::quiet_NaN(), 2 }, Case { std::numeric_limits<double>::infinity(), 2 } })
        EXPECT_DOUBLE_EQ(SettingsModel::previewScale(c.width), c.scale) << c.width;

    island->width = 1000;
    SettingsModel& m = active();
    // The opening already rendered this signature, so without a raised revision the unforced
    // refresh would have nothing to draw.
    m.bumpPreviewDataRevision();
    m.refreshSnapshot(SettingsModel::Force::no);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("open@1.5") });
}

TEST_F(SettingsModelPreview, NonForcedWaitsForTheAnimationForcedDoesNot)
{
    SettingsModel& m = active();
    // The changed revision makes a render due, so the empty log below comes from the moving island
    // and not from an unchanged signature.
    island->isMoving = true;
    m.bumpPreviewDataRevision();
    m.refreshSnapshot(SettingsModel::Force::no);
    EXPECT_EQ(island->renders, QStringList());
    m.refreshSnapshot(SettingsModel::Force::yes);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("open@2") });
}

TEST_F(SettingsModelPreview, AllStatesRendersThreeInOrder)
{
    island->width = 1000;
    SettingsModel& m = active();
    // Width 1000 limits hover and open to 1500 / 1000 = 1.5, while the small collapsed image keeps
    // the full scale of 2.
    m.refreshSnapshot(SettingsModel::Force::yes, SettingsModel::States::all);
    EXPECT_EQ(island->renders,
        (QStringList { QStringLiteral("collapsed@2"), QStringLiteral("hover@1.5"), QStringLiteral("open@1.5") }));
    EXPECT_TRUE(m.collapsedSnapshot() && m.hoverSnapshot() && m.snapshot());
}

TEST_F(SettingsModelPreview, ARenderWithoutImageStoresNone)
{
    SettingsModel& m = active();
    // Stores a real image first, so the last check proves that an empty render clears the old
    // snapshot instead of leaving a stale one.
    m.refreshSnapshot(SettingsModel::Force::yes);
    ASSERT_TRUE(m.snapshot().has_value());
    island->rendersImages = false;
    m.refreshSnapshot(SettingsModel::Force::yes);
    EXPECT_FALSE(m.snapshot().has_value());
}

TEST_F(SettingsModelPreview, AwaitsTheBackdropStillOnlyWhenOneIsDue)
{
    struct Case {
        const char* name;
        BackgroundKind kind;
        bool file;
        bool hasStill;
        const char* loadError;
        const char* stillError;
        bool awaiting;
    };
    for (Case c : { Case { "image without still", BackgroundKind::image, true, false, "", "", true },
             Case { "video without still", BackgroundKind::video, true, false, "", "", true },
             Case { "still already there", BackgroundKind::image, true, true, "", "", false },
             Case { "no file", BackgroundKind::image, false, false, "", "", false },
             Case { "no background", BackgroundKind::none, true, false, "", "", false },
             Case { "load error", BackgroundKind::image, true, false, "bad", "", false },
             Case { "still error", BackgroundKind::video, true, false, "", "bad", false } }) {
        SCOPED_TRACE(c.name);
        BackgroundConfig background;
        background.kind = c.kind;
        // Both files are set whatever the kind, so the "no background" row shows that a file alone
        // does not cause a wait.
        if (c.file) {
            background.imageFile = QStringLiteral("a.png");
            background.videoFile = QStringLiteral("a.mp4");
        }
        prefs.setBackground(background);
        // A new island per row, put in place before make(), keeps still requests and errors of
        // earlier rows out of this one.
        island = std::make_shared<FakeSettingsIsland>();
        island->hasStill = c.hasStill;
        island->loadError = QString::fromLatin1(c.loadError);
        island->stillError = QString::fromLatin1(c.stillError);
        SettingsModel& m = make();
        m.addPreviewViewers(1);
        m.setWindowVisible(true);
        m.refreshSnapshot(SettingsModel::Force::no);
        EXPECT_FALSE(m.backgroundPreviewAwaitingMedia()) << "only a forced render waits";
        m.refreshSnapshot(SettingsModel::Force::yes);
        EXPECT_EQ(m.backgroundPreviewAwaitingMedia(), c.awaiting);
        // Holds for the rows that do not wait too: asking for a still and waiting for it are
        // separate decisions.
        EXPECT_FALSE(island->stillRequests.empty());
    }
}

TEST_F(SettingsModelPreview, RefreshLivePreviewReloadsEveryIslandAndRendersTheChosenStateOnce)
{
    // Two counters stand in for two live islands; they add up over the whole test, hence 1, 1 and
    // later 2, 2.
    std::vector<int> reloads(2, 0);
    SettingsModel::Services s = services();
    s.refreshIslands = [&reloads] {
        for (int& island : reloads)
            ++island;
    };
    // Built by hand instead of through make(), so that the model receives the services with the
    // reload hook added.
    model = std::make_unique<SettingsModel>(s);
    SettingsModel& m = *model;
    m.addPreviewViewers(1);
    m.setWindowVisible(true);
    // Starts away from hover, so the first live refresh is a real change of state. The logs are
    // cleared and the spy attached after this, which keeps the setup out of the counts.
    m.setPreviewState(IslandPreviewState::collapsed);
    island->renders.clear();
    compactPreview.clear();
    int revision = m.previewDataRevision();
    QSignalSpy stateChanges(&m, &SettingsModel::previewStateChanged);

    m.refreshLivePreview(IslandPreviewState::hover);
    EXPECT_EQ(reloads, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_EQ(stateChanges.count(), 1);
    // One forced render, of the new state only, already under the raised revision.
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("hover@2") });
    EXPECT_EQ(m.previewDataRevision(), revision + 1);
    EXPECT_EQ(m.previewSignature(), m.currentPreviewSignature());
    EXPECT_EQ(compactPreview, std::vector<bool> { false }) << "the hover band shows no readouts";

    // No state keeps hover; the render is forced even though nothing else changed.
    island->renders.clear();
    m.refreshLivePreview();
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_EQ(stateChanges.count(), 1);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("hover@2") });
    EXPECT_EQ(reloads, (std::vector<int> { 2, 2 }));

    // The same state again is no change of state.
    island->renders.clear();
    m.refreshLivePreview(IslandPreviewState::hover);
    EXPECT_EQ(stateChanges.count(), 1);
    EXPECT_EQ(island->renders.size(), 1);
}

TEST_F(SettingsModelPreview, RefreshLivePreviewOffScreenMovesTheStateButRendersNothing)
{
    SettingsModel& m = make();
    // No viewer was added and the window was never made visible. State and revision still move on,
    // so the choice is not lost while nothing is drawn.
    m.refreshLivePreview(IslandPreviewState::expanded);
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    EXPECT_EQ(island->renders, QStringList());
    EXPECT_EQ(m.previewDataRevision(), 1);

    // Without an island, and without a way to reach live islands, nothing fails.
    island.reset();
    SettingsModel& bare = make();
    bare.addPreviewViewers(1);
    bare.setWindowVisible(true);
    bare.refreshLivePreview(IslandPreviewState::collapsed);
    EXPECT_EQ(bare.previewState(), IslandPreviewState::collapsed);
}
