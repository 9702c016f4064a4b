// How what the widgets and the readouts show reaches the island's frames when it moves outside them: a
// widget's change notice, the band's, a write to the defaults, and what moves with time alone.

#include "IslandFixture.h"
#include "island/FrameRequests.h"
#include "island/IslandBand.h"
#include "island/IslandLayout.h"
#include "island/PaintKeyHasher.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "widgets/IslandWidget.h"
#include "widgets/LayoutResult.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A widget whose store posts "<kind>DidChange" and whose content may move with time.
class NoticedWidget final : public IslandWidget {
public:
    explicit NoticedWidget(WidgetKind kind)
        : IslandWidget(WidgetRegistry::fields(kind))
    {
    }
    QString title() const override { return {}; }
    double bodyHeight(double, double, const WidgetContext&) override { return 10; }
    void draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&) override { }
    std::vector<QString> changeNotices() const override { return { WidgetKinds::rawValue(kind()) + QStringLiteral("DidChange") }; }
    std::optional<double> nextChange(const WidgetContext&) const override { return next; }

    std::optional<double> next;
};

class NoticedBandSources final : public LoneBandSources {
public:
    NoticedWidget todo { WidgetKind::todo };
    NoticedWidget notes { WidgetKind::notes };
    std::int64_t readouts = 1;
    bool sliding = false;

    IslandWidget* widget(WidgetKind kind) override
    {
        if (kind == WidgetKind::todo)
            return &todo;
        if (kind == WidgetKind::notes)
            return &notes;
        return nullptr;
    }
    std::int64_t compactRevision() override { return readouts; }
    bool compactAnimating() override { return sliding; }
    std::vector<QString> changeNotices() override { return { QStringLiteral("ReadoutsDidChange") }; }
};

class WidgetChanges : public ::testing::Test, public IslandFixture {
public:
    std::shared_ptr<NoticedBandSources> sources = std::make_shared<NoticedBandSources>();
    std::unique_ptr<IslandController> a;

    WidgetChanges()
    {
        IslandController::Environment parts = env();
        parts.band = std::make_shared<IslandBand>(sources);
        a = island(std::move(parts));
        // The island places the to-do widget, not the notes.
        LayoutResult placed;
        placed.placements = { { WidgetKind::todo, Placement::body } };
        a->layout().showResult(a->requests(), placed);
        a->requests().take(a->now());
    }
};

// Each change from outside asks for the stage that draws it, and only on an island that shows it.
TEST_F(WidgetChanges, AChangeFromOutsideAsksForTheStageThatShowsIt)
{
    struct Case {
        const char* name;
        std::function<void(WidgetChanges&)> change;
        NeedSet asked;
    };
    const Case cases[] = {
        { "the placed widget's store posted", [](WidgetChanges& t) { t.center.post(QStringLiteral("todoDidChange")); },
            { Need::widgets } },
        { "a store of a widget not placed posted",
            [](WidgetChanges& t) { t.center.post(QStringLiteral("notesDidChange")); }, {} },
        { "what the readouts read posted", [](WidgetChanges& t) { t.center.post(QStringLiteral("ReadoutsDidChange")); },
            { Need::band } },
        { "a write moved the readouts",
            [](WidgetChanges& t) {
                t.sources->readouts = 2;
                t.defaults.setBool("weather.windMph", true);
            },
            { Need::band } },
        { "a write moved nothing shown", [](WidgetChanges& t) { t.defaults.setBool("weather.windMph", false); }, {} },
        { "a skin chosen", [](WidgetChanges& t) { WidgetSkinStore::choose(WidgetKind::todo, QStringLiteral("minimal"), t.defaults); },
            { Need::widgets } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        EXPECT_EQ(a->requests().asked(), c.asked);
        a->requests().take(a->now());
    }
}

// What moves with time alone asks for its frame as a deadline: the widget's next change, and the
// readouts' next step while their cloud slides; nothing before it.
TEST_F(WidgetChanges, WhatMovesWithTimeAsksForItsNextFrame)
{
    struct Case {
        const char* name;
        std::function<void(WidgetChanges&)> set;
        Need need;
        double due;
    };
    const double now = a->now();
    const Case cases[] = {
        { "the widget's next change", [](WidgetChanges& t) { t.sources->todo.next = 2.5; }, Need::widgets, now + 2.5 },
        { "the readouts' next step", [](WidgetChanges& t) { t.sources->sliding = true; }, Need::band,
            PaintKeyHasher::nextStep(now, 15) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sources->todo.next.reset();
        sources->sliding = false;
        c.set(*this);
        a->band().paintKey(*a);
        a->requests().take(now);
        EXPECT_FALSE(a->requests().take(std::nextafter(c.due, 0.0)).has(c.need)) << "not before it is due";
        EXPECT_TRUE(a->requests().take(c.due).has(c.need));
        // The other deadlines the key asks (the wall minute's) go.
        a->requests().take(now + 3600);
    }
}

TEST(PaintKeyStep, TheNextStepIsTheFirstValueThatQuantisesToTheNextStep)
{
    struct Case {
        double v;
        double factor;
        double next;
    };
    const Case cases[] = {
        { 1000, 15, 1000 + 1 / 15.0 },
        { 1000.05, 15, 1000 + 1 / 15.0 },
        { 59.5, 1.0 / 60, 60 },
        { -0.5, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const double next = PaintKeyHasher::nextStep(c.v, c.factor);
        EXPECT_NEAR(next, c.next, 1e-9);
        EXPECT_EQ(PaintKeyHasher::quantised(next, c.factor), PaintKeyHasher::quantised(c.v, c.factor) + 1);
        EXPECT_EQ(PaintKeyHasher::quantised(std::nextafter(next, -INFINITY), c.factor),
            PaintKeyHasher::quantised(c.v, c.factor));
    }
    EXPECT_FALSE(std::isfinite(PaintKeyHasher::nextStep(INFINITY, 15)));
}

}
