/*
 * Checks translation lookup in two ways: against small JSON tables written to a temporary
 * directory, and against the tables built into the program. The fixture tests write their files
 * first, then construct StringTables, ask for cells by key and column number, and read problems()
 * to see what was refused. The built-in tests walk the real tables row by row and hold their texts
 * to rules on placeholders, punctuation and platform words. Column numbers leave out the key: 0 is
 * zh-Hant, 1 en, 2 ja, 3 ko and 4 de.
 */
#include "foundation/StringTables.h"

#include "foundation/TextTemplate.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// The JSON object stays open here: writeTable appends the rows array and the closing brace. The
// first column is the key, so a row with every listed column has six cells.
const char* header = R"J({"columns": ["zh-Hans", "zh-Hant", "en", "ja", "ko", "de"], "rows": )J";

// `rows` must be the complete text of a JSON array, brackets included, because it is pasted in
// unparsed. Writing a name again is how a test replaces a table from SetUp, so that has to happen
// before StringTables is constructed.
void writeTable(const TempDir& dir, const char* name, const std::string& rows)
{
    dir.write(std::string(name) + ".json", header + rows + "}");
}

class StringTablesFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Three kinds of row: complete, cut off after column 0, and complete with empty
        // translations. The last two look alike on screen but must give different answers, the key
        // for a missing cell and an empty text for an empty one.
        writeTable(dir, "Strings", R"J([["设置…", "設定…", "Settings…", "設定…", "설정…", "Einstellungen …"],
                                       ["短", "短"],
                                       ["空", "", "", "", "", ""]])J");
        writeTable(dir, "Strings3", R"J([["跳过", "跳過", "Skip", "スキップ", "건너뛰기", "Überspringen"]])J");
        // The first key repeats one from Strings3 with another English text, so a lookup that
        // returned this table's text would show itself. The second key exists in this table alone.
        writeTable(dir, "Strings4", R"J([["跳过", "x", "Skip (later table)", "x", "x", "x"],
                                        ["概览", "概覽", "Overview", "概要", "개요", "Übersicht"]])J");
        // Lookup order puts Runtime before Revamp before Activities, unlike the alphabet.
        writeTable(dir, "StringsActivities", R"J([["自动", "a", "from Activities", "a", "a", "a"]])J");
        writeTable(dir, "StringsRevamp", R"J([["自动", "r", "from Revamp", "r", "r", "r"]])J");
        writeTable(dir, "StringsRuntime", R"J([["自动", "u", "from Runtime", "u", "u", "u"]])J");
        // A table with no rows is valid: EarlierTableWins expects no problems with this file in
        // place.
        writeTable(dir, "Strings2", R"J([])J");
    }

    // gtest builds a new fixture object and runs SetUp again for each test, so tables overwritten
    // by one test do not reach the next.
    TempDir dir;
};

TEST_F(StringTablesFixture, EarlierTableWins)
{
    StringTables tables(QString::fromStdString(dir.path()));
    EXPECT_EQ(tables.lookup(QStringLiteral("跳过"), 1), QStringLiteral("Skip"));
    EXPECT_EQ(tables.lookup(QStringLiteral("自动"), 1), QStringLiteral("from Runtime"));
    // The key is missing from the tables before Strings4, so the search has to go on past them
    // instead of stopping at the first table.
    EXPECT_EQ(tables.lookup(QStringLiteral("概览"), 4), QStringLiteral("Übersicht"));
    EXPECT_TRUE(tables.problems().isEmpty());
}

TEST_F(StringTablesFixture, CellsShortRowsAndMissingKeys)
{
    StringTables tables(QString::fromStdString(dir.path()));
    EXPECT_EQ(tables.lookup(QStringLiteral("设置…"), 0), QStringLiteral("設定…"));
    EXPECT_EQ(tables.lookup(QStringLiteral("设置…"), 4), QStringLiteral("Einstellungen …"));
    // An empty translation is a deliberate one.
    EXPECT_EQ(tables.lookup(QStringLiteral("空"), 1), QString());
    // A row without the column shows the key.
    EXPECT_EQ(tables.lookup(QStringLiteral("短"), 0), QStringLiteral("短"));
    // Column 0 of this row holds a cell equal to the key, so it is this lookup, past the end of
    // the row, that depends on the fallback.
    EXPECT_EQ(tables.lookup(QStringLiteral("短"), 1), QStringLiteral("短"));
    // A key found in no table gives nullopt rather than the key, which lets a caller tell it from
    // a row that is merely short.
    EXPECT_EQ(tables.lookup(QStringLiteral("没有"), 1), std::nullopt);
}

TEST_F(StringTablesFixture, ARowMayCarryTheSimplifiedChineseShownInsteadOfItsKey)
{
    // A seventh cell is the text shown in place of the key. The second row fills it with two
    // spaces, which counts as blank.
    writeTable(dir, "Strings2",
        R"J([["这台 Mac", "這臺電腦", "This computer", "このコンピュータ", "이 컴퓨터", "Dieser Computer",
                                      "这台电脑"], ["空白", "a", "b", "c", "d", "e", "  "]])J");
    StringTables tables(QString::fromStdString(dir.path()));
    EXPECT_EQ(tables.shownKey(QStringLiteral("这台 Mac")), QStringLiteral("这台电脑"));
    EXPECT_EQ(tables.lookup(QStringLiteral("这台 Mac"), 4), QStringLiteral("Dieser Computer"));
    // Seven cells were written but five are stored: the key and the shown text are split off, so
    // column numbers mean the same with or without a seventh cell.
    EXPECT_EQ(tables.table(QStringLiteral("Strings2")).value(QStringLiteral("这台 Mac")).size(), 5);
    EXPECT_EQ(tables.shownKey(QStringLiteral("设置…")), std::nullopt);
    // A blank shown text would blank the label: it is a problem and the key shows.
    EXPECT_EQ(tables.shownKey(QStringLiteral("空白")), std::nullopt);
    ASSERT_EQ(tables.problems().size(), 1);
    EXPECT_EQ(tables.problems().at(0).table, QStringLiteral("Strings2"));
}

TEST_F(StringTablesFixture, BrokenFilesAreReportedAndSkipped)
{
    dir.write("Strings.json", "{ not json");
    // Four faulty rows, matching the four Strings2 entries expected below: a repeated key, a key
    // that is a number, a number among the cells, and eight cells where seven is the most a row
    // can use. The rows around a faulty one must still load.
    writeTable(dir, "Strings2", R"J([["重", "1", "first", "1", "1", "1"], ["重", "2", "second", "2", "2", "2"],
                                     [7, "x"], ["格", "a", 3, "c"], ["多", "1", "2", "3", "4", "5", "6", "7"]])J");
    dir.write("StringsRevamp.json", R"J({"columns": ["en", "de"], "rows": [["自动", "x", "from wrong columns"]]})J");
    StringTables tables(QString::fromStdString(dir.path()));

    // This key was only in Strings, which no longer parses, so nothing is left to answer for it.
    EXPECT_EQ(tables.lookup(QStringLiteral("设置…"), 1), std::nullopt);
    EXPECT_EQ(tables.lookup(QStringLiteral("跳过"), 1), QStringLiteral("Skip"));
    EXPECT_EQ(tables.lookup(QStringLiteral("重"), 1), QStringLiteral("first"));
    // A cell that is not text ends the row there: the columns after it show the key.
    EXPECT_EQ(tables.lookup(QStringLiteral("格"), 0), QStringLiteral("a"));
    EXPECT_EQ(tables.lookup(QStringLiteral("格"), 1), QStringLiteral("格"));
    EXPECT_EQ(tables.lookup(QStringLiteral("多"), 4), QStringLiteral("5"));
    // StringsRuntime comes first in lookup order and answers here; that StringsRevamp was refused
    // for its columns shows in the problem list below.
    EXPECT_EQ(tables.lookup(QStringLiteral("自动"), 1), QStringLiteral("from Runtime"));

    QStringList problemTables;
    for (const auto& problem : tables.problems())
        problemTables << problem.table;
    // The comparison includes order and repeats, so problems must come out table by table in
    // lookup order.
    EXPECT_EQ(
        problemTables, (QStringList { "Strings", "Strings2", "Strings2", "Strings2", "Strings2", "StringsRevamp" }));
}

TEST(BuiltInStringTables, ReadWithoutProblems)
{
    StringTables& tables = StringTables::builtIn();
    for (const auto& problem : tables.problems())
        ADD_FAILURE() << problem.table.toStdString() << ": " << problem.message.toStdString();
    // The tests below loop over rows, and an empty table would pass them with nothing checked.
    for (const char* name : StringTables::names)
        EXPECT_FALSE(tables.table(QString::fromLatin1(name)).isEmpty()) << name;
}

// A translation that drops, adds or reorders a placeholder shows the wrong value or none at all.
TEST(BuiltInStringTables, TranslationsKeepTheKeysPlaceholders)
{
    StringTables& tables = StringTables::builtIn();
    for (const char* name : StringTables::names) {
        const StringTables::Table& table = tables.table(QString::fromLatin1(name));
        for (auto row = table.cbegin(); row != table.cend(); ++row) {
            const QString expected = TextTemplate::placeholders(row.key());
            // A built-in row must have a cell for every translation column. Lookup would hide a
            // short row by showing the key, so the gap has to be caught here.
            EXPECT_EQ(row->size(), qsizetype(StringTables::columns.size())) << name << ": " << row.key().toStdString();
            for (qsizetype column = 0; column < row->size(); ++column) {
                EXPECT_EQ(TextTemplate::placeholders(row->at(column)), expected)
                    << name << " / " << StringTables::columns[column] << ": " << row.key().toStdString() << " → "
                    << row->at(column).toStdString();
            }
        }
    }
}

// Linux has no Mac, Finder, Dock, ⌘ or ⌥: a text naming them tells the user about something that is not
// there. The key may keep them (it is what the code passes); what is shown may not, in any language.
// Chinese list commas and full-width punctuation once reached English text ("tmux、WezTerm、Kitty、xterm"):
// no English or German cell carries them.
TEST(BuiltInStringTables, EnglishAndGermanCellsUseNoChinesePunctuation)
{
    StringTables& tables = StringTables::builtIn();
    for (const char* name : StringTables::names) {
        const StringTables::Table& table = tables.table(QString::fromLatin1(name));
        for (auto row = table.cbegin(); row != table.cend(); ++row) {
            for (qsizetype column = 0; column < row->size() && column < qsizetype(StringTables::columns.size()); ++column) {
                // The copy into std::string makes the comparisons below compare characters, not
                // pointers.
                const std::string language = StringTables::columns[column];
                if (language != "en" && language != "de")
                    continue;
                for (QChar ch : row->at(column)) {
                    const char16_t u = ch.unicode();
                    // The first range holds CJK punctuation such as 、 (U+3001), the second the
                    // full-width forms such as ， (U+FF0C). Testing single UTF-16 units is enough,
                    // because surrogates (U+D800 to U+DFFF) lie outside both ranges.
                    EXPECT_FALSE((u >= 0x3000 && u <= 0x303f) || (u >= 0xff00 && u <= 0xffef))
                        << name << " / " << language << ": " << row->at(column).toStdString();
                }
            }
        }
    }
}

TEST(BuiltInStringTables, ShownTextsNameNothingOfTheOtherPlatform)
{
    // The word boundaries let "Machine" and "Options" through while "Mac" and "Option" fail.
    // Without the Unicode properties option \b treats Chinese characters as non-word, so a "Mac"
    // directly after one is still found. Case matters: a plain "option" passes.
    const QRegularExpression otherPlatform(
        QStringLiteral(R"(\bMac\b|macOS|Finder|访达|訪達|\bDock\b|⌘|⌥|\bOption\b|Dynamic Island)"));
    StringTables& tables = StringTables::builtIn();
    for (const char* name : StringTables::names) {
        const QString table = QString::fromLatin1(name);
        const auto& shown = tables.shownKeys(table);
        for (auto row = tables.table(table).cbegin(); row != tables.table(table).cend(); ++row) {
            QStringList texts = *row;
            // The key itself is checked only where no shown text replaces it. A key "这台 Mac" shown
            // as "这台电脑" therefore passes.
            texts << shown.value(row.key(), row.key());
            for (const QString& text : texts)
                EXPECT_FALSE(otherPlatform.match(text).hasMatch()) << name << ": " << text.toStdString();
        }
    }
}

TEST(BuiltInStringTables, SharedKeysAnswerFromTheEarlierTable)
{
    StringTables& tables = StringTables::builtIn();
    const QString unreadable = QStringLiteral("~/.claude/settings.json 的格式看不懂，为了不弄坏它，没有改动。");
    for (const QString& key : { QStringLiteral("跳过"), unreadable }) {
        // Both tables must hold the key, or the test would prove nothing about order. The
        // assertion on Strings3 also guards at(column) below, which would otherwise index an empty
        // row.
        ASSERT_TRUE(tables.table(QStringLiteral("Strings3")).contains(key)) << key.toStdString();
        ASSERT_TRUE(tables.table(QStringLiteral("Strings4")).contains(key)) << key.toStdString();
        for (int column = 0; column < int(StringTables::columns.size()); ++column)
            EXPECT_EQ(tables.lookup(key, column), tables.table(QStringLiteral("Strings3")).value(key).at(column));
    }
}

}
