#pragma once

#include "foundation/AgentID.h"
#include "foundation/L10nScope.h"
#include "foundation/QuotaRecords.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/RecordingSurface.h"
#include "widgets/WidgetContext.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <vector>

// What the quota widgets' tests share: Chinese texts in Berlin's zone, a frame time, agent switches the
// test sets, readings built in one line, and a recording surface read back in widget coordinates.
class QuotaWidgetFixture : public ::testing::Test {
protected:
    using Kind = RecordingSurface::Kind;
    using Call = RecordingSurface::Call;

    QuotaWidgetFixture()
    {
        ctx.now = QDateTime::fromSecsSinceEpoch(1'767'000'000); // a fixed frame time
        ctx.menuBar = 24;
    }

    bool isOn(AgentID agent) const { return !off.contains(agent); }

    static QuotaWindow window(double used, std::optional<int> minutes, std::optional<QDateTime> reset = std::nullopt)
    {
        return { used, minutes, reset };
    }

    // A snapshot whose main window is the first given, the rest in `others`.
    static QuotaSnapshot snapshot(ProviderID provider, std::vector<QuotaWindow> windows, QString plan = {})
    {
        QuotaSnapshot s;
        s.provider = provider;
        if (!windows.empty()) {
            s.percentExact = windows.front().usedPercent;
            s.percent = std::isfinite(windows.front().usedPercent) ? int(std::lround(windows.front().usedPercent)) : 0;
            s.windowMinutes = windows.front().minutes;
            s.resetDate = windows.front().resetsAt;
            s.others.assign(windows.begin() + 1, windows.end());
        }
        s.planName = std::move(plan);
        return s;
    }

    static QuotaReading reading(
        ProviderID provider, std::optional<QuotaSnapshot> snap, QuotaState state = QuotaState(QuotaState::Kind::ok))
    {
        QuotaReading r;
        r.provider = provider;
        r.snapshot = std::move(snap);
        r.state = state;
        return r;
    }

    static WidgetCanvas canvasFor(SizeF size)
    {
        WidgetCanvas canvas;
        canvas.topY = size.height;
        return canvas;
    }

    // A text call's middle y in widget coordinates, for a canvas made by canvasFor.
    static double midY(const Call& call, SizeF size) { return size.height - call.bounds.y - lineBox(call.font) / 2; }
    // A fill's rectangle in widget coordinates.
    static RectF widgetRect(const Call& call, SizeF size)
    {
        const RectF b = call.bounds;
        return { b.x, size.height - b.y - b.height, b.width, b.height };
    }

    static std::optional<Call> textCall(const RecordingSurface& s, const QString& text)
    {
        for (const Call& call : s.callsOf(Kind::text))
            if (call.text == text)
                return call;
        return std::nullopt;
    }
    static std::vector<Call> textsStarting(const RecordingSurface& s, const QString& prefix)
    {
        std::vector<Call> out;
        for (const Call& call : s.callsOf(Kind::text))
            if (call.text.startsWith(prefix))
                out.push_back(call);
        return out;
    }

    // Every drawing lies inside the frame (texts by their origin and measured width).
    static void expectInside(const RecordingSurface& s, SizeF size)
    {
        for (const Call& call : s.drawings()) {
            if (call.kind == Kind::text) {
                const double w = measureText(call.text, call.font).width;
                EXPECT_GE(call.bounds.x, -0.5) << call.text.toStdString();
                EXPECT_LE(call.bounds.x + w, size.width + 0.5) << call.text.toStdString();
                EXPECT_GE(call.bounds.y, -0.5) << call.text.toStdString();
                EXPECT_LE(call.bounds.y, size.height + 0.5) << call.text.toStdString();
                continue;
            }
            const RectF b = call.bounds;
            EXPECT_GE(b.minX(), -0.5);
            EXPECT_LE(b.maxX(), size.width + 0.5);
            EXPECT_GE(b.minY(), -0.5);
            EXPECT_LE(b.maxY(), size.height + 0.5);
        }
    }

    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::set<AgentID> off;
    WidgetContext ctx;
};
