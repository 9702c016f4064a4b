#include "agents/DetailRows.h"

#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "sessions/GrokActivity.h"
#include "sessions/OutsideFiles.h"
#include "widgets/WidgetContext.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace DetailFont {

#define TL_DETAIL_FONT(fn, make)                                                                                       \
    const QFont& fn()                                                                                                  \
    {                                                                                                                  \
        static const QFont font = make;                                                                                \
        return font;                                                                                                   \
    }

TL_DETAIL_FONT(project, systemFont(15, FontWeight::semibold))
TL_DETAIL_FONT(summary, systemFont(11, FontWeight::regular))
TL_DETAIL_FONT(label, systemFont(12, FontWeight::semibold))
TL_DETAIL_FONT(body, systemFont(12, FontWeight::regular))
TL_DETAIL_FONT(heading, systemFont(11, FontWeight::semibold))
TL_DETAIL_FONT(time, systemFont(11, FontWeight::regular))
TL_DETAIL_FONT(time12, systemFont(12, FontWeight::regular))
TL_DETAIL_FONT(code, monospacedSystemFont(11, FontWeight::regular))
TL_DETAIL_FONT(file, systemFont(12, FontWeight::regular))
TL_DETAIL_FONT(dir, systemFont(11, FontWeight::regular))
TL_DETAIL_FONT(fileName, systemFont(11, FontWeight::medium))
TL_DETAIL_FONT(button, systemFont(13, FontWeight::medium))
TL_DETAIL_FONT(back, systemFont(12, FontWeight::medium))
TL_DETAIL_FONT(exit, monospacedSystemFont(10, FontWeight::regular))
TL_DETAIL_FONT(diffNum, systemFont(11, FontWeight::regular))

#undef TL_DETAIL_FONT

}

namespace {

using namespace DetailKinds;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

int toInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The folder name of a path's parent: "/a/b/c.txt" gives "b".
std::string parentName(const std::string& path)
{
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return {};
    const std::size_t slash = path.rfind('/', end);
    if (slash == std::string::npos)
        return {};
    return lastPathComponent(std::string_view(path).substr(0, slash));
}

struct ToolRow {
    std::initializer_list<const char16_t*> names;
    const char16_t* label;
    const char16_t* symbol;
};

const ToolRow* toolRow(const QString& name)
{
    static const ToolRow rows[] = {
        { { u"read_file", u"Read" }, u"读取", u"doc.text" },
        { { u"search_replace", u"Edit", u"MultiEdit" }, u"修改", u"pencil" },
        { { u"write", u"Write" }, u"写入", u"square.and.pencil" },
        { { u"run_terminal_command", u"Bash" }, u"命令", u"terminal" },
        { { u"grep", u"Grep", u"Glob", u"list_dir" }, u"检索", u"magnifyingglass" },
        { { u"web_fetch", u"web_search", u"WebFetch", u"WebSearch" }, u"网页", u"globe" },
        { { u"todo_write" }, u"计划", u"checklist" },
        { { u"spawn_subagent", u"Task" }, u"子代理", u"arrow.triangle.branch" },
        { { u"get_command_or_subagent_output" }, u"后台任务", u"hourglass" },
    };
    for (const ToolRow& row : rows) {
        for (const char16_t* candidate : row.names) {
            if (name == QStringView(candidate))
                return &row;
        }
    }
    return nullptr;
}

QString elapsedText(std::optional<double> seconds)
{
    if (!seconds)
        return {};
    return L10n::format(QStringLiteral("已用 %@"), { formatDuration(*seconds) });
}

double cardHeight(const std::vector<QString>& lines)
{
    return lines.empty() ? 38 : static_cast<double>(lines.size()) * 15 + 42;
}

QString stepTime(const GrokStep& step)
{
    switch (step.status) {
    case GrokStep::Status::running:
        return L(QStringLiteral("进行中"));
    case GrokStep::Status::failed:
        return L(QStringLiteral("失败"));
    case GrokStep::Status::completed:
        break;
    }
    if (!step.duration || !(*step.duration >= 0 && *step.duration < 86400))
        return {};
    if (*step.duration < 10)
        return QString::number(*step.duration, 'f', 1) + u's';
    return formatDuration(*step.duration);
}

QString tokenText(std::int64_t tokens)
{
    if (tokens >= 1000000)
        return QString::number(static_cast<double>(tokens) / 1e6, 'f', 1) + u'M';
    if (tokens < 1000)
        return QString::number(tokens);
    return QString::number(static_cast<double>(tokens) / 1e3, 'f', 1) + u'k';
}

// Appends rows with the page's spacing: a gap before every row but the first.
class RowList {
public:
    void append(DetailKind kind, double height, double gap, int reveal)
    {
        if (!rows.empty())
            y += gap;
        rows.push_back({ std::move(kind), y, height, reveal });
        y += height;
    }

    std::vector<DetailDrawRow> rows;
    double y = 0;
};

// The staggered reveal: each row takes the next place until the eighth, and the rest share it.
class Reveal {
public:
    explicit Reveal(int start)
        : m_r(start)
    {
    }
    int take()
    {
        const int place = std::min(m_r, 7);
        if (m_r < 7)
            ++m_r;
        return place;
    }
    int peek() const { return std::min(m_r, 7); }

private:
    int m_r;
};

// --- Word wrap ---

bool fits(const QString& text, const QFont& font, double width)
{
    return std::ceil(measureText(text, font).width) <= width;
}

// Offsets of the first `limit` + 1 grapheme boundaries of the text (0 first).
std::vector<qsizetype> graphemeBounds(const QString& text, std::size_t limit)
{
    std::vector<qsizetype> bounds { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (bounds.size() <= limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        bounds.push_back(next);
    }
    return bounds;
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

std::vector<QString> wrap(const QString& raw, const QFont& font, double width, int maxLines)
{
    QString text = raw;
    text.replace(u'\n', u' ');
    text = text.trimmed();
    if (text.isEmpty() || maxLines < 1)
        return {};
    if (!(width >= 8))
        return { truncateEllipsis(text, std::max(8.0, std::isnan(width) ? 8.0 : width), font) };

    // No glyph a line shows is narrower than half a point, so a line never holds more user-perceived
    // characters than this; longer texts are never measured whole.
    const std::size_t cap = static_cast<std::size_t>(std::min(width, 1e6)) * 2 + 16;
    auto head = [&](const QString& rest) {
        const std::vector<qsizetype> bounds = graphemeBounds(rest, cap + 1);
        return bounds.size() > cap + 1 ? rest.left(bounds[cap + 1]) : rest;
    };
    auto restFits = [&](const QString& rest) {
        return graphemeBounds(rest, cap + 1).size() <= cap + 1 && fits(rest, font, width);
    };
    if (restFits(text))
        return { text };

    std::vector<QString> lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        if (static_cast<int>(lines.size()) >= maxLines)
            break;
        if (static_cast<int>(lines.size()) == maxLines - 1 || restFits(rest)) {
            lines.push_back(restFits(rest) ? rest : truncateEllipsis(head(rest), width, font));
            break;
        }
        const std::vector<qsizetype> bounds = graphemeBounds(rest, cap);
        const std::size_t count = bounds.size() - 1;
        std::size_t lo = 1;
        std::size_t hi = count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (fits(rest.left(bounds[mid]), font, width))
                lo = mid;
            else
                hi = mid - 1;
        }
        const std::size_t n = lo;
        std::size_t breakAt = n;
        for (std::size_t i = n; i-- > 0;) {
            if (bounds[i + 1] - bounds[i] == 1 && rest[bounds[i]] == u' ') {
                if (i > n / 2)
                    breakAt = i + 1;
                break;
            }
        }
        const QString piece = trimSpacesAndTabs(rest.left(bounds[breakAt]));
        if (!piece.isEmpty())
            lines.push_back(piece);
        qsizetype next = bounds[breakAt];
        while (next < rest.size() && rest[next] == u' ')
            ++next;
        rest = rest.mid(next);
    }
    return lines;
}

struct ClipKey {
    QString text;
    QString family;
    double size;
    int weight;
    double width;
    int maxLines;

    bool operator==(const ClipKey&) const = default;
};

size_t qHash(const ClipKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.family, key.size, key.weight, key.width, key.maxLines);
}

}

std::vector<QString> detailClip(const QString& text, const QFont& font, double width, int maxLines)
{
    // Main thread only, like the measuring caches. Long texts are wrapped afresh rather than kept.
    static QHash<ClipKey, std::vector<QString>> cache;
    constexpr qsizetype cachedLength = 2048;
    constexpr qsizetype cacheLimit = 1024;
    if (text.size() > cachedLength || std::isnan(width))
        return wrap(text, font, width, maxLines);
    ClipKey key { text, font.family(), font.pointSizeF(), font.weight(), width, maxLines };
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() >= cacheLimit)
        cache.clear();
    std::vector<QString> lines = wrap(text, font, width, maxLines);
    cache.insert(std::move(key), lines);
    return lines;
}

QString timelineLabel(const QString& toolName)
{
    if (const ToolRow* row = toolRow(toolName))
        return L(QString::fromUtf16(row->label));
    if (toolName.startsWith(u"ws_"))
        return L(QStringLiteral("网页"));
    return toolName;
}

QString toolSymbol(const QString& toolName)
{
    if (const ToolRow* row = toolRow(toolName))
        return QString::fromUtf16(row->symbol);
    if (toolName.startsWith(u"ws_"))
        return QStringLiteral("globe");
    return QStringLiteral("wrench.and.screwdriver");
}

std::optional<StepCardBuilt> stepCard(const Piece& piece, const TerminalsInput& input, double width)
{
    const double textWidth = std::max(width - 20, 40.0);
    if (const GrokActivity* activity = input.activity.get()) {
        auto running = std::find_if(activity->steps.rbegin(), activity->steps.rend(),
            [](const GrokStep& step) { return step.status == GrokStep::Status::running; });
        if (running != activity->steps.rend()) {
            const GrokStep& step = *running;
            StepCardBuilt card;
            QString text;
            if (step.command && !step.command->empty()) {
                text = qs(*step.command);
                card.mono = true;
                card.command = text;
            } else if (!step.target.empty()) {
                text = qs(step.target);
            } else if (step.path) {
                text = qs(*step.path);
            }
            card.lines = detailClip(text, DetailFont::code(), textWidth, 4);
            std::optional<double> seconds;
            if (step.started > 1e9)
                seconds = std::max(0.0, input.detailNow - step.started);
            else if (step.duration && *step.duration >= 0 && *step.duration < 86400)
                seconds = step.duration;
            else
                seconds = piece.elapsed;
            card.elapsed = elapsedText(seconds);
            const QString name = qs(step.name);
            card.symbol = toolSymbol(name);
            card.label = timelineLabel(name);
            card.height = cardHeight(card.lines);
            return card;
        }
    }

    StepCardBuilt card;
    if (piece.stepIsError || piece.state == SessionState::error) {
        card.symbol = QStringLiteral("exclamationmark.triangle");
        card.label = L(QStringLiteral("最后的回复"));
        card.lines = detailClip(piece.step, DetailFont::body(), textWidth, 3);
        card.error = true;
    } else if ((piece.state == SessionState::running || piece.state == SessionState::waiting) && !piece.interrupted) {
        if (piece.step.isEmpty())
            return std::nullopt;
        card.symbol = piece.stepSymbol.isEmpty() ? QStringLiteral("wrench.and.screwdriver") : piece.stepSymbol;
        card.label = piece.step;
        card.elapsed = elapsedText(piece.elapsed);
    } else {
        if (piece.step.isEmpty())
            return std::nullopt;
        card.symbol = piece.stepSymbol.isEmpty() ? QStringLiteral("checkmark") : piece.stepSymbol;
        card.label = L(QStringLiteral("最后的回复"));
        card.lines = detailClip(piece.step, DetailFont::body(), textWidth, 3);
    }
    card.height = cardHeight(card.lines);
    return card;
}

SummaryParts summaryParts(const Piece& piece, const TerminalsInput& input)
{
    QStringList before;
    switch (piece.agent) {
    case AgentKind::grok:
        before << QStringLiteral("Grok");
        break;
    case AgentKind::claude:
        before << QStringLiteral("Claude");
        break;
    case AgentKind::codex:
        before << QStringLiteral("Codex");
        break;
    case AgentKind::deepseek:
        before << QStringLiteral("DeepSeek");
        break;
    case AgentKind::hermes:
        before << QStringLiteral("Hermes");
        break;
    case AgentKind::workbuddy:
        before << QStringLiteral("WorkBuddy");
        break;
    case AgentKind::terminal:
        break;
    }
    const GrokActivity* activity = input.activity.get();
    if (activity && activity->model && !activity->model->empty())
        before << qs(*activity->model);
    if (!input.permissionLabel.isEmpty())
        before << input.permissionLabel;

    SummaryParts parts;
    parts.before = before.join(QStringLiteral(" · "));
    if (activity && activity->contextPercent)
        parts.context = toInt(*activity->contextPercent);
    else
        parts.context = piece.contextPercent;
    if (activity && activity->turnTokens && *activity->turnTokens >= 1)
        parts.after = L10n::format(QStringLiteral("本轮 %@ tokens"), { tokenText(*activity->turnTokens) });
    return parts;
}

BuiltDetail buildDetailRows(const Piece& piece, const TerminalsInput& input, double width, bool compactStep)
{
    BuiltDetail built;
    if (input.detailEnded) {
        built.rows.push_back({ Ended {}, 0, 48, 0 });
        built.height = 48;
        built.ended = true;
        return built;
    }
    SummaryParts summary = summaryParts(piece, input);
    if (!summary.before.isEmpty() || summary.context || !summary.after.isEmpty())
        built.summary = std::move(summary);

    RowList list;
    int r = 0;
    const bool grok = piece.agent == AgentKind::grok;
    if (!compactStep || grok) {
        if (std::optional<StepCardBuilt> card = stepCard(piece, input, width)) {
            list.append(Step { card->symbol, card->label, card->elapsed, card->lines, card->mono, card->error,
                            compactStep, card->command },
                compactStep ? 24 : card->height, compactStep ? 4 : 12, 0);
            r = 1;
        }
    }

    if (!grok) {
        const std::vector<QString> lines
            = detailClip(L(QStringLiteral("这个会话没有详细记录 · 只有 Grok 会话能看到工具时间线")), DetailFont::body(),
                std::max(width - 22, 40.0), 2);
        QStringList joined;
        for (const QString& line : lines)
            joined << line;
        list.append(Note { joined.join(u'\n'), QStringLiteral("info.circle") },
            std::max(16.0, 16.0 * static_cast<double>(lines.size())), compactStep ? 4 : 16, r);
        built.rows = std::move(list.rows);
        built.height = list.y;
        return built;
    }

    static const GrokActivity none;
    const GrokActivity& activity = input.activity ? *input.activity : none;
    built.steps = static_cast<int>(activity.steps.size());

    list.append(Heading { L(QStringLiteral("活动")), QString() }, 16, 16, r);
    ++r;
    if (activity.steps.empty()) {
        list.append(Note { L(QStringLiteral("还没有动作")), QString() }, 16, 6, r);
        ++r;
    }

    Reveal reveal(r);
    auto diffStep = std::find_if(
        activity.steps.rbegin(), activity.steps.rend(), [](const GrokStep& step) { return !step.diff.empty(); });
    const GrokStep* diffOwner = diffStep == activity.steps.rend() ? nullptr : &*diffStep;
    std::vector<std::size_t> timelineRows;
    for (std::size_t i = 0; i < activity.steps.size(); ++i) {
        const GrokStep& step = activity.steps[i];
        const bool owner = &step == diffOwner;
        timelineRows.push_back(list.rows.size());
        list.append(Timeline { timelineLabel(qs(step.name)), qs(step.target), stepTime(step),
                        step.status == GrokStep::Status::failed, step.status == GrokStep::Status::running,
                        owner ? 0 : toInt(step.add), owner ? 0 : toInt(step.del), std::nullopt },
            24, i == 0 ? 6 : 0, reveal.take());
        if (owner) {
            Diff diff;
            diff.name = qs(lastPathComponent(step.path ? *step.path : step.target));
            diff.add = toInt(step.add);
            diff.del = toInt(step.del);
            diff.more = step.diff.size() > 6;
            diff.lines.assign(step.diff.begin(), step.diff.begin() + (diff.more ? 5 : step.diff.size()));
            const double height = (static_cast<double>(diff.lines.size()) + (diff.more ? 1 : 0)) * 15 + 22 + 6;
            list.append(std::move(diff), height, 2, reveal.take());
        }
    }
    for (std::size_t i = 0; i + 1 < timelineRows.size(); ++i) {
        const DetailDrawRow& next = list.rows[timelineRows[i + 1]];
        std::get<Timeline>(list.rows[timelineRows[i]].kind).nextDot = next.y + 12;
    }

    if (!activity.files.empty()) {
        built.files = static_cast<int>(activity.files.size());
        list.append(Heading { L(QStringLiteral("改动的文件")), QString() }, 16, 16, reveal.take());
        const std::size_t shown = std::min<std::size_t>(activity.files.size(), 5);
        for (std::size_t i = 0; i < shown; ++i) {
            const GrokFileChange& file = activity.files[i];
            list.append(File { qs(lastPathComponent(file.path)), qs(parentName(file.path)), toInt(file.add),
                            toInt(file.del), qs(file.path), static_cast<int>(i) },
                22, i == 0 ? 6 : 0, reveal.take());
        }
        if (activity.files.size() > 5) {
            list.append(Note { L10n::moreFiles(static_cast<int>(
                                   std::min<std::size_t>(activity.files.size() - 5, std::numeric_limits<int>::max()))),
                            QString() },
                16, 4, reveal.take());
        }
    }

    if (!activity.output.empty()) {
        built.outputs = static_cast<int>(activity.output.size());
        const QString trail = activity.exitCode
            ? L10n::format(QStringLiteral("退出码 %d"), { static_cast<long long>(*activity.exitCode) })
            : QString();
        list.append(Heading { L(QStringLiteral("最近输出")), trail }, 16, 16, reveal.take());
        Output output;
        const std::size_t shown = std::min<std::size_t>(activity.output.size(), 6);
        for (std::size_t i = 0; i < shown; ++i)
            output.lines.push_back(qs(activity.output[i]));
        if (activity.exitCode)
            output.exitCode = toInt(*activity.exitCode);
        const double height = static_cast<double>(output.lines.size()) * 15 + 16;
        list.append(std::move(output), height, 6, reveal.peek());
    }

    built.rows = std::move(list.rows);
    built.height = list.y;
    return built;
}
