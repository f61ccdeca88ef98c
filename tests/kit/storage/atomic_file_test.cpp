#include "kit/storage/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/storage/entry.h"
#include "tests/kit/storage/storage_fixtures.h"

namespace {

using storage_test::ListFolder;
using storage_test::ModeOf;
using storage_test::ReadWholeFile;
using storage_test::ScratchFolder;
using storage_test::WriteWholeFile;

using Names = std::vector<std::string>;

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(fScratch.Path().empty()); }

    // Replaces `path` with `bytes` and returns Commit's status.
    status_t Replace(const std::string& path, const std::string& bytes) {
        BAtomicFile replacement;
        if (status_t status = replacement.SetTo(path.c_str()); status != B_OK)
            return status;
        EXPECT_EQ(replacement.File().WriteExactly(bytes.data(), bytes.size()), B_OK);
        return replacement.Commit();
    }

    ScratchFolder fScratch;
};

TEST_F(AtomicFileTest, CommitReplacesTheWholeFileAndLeavesNothingElse) {
    const std::string path = fScratch / "settings";
    WriteWholeFile(path, "a much longer old content");
    ASSERT_EQ(Replace(path, "new"), B_OK);
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(ListFolder(fScratch.Path()), Names{"settings"});

    ASSERT_EQ(Replace(fScratch / "fresh", "made"), B_OK) << "the target need not exist";
    EXPECT_EQ(ReadWholeFile(fScratch / "fresh"), "made");
}

TEST_F(AtomicFileTest, UncommittedReplacementLeavesTheTargetAlone) {
    const std::string path = fScratch / "settings";
    WriteWholeFile(path, "old");
    {
        BAtomicFile replacement;
        ASSERT_EQ(replacement.SetTo(path.c_str()), B_OK);
        ASSERT_EQ(replacement.File().WriteExactly("half", 4), B_OK);
        EXPECT_EQ(ListFolder(fScratch.Path()).size(), 2u) << "the new contents wait beside it";
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(ListFolder(fScratch.Path()), Names{"settings"});
}

TEST_F(AtomicFileTest, LinksStayAndTheirTargetIsReplaced) {
    ASSERT_EQ(mkdir((fScratch / "real").c_str(), 0700), 0);
    WriteWholeFile(fScratch / "real/settings", "old");
    ASSERT_EQ(symlink("real/settings", (fScratch / "hop").c_str()), 0);
    ASSERT_EQ(symlink("hop", (fScratch / "settings").c_str()), 0);

    ASSERT_EQ(Replace(fScratch / "settings", "new"), B_OK);
    EXPECT_TRUE(BEntry((fScratch / "settings").c_str()).IsSymLink());
    EXPECT_TRUE(BEntry((fScratch / "hop").c_str()).IsSymLink());
    EXPECT_EQ(ReadWholeFile(fScratch / "real/settings"), "new");
    EXPECT_EQ(ListFolder(fScratch / "real"), Names{"settings"});
}

TEST_F(AtomicFileTest, FailuresKeepTheTargetAndCleanUp) {
    BAtomicFile replacement;
    EXPECT_EQ(replacement.SetTo((fScratch / "missing/settings").c_str()), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(replacement.Commit(), B_ENTRY_NOT_FOUND) << "nothing to commit after a failed start";
    EXPECT_EQ(BAtomicFile().Commit(), B_NO_INIT);
    EXPECT_EQ(replacement.SetTo(""), B_BAD_VALUE);
    ASSERT_EQ(symlink("loop", (fScratch / "loop").c_str()), 0);
    EXPECT_EQ(replacement.SetTo((fScratch / "loop").c_str()), B_LINK_LIMIT);

    // A rename over a folder that holds something fails on every account, root included.
    ASSERT_EQ(mkdir((fScratch / "folder").c_str(), 0700), 0);
    WriteWholeFile(fScratch / "folder/inside", "kept");
    EXPECT_NE(Replace(fScratch / "folder", "new"), B_OK);
    EXPECT_EQ(ReadWholeFile(fScratch / "folder/inside"), "kept");
    EXPECT_EQ(ListFolder(fScratch.Path()), (Names{"folder", "loop"}));
}

TEST_F(AtomicFileTest, ReadOnlyFileIsNotReplaced) {
    const std::string path = fScratch / "settings";
    WriteWholeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    // Root may write anything, so root takes the part of another user for this test; the open
    // folder lets that user make the temporary file, which only the check on the file prevents.
    ASSERT_EQ(chmod(fScratch.Path().c_str(), 0777), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    BAtomicFile replacement;
    const status_t status = replacement.SetTo(path.c_str());
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(status, B_PERMISSION_DENIED);
    EXPECT_EQ(replacement.Commit(), B_PERMISSION_DENIED);
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(ListFolder(fScratch.Path()), Names{"settings"});
}

}  // namespace
