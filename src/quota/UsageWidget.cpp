#include "quota/UsageWidget.h"

#include "foundation/AgentID.h"
#include "foundation/DisplayText.h"
#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/TextMeasure.h"
#include "foundation/TextWrap.h"
#include "foundation/WidgetCanvas.h"
#include "platform/UserDefaults.h"
#include "quota/ClaudeBridge.h"
#include "quota/QuotaLook.h"
#include "sessions/AgentSwitch.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QAction>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

QString blockTitle(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("Grok CLI");
    case ProviderID::codex:
        return QStringLiteral("Codex");
    case ProviderID::claude:
        return QStringLiteral("Claude Code");
    case ProviderID::gemini:
        return QStringLiteral("Gemini CLI");
    case ProviderID::copilot:
        return QStringLiteral("GitHub Copilot CLI");
    case ProviderID::cursor:
        return QStringLiteral("Cursor CLI");
    case ProviderID::qwen:
        return QStringLiteral("Qwen Code");
    case ProviderID::kimi:
        return QStringLiteral("Kimi CLI");
    }
    return {};
}


// A window without a length sorts after every window that has one.
int minutesKey(const std::optional<int>& minutes, int none)
{
    return minutes ? *minutes : none;
}

// The ear's value colours differ from the boards': green, amber, red.
QColor earColor(double used)
{
    if (used >= 85)
        return QColor(255, 69, 58);
    if (used >= 60)
        return QColor(255, 204, 0);
    return QColor(50, 215, 75);
}

// Percentages that are no number rank below every real one, so sorting stays well defined.
double rank(double percent)
{
    return std::isnan(percent) ? -std::numeric_limits<double>::infinity() : percent;
}

bool drawable(SizeF size)
{
    return size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height);
}

}

void UsageMenuBox::chosen(QAction* sender)
{
    const QVariant data = sender ? sender->data() : QVariant();
    const QString text = data.typeId() == QMetaType::QString ? data.toString() : QString();
    pick(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

std::optional<UsageWidget::UsageWindow> UsageWidget::AgentQuota::tightest() const
{
    if (windows.empty())
        return std::nullopt;
    const UsageWindow* best = &windows.front();
    for (const UsageWindow& w : windows)
        if (rank(w.percent) > rank(best->percent))
            best = &w;
    return *best;
}

UsageWidget::Sources UsageWidget::Sources::standard()
{
    Sources sources;
    sources.isOn = [](AgentID agent) { return AgentSwitch::isOn(agent); };
    sources.openClaude = [] { ClaudeBridge::openInTerminal(); };
    sources.focus = []() -> std::optional<QString> {
        std::optional<std::string> stored = UserDefaults::standard().string("usageWidget.focus");
        if (!stored)
            return std::nullopt;
        return QString::fromStdString(*stored);
    };
    return sources;
}

UsageWidget::UsageWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
    if (m_sources.focus) {
        std::optional<QString> focus = m_sources.focus();
        if (focus && !focus->isEmpty())
            m_focus = focus;
    }
}

UsageWidget::~UsageWidget() = default;

bool UsageWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::usage, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<UsageWidget>(fields);
        });
}

void UsageWidget::resetFocus()
{
    m_focus.reset();
    ++m_rev;
}

QString UsageWidget::sizeKey(SizeF size)
{
    // Frames come from layout arithmetic; a side that is no number or absurdly large must not reach the
    // integer conversion.
    auto whole = [](double v) -> long long {
        if (!std::isfinite(v))
            return 0;
        return static_cast<long long>(std::clamp(v, -1e12, 1e12));
    };
    return QString::number(whole(size.width)) + u'x' + QString::number(whole(size.height));
}

std::vector<QuotaReading> UsageWidget::quotaLines(const WidgetContext& ctx) const
{
    if (!ctx.quotaLines.empty())
        return ctx.quotaLines;
    QuotaReading reading;
    reading.provider = ProviderID::grok;
    reading.snapshot = ctx.quota;
    reading.stale = ctx.stale;
    reading.state = ctx.quota ? QuotaState(QuotaState::Kind::ok) : QuotaState(QuotaState::Kind::loading);
    reading.note = ctx.quotaNote;
    reading.mark = ctx.providerMark;
    return { reading };
}

std::vector<UsageWidget::UsageBlock> UsageWidget::allBlocks(const WidgetContext& ctx) const
{
    std::vector<UsageBlock> blocks;
    for (const QuotaReading& reading : quotaLines(ctx)) {
        if (!reading.snapshot)
            continue;
        const QuotaSnapshot& s = *reading.snapshot;
        UsageBlock block;
        block.id = ProviderIDs::rawValue(reading.provider);
        block.mark = reading.mark;
        // A negative or undefined exact value falls back to the whole number.
        const double first = s.percentExact >= 0 ? s.percentExact : double(s.percent);
        block.windows.push_back({ L10n::windowCaption(s.windowMinutes), s.windowMinutes, first, s.resetDate });
        for (const QuotaWindow& w : s.others)
            block.windows.push_back({ L10n::windowCaption(w.minutes), w.minutes, w.usedPercent, w.resetsAt });
        block.title = blockTitle(reading.provider);
        if (!s.planName.isEmpty() && s.planName != QStringLiteral("—") && s.planName != QStringLiteral("GrokBuild")
            && s.planName != block.title)
            block.title += QStringLiteral("  ") + s.planName;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<UsageWidget::UsageBlock> UsageWidget::shownBlocks(const WidgetContext& ctx) const
{
    std::vector<UsageBlock> blocks = allBlocks(ctx);
    std::erase_if(blocks, [this](const UsageBlock& block) {
        std::optional<ProviderID> provider = ProviderIDs::fromRawValue(block.id);
        return provider && !QuotaLook::isShown(*provider, m_sources.isOn);
    });
    return blocks;
}

std::vector<UsageWidget::AgentQuota> UsageWidget::agents(const WidgetContext& ctx) const
{
    const std::vector<UsageBlock> blocks = allBlocks(ctx);
    std::vector<AgentQuota> rows;
    for (const QuotaReading& reading : quotaLines(ctx)) {
        if (!QuotaLook::isShown(reading.provider, m_sources.isOn))
            continue;
        AgentQuota row;
        row.id = ProviderIDs::rawValue(reading.provider);
        row.name = ProviderIDs::displayName(reading.provider);
        row.mark = reading.mark;
        auto block = std::find_if(blocks.begin(), blocks.end(), [&](const UsageBlock& b) { return b.id == row.id; });
        if (block != blocks.end())
            row.windows = block->windows;
        row.note = QuotaLook::missingNote(reading);
        rows.push_back(std::move(row));
    }
    // Computed once per row: tightest() walks the windows.
    std::vector<std::pair<std::optional<double>, AgentQuota>> keyed;
    keyed.reserve(rows.size());
    for (AgentQuota& row : rows) {
        std::optional<UsageWindow> t = row.tightest();
        keyed.emplace_back(t ? std::optional<double>(rank(t->percent)) : std::nullopt, std::move(row));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value())
            return a.first.has_value();
        return a.first && *a.first > *b.first;
    });
    rows.clear();
    for (auto& [key, row] : keyed)
        rows.push_back(std::move(row));
    return rows;
}

std::vector<UsageWidget::EarQuota> UsageWidget::earQuotas(const WidgetContext& ctx) const
{
    std::vector<EarQuota> leading;
    std::vector<EarQuota> further;
    for (const UsageBlock& block : shownBlocks(ctx)) {
        std::optional<ProviderID> provider = ProviderIDs::fromRawValue(block.id);
        const QString name = provider ? ProviderIDs::displayName(*provider) : block.title;
        std::vector<UsageWindow> windows = block.windows;
        std::stable_sort(windows.begin(), windows.end(), [](const UsageWindow& a, const UsageWindow& b) {
            return minutesKey(a.minutes, 1'000'000'000) < minutesKey(b.minutes, 1'000'000'000);
        });
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const UsageWindow& w = windows[i];
            EarQuota item;
            item.used = w.percent;
            item.reset = w.reset;
            item.title = windows.size() < 2 ? name : name + u' ' + L10n::windowName(w.minutes);
            (i == 0 ? leading : further).push_back(std::move(item));
        }
    }
    leading.insert(leading.end(), further.begin(), further.end());
    if (leading.size() > 3)
        leading.resize(3);
    return leading;
}

std::optional<RectF> UsageWidget::claudeButton(SizeF size) const
{
    auto found = m_claudeButtons.find(sizeKey(size));
    if (found == m_claudeButtons.end() || !(found->second.width > 0))
        return std::nullopt;
    return found->second;
}

QString UsageWidget::title() const
{
    return L(QStringLiteral("本周用量"));
}

double UsageWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 52;
}

void UsageWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement == Placement::body)
        drawBoard(surface, canvas, size, ctx);
    else
        drawEarQuotas(surface, canvas, size, ctx);
}

std::optional<WidgetAnchor> UsageWidget::anchor(Placement placement, SizeF, const WidgetContext& ctx)
{
    if (!ctx.quota)
        return std::nullopt;
    if (placement != Placement::body)
        return WidgetAnchor { 0, ctx.menuBar / 2 + QuotaLook::ascender(systemFont(16)) / 2, 16 };
    const QFont& value = GridCard::valueFont();
    return WidgetAnchor { 12, 42 + lineBox(value) / 2, value.pointSizeF() };
}

bool UsageWidget::overButton(PointF point, Placement placement, SizeF size) const
{
    if (placement != Placement::body)
        return false;
    std::optional<RectF> button = claudeButton(size);
    return button && button->insetBy(-4, -4).contains(point);
}

int UsageWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    return overButton(point, placement, size) ? 1 : 0;
}

bool UsageWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (!overButton(point, placement, size))
        return false;
    if (m_sources.openClaude)
        m_sources.openClaude();
    return true;
}

void UsageWidget::drawBoard(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx)
{
    m_drawingSizeKey = sizeKey(size);
    m_claudeButtons[m_drawingSizeKey] = RectF {};
    if (!drawable(size))
        return;
    const std::vector<AgentQuota> list = agents(ctx);
    if (list.empty()) {
        canvas.empty(surface, symbol(), L(QStringLiteral("还没有额度")), L(QStringLiteral("在设置里接入 AI 工具")),
            QuotaLook::accent(), size);
        return;
    }
    switch (QuotaLook::board(size.width, size.height)) {
    case QuotaLook::Board::large:
        drawLarge(surface, canvas, size, list, ctx.now);
        break;
    case QuotaLook::Board::medium:
        drawMedium(surface, canvas, size, list, ctx.now);
        break;
    case QuotaLook::Board::small:
        drawSmall(surface, canvas, size, list, ctx.now);
        break;
    }
}

void UsageWidget::drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size,
    const std::vector<AgentQuota>& list, const QDateTime& now) const
{
    const double w = size.width;
    const double pad = QuotaLook::pad(w);
    ::drawSymbol(
        surface, symbol(), canvas.rect({ pad, 14, 12, 12 }), QuotaLook::accent(), canvas.alpha, FontWeight::semibold);
    const QString name = list.empty() ? L(QStringLiteral("额度")) : list.front().name;
    canvas.text(surface, name, DS::caption(), DS::ink2(), pad + 17, 20, std::max(0.0, w - (pad + 17) - pad), 1);
    if (list.empty())
        return;
    const AgentQuota& top = list.front();
    std::optional<UsageWindow> t = top.tightest();
    if (!t) {
        const double inner = std::max(0.0, w - 2 * pad);
        const QFont noteFont = WidgetCanvas::fitTitle(top.note, DS::body(), pad, inner, pad).font;
        if (measureText(top.note, noteFont).width <= inner) {
            canvas.text(surface, top.note, noteFont, DS::ink3(), pad, 50, inner, 1);
            return;
        }
        // Too long for one line even a step smaller: two lines of the body font around the same place.
        double mid = 42;
        for (const QString& line : wrapLines(top.note, DS::body(), inner, 2)) {
            canvas.text(surface, line, DS::body(), DS::ink3(), pad, mid, inner, 1);
            mid += 16;
        }
        return;
    }
    QString number = quotaPercentText(QuotaLook::left(t->percent));
    number.remove(u'%');
    const double inner = std::max(0.0, w - 2 * pad);
    const QString caption = L10n::windowName(t->minutes) + QStringLiteral(" · ")
        + L10n::format(QStringLiteral("%@ 重置"), { DS::resetWhen(t->reset, now) });
    // A caption too long for one line ("1 day · resets Tomorrow 11:18 AM") takes two or three, a step
    // smaller when it needs more; the figure above then takes a smaller step and moves up to keep clear.
    std::vector<QString> lines { caption };
    QFont captionFont = DS::micro();
    if (measureText(caption, captionFont).width > inner) {
        for (double size = DS::micro().pointSizeF(); size >= 8; size -= 0.5) {
            captionFont = scaledFont(DS::micro(), size);
            const WrapTrial trial = tryWrap(caption, captionFont, inner);
            lines = trial.lines;
            if (lines.size() <= 2 && !trial.splitsWord)
                break;
        }
        lines = wrapLines(caption, captionFont, inner, std::min<int>(3, int(lines.size())));
    }
    struct Figure {
        double size, mid, percentSize, percentDrop;
    };
    const Figure figures[] = { { 30, 49, 14, 6 }, { 24, 42, 12, 5 }, { 18, 35, 10, 3 } };
    const Figure& figure = figures[std::min<std::size_t>(lines.size(), 3) - 1];
    const QFont font = QuotaLook::numberFont(figure.size);
    // Real figures always fit; a reading far below 0 % used would not, and is cut rather than drawn past
    // the frame.
    const double room = std::max(0.0, w - 2 * pad - 10);
    const double numberWidth
        = canvas.line(surface, number, font, QuotaLook::levelColor(t->percent), pad, figure.mid, room);
    canvas.text(surface, QStringLiteral("%"), QuotaLook::numberFont(figure.percentSize), DS::ink2(),
        pad + numberWidth + 1, figure.mid + figure.percentDrop, std::nullopt, 1);
    const double pitch = lines.size() > 2 ? 12 : 13;
    double mid = size.height - pad - 5 - pitch * double(lines.size() - 1);
    for (const QString& line : lines) {
        canvas.text(surface, line, captionFont, DS::ink3(), pad, mid, inner, 1);
        mid += pitch;
    }
}

void UsageWidget::drawMedium(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<AgentQuota>& list, const QDateTime& now)
{
    const double pad = QuotaLook::pad(size.width);
    std::optional<QString> trailing;
    const QString title = L(QStringLiteral("额度"));
    if (!list.empty()) {
        if (std::optional<UsageWindow> t = list.front().tightest()) {
            trailing = L10n::format(QStringLiteral("%@ 重置"), { DS::resetWhen(t->reset, now) });
            // Beside a long reset text the title would have no room: the reset time alone then.
            const double room = size.width - (pad + 17) - pad - std::ceil(measureText(*trailing, DS::micro()).width) - 6;
            if (measureText(title, DS::caption()).width > room)
                trailing = DS::resetWhen(t->reset, now);
        }
    }
    canvas.header(surface, symbol(), title, QuotaLook::accent(), size, trailing, DS::ink3());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, list.size()); ++i)
        drawRow(surface, canvas, list[i], 41 + 17 * double(i), size, pad);
}

void UsageWidget::drawEarQuotas(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const std::vector<EarQuota> items = earQuotas(ctx);
    if (items.empty() || !drawable(size))
        return;
    const double n = double(items.size());
    const double cellWidth = (size.width - 8 - 4 * (n - 1)) / n;
    if (!(cellWidth >= 36))
        return;
    const double menuBar = std::isfinite(ctx.menuBar) ? ctx.menuBar : 0;
    const double height = std::clamp(menuBar - 6, 18.0, 30.0);
    const double top = std::max(0.0, (menuBar - height) / 2);
    const QFont titleFont = systemFont(12, FontWeight::medium);
    const QFont valueFont = systemFont(13, FontWeight::semibold);
    const QFont resetFont = systemFont(11, FontWeight::regular);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const EarQuota& item = items[i];
        const double x = 4 + double(i) * (cellWidth + 4);
        const RectF mapped = canvas.rect({ x, top, cellWidth, height });
        if (canvas.alpha > DrawCutoff::fill && mapped.width > 1)
            surface.fillPath(roundedRectPath(mapped, 8), whiteAt(0.08 * canvas.alpha));
        const double mid = top + (height - 7) / 2 + 1;
        const QColor level = earColor(item.used);
        double cursor = x + cellWidth - 8;

        double left = 100 - item.used;
        if (!std::isnan(left))
            left = std::clamp(left, 0.0, 100.0);
        const QString value = L10n::format(QStringLiteral("剩余 %@"), { quotaPercentText(left) });
        const double valueWidth = std::ceil(measureText(value, valueFont).width);
        if (valueWidth <= cellWidth - 16) {
            canvas.line(surface, value, valueFont, level, cursor, mid, std::nullopt, WidgetCanvas::Align::right);
            cursor -= valueWidth + 8;
        }
        if (items.size() == 1 && item.reset) {
            const QString reset = L10n::format(
                QStringLiteral("重置日期: %@"), { QuotaLook::date(*item.reset, QStringLiteral("MMMdHHmm")) });
            const double titleWidth = std::ceil(measureText(item.title, titleFont).width);
            const double resetWidth = std::ceil(measureText(reset, resetFont).width);
            if (cursor - (x + 8) >= titleWidth + 8 + resetWidth) {
                canvas.line(
                    surface, reset, resetFont, Ink::title(), cursor, mid, std::nullopt, WidgetCanvas::Align::right);
                cursor -= resetWidth + 8;
            }
        }
        const double room = cursor - (x + 8);
        if (room >= 24)
            canvas.text(surface, item.title, titleFont, Ink::title(), x + 8, mid, room, 1);

        double fraction = item.used / 100;
        fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
        drawProgress(
            surface, canvas.rect({ x + 8, top + height - 6, cellWidth - 16, 3 }), fraction, level, canvas.alpha);
    }
}
