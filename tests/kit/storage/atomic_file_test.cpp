#include "kit/storage/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "kit/storage/entry.h"
#include "tests/support/file_system.h"
#include "tests/support/poll.h"

namespace {

using testing_support::ListFolder;
using testing_support::ModeOf;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

using Names = std::vector<std::string>;

// Replaces `path` with `bytes` in a forked child, which reports only through its exit status.
[[noreturn]] void ReplaceForever(const std::string& path, const std::string& bytes) {
    for (;;) {
        BAtomicFile replacement;
        if (replacement.SetTo(path.c_str()) != B_OK ||
            replacement.File().WriteExactly(bytes.data(), bytes.size()) != B_OK ||
            replacement.Commit() != B_OK)
            _exit(1);
    }
}

// Spins for `microseconds`: only a way of choosing the moment of a kill, nothing waits on it.
void Spin(int microseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < end) {}
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(fScratch.Path().empty()); }

    // Replaces `path` with `bytes` and returns Commit's status.
    status_t Replace(const std::string& path, const std::string& bytes) {
        BAtomicFile replacement;
        if (status_t status = replacement.SetTo(path.c_str()); status != B_OK) return status;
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

TEST_F(AtomicFileTest, ReplacementsKilledAnywhereLeaveNothingBehindTheNextOne) {
    const std::string path = fScratch / "settings";
    const size_t size = 256 * 1024;  // long enough to be killed in the middle of, often
    ASSERT_EQ(Replace(path, std::string(size, '@')), B_OK);
    int leftBehind = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) ReplaceForever(path, std::string(size, char('a' + round % 26)));
        if (round % 2 == 0) {
            // In the middle of some replacement, a little after its temporary file appeared...
            EXPECT_TRUE(
                testing_support::poll_until([&] { return ListFolder(fScratch.Path()).size() > 1; },
                                            10'000'000, std::chrono::microseconds(50)));
            Spin(round * 25);
        } else {
            // ...or at any moment of the child's life, its start included.
            Spin(round * 60);
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child's replacements failed";
        if (ListFolder(fScratch.Path()).size() > 1) ++leftBehind;
        // The file itself is always one whole version.
        const std::string bytes = ReadWholeFile(path);
        ASSERT_EQ(bytes.size(), size);
        EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos);
    }
    EXPECT_GT(leftBehind, 0) << "no kill came in the middle of a replacement";

    ASSERT_EQ(Replace(path, "new"), B_OK);
    EXPECT_EQ(ListFolder(fScratch.Path()), Names{"settings"});
    EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST_F(AtomicFileTest, TheTemporaryFileOfALiveWriterIsLeftAlone) {
    const std::string path = fScratch / "settings";
    WriteWholeFile(path, "old");

    // Another replacement in this process...
    BAtomicFile first;
    ASSERT_EQ(first.SetTo(path.c_str()), B_OK);
    ASSERT_EQ(first.File().WriteExactly("first", 5), B_OK);
    ASSERT_EQ(Replace(path, "second"), B_OK);
    EXPECT_EQ(ListFolder(fScratch.Path()).size(), 2u);
    ASSERT_EQ(first.Commit(), B_OK);
    EXPECT_EQ(ReadWholeFile(path), "first");
    EXPECT_EQ(ListFolder(fScratch.Path()), Names{"settings"});

    // ...and one in another process, which commits after this one's replacement.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        BAtomicFile replacement;
        char byte = 0;
        if (replacement.SetTo(path.c_str()) != B_OK ||
            replacement.File().WriteExactly("child", 5) != B_OK || write(ready[1], "r", 1) != 1 ||
            read(go[0], &byte, 1) != 1)
            _exit(1);
        _exit(replacement.Commit() == B_OK ? 0 : 2);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child could not start its replacement";
    EXPECT_EQ(Replace(path, "parent"), B_OK);
    EXPECT_EQ(ReadWholeFile(path), "parent");
    EXPECT_EQ(ListFolder(fScratch.Path()).size(), 2u) << "the child's file is still there";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(ready[0]);
    close(go[1]);
    EXPECT_EQ(ReadWholeFile(path), "child");
    EXPECT_EQ(ListFolder(fScratch.Path()), Names{"settings"});
}

TEST_F(AtomicFileTest, TemporaryFilesOfUnknownWritersAreKept) {
    const std::string path = fScratch / "settings";
    WriteWholeFile(path, "old");
    // A name without its writer's lock (a file system with neither unnamed files nor hard
    // links), and the temporary file of another target: neither is this replacement's to judge.
    WriteWholeFile(fScratch / ".settings.Ab12Cd", "unknown");
    WriteWholeFile(fScratch / "other", "other");
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            BAtomicFile replacement;
            if (replacement.SetTo((fScratch / "other").c_str()) != B_OK) _exit(1);
            _exit(0);  // dies with its replacement unfinished
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Names before = ListFolder(fScratch.Path());
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(Replace(path, "new"), B_OK);
    EXPECT_EQ(ListFolder(fScratch.Path()), before);
    ASSERT_EQ(Replace(fScratch / "other", "new"), B_OK);
    EXPECT_EQ(ListFolder(fScratch.Path()), (Names{".settings.Ab12Cd", "other", "settings"}));
}

}  // namespace
