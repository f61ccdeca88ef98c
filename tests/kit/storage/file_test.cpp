/*
 * Opens, reads, writes, positions and resizes real files in a scratch folder and checks the status
 * codes that come back when this fails. The result of an open is read from InitCheck, and an
 * object whose open failed answers B_NO_INIT to later reads. Transfers return a byte count or a
 * status code in the same value, so the tests compare that one result with either. Contents are
 * often read back by path, independently of the object under test.
 */
#include "kit/storage/file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/storage/entry.h"
#include "kit/storage/entry_ref.h"
#include "tests/support/file_system.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::ScopedFileSizeLimit;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

// The settings file is opened with these two combinations, known by their numbers.
static_assert((B_READ_WRITE | B_CREATE_FILE) == 514);
static_assert((B_READ_WRITE | B_ERASE_FILE) == 1026);

class FileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(fScratch.Path().empty()); }
    ScratchFolder fScratch;
};

// The open error is kept for InitCheck, while a Read on the failed object gives B_NO_INIT instead
// of repeating it. B_CREATE_FILE makes a file but no missing parent folder, hence "missing/child"
// fails. Mode 3 is refused as a bad value although the file exists.
TEST_F(FileTest, OpenErrorsAreStatusCodes) {
    WriteWholeFile(fScratch / "file", "x");
    ASSERT_EQ(mkdir((fScratch / "folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        uint32 mode;
        status_t status;
    };
    const Case cases[] = {
        {"missing", B_READ_ONLY, B_ENTRY_NOT_FOUND},
        {"missing/child", B_READ_WRITE | B_CREATE_FILE, B_ENTRY_NOT_FOUND},
        {"file/child", B_READ_ONLY, B_NOT_A_DIRECTORY},
        {"folder", B_READ_ONLY, B_IS_A_DIRECTORY},
        {"folder", B_READ_WRITE, B_IS_A_DIRECTORY},
        {"file", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS},
        {"file", 3, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BFile file((fScratch / c.name).c_str(), c.mode);
        EXPECT_EQ(file.InitCheck(), c.status);
        EXPECT_FALSE(file.IsReadable());
        char byte;
        EXPECT_EQ(file.Read(&byte, 1), B_NO_INIT);
    }
    BFile none(static_cast<const char*>(nullptr), B_READ_ONLY);
    EXPECT_EQ(none.InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BFile().InitCheck(), B_NO_INIT);

    if (geteuid() != 0) {  // root opens whatever the mode bits say
        ASSERT_EQ(chmod((fScratch / "file").c_str(), 0400), 0);
        EXPECT_EQ(BFile((fScratch / "file").c_str(), B_READ_WRITE).InitCheck(),
                  B_PERMISSION_DENIED);
    }
}

// The type of the file decides here, not the access asked for: a FIFO, a socket, a link to a FIFO
// and a device all give B_BAD_TYPE. The link shows that the check applies to what a link leads to.
TEST_F(FileTest, OnlyRegularFilesOpenAndNoneIsWaitedFor) {
    // Opened the usual way, a FIFO without a peer would block the open for good.
    ASSERT_EQ(mkfifo((fScratch / "fifo").c_str(), 0600), 0);
    const std::string socketPath = fScratch / "socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, and the strict comparison leaves room for the terminating null
    // that strcpy adds.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder; without it the path would simply
    // be missing.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink("fifo", (fScratch / "link-to-fifo").c_str()), 0);

    // A hang is a failure too: the alarm ends the test instead of the open ever returning.
    alarm(30);
    for (const std::string& path :
         {fScratch / "fifo", socketPath, fScratch / "link-to-fifo", std::string("/dev/null")}) {
        // Four paths by five modes make 20 opens, so the create and erase flags are covered too.
        // The casts give the braced list the single element type that the loop needs.
        for (uint32 mode : {uint32(B_READ_ONLY), uint32(B_WRITE_ONLY), uint32(B_READ_WRITE),
                            B_READ_WRITE | B_CREATE_FILE, B_WRITE_ONLY | B_ERASE_FILE}) {
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            BFile file(path.c_str(), mode);
            EXPECT_EQ(file.InitCheck(), B_BAD_TYPE);
            EXPECT_FALSE(file.IsReadable() || file.IsWritable());
        }
    }
    // Cancels the pending alarm, whose signal would otherwise end the whole test process during
    // some later test.
    alarm(0);
    close(listener);

    // A regular file's descriptor blocks as usual once open: reads of a whole file complete.
    WriteWholeFile(fScratch / "file", "contents");
    BFile file((fScratch / "file").c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 8);
}

// Each block destroys its BFile before the contents are read back by path, and the next open
// starts from what the previous one left.
TEST_F(FileTest, CreateKeepsEraseTruncatesAtEndAppends) {
    const std::string path = fScratch / "settings";
    {
        BFile created(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
        ASSERT_EQ(created.InitCheck(), B_OK);
        EXPECT_EQ(created.Write("hello", 5), 5);
    }
    // Opening an existing file with B_CREATE_FILE must not empty it, which the unchanged "hello"
    // shows.
    EXPECT_EQ(BFile(path.c_str(), B_READ_WRITE | B_CREATE_FILE).InitCheck(), B_OK);
    EXPECT_EQ(ReadWholeFile(path), "hello");
    {
        BFile appending(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
        // Even after moving to offset 0 the write lands at the end: 5 bytes plus 6 give the 11 of
        // "hello world".
        ASSERT_EQ(appending.Seek(0, SEEK_SET), 0);
        EXPECT_EQ(appending.Write(" world", 6), 6);
    }
    EXPECT_EQ(ReadWholeFile(path), "hello world");
    {
        BFile erased(path.c_str(), B_READ_WRITE | B_ERASE_FILE);
        ASSERT_EQ(erased.InitCheck(), B_OK);
        // Starts at -1 so that the check for 0 passes only if GetSize stores a value.
        int64 size = -1;
        ASSERT_EQ(erased.GetSize(&size), B_OK);
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(FileTest, ReadWriteSeekAndSize) {
    BFile file((fScratch / "data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_TRUE(file.IsReadable());
    EXPECT_TRUE(file.IsWritable());

    ASSERT_EQ(file.Write("abcdef", 6), 6);
    EXPECT_EQ(file.Position(), 6);
    ASSERT_EQ(file.WriteAt(2, "XY", 2), 2);
    EXPECT_EQ(file.Position(), 6);  // positioned transfers leave the position alone

    // The file now holds "abXYef", so 5 bytes remain from offset 1 although 16 are asked for. The
    // zero fill supplies the null that the string comparison needs.
    char buffer[16] = {};
    EXPECT_EQ(file.ReadAt(1, buffer, sizeof buffer), 5);  // short at the end of the file
    EXPECT_STREQ(buffer, "bXYef");
    // Two back from the size of 6 is offset 4. Reading "ef" reaches the end, where a further read
    // returns 0 and not an error.
    EXPECT_EQ(file.Seek(-2, SEEK_END), 4);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.Read(buffer, 2), 0);
    EXPECT_LT(file.Seek(-100, SEEK_SET), 0);
    EXPECT_EQ(file.Seek(0, 42), B_BAD_VALUE);

    // Cuts the file from 6 bytes to 3.
    ASSERT_EQ(file.SetSize(3), B_OK);
    int64 size = 0;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(file.Sync(), B_OK);

    file.Unset();
    EXPECT_EQ(file.InitCheck(), B_NO_INIT);
    EXPECT_EQ(file.Write("x", 1), B_NO_INIT);
    EXPECT_EQ(file.Sync(), B_NO_INIT);
}

// POSIX itself reports a bad descriptor for a transfer that the open mode forbids; callers get
// B_PERMISSION_DENIED instead. The last check shows that the refused SetSize(0) changed nothing,
// and that opening for writing without B_ERASE_FILE does not truncate.
TEST_F(FileTest, TransfersTheOpenModeForbidsAreRefused) {
    WriteWholeFile(fScratch / "file", "abc");
    BFile reader((fScratch / "file").c_str(), B_READ_ONLY);
    ASSERT_EQ(reader.InitCheck(), B_OK);
    EXPECT_EQ(reader.Write("x", 1), B_PERMISSION_DENIED);
    EXPECT_EQ(reader.WriteAt(0, "x", 1), B_PERMISSION_DENIED);
    EXPECT_EQ(reader.SetSize(0), B_PERMISSION_DENIED);

    BFile writer((fScratch / "file").c_str(), B_WRITE_ONLY);
    char byte;
    EXPECT_EQ(writer.Read(&byte, 1), B_PERMISSION_DENIED);
    EXPECT_EQ(ReadWholeFile(fScratch / "file"), "abc");
}

// With a limit of 100 bytes, the first write of 1000 stores 100 and returns that count. The second
// starts at the limit, can store nothing and returns the failure. A caller that gets a short count
// therefore learns the reason from its next write.
TEST_F(FileTest, WriteReportsThePartBeforeAFailureThenTheFailure) {
    BFile file((fScratch / "big").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    const std::string bytes(1000, 'z');
    ScopedFileSizeLimit limit(100);
    EXPECT_EQ(file.Write(bytes.data(), bytes.size()), 100);
    EXPECT_EQ(file.Write(bytes.data(), bytes.size()), B_DEVICE_FULL);
    // WriteExactly returns a status and no count, so even a single byte that does not fit is a
    // plain failure.
    EXPECT_EQ(file.WriteExactly(bytes.data(), 1), B_DEVICE_FULL);
}

// The reference names the link, and the open follows it to the target's contents. The buffer has
// no terminating null, so the string is built with an explicit length.
TEST_F(FileTest, OpensThroughReferencesAndEntries) {
    WriteWholeFile(fScratch / "target", "linked");
    ASSERT_EQ(symlink("target", (fScratch / "link").c_str()), 0);
    entry_ref ref((fScratch / "link").c_str());
    char buffer[6];
    BFile byRef(&ref, B_READ_ONLY);
    ASSERT_EQ(byRef.InitCheck(), B_OK);
    EXPECT_EQ(byRef.Read(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "linked");

    BEntry entry(&ref);
    BFile byEntry(&entry, B_READ_ONLY);
    EXPECT_EQ(byEntry.InitCheck(), B_OK);
    BEntry none;
    // An uninitialised entry is a bad argument to the open, so the result is B_BAD_VALUE and not
    // the entry's own B_NO_INIT.
    EXPECT_EQ(BFile(&none, B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

}  // namespace
