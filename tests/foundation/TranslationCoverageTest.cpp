#include "BuildPaths.h"
#include "foundation/StringTables.h"
#include "support/SourceScan.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

// Texts that are shown as written in every language, so they deliberately have no row.
const std::set<QString> untranslated = {
    QStringLiteral("未运行"),
};

QString unescape(const QString& body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const QChar next = body[++i];
        out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return out;
}

// Every key written as a literal in a call of L() or L10n::format(), with the first place it is used.
// Adjacent literals are joined, as the compiler joins them.
std::map<QString, std::string> literalKeys(const fs::path& root)
{
    static const QRegularExpression call(QStringLiteral(
        R"RX(\b(?:L|L10n::format)\s*\(\s*(?:QStringLiteral\s*\(\s*)?((?:u8?)?"(?:[^"\\\n]|\\.)*"(?:\s*(?:u8?)?"(?:[^"\\\n]|\\.)*")*))RX"));
    static const QRegularExpression piece(QStringLiteral(R"RX("((?:[^"\\\n]|\\.)*)")RX"));

    std::map<QString, std::string> keys;
    for (const auto& file : testsupport::sourceFiles(root.string())) {
        const QString text = QString::fromUtf8(file.text.data(), qsizetype(file.text.size()));
        for (auto match = call.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            QString key;
            for (auto part = piece.globalMatch(found.captured(1)); part.hasNext();)
                key += unescape(part.next().captured(1));
            const auto line = text.left(found.capturedStart()).count(u'\n') + 1;
            keys.emplace(key, file.relativePath + ":" + std::to_string(line));
        }
    }
    return keys;
}

TEST(LiteralKeyScan, FindsLiteralKeysOutsideComments)
{
    TempDir dir;
    dir.write("a/One.cpp",
        "QString a() { return L(QStringLiteral(\"第一\")) + L(\"第二\"); }\n"
        "// L(QStringLiteral(\"注释里\"))\n"
        "/* L(\"块注释\") */ QString b(const QString& k) { return L(k) + TAL(\"别的函数\"); }\n"
        "QString c() { return L10n::format(QStringLiteral(\"剩 %@\"), { x }); }\n"
        "QString d() { return L(QStringLiteral(\"长的\"\n    \"一句\")) + L(\"引号\\\"里\"); }\n"
        "const char* url = \"x://y\"; QString e() { return L(QStringLiteral(\"网址之后\")); }\n");
    dir.write("b/Two.h", "inline QString f() { return L(u\"头文件\"); }\n");
    dir.write("b/Notes.txt", "L(\"不是源文件\")\n");

    std::set<QString> found;
    for (const auto& [key, where] : literalKeys(dir.path()))
        found.insert(key);
    EXPECT_EQ(found,
        (std::set<QString> { QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("剩 %@"),
            QStringLiteral("长的一句"), QStringLiteral("引号\"里"), QStringLiteral("网址之后"),
            QStringLiteral("头文件") }));
    EXPECT_EQ(literalKeys(dir.path()).at(QStringLiteral("长的一句")), "a/One.cpp:5");
}

// A text passed to L() without a row shows in Simplified Chinese in every language.
TEST(TranslationCoverage, EveryLiteralKeyInTheSourcesHasARow)
{
    const auto keys = literalKeys(TARNLIGHT_SOURCE_DIR);
    // The display text helpers are known to pass literals; finding none means the scan is broken.
    ASSERT_TRUE(keys.count(QStringLiteral("已重置"))) << "scan of " << TARNLIGHT_SOURCE_DIR << " found no L() call";

    StringTables& tables = StringTables::builtIn();
    for (const auto& [key, where] : keys) {
        if (untranslated.count(key))
            continue;
        EXPECT_TRUE(tables.lookup(key, 1).has_value()) << where << ": L(\"" << key.toStdString() << "\") has no row";
    }
}

TEST(TranslationCoverage, RowsAreCompleteExceptDeliberatelyUntranslatedTexts)
{
    StringTables& tables = StringTables::builtIn();
    for (const char* name : StringTables::names) {
        const StringTables::Table& table = tables.table(QString::fromLatin1(name));
        for (auto row = table.cbegin(); row != table.cend(); ++row) {
            for (qsizetype column = 0; column < row->size(); ++column) {
                EXPECT_FALSE(row->at(column).trimmed().isEmpty())
                    << name << " / " << StringTables::columns[column] << ": " << row.key().toStdString();
            }
        }
    }
    for (const QString& key : untranslated)
        EXPECT_FALSE(tables.lookup(key, 1).has_value()) << key.toStdString() << " is shown as written";
}

}
