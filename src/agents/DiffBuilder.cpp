#include "agents/DiffBuilder.h"

#include "foundation/L10n.h"
#include "foundation/TextTemplate.h"
#include "foundation/VisibleText.h"
#include "records/ApprovalRequest.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>

namespace DiffBuilder {

namespace {

using Kind = DiffLine::Kind;

std::size_t lineCount(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// `count` lines of `text` from the line that starts at `offset`.
std::vector<std::string_view> linesFrom(std::string_view text, std::size_t offset, std::size_t count)
{
    std::vector<std::string_view> lines;
    // The count may be "no limit"; the vector grows past this on its own.
    lines.reserve(std::min<std::size_t>(count, 4096));
    while (lines.size() < count && offset <= text.size()) {
        std::size_t end = text.find('\n', offset);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(offset, end - offset));
        offset = end + 1;
    }
    return lines;
}

// Same lines first, then whichever side is longer: the walk the card's readers expect, deletions
// before additions on a tie.
void align(const std::vector<std::string_view>& M, const std::vector<std::string_view>& N, std::vector<Step>& out)
{
    const std::size_t n = M.size();
    const std::size_t m = N.size();
    // Lines become small integers once, so filling the table compares integers instead of texts.
    std::unordered_map<std::string_view, std::int32_t> ids;
    ids.reserve(n + m);
    std::vector<std::int32_t> a(n);
    std::vector<std::int32_t> b(m);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = ids.try_emplace(M[i], static_cast<std::int32_t>(ids.size())).first->second;
    for (std::size_t j = 0; j < m; ++j)
        b[j] = ids.try_emplace(N[j], static_cast<std::int32_t>(ids.size())).first->second;

    const std::size_t w = m + 1;
    std::vector<std::int32_t> T((n + 1) * w, 0);
    for (std::size_t i = n; i-- > 0;) {
        std::int32_t* row = T.data() + i * w;
        const std::int32_t* below = row + w;
        for (std::size_t j = m; j-- > 0;)
            row[j] = a[i] == b[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }

    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (j == m) {
            for (; i < n; ++i)
                out.push_back({ Kind::del, M[i] });
            break;
        }
        if (a[i] == b[j]) {
            out.push_back({ Kind::same, M[i] });
            ++i;
            ++j;
        } else if (T[(i + 1) * w + j] < T[i * w + j + 1]) {
            out.push_back({ Kind::add, N[j] });
            ++j;
        } else {
            out.push_back({ Kind::del, M[i] });
            ++i;
        }
    }
    for (; j < m; ++j)
        out.push_back({ Kind::add, N[j] });
}

QString text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string stripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string lastComponent(const std::string& path)
{
    std::string p = stripTrailingSlashes(path);
    if (p == "/")
        return p;
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parentFolder(const std::string& path)
{
    std::string p = stripTrailingSlashes(path);
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

// Only the home folder itself or a path below it: "/home/al" must not shorten "/home/alice".
QString shortened(const std::string& folder, const std::string& home)
{
    std::string h = stripTrailingSlashes(home);
    if (h.empty() || h == "/")
        return QString::fromStdString(folder);
    if (folder == h)
        return QStringLiteral("~");
    if (folder.size() > h.size() && folder.compare(0, h.size(), h) == 0 && folder[h.size()] == '/')
        return QStringLiteral("~") + text(std::string_view(folder).substr(h.size()));
    return QString::fromStdString(folder);
}

// The target file as text, or nothing when it is not a readable regular file below the cap or not
// UTF-8. Opening never blocks and a FIFO, device or folder is never read: the file name is the agent's.
std::optional<std::string> readTarget(const std::optional<std::string>& path)
{
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    auto bytes = readWholeFile(*path, fileCap - 1);
    if (!bytes || !utf8::isValid(*bytes))
        return std::nullopt;
    return bytes;
}

// The size of the regular file at `path` (a link followed, as the agent's write follows it), without
// opening it: a FIFO named there must not block.
std::optional<std::uint64_t> regularFileSize(const std::optional<std::string>& path)
{
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    struct stat st { };
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}

std::vector<std::string_view> split(std::string_view text, std::size_t limit)
{
    return linesFrom(text, 0, limit);
}

std::optional<std::string> absolute(
    const std::optional<std::string>& path, const std::string& cwd, const std::string& home)
{
    if (!path || path->empty())
        return std::nullopt;
    const std::string& p = *path;
    if (p.front() == '/')
        return p;
    if (p == "~")
        return home;
    if (p.starts_with("~/"))
        return stripTrailingSlashes(home) + p.substr(1);
    if (cwd.empty() || cwd.back() == '/')
        return cwd + p;
    return cwd + "/" + p;
}

Script script(std::string_view A, std::string_view B)
{
    Script result;
    const std::size_t LA = lineCount(A);
    const std::size_t LB = lineCount(B);

    // Common prefix: lines up to the first differing byte, plus the line ending there when it ends in
    // both texts (a line before the end of one text equals the same last line of the other).
    const std::size_t shorter = std::min(A.size(), B.size());
    const std::size_t k
        = static_cast<std::size_t>(std::mismatch(A.begin(), A.begin() + shorter, B.begin()).first - A.begin());
    const std::size_t newlines = static_cast<std::size_t>(std::count(A.begin(), A.begin() + k, '\n'));
    const bool endsA = k == A.size() || A[k] == '\n';
    const bool endsB = k == B.size() || B[k] == '\n';
    std::size_t offA = 0;
    std::size_t offB = 0;
    if (endsA && endsB) {
        result.prefix = newlines + 1;
        offA = offB = k + 1;
    } else {
        result.prefix = newlines;
        std::size_t last = k == 0 ? std::string_view::npos : A.rfind('\n', k - 1);
        offA = offB = last == std::string_view::npos ? 0 : last + 1;
    }

    // Common suffix, never overlapping the prefix.
    std::size_t r = 0;
    while (r < shorter && A[A.size() - 1 - r] == B[B.size() - 1 - r])
        ++r;
    std::string_view tail = A.substr(A.size() - r);
    std::size_t suffix = static_cast<std::size_t>(std::count(tail.begin(), tail.end(), '\n'));
    const bool startsA = r == A.size() || A[A.size() - r - 1] == '\n';
    const bool startsB = r == B.size() || B[B.size() - r - 1] == '\n';
    if (startsA && startsB)
        ++suffix;
    result.suffix = std::min(suffix, std::min(LA, LB) - result.prefix);

    // Byte offset of the suffix's first line in A: just after the suffix-th line feed from the end.
    std::size_t suffixStart = A.size() + 1;
    if (result.suffix > 0) {
        std::size_t pos = A.size();
        for (std::size_t c = 0; c < result.suffix; ++c)
            pos = pos == 0 ? std::string_view::npos : A.rfind('\n', pos - 1);
        suffixStart = pos == std::string_view::npos ? 0 : pos + 1;
    }
    result.middleStart = std::min(offA, A.size() + 1);
    result.suffixStart = suffixStart;

    const std::size_t n = LA - result.suffix - result.prefix;
    const std::size_t m = LB - result.suffix - result.prefix;
    const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(m);
    if (cells <= maxCells) {
        // An empty side makes every line of the other a change, all shown: no more than the card holds.
        const std::size_t takeA = m == 0 ? std::min(n, maxLines) : n;
        const std::size_t takeB = n == 0 ? std::min(m, maxLines) : m;
        std::vector<std::string_view> M = linesFrom(A, offA, takeA);
        std::vector<std::string_view> N = linesFrom(B, offB, takeB);
        result.middle.reserve(M.size() + N.size());
        align(M, N, result.middle);
        return result;
    }
    result.aligned = false;
    for (std::string_view line : linesFrom(A, offA, unalignedLines))
        result.middle.push_back({ Kind::del, line });
    for (std::string_view line : linesFrom(B, offB, unalignedLines))
        result.middle.push_back({ Kind::add, line });
    return result;
}

Texts Texts::current()
{
    return Texts {
        .noChanges = L(QStringLiteral("（没有内容变化）")),
        .more = L(QStringLiteral("还有 %d 个")),
        .line = L(QStringLiteral("第 %d 行")),
        .run = L(QStringLiteral("%@ 想运行命令")),
        .rewrite = L(QStringLiteral("%@ 想重写 %@")),
        .create = L(QStringLiteral("%@ 想新建 %@")),
        .edit = L(QStringLiteral("%@ 想修改 %@")),
        .unshown = L(QStringLiteral("（现有文件 %@，不显示其内容）")),
        .tooLarge = L(QStringLiteral("（内容太大，无法显示）")),
        .locale = L10n::locale(),
    };
}

std::vector<DiffLine> diff(std::string_view oldText, std::string_view newText, int start)
{
    return diff(oldText, newText, start, L(QStringLiteral("（没有内容变化）")));
}

std::vector<DiffLine> diff(std::string_view oldText, std::string_view newText, int start, const QString& noChanges)
{
    const Script s = script(oldText, newText);
    if (s.middle.empty())
        return { DiffLine { Kind::note, noChanges, std::nullopt } };

    struct Numbered {
        Kind kind;
        std::string_view text;
        long long number;
    };
    // Prefix lines further than the context from the first change are never shown: they stay unsplit.
    const std::size_t hiddenLead = s.prefix > context ? s.prefix - context : 0;
    const std::size_t hiddenTail = s.suffix > context ? s.suffix - context : 0;
    long long oldNumber = start + static_cast<long long>(hiddenLead);
    long long newNumber = oldNumber;

    std::vector<Numbered> ops;
    ops.reserve(s.middle.size() + 2 * context);
    const auto pushSame = [&](std::string_view line) {
        ops.push_back({ Kind::same, line, newNumber });
        ++oldNumber;
        ++newNumber;
    };
    // The last prefix lines end just before the middle starts.
    if (s.prefix > hiddenLead) {
        std::size_t shown = s.prefix - hiddenLead;
        std::size_t pos = s.middleStart - 1; // the line feed ending the prefix
        for (std::size_t c = 0; c < shown; ++c)
            pos = pos == 0 ? std::string_view::npos : oldText.rfind('\n', pos - 1);
        std::size_t from = pos == std::string_view::npos ? 0 : pos + 1;
        for (std::string_view line : linesFrom(oldText, from, shown))
            pushSame(line);
    }
    for (const Step& step : s.middle) {
        if (step.kind == Kind::del)
            ops.push_back({ Kind::del, step.text, oldNumber++ });
        else if (step.kind == Kind::add)
            ops.push_back({ Kind::add, step.text, newNumber++ });
        else
            pushSame(step.text);
    }
    for (std::string_view line : linesFrom(oldText, s.suffixStart, s.suffix - hiddenTail))
        pushSame(line);

    // A line is kept when a change lies within the context before or after it.
    std::vector<bool> kept(ops.size(), false);
    std::size_t sinceChange = context + 1;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        sinceChange = ops[i].kind == Kind::same ? sinceChange + 1 : 0;
        kept[i] = sinceChange <= context;
    }
    std::size_t untilChange = context + 1;
    for (std::size_t i = ops.size(); i-- > 0;) {
        untilChange = ops[i].kind == Kind::same ? untilChange + 1 : 0;
        kept[i] = kept[i] || untilChange <= context;
    }

    std::vector<DiffLine> lines;
    bool gapPending = hiddenLead > 0;
    for (std::size_t i = 0; i < ops.size() && lines.size() < maxLines; ++i) {
        if (!kept[i]) {
            gapPending = true;
            continue;
        }
        if (gapPending) {
            lines.push_back({ Kind::gap, QStringLiteral("⋯"), std::nullopt });
            gapPending = false;
            if (lines.size() == maxLines)
                break;
        }
        lines.push_back({ ops[i].kind, text(ops[i].text), static_cast<int>(ops[i].number) });
    }
    if ((gapPending || hiddenTail > 0) && lines.size() < maxLines)
        lines.push_back({ Kind::gap, QStringLiteral("⋯"), std::nullopt });
    return lines;
}

ApprovalView view(const ApprovalRequest& request, int queued)
{
    return view(request, queued, SessionPaths::home(), Texts::current());
}

namespace {

ApprovalView content(const ApprovalRequest& request, int queued, const std::string& home, const Texts& texts)
{
    const auto format = [&](const QString& pattern, std::initializer_list<TemplateArg> args) {
        return TextTemplate::fill(pattern, args, texts.locale);
    };
    ApprovalView result;
    result.id = QString::fromStdString(request.id);
    const QString agent = request.agent == "claude" ? QStringLiteral("Claude") : QStringLiteral("Grok");
    const QString fileName = request.filePath ? text(lastComponent(*request.filePath)) : QString();
    const std::optional<std::string> target = absolute(request.filePath, request.cwd, home);

    const auto metaFor = [&](const std::string& folder) {
        QString meta = shortened(folder, home);
        if (queued >= 1)
            meta += QStringLiteral(" · ") + format(texts.more, { queued });
        return meta;
    };
    const std::string_view oldText = request.oldText ? std::string_view(*request.oldText) : std::string_view();
    const std::string_view newText = request.newText ? std::string_view(*request.newText) : std::string_view();

    if (request.kind == "shell") {
        result.title = format(texts.run, { agent });
        result.meta = metaFor(request.cwd);
        if (request.note && !request.note->empty())
            result.lines.push_back({ Kind::note, text(*request.note), std::nullopt });
        if (request.textOmitted) {
            result.lines.push_back({ Kind::note, texts.tooLarge, std::nullopt });
            return result;
        }
        const std::string_view command = request.command ? std::string_view(*request.command) : std::string_view();
        for (std::string_view line : split(command, commandLines))
            result.lines.push_back({ Kind::command, text(line), std::nullopt });
        return result;
    }

    result.meta = metaFor(target ? parentFolder(*target) : request.cwd);
    // A text the hook could not read is unknown: never shown as an empty file or an empty change.
    if (request.textOmitted) {
        if (request.kind == "write")
            result.title = format(regularFileSize(target) ? texts.rewrite : texts.create, { agent, fileName });
        else
            result.title = format(texts.edit, { agent, fileName });
        result.lines.push_back({ Kind::note, texts.tooLarge, std::nullopt });
        return result;
    }
    if (request.kind == "write") {
        if (auto current = readTarget(target)) {
            result.title = format(texts.rewrite, { agent, fileName });
            result.lines = diff(*current, newText, 1, texts.noChanges);
            return result;
        }
        // A file too large to compare or not text is still replaced whole: the title must not say
        // "create", and the note says how much is replaced.
        if (auto size = regularFileSize(target)) {
            result.title = format(texts.rewrite, { agent, fileName });
            const QString shown
                = texts.locale.formattedDataSize(static_cast<qint64>(*size), 2, QLocale::DataSizeSIFormat);
            result.lines.push_back({ Kind::note, format(texts.unshown, { shown }), std::nullopt });
        } else {
            result.title = format(texts.create, { agent, fileName });
        }
        int number = 1;
        for (std::string_view line : split(newText, newFileLines))
            result.lines.push_back({ Kind::add, text(line), number++ });
        return result;
    }

    int start = 1;
    if (!oldText.empty()) {
        if (auto current = readTarget(target)) {
            // glibc's memmem does not slow down on needles that start like every line (indentation).
            const void* hit = ::memmem(current->data(), current->size(), oldText.data(), oldText.size());
            if (hit) {
                const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - current->data());
                start = 1 + static_cast<int>(std::count(current->begin(), current->begin() + at, '\n'));
                result.meta += QStringLiteral(" · ") + format(texts.line, { start });
            }
        }
    }
    result.title = format(texts.edit, { agent, fileName });
    result.lines = diff(oldText, newText, start, texts.noChanges);
    return result;
}

}

ApprovalView view(const ApprovalRequest& request, int queued, const std::string& home, const Texts& texts)
{
    ApprovalView result = content(request, queued, home, texts);
    // Lines are compared as the agent sent them and shown as the card draws them. The title holds the
    // file's name and the meta its folder: both are the agent's text too.
    result.title = visibleLine(result.title);
    result.meta = visibleLine(result.meta);
    for (DiffLine& line : result.lines)
        line.text = visibleLine(line.text);
    return result;
}

}
