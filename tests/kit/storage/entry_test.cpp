/*
 * Checks how filesystem entries are classified, followed through symbolic links, split into parent
 * and name, and removed, and how a reference keeps an entry's absolute path. The fixture builds
 * the same small tree of real files and links for each of its tests, so a test may delete from it
 * without disturbing the next. Entries are made from a path or a reference and then questioned;
 * results pass on through paths, references and other entries. The reference test at the end works
 * on path text and needs no fixture.
 */
#include "kit/storage/entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kit/storage/entry_ref.h"
#include "kit/storage/path.h"
#include "kit/storage/storage_defs.h"
#include "tests/support/file_system.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

// A folder with one thing of each kind:
//   file, folder/, link -> file, folder/up -> ../file, dangling -> missing, loop -> loop
class EntryTest : public testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a tree whose
    // links or folder could not be made.
    void SetUp() override {
        ASSERT_FALSE(fScratch.Path().empty());
        WriteWholeFile(fScratch / "file", "x");
        ASSERT_EQ(mkdir((fScratch / "folder").c_str(), 0700), 0);
        ASSERT_EQ(symlink("file", (fScratch / "link").c_str()), 0);
        // A link's text counts from the folder that holds the link, so this one leads from folder/
        // back up to the top-level file.
        ASSERT_EQ(symlink("../file", (fScratch / "folder/up").c_str()), 0);
        // symlink() does not look at its target, which is why a dangling link and a link to itself
        // can both be made.
        ASSERT_EQ(symlink("missing", (fScratch / "dangling").c_str()), 0);
        ASSERT_EQ(symlink("loop", (fScratch / "loop").c_str()), 0);
        // A link to the folder, so that ".." in a link's text differs from lexical "..".
        ASSERT_EQ(symlink("folder", (fScratch / "folderlink").c_str()), 0);
    }

    ScratchFolder fScratch;
};

// A link is reported as a link and not as what it leads to: "link" points at a regular file, yet
// IsFile is false. "dangling" exists because the link itself does. An entry for a missing name
// still initialises with B_OK, so InitCheck does not answer whether something is there.
TEST_F(EntryTest, KindsAreThoseOfTheEntryItself) {
    struct Case {
        const char* name;
        bool exists, file, folder, link;
    };
    const Case cases[] = {
        {"file", true, true, false, false},      {"folder", true, false, true, false},
        {"link", true, false, false, true},      {"dangling", true, false, false, true},
        {"missing", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BEntry entry((fScratch / c.name).c_str());
        ASSERT_EQ(entry.InitCheck(), B_OK);
        EXPECT_EQ(entry.Exists(), c.exists);
        EXPECT_EQ(entry.IsFile(), c.file);
        EXPECT_EQ(entry.IsDirectory(), c.folder);
        EXPECT_EQ(entry.IsSymLink(), c.link);
    }
    // An entry that was never set differs from one for a missing name: Exists is false for both,
    // but InitCheck gives B_NO_INIT here.
    BEntry none;
    EXPECT_EQ(none.InitCheck(), B_NO_INIT);
    EXPECT_FALSE(none.Exists());
}

// With true as its second argument SetTo resolves links. A chain that ends at a missing name still
// succeeds and yields the path of that name, while a loop fails and leaves the entry
// uninitialised.
TEST_F(EntryTest, TraverseFollowsLinksToTheirEnd) {
    struct Case {
        const char* name;
        status_t status;
        const char* end;  // relative to the scratch folder
    };
    const Case cases[] = {
        {"link", B_OK, "file"},          {"folder/up", B_OK, "file"},
        {"folderlink/up", B_OK, "file"},  // "../file" counts from the real folder
        {"dangling", B_OK, "missing"},   {"file", B_OK, "file"},
        {"loop", B_LINK_LIMIT, nullptr},
    };
    // Traversal gives a resolved path, and the scratch folder may itself lie below a link, so the
    // expected paths start from its realpath.
    char real[PATH_MAX];
    ASSERT_NE(realpath(fScratch.Path().c_str(), real), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BEntry entry;
        EXPECT_EQ(entry.SetTo((fScratch / c.name).c_str(), true), c.status);
        BPath path;
        if (c.end == nullptr) {
            EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
            continue;
        }
        ASSERT_EQ(entry.GetPath(&path), B_OK);
        EXPECT_EQ(std::string(path.Path()), std::string(real) + "/" + c.end);
    }

    // Without traversal the path stays as it was given, so this compares with the unresolved
    // scratch path.
    BEntry untraversed((fScratch / "link").c_str(), false);
    BPath path;
    ASSERT_EQ(untraversed.GetPath(&path), B_OK);
    EXPECT_EQ(std::string(path.Path()), fScratch / "link");
}

// The fixture makes no folder/program: path, name and parent are all obtained for an entry whose
// file does not exist.
TEST_F(EntryTest, ParentPathAndName) {
    // The application folder is found this way: the program file's entry, its path, its parent.
    entry_ref ref((fScratch / "folder/program").c_str());
    BEntry entry(&ref);
    BPath path;
    ASSERT_EQ(entry.GetPath(&path), B_OK);
    // Source and destination are one object, so the parent must be worked out before the old path
    // is overwritten.
    ASSERT_EQ(path.GetParent(&path), B_OK);
    EXPECT_EQ(std::string(path.Path()), fScratch / "folder");

    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "program");

    ASSERT_EQ(entry.GetParent(&entry), B_OK);
    EXPECT_EQ(entry, BEntry((fScratch / "folder").c_str()));
    entry_ref back;
    ASSERT_EQ(entry.GetRef(&back), B_OK);
    EXPECT_EQ(std::string(back.path()), fScratch / "folder");

    BEntry root("/");
    BEntry parent;
    EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);

    BEntry none;
    EXPECT_EQ(none.GetPath(&path), B_NO_INIT);
    // path held the folder from the steps above; the failed GetPath clears it, so no stale path
    // survives an error.
    EXPECT_EQ(path.InitCheck(), B_NO_INIT);
    EXPECT_EQ(none.GetRef(&back), B_NO_INIT);
    EXPECT_EQ(none.GetParent(&parent), B_NO_INIT);
    // The cast selects the constructor taking a path, since a bare nullptr would fit the one
    // taking a reference as well.
    EXPECT_EQ(BEntry(static_cast<const char*>(nullptr)).InitCheck(), B_NO_INIT);
}

// Remove neither follows links nor empties folders. The folder holds "up", so its first removal
// fails and the one after "up" is gone succeeds. The entry object keeps its path afterwards, so a
// repeated Remove reports B_ENTRY_NOT_FOUND.
TEST_F(EntryTest, RemoveDeletesFilesLinksAndEmptyFolders) {
    BEntry link((fScratch / "link").c_str());
    ASSERT_EQ(link.Remove(), B_OK);
    EXPECT_FALSE(link.Exists());
    EXPECT_TRUE(BEntry((fScratch / "file").c_str()).IsFile());  // the link went, not its target

    BEntry folder((fScratch / "folder").c_str());
    EXPECT_NE(folder.Remove(), B_OK);  // not empty
    ASSERT_EQ(BEntry((fScratch / "folder/up").c_str()).Remove(), B_OK);
    EXPECT_EQ(folder.Remove(), B_OK);
    EXPECT_FALSE(folder.Exists());
    EXPECT_EQ(folder.Remove(), B_ENTRY_NOT_FOUND);
}

TEST(EntryRefTest, NamesAnEntryByAbsolutePath) {
    entry_ref ref("/opt//spyglint/./bin/spyglint");
    EXPECT_STREQ(ref.path(), "/opt/spyglint/bin/spyglint");
    EXPECT_STREQ(ref.name(), "spyglint");

    ASSERT_EQ(ref.set_name("other"), B_OK);
    EXPECT_STREQ(ref.path(), "/opt/spyglint/bin/other");
    // A name must be a single real component; a refused one leaves the reference as it was, which
    // the path check below confirms.
    for (const char* bad : {"", "a/b", ".", ".."}) EXPECT_EQ(ref.set_name(bad), B_BAD_VALUE) << bad;
    EXPECT_EQ(ref.set_name(nullptr), B_BAD_VALUE);
    EXPECT_STREQ(ref.path(), "/opt/spyglint/bin/other");

    EXPECT_EQ(ref, entry_ref("/opt/spyglint/bin/other"));
    EXPECT_NE(ref, entry_ref());
    entry_ref empty;
    EXPECT_EQ(empty.path(), nullptr);
    EXPECT_EQ(empty.name(), nullptr);
    EXPECT_EQ(entry_ref(""), empty);

    // The root has an empty name, so there is no last component for set_name to replace.
    entry_ref root("/");
    EXPECT_STREQ(root.name(), "");
    EXPECT_EQ(root.set_name("x"), B_BAD_VALUE);
}

}  // namespace
