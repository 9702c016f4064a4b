/*
 * Checks that reading a file by path ends promptly and within a size cap, whatever lies behind the
 * name. A fixture fills a temporary folder with a FIFO, a folder, links, a sparse file and a real
 * file, and a table gives the failure and bytes expected for each. Further tests go through the
 * opened descriptor and try the exact edge of the cap.
 */
#include "records/RegularFile.h"

#include "support/SpecialFiles.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::FifoWatchdog;
using testsupport::TempDir;

namespace {

// The places a user or another program can fill with something that is not a file.
struct SpecialFileFixture {
    // Must stay the first member: the paths below are built from it during initialisation.
    TempDir dir;
    std::string fifo = dir.file("input.log");
    std::string folder = dir.file("folder.log");
    std::string zeroLink = dir.file("zero.log");
    std::string real = dir.file("real.log");
    std::string realLink = dir.file("linked.log");
    std::string sparse = dir.file("sparse.log");

    SpecialFileFixture()
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor.
        EXPECT_TRUE(testsupport::makeFifo(fifo));
        std::filesystem::create_directory(folder);
        std::filesystem::create_symlink("/dev/zero", zeroLink);
        dir.write("real.log", "one line\n");
        std::filesystem::create_symlink(real, realLink);
        // 1ULL << 40 is 1,099,511,627,776 bytes of apparent size, with just the head written.
        EXPECT_TRUE(testsupport::makeSparse(sparse, "head", 1ULL << 40));
    }
};

}

TEST(RegularFile, SpecialFilesAreRefusedAtOnceAndRealFilesRead)
{
    SpecialFileFixture files;
    struct Row {
        const char* name;
        std::string path;
        FileLinks links;
        FileFailure failure;
        std::string bytes;
    };
    const Row rows[] = {
        { "a FIFO, which a plain open would wait on for a writer", files.fifo, FileLinks::follow,
            FileFailure::notRegular, "" },
        { "a folder named like the file", files.folder, FileLinks::follow, FileFailure::notRegular, "" },
        { "a link to /dev/zero, which never ends", files.zeroLink, FileLinks::follow, FileFailure::notRegular, "" },
        { "a link to a real file, as dotfiles and icons often are", files.realLink, FileLinks::follow,
            FileFailure::none, "one line\n" },
        { "the same link where links are refused", files.realLink, FileLinks::refuse, FileFailure::notRegular, "" },
        { "a sparse terabyte", files.sparse, FileLinks::follow, FileFailure::tooLarge, "" },
        { "nothing there", files.dir.file("missing.log"), FileLinks::follow, FileFailure::absent, "" },
        { "a real file, read after all of them", files.real, FileLinks::follow, FileFailure::none, "one line\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // If a read blocks on the FIFO, the watchdog opens it from outside after 30 seconds, so
        // the test fails with a message instead of hanging. cancel() tells whether that was
        // needed.
        FifoWatchdog watchdog({ files.fifo }, std::chrono::seconds(30));
        const auto start = std::chrono::steady_clock::now();
        FileBytes read = readFileCapped(row.path, recordFileCap, row.links);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(watchdog.cancel()) << "blocked until the FIFO was opened from outside";
        // Never the whole of what is behind a link or a sparse file: within a bound a busy machine keeps.
        EXPECT_LT(took, std::chrono::seconds(20));
        EXPECT_EQ(read.failure, row.failure) << describe(read.failure);
        EXPECT_EQ(read.bytes, row.bytes);
        // The result converts to true exactly when there was no failure, so callers may test it
        // directly.
        EXPECT_EQ(bool(read), row.failure == FileFailure::none);
    }
}

TEST(RegularFile, TheOpenDescriptorIsCheckedNotTheName)
{
    SpecialFileFixture files;
    EXPECT_FALSE(openForReading(files.fifo));
    EXPECT_FALSE(openRegularFile(files.folder).valid());
    OpenedFile opened = openForReading(files.realLink);
    ASSERT_TRUE(opened);
    // "one line\n" has nine bytes: the size belongs to the link's target, not to the link.
    EXPECT_EQ(opened.size, 9u);
    // Skipping the four bytes of "one " leaves five. Asking for 100 is no error; the read stops at
    // the end of the file.
    EXPECT_EQ(readAt(opened.fd.get(), 4, 100).value_or(""), "line\n");
}

TEST(RegularFile, AFileOverTheCapIsRefusedWholeAndOneAtTheCapIsRead)
{
    TempDir dir;
    dir.write("cap.txt", std::string(100, 'x'));
    // The cap is inclusive: 100 bytes pass a cap of 100. With 99 the file is refused with no
    // bytes, so a caller never mistakes a cut text for a whole one.
    EXPECT_EQ(readFileCapped(dir.file("cap.txt"), 100).bytes.size(), 100u);
    FileBytes over = readFileCapped(dir.file("cap.txt"), 99);
    EXPECT_EQ(over.failure, FileFailure::tooLarge);
    EXPECT_TRUE(over.bytes.empty());
}
