#include "BuildPaths.h"
#include "foundation/SymbolTable.h"
#include "support/SourceScan.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testsupport::TempDir;

namespace {

// A symbol name as the drawing code writes it: lower-case words joined by dots.
bool looksLikeSymbolName(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(R"RX(^[a-z][a-z0-9]*(\.[a-z0-9]+)*$)RX"));
    return shape.match(text).hasMatch();
}

// The text of `argument` when it is nothing but one string literal (bare, u"", QStringLiteral(),
// QLatin1String(), QString::fromLatin1/fromUtf8() or with the _s/_L1 suffix).
std::optional<QString> literalText(const QString& argument)
{
    static const QRegularExpression literal(QStringLiteral(
        R"RX(^\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8|QString)\s*\(\s*(?:u8?)?"([^"\\\n]*)"\s*\)|(?:u8?)?"([^"\\\n]*)"(?:_s|_L1)?)\s*$)RX"));
    const auto match = literal.match(argument);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).isNull() ? match.captured(2) : match.captured(1);
}

// The arguments of the call whose "(" is at `open`, split at top-level commas; literals are skipped
// whole, so a comma or bracket inside a text does not split.
QStringList callArguments(const QString& text, qsizetype open, qsizetype* end = nullptr)
{
    QStringList arguments;
    QString current;
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            qsizetype k = i + 1;
            while (k < text.size() && text[k] != u'"' && text[k] != u'\n')
                k += text[k] == u'\\' ? 2 : 1;
            current += text.mid(i, k - i + 1);
            i = k;
            continue;
        }
        if (c == u'(' || c == u'{' || c == u'[') {
            if (depth++ == 0)
                continue;
        } else if (c == u')' || c == u'}' || c == u']') {
            if (--depth == 0) {
                arguments << current;
                if (end)
                    *end = i;
                return arguments;
            }
        } else if (c == u',' && depth == 1) {
            arguments << current;
            current.clear();
            continue;
        }
        current += c;
    }
    return arguments;
}

// Every symbol name the sources under `root` draw as a literal, with the first place it is written.
// A literal counts as a drawn symbol when it is
// - written as "symbol:<name>" (a notice drawn with a symbol instead of an agent badge),
// - an argument of a call whose name contains "symbol" (drawSymbol, SymbolCache::image...), or the
//   symbol argument of the widget canvas's header(), empty() and emptyBelow(),
// - assigned to or initialising something whose name contains "symbol",
// - returned from a function whose name contains "symbol".
std::map<QString, std::string> drawnSymbols(const std::string& root)
{
    static const QRegularExpression prefixed(QStringLiteral(R"RX("symbol:([a-z][a-z0-9.]*)")RX"));
    static const QRegularExpression call(QStringLiteral(R"RX(\b(\w*[Ss]ymbol\w*|header|empty|emptyBelow)\s*\()RX"));
    static const QRegularExpression assigned(QStringLiteral(
        R"RX(\b\w*[Ss]ymbol\w*\s*(?:=(?!=)|\{)\s*((?:QStringLiteral|QLatin1String|QString)\s*\(\s*"[^"\n]*"\s*\)|(?:u8?)?"[^"\n]*"))RX"));
    static const QRegularExpression function(QStringLiteral(
        R"RX(\b\w*[Ss]ymbol\w*\s*\([^;{}()]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:]+\s*)?\{)RX"));
    static const QRegularExpression returned(QStringLiteral(
        R"RX(\breturn\s+((?:QStringLiteral|QLatin1String|QString)\s*\(\s*"[^"\n]*"\s*\)|(?:u8?)?"[^"\n]*"))RX"));

    std::map<QString, std::string> names;
    for (const auto& file : testsupport::sourceFiles(root)) {
        const QString text = QString::fromUtf8(file.text.data(), qsizetype(file.text.size()));
        auto note = [&](const QString& name, qsizetype offset) {
            if (looksLikeSymbolName(name))
                names.emplace(name, file.relativePath + ":" + std::to_string(text.left(offset).count(u'\n') + 1));
        };
        for (auto it = prefixed.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            note(m.captured(1), m.capturedStart());
        }
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QStringList arguments = callArguments(text, m.capturedEnd() - 1);
            // The canvas's title rows take the surface (and emptyBelow the top) before the symbol.
            const QString name = m.captured(1);
            const qsizetype only = name == u"header" || name == u"empty" ? 1 : name == u"emptyBelow" ? 2 : -1;
            for (qsizetype i = 0; i < arguments.size(); ++i) {
                if (only >= 0 && i != only)
                    continue;
                if (auto literal = literalText(arguments[i]))
                    note(*literal, m.capturedStart());
            }
        }
        for (auto it = assigned.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            if (auto literal = literalText(m.captured(1)))
                note(*literal, m.capturedStart());
        }
        for (auto it = function.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            qsizetype end = text.size();
            callArguments(text, m.capturedEnd() - 1, &end);
            const QString body = text.mid(m.capturedEnd(), end - m.capturedEnd());
            for (auto r = returned.globalMatch(body); r.hasNext();) {
                const auto found = r.next();
                if (auto literal = literalText(found.captured(1)))
                    note(*literal, m.capturedEnd() + found.capturedStart());
            }
        }
    }
    return names;
}

TEST(SymbolLiteralScan, FindsTheNamesDrawingCodeWritesAndNothingElse)
{
    TempDir dir;
    dir.write("w/Widget.cpp",
        "void draw(Surface& s) {\n"
        "    canvas.header(s, QStringLiteral(\"cpu\"), L(\"处理器\"), accent, size, QStringLiteral(\"ok\"));\n"
        "    drawSymbol(s, u\"memorychip\"_s, r, Qt::white, 1, FontWeight::semibold);\n"
        "    canvas.empty(s, name, L(\"空\"), QString(), accent, size);\n"
        "    canvas.emptyBelow(s, 12, QStringLiteral(\"tray\"), L(\"空\"), QString(), accent, size);\n"
        "    http.header(QStringLiteral(\"accept\"));\n"
        "    // drawSymbol(s, QStringLiteral(\"commented.out\"), r);\n"
        "    log(QStringLiteral(\"ui.select\"));\n"
        "    post(Notice { .agent = QStringLiteral(\"symbol:arrow.down\") });\n"
        "}\n");
    dir.write("w/Rows.h",
        "struct Row { QString symbol = QStringLiteral(\"internaldrive\"); QString key = \"events.jsonl\"; };\n"
        "inline Row row() { Row r; r.railSymbol = \"gearshape.fill\"; return r; }\n");
    dir.write("w/Steps.cpp",
        "QString stepSymbol(Step step) {\n"
        "    switch (step) { case Step::a: return QStringLiteral(\"globe\"); default: break; }\n"
        "    if (x) { return \"hourglass\"; }\n"
        "    return QStringLiteral(\"pencil\");\n"
        "}\n"
        "QString title(Step step) { return QStringLiteral(\"not.a.symbol\"); }\n");
    dir.write("w/Notes.txt", "drawSymbol(s, \"not.source\", r);\n");

    std::set<QString> found;
    for (const auto& [name, where] : drawnSymbols(dir.path()))
        found.insert(name);
    EXPECT_EQ(found,
        (std::set<QString> { "cpu", "memorychip", "arrow.down", "internaldrive", "gearshape.fill", "globe", "hourglass",
            "pencil", "tray" }));
    EXPECT_EQ(drawnSymbols(dir.path()).at("gearshape.fill"), "w/Rows.h:2");
}

// A name without an entry draws nothing: a blank gap where the symbol belongs.
TEST(SymbolCoverage, EverySymbolTheSourcesDrawHasAnEntry)
{
    const auto names = drawnSymbols(TARNLIGHT_SOURCE_DIR);
    // The agent kinds' symbols are written as literals; finding none means the scan is broken.
    ASSERT_TRUE(names.count(QStringLiteral("water.waves"))) << "scan of " << TARNLIGHT_SOURCE_DIR << " found nothing";
    for (const auto& [name, where] : names)
        EXPECT_TRUE(symbolResource(name).has_value())
            << where << ": symbol \"" << name.toStdString() << "\" has no entry";
}

}
