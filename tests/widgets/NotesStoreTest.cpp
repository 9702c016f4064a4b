#include "NotesFixture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SaveNow = NotesStore::SaveNow;
namespace fs = std::filesystem;

class NotesStoreTest : public NotesFixture { };

const char* idA = "6F1C2D3E-0000-4000-8000-00000000000A";
const char* idB = "6F1C2D3E-0000-4000-8000-00000000000B";

TEST_F(NotesStoreTest, TypingSavesOncePerPause)
{
    NotesStore& s = fresh();
    const QString id = s.currentNote().id;
    QString text;
    for (int i = 0; i < 10; ++i) {
        text += QChar(u'a' + i);
        s.setText(text, id, SaveNow::no);
        advance(0.1);
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(posts, 10);
    EXPECT_EQ(s.revision(), 10);
    const double lastKey = now - 0.1;
    advance(0.49);
    EXPECT_EQ(saves, 0);
    advance(0.02);
    ASSERT_EQ(saves, 1);
    EXPECT_NEAR(saveTimes[0], lastKey + 0.6, 0.02);
    EXPECT_EQ(readFile()["notes"][0]["text"], "abcdefghij");
    EXPECT_FALSE(s.savePending());
}

TEST_F(NotesStoreTest, ASaveNowCancelsThePendingOne)
{
    NotesStore& s = fresh();
    const QString id = s.currentNote().id;
    s.setText("a", id, SaveNow::no);
    advance(0.1);
    s.setText("ab", id, SaveNow::no);
    advance(0.1);
    s.setText("abc", id, SaveNow::yes);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(s.savePending());
    EXPECT_EQ(pending, nullptr);
    advance(5);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(readFile()["notes"][0]["text"], "abc");
}

TEST_F(NotesStoreTest, SameTextChangesNothingUnlessSavedNow)
{
    NotesStore& s = fresh();
    const QString id = s.currentNote().id;
    s.setText("same", id, SaveNow::yes);
    const double first = s.currentNote().updated;
    const int savesBefore = saves;
    advance(3);
    s.setText("same", id, SaveNow::no);
    EXPECT_EQ(saves, savesBefore);
    EXPECT_EQ(s.revision(), 1);
    s.setText("same", id, SaveNow::yes);
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_DOUBLE_EQ(s.currentNote().updated, first + 3);
    // An unknown id (a note deleted while the editor was open) is dropped.
    s.setText("lost", "00000000-0000-4000-8000-000000000000", SaveNow::yes);
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(s.revision(), 2);
}

TEST_F(NotesStoreTest, AddReusesABlankNote)
{
    NotesStore& s = withTexts({ "a", " \n\t", "b" }, 2);
    const std::int64_t revision = s.revision();
    const QuickNote added = s.add();
    EXPECT_EQ(s.file().notes.size(), 3u);
    EXPECT_EQ(s.file().current, 1);
    EXPECT_EQ(added, s.file().notes[1]);
    EXPECT_EQ(s.revision(), revision + 1);
    s.setText("c", added.id, SaveNow::yes);
    s.add();
    s.add();
    EXPECT_EQ(s.file().notes.size(), 4u) << "two adds in a row add at most one note";
    EXPECT_EQ(s.file().current, 3);
}

struct DeleteRow {
    const char* name;
    int current;
    int removed; // index of the note removed; -1: an id that does not exist
    std::vector<QString> texts;
    int currentText; // index in `texts` of the note current afterwards
};

TEST_F(NotesStoreTest, DeleteKeepsTheIndex)
{
    const std::vector<DeleteRow> rows {
        { "deleting A with B current makes C current", 1, 0, { "B", "C" }, 1 },
        { "deleting the current B makes C current", 1, 1, { "A", "C" }, 1 },
        { "deleting the current last moves to the new last", 2, 2, { "A", "B" }, 1 },
        { "an unknown id changes nothing but still saves", 1, -1, { "A", "B", "C" }, 1 },
    };
    for (const DeleteRow& row : rows) {
        SCOPED_TRACE(row.name);
        NotesStore& s = withTexts({ "A", "B", "C" }, row.current);
        const int savesBefore = saves;
        const int postsBefore = posts;
        s.remove(row.removed >= 0 ? s.file().notes[static_cast<std::size_t>(row.removed)].id
                                  : QStringLiteral("00000000-0000-4000-8000-000000000000"));
        ASSERT_EQ(s.file().notes.size(), row.texts.size());
        for (std::size_t i = 0; i < row.texts.size(); ++i)
            EXPECT_EQ(s.file().notes[i].text, row.texts[i]);
        EXPECT_EQ(s.file().current, row.currentText);
        EXPECT_EQ(saves, savesBefore + 1);
        EXPECT_EQ(posts, postsBefore + 1);
    }
    NotesStore& s = fresh();
    const QString only = s.currentNote().id;
    s.remove(only);
    ASSERT_EQ(s.file().notes.size(), 1u);
    EXPECT_NE(s.currentNote().id, only);
    EXPECT_EQ(s.file().current, 0);
}

TEST_F(NotesStoreTest, PruneDropsBlankNotesButTheCurrent)
{
    NotesStore& s = withTexts({ "a", "", "  ", "b" }, 1);
    const std::int64_t revision = s.revision();
    s.prune();
    ASSERT_EQ(s.file().notes.size(), 3u);
    EXPECT_EQ(s.file().notes[0].text, "a");
    EXPECT_EQ(s.file().notes[1].text, "");
    EXPECT_EQ(s.file().notes[2].text, "b");
    EXPECT_EQ(s.file().current, 1);
    EXPECT_EQ(s.revision(), revision + 1);
    // Nothing else blank: no change at all.
    const int savesBefore = saves;
    s.prune();
    EXPECT_EQ(s.revision(), revision + 1);
    EXPECT_EQ(saves, savesBefore);
}

TEST_F(NotesStoreTest, LoadFixtures)
{
    struct Row {
        const char* name;
        nlohmann::json file;
        std::size_t count;
        int current;
        bool decodes;
    };
    const std::vector<Row> rows {
        { "empty list gets a note", { { "current", 0 }, { "notes", nlohmann::json::array() } }, 1, 0, true },
        { "current past the end", { { "current", 7 }, { "notes", { note(idA, "a"), note(idB, "b") } } }, 2, 1, true },
        { "current below zero", { { "current", -3 }, { "notes", { note(idA, "a"), note(idB, "b") } } }, 2, 0, true },
        { "a note without updated fails the file",
            { { "current", 0 }, { "notes", { { { "id", idA }, { "text", "a" } } } } }, 1, 0, false },
        { "an id that is no UUID fails the file", { { "current", 0 }, { "notes", { note("note-1", "a") } } }, 1, 0,
            false },
        { "current as text fails the file", { { "current", "0" }, { "notes", { note(idA, "a") } } }, 1, 0, false },
        { "extra keys are ignored", { { "current", 0 }, { "theme", "dark" }, { "notes", { note(idA, "a") } } }, 1, 0,
            true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store.reset();
        fs::remove_all(folder);
        WidgetStore::resetGuards();
        writeFile(row.file);
        const std::string before = *testsupport::readFile(filePath());
        NotesStore& s = make();
        EXPECT_EQ(s.file().notes.size(), row.count);
        EXPECT_EQ(s.file().current, row.current);
        EXPECT_EQ(s.revision(), 0);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(testsupport::readFile(filePath()), before) << "nothing written at start";
        if (row.decodes && row.count == 2)
            EXPECT_EQ(s.file().notes[1].id, idB);
        if (!row.decodes)
            EXPECT_EQ(s.currentNote().text, "");
        s.changed(0);
        EXPECT_FALSE(readFile().contains("theme"));
        saves = 0;
    }
}

TEST_F(NotesStoreTest, FileShape)
{
    NotesStore& s = fresh();
    s.setText("hello", s.currentNote().id, SaveNow::yes);
    const std::string bytes = *testsupport::readFile(filePath());
    EXPECT_LT(bytes.find("\"current\""), bytes.find("\"notes\""));
    EXPECT_LT(bytes.find("\"id\""), bytes.find("\"text\""));
    const nlohmann::json json = readFile();
    const std::string id = json["notes"][0]["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());
    EXPECT_NEAR(json["notes"][0]["updated"].get<double>(), now - 978307200, 1e-3);
    struct stat st { };
    ASSERT_EQ(::stat(filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NotesStoreTest, APendingSaveIsWrittenAtQuitAndWhenTheStoreGoes)
{
    NotesStore& s = fresh();
    s.setText("typed just before quitting", s.currentNote().id, SaveNow::no);
    ASSERT_EQ(saves, 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(readFile()["notes"][0]["text"], "typed just before quitting");
    EXPECT_EQ(pending, nullptr);

    s.setText("and again", s.currentNote().id, SaveNow::no);
    store.reset();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(readFile()["notes"][0]["text"], "and again");
    // Nothing waiting: nothing more at quit.
    make();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(saves, 2);
}

TEST_F(NotesStoreTest, BadInput)
{
    NotesStore& s = fresh();
    // A megabyte without a line break.
    const QString big(1 << 20, u'x');
    s.setText(big, s.currentNote().id, SaveNow::yes);
    EXPECT_EQ(readFile()["notes"][0]["text"].get<std::string>().size(), std::size_t(1) << 20);
    // Lone surrogates are written as U+FFFD.
    QString broken = QStringLiteral("a");
    broken += QChar(0xD800);
    broken += QStringLiteral("b");
    broken += QChar(0xDC00);
    s.setText(broken, s.currentNote().id, SaveNow::yes);
    EXPECT_EQ(readFile()["notes"][0]["text"],
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD");
}

TEST_F(NotesStoreTest, AFileOverTheSizeCapIsKept)
{
    fs::create_directories(folder);
    {
        std::FILE* f = std::fopen(filePath().c_str(), "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(WidgetStore::fileCap + 1)), 0);
        std::fclose(f);
    }
    NotesStore& s = make();
    EXPECT_EQ(s.file().notes.size(), 1u);
    s.setText("new", s.currentNote().id, SaveNow::yes);
    EXPECT_EQ(fs::file_size(filePath()), WidgetStore::fileCap + 1) << "not replaced";
}

}
