#include "widgets/LayoutModel.h"

#include "records/JsonCodec.h"
#include "widgets/WidgetContext.h"

#include <gtest/gtest.h>

namespace {

using K = WidgetKind;
using S = WidgetSize;

const WidgetContext ctx;

LayoutModel decode(const std::string& text)
{
    std::optional<records::Json> json = records::parseJson(text);
    EXPECT_TRUE(json) << text;
    std::optional<LayoutModel> model = json ? LayoutModel::fromJson(*json) : std::nullopt;
    EXPECT_TRUE(model) << text;
    return model.value_or(LayoutModel {});
}

TEST(LayoutModel, StandardIsSevenLargeWidgetsFillingSixteenByEight)
{
    const LayoutModel& m = LayoutModel::standard();
    EXPECT_EQ(
        m.body, (std::vector { K::terminals, K::usage, K::pomodoro, K::clock, K::battery, K::launcher, K::music }));
    EXPECT_TRUE(m.left.empty());
    EXPECT_TRUE(m.right.empty());
    EXPECT_TRUE(m.legacyRowStarts.empty());
    EXPECT_TRUE(m.terminalsPanel());
    KindMap<GridPos> cells { { K::terminals, { 0, 0 } }, { K::usage, { 8, 0 } }, { K::pomodoro, { 12, 0 } },
        { K::clock, { 0, 4 } }, { K::battery, { 4, 4 } }, { K::launcher, { 8, 4 } }, { K::music, { 12, 4 } } };
    EXPECT_EQ(m.cells, cells);
    for (K kind : m.body) {
        EXPECT_EQ(m.sizes.get(kind) ? *m.sizes.get(kind) : S::wide, S::large);
        EXPECT_EQ(m.span(kind, ctx), kind == K::terminals ? (GridSpan { 8, 4 }) : (GridSpan { 4, 4 })) << int(kind);
    }
}

TEST(LayoutModel, EffectiveSizeAndSpan)
{
    struct Case {
        const char* name;
        K kind;
        std::optional<S> stored;
        S size;
        GridSpan span;
    } cases[] = {
        { "terminals medium is the strip", K::terminals, S::medium, S::wide, { 0, 0 } },
        { "terminals unset is the strip", K::terminals, std::nullopt, S::wide, { 0, 0 } },
        { "terminals wide is the strip", K::terminals, S::wide, S::wide, { 0, 0 } },
        { "terminals large is the panel", K::terminals, S::large, S::large, { 8, 4 } },
        { "music wide is not offered", K::music, S::wide, S::medium, { 4, 2 } },
        { "music unset is its default", K::music, std::nullopt, S::medium, { 4, 2 } },
        { "clock small", K::clock, S::small, S::small, { 2, 2 } },
        { "clock default small", K::clock, std::nullopt, S::small, { 2, 2 } },
        { "usage large", K::usage, S::large, S::large, { 4, 4 } },
    };
    for (const Case& c : cases) {
        LayoutModel m;
        m.body = { c.kind };
        if (c.stored)
            m.sizes.set(c.kind, *c.stored);
        EXPECT_EQ(m.size(c.kind), c.size) << c.name;
        EXPECT_EQ(m.span(c.kind, ctx), c.span) << c.name;
        EXPECT_EQ(m.terminalsPanel(), c.kind == K::terminals && c.stored == S::large) << c.name;
    }
}

// Spans of a large usage widget stored at `origin`, cut by the other stored widgets.
TEST(LayoutModel, StoredNeighboursAndTheStripCutTheSpan)
{
    struct Other {
        K kind;
        S size;
        GridPos cell;
    };
    struct Case {
        const char* name;
        GridPos origin;
        std::vector<Other> others;
        GridSpan span;
    } cases[] = {
        { "medium neighbour two columns right", { 0, 0 }, { { K::clock, S::medium, { 2, 0 } } }, { 2, 2 } },
        { "strip three rows down", { 0, 0 }, { { K::terminals, S::wide, { 0, 3 } } }, { 4, 2 } },
        { "strip one row down", { 0, 2 }, { { K::terminals, S::wide, { 0, 3 } } }, { 4, 2 } },
        { "strip on the origin row", { 0, 3 }, { { K::terminals, S::wide, { 0, 3 } } }, { 4, 4 } },
        { "strip above the origin", { 0, 5 }, { { K::terminals, S::wide, { 0, 3 } } }, { 4, 4 } },
        { "strip inside the wanted rows", { 0, 2 }, { { K::terminals, S::wide, { 0, 5 } } }, { 4, 2 } },
        { "strip just past the wanted rows", { 0, 2 }, { { K::terminals, S::wide, { 0, 6 } } }, { 4, 4 } },
        { "above-left of the origin cuts nothing", { 4, 4 }, { { K::clock, S::large, { 2, 2 } } }, { 4, 4 } },
        { "beside on the right", { 0, 0 }, { { K::clock, S::large, { 4, 0 } } }, { 4, 4 } },
        // Sharing rows from a column at or right of the origin cuts the columns, even straight below.
        { "below in the same columns", { 0, 0 }, { { K::clock, S::small, { 0, 2 } } }, { 2, 2 } },
        // The second neighbour starts right of the cut width (2) but inside the wanted one (4): the
        // wanted width decides, so it still cuts the rows.
        { "cuts use the wanted extents", { 0, 2 },
            { { K::clock, S::small, { 2, 1 } }, { K::battery, S::small, { 3, 4 } } }, { 2, 2 } },
        { "the panel cuts like a widget", { 4, 0 }, { { K::terminals, S::large, { 0, 0 } } }, { 4, 2 } },
        { "the panel beside on the left", { 8, 0 }, { { K::terminals, S::large, { 0, 0 } } }, { 4, 4 } },
        { "a neighbour without a cell cuts nothing", { 0, 0 }, { { K::clock, S::small, { -1, -1 } } }, { 4, 4 } },
    };
    for (const Case& c : cases) {
        LayoutModel m;
        m.body = { K::usage };
        m.sizes.set(K::usage, S::large);
        m.cells.set(K::usage, c.origin);
        for (const Other& o : c.others) {
            m.body.push_back(o.kind);
            m.sizes.set(o.kind, o.size);
            if (o.cell.col >= 0)
                m.cells.set(o.kind, o.cell);
        }
        EXPECT_EQ(m.span(K::usage, ctx), c.span) << c.name;
    }
}

TEST(LayoutModel, RemoveKeepsTheSizeAndClaimingAnEarMovesItsHolderToTheBody)
{
    LayoutModel m = LayoutModel::standard();
    m.legacyRowStarts = { K::music };
    m.remove(K::music);
    EXPECT_FALSE(m.isPlaced(K::music));
    EXPECT_FALSE(m.cells.contains(K::music));
    EXPECT_TRUE(m.legacyRowStarts.empty());
    EXPECT_EQ(*m.sizes.get(K::music), S::large);
    m.claimEar(K::music, Placement::body);
    EXPECT_EQ(m.body.back(), K::music);
    EXPECT_FALSE(m.cells.contains(K::music));

    LayoutModel ear;
    ear.left = { K::clock };
    ear.body = { K::music };
    ear.claimEar(K::battery, Placement::leftEar);
    EXPECT_EQ(ear.left, std::vector { K::battery });
    EXPECT_EQ(ear.body, (std::vector { K::music, K::clock }));

    // A kind moving from one ear to the other leaves only the displaced one behind.
    ear.right = { K::usage };
    ear.claimEar(K::battery, Placement::rightEar);
    EXPECT_TRUE(ear.left.empty());
    EXPECT_EQ(ear.right, std::vector { K::battery });
    EXPECT_EQ(ear.body, (std::vector { K::music, K::clock, K::usage }));
}

TEST(LayoutModel, NormalizingMovesKindsThatCannotSitInAnEar)
{
    LayoutModel m;
    m.left = { K::photos, K::clock };
    m.right = { K::mirror, K::music };
    m.body = { K::usage, K::mirror };
    EXPECT_TRUE(m.normalizeEars());
    EXPECT_EQ(m.left, std::vector { K::clock });
    EXPECT_EQ(m.right, std::vector { K::music });
    // mirror was in the body already: it stays once.
    EXPECT_EQ(m.body, (std::vector { K::usage, K::mirror, K::photos }));
    EXPECT_FALSE(m.normalizeEars());
}

TEST(LayoutModel, DecoderIsTolerant)
{
    struct Case {
        const char* name;
        const char* json;
        std::vector<K> left, right, body;
        KindMap<S> sizes;
        KindMap<GridPos> cells;
        std::set<K> rowStarts;
    } cases[] = {
        { "duplicates keep their first place",
            R"({"left":["clock"],"right":["clock","battery"],"body":["clock","music"]})", { K::clock }, { K::battery },
            { K::music }, {}, {}, {} },
        { "older form",
            R"({"leftEar":"clock","rightEar":"battery","body":["terminals","music"],"rowStarts":["music","nope"]})",
            { K::clock }, { K::battery }, { K::terminals, K::music }, {}, {}, { K::music } },
        { "current ear wins over the older key", R"({"left":["battery"],"leftEar":"clock"})", { K::battery }, {}, {},
            {}, {}, {} },
        { "empty current ear takes the older key", R"({"left":[],"leftEar":"clock"})", { K::clock }, {}, {}, {}, {},
            {} },
        { "a kind that cannot sit in an ear is dropped", R"({"left":["photos"],"body":["unknown","usage"]})", {}, {},
            { K::usage }, {}, {}, {} },
        { "bad cells are skipped one by one",
            R"({"body":["music","clock","usage","battery","launcher"],"cells":{"music":[4,2,0],"clock":[-1,2],
                "usage":[401,0],"battery":[0,401],"launcher":[400,400],"mirror":[0,0],"nope":[0,0]}})",
            {}, {}, { K::music, K::clock, K::usage, K::battery, K::launcher }, {}, { { K::launcher, { 400, 400 } } },
            {} },
        { "one non-integer loses every cell", R"({"body":["music","clock"],"cells":{"music":[4,2],"clock":[2.5,0]}})",
            {}, {}, { K::music, K::clock }, {}, {}, {} },
        { "a whole float is an integer", R"({"body":["music"],"cells":{"music":[4.0,2]}})", {}, {}, { K::music }, {},
            { { K::music, { 4, 2 } } }, {} },
        { "one non-string body element empties the body", R"({"body":["music",3],"cells":{"music":[0,0]}})", {}, {}, {},
            {}, {}, {} },
        { "sizes of any kind, unknown names skipped",
            R"({"sizes":{"mirror":"large","terminals":"wide","music":"huge","nope":"small"}})", {}, {}, {},
            { { K::mirror, S::large }, { K::terminals, S::wide } }, {}, {} },
        { "one non-string size loses every size", R"({"sizes":{"mirror":"large","music":2}})", {}, {}, {}, {}, {}, {} },
        { "members of other types count as absent", R"({"left":"clock","body":{},"sizes":[],"cells":3,"version":"x"})",
            {}, {}, {}, {}, {}, {} },
        { "any whitespace, order and escapes",
            "{ \"note\" : \"a\\/b\",\n\t\"body\" :\r\n [ \"clo\\u0063k\" ] ,"
            "\"version\":7 }",
            {}, {}, { K::clock }, {}, {}, {} },
    };
    for (const Case& c : cases) {
        LayoutModel m = decode(c.json);
        EXPECT_EQ(m.left, c.left) << c.name;
        EXPECT_EQ(m.right, c.right) << c.name;
        EXPECT_EQ(m.body, c.body) << c.name;
        EXPECT_EQ(m.sizes, c.sizes) << c.name;
        EXPECT_EQ(m.cells, c.cells) << c.name;
        EXPECT_EQ(m.legacyRowStarts, c.rowStarts) << c.name;
    }
    for (const char* text : { "[]", "\"layout\"", "3", "null" })
        EXPECT_FALSE(LayoutModel::fromJson(*records::parseJson(text))) << text;
}

TEST(LayoutModel, EncoderWritesTheCurrentFormSorted)
{
    std::string text = records::encodePretty(LayoutModel::standard().toJson());
    records::Json json = *records::parseJson(text);
    records::Json expected = records::Json::parse(R"({
        "body": ["terminals", "usage", "pomodoro", "clock", "battery", "launcher", "music"],
        "cells": {"battery": [4, 4], "clock": [0, 4], "launcher": [8, 4], "music": [12, 4], "pomodoro": [12, 0],
                  "terminals": [0, 0], "usage": [8, 0]},
        "left": [], "right": [],
        "sizes": {"battery": "large", "clock": "large", "launcher": "large", "music": "large",
                  "pomodoro": "large", "terminals": "large", "usage": "large"},
        "version": 2})");
    EXPECT_EQ(json, expected);
    // Sorted keys, one member per line.
    std::vector<std::string> order { "\"body\"", "\"cells\"", "\"left\"", "\"right\"", "\"sizes\"", "\"version\"" };
    std::size_t at = 0;
    for (const std::string& key : order) {
        std::size_t found = text.find("\n  " + key);
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found, at) << key;
        at = found;
    }
    EXPECT_LT(text.find("\"battery\": ["), text.find("\"usage\": ["));

    LayoutModel m;
    m.left = { K::clock };
    m.body = { K::music, K::terminals, K::battery };
    m.sizes = { { K::music, S::wide }, { K::terminals, S::medium }, { K::mirror, S::large }, { K::photos, S::wide },
        { K::clock, S::small } };
    m.cells = { { K::music, { 2, 0 } }, { K::usage, { 0, 0 } } };
    m.legacyRowStarts = { K::music };
    records::Json written = m.toJson();
    EXPECT_EQ(written["sizes"],
        records::Json::parse(R"({"music":"medium","battery":"small","mirror":"large","clock":"small"})"));
    EXPECT_EQ(written["cells"], records::Json::parse(R"({"music":[2,0]})"));
    EXPECT_FALSE(written.contains("rowStarts"));
    EXPECT_FALSE(written.contains("leftEar"));

    m.sizes.set(K::terminals, S::large);
    EXPECT_EQ(m.toJson()["sizes"]["terminals"], "large");

    // What was written reads back as the same model, row marks aside.
    LayoutModel back = *LayoutModel::fromJson(*records::parseJson(records::encodePretty(m.toJson())));
    EXPECT_EQ(back.body, m.body);
    EXPECT_EQ(back.left, m.left);
    EXPECT_EQ(*back.cells.get(K::music), (GridPos { 2, 0 }));
}

}
