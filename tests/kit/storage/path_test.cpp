/*
 * Checks a path type that works on text: joining, normalising, taking the leaf or parent,
 * comparing, and converting to and from bytes. The paths used mostly do not exist, as the results
 * follow from the text and, for relative input, the working folder. What a failure leaves behind
 * depends on the call: SetTo clears the path, while Append and Unflatten keep the old one and
 * GetParent leaves its destination alone. Many tests therefore begin with a recognisable path.
 */
#include "kit/storage/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "kit/storage/entry_ref.h"
#include "kit/support/type_constants.h"

namespace {

struct SetToCase {
    const char* path;
    const char* leaf;
    bool normalize;
    status_t status;
    const char* expected;  // null: uninitialised
};

// Without normalising, a trailing slash is dropped but inner parts stay, so "/a//b/" becomes
// "/a//b". With it, "/a//b/./c/../d/" loses the empty and "." parts, ".." cancels c, and "/a/b/d"
// remains; a ".." at the root stays at the root. An absolute leaf is refused.
TEST(PathTest, SetToJoinsAndNormalisesLexically) {
    const SetToCase cases[] = {
        {"/a/b", nullptr, false, B_OK, "/a/b"},
        {"/a//b/", nullptr, false, B_OK, "/a//b"},
        {"/a//b/./c/../d/", nullptr, true, B_OK, "/a/b/d"},
        {"/../..", nullptr, true, B_OK, "/"},
        {"/", nullptr, false, B_OK, "/"},
        {"/a/b", "c", false, B_OK, "/a/b/c"},
        {"/a/b/", "c", false, B_OK, "/a/b/c"},
        {"/", "c", false, B_OK, "/c"},
        {"/a/./b", "../c", false, B_OK, "/a/./b/../c"},
        {"/a/./b", "../c", true, B_OK, "/a/c"},
        {"/a", "", false, B_OK, "/a"},
        {"", nullptr, false, B_BAD_VALUE, nullptr},
        {nullptr, nullptr, false, B_BAD_VALUE, nullptr},
        {"/a", "/b", false, B_BAD_VALUE, nullptr},
    };
    for (const SetToCase& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " + " +
                     (c.leaf ? c.leaf : "(null)"));
        BPath path("/previous");
        EXPECT_EQ(path.SetTo(c.path, c.leaf, c.normalize), c.status);
        if (c.expected) {
            EXPECT_STREQ(path.Path(), c.expected);
            EXPECT_EQ(path.InitCheck(), B_OK);
        } else {
            EXPECT_EQ(path.Path(), nullptr);
            EXPECT_EQ(path.InitCheck(), B_NO_INIT);
        }
    }
}

// A relative path is normalised even though the flag is false: x and ".." cancel, leaving y/z
// below the working folder. This is done on the text, so x need not exist.
TEST(PathTest, RelativePathIsTakenFromWorkingFolder) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    BPath path("x/../y//z/", nullptr, false);
    // In the root folder, plain joining would expect "//y/z", hence the separate case.
    std::string expected = std::string(cwd) == "/" ? "/y/z" : std::string(cwd) + "/y/z";
    EXPECT_STREQ(path.Path(), expected.c_str());
}

TEST(PathTest, AppendWithoutNormalisingIsFolderSlashLeaf) {
    BPath path("/home/u/.config");
    ASSERT_EQ(path.Append("x-vnd.quorvane.Spyglint_settings", false), B_OK);
    EXPECT_STREQ(path.Path(), "/home/u/.config/x-vnd.quorvane.Spyglint_settings");
    ASSERT_EQ(path.Append("icons/../icons/a.png"), B_OK);
    EXPECT_STREQ(path.Leaf(), "a.png");
    // Normalising covers the whole joined path, not just the new part: "icons/../icons/a.png/.."
    // shrinks to "icons".
    ASSERT_EQ(path.Append("..", true), B_OK);
    EXPECT_STREQ(path.Path(), "/home/u/.config/x-vnd.quorvane.Spyglint_settings/icons");

    // A refused leaf leaves the path as it was, unlike a failed SetTo.
    EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
    EXPECT_EQ(path.Append(nullptr), B_BAD_VALUE);
    EXPECT_STREQ(path.Path(), "/home/u/.config/x-vnd.quorvane.Spyglint_settings/icons");

    BPath empty;
    EXPECT_EQ(empty.Append("a"), B_NO_INIT);
    EXPECT_EQ(empty.Path(), nullptr);
}

// Leaf is the last part of the text as it stands, but GetParent normalises first: "/a/b/.." has
// the leaf ".." and means "/a", so its parent is "/". The root has an empty leaf and no parent.
TEST(PathTest, LeafAndParent) {
    struct Case {
        const char* path;
        const char* leaf;
        status_t parentStatus;
        const char* parent;
    };
    const Case cases[] = {
        {"/a/b", "b", B_OK, "/a"},
        {"/a", "a", B_OK, "/"},
        {"/", "", B_ENTRY_NOT_FOUND, nullptr},
        {"/a/b/..", "..", B_OK, "/"},
        {"/a//b", "b", B_OK, "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BPath path(c.path);
        EXPECT_STREQ(path.Leaf(), c.leaf);
        BPath parent("/untouched");
        EXPECT_EQ(path.GetParent(&parent), c.parentStatus);
        EXPECT_STREQ(parent.Path(), c.parent ? c.parent : "/untouched");
    }

    // The destination may be the path itself, so the result must be complete before the old text
    // is replaced.
    BPath self("/opt/spyglint/spyglint");
    ASSERT_EQ(self.GetParent(&self), B_OK);
    EXPECT_STREQ(self.Path(), "/opt/spyglint");

    BPath empty;
    BPath parent("/untouched");
    EXPECT_EQ(empty.Leaf(), nullptr);
    EXPECT_EQ(empty.GetParent(&parent), B_NO_INIT);
    EXPECT_STREQ(parent.Path(), "/untouched");
    EXPECT_EQ(self.GetParent(nullptr), B_BAD_VALUE);
}

TEST(PathTest, EqualityAndReferences) {
    EXPECT_EQ(BPath("/a/b"), BPath("/a", "b"));
    EXPECT_NE(BPath("/a/b"), BPath("/a/c"));
    // Two uninitialised paths are equal, and such a path also equals a null string.
    EXPECT_EQ(BPath(), BPath(""));
    EXPECT_TRUE(BPath() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(BPath("/a") == "/a");

    entry_ref ref("/usr/./bin//spyglint");
    BPath fromRef(&ref);
    EXPECT_STREQ(fromRef.Path(), "/usr/bin/spyglint");
    entry_ref empty;
    // An uninitialised reference clears the path that was set before.
    EXPECT_EQ(fromRef.SetTo(&empty), B_NO_INIT);
    EXPECT_EQ(fromRef.Path(), nullptr);
}

// The buffer starts filled with 0x7f, so a byte that Flatten leaves unwritten shows up in the
// caller's comparison.
std::string Flattened(const BPath& path) {
    std::string bytes(size_t(path.FlattenedSize()), '\x7f');
    EXPECT_EQ(path.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    return bytes;
}

// The flat form is the text plus a null: 14 bytes for the 13 characters of "/opt/spyglint", and a
// single null for an uninitialised path. Restoring that single null must clear the earlier path.
TEST(PathTest, FlattenRoundTrips) {
    for (const char* text : {"/opt/spyglint", static_cast<const char*>(nullptr)}) {
        BPath original(text);
        std::string bytes = Flattened(original);
        EXPECT_EQ(bytes, std::string(text ? text : "") + '\0');
        BPath restored("/something/else");
        ASSERT_EQ(restored.Unflatten(original.TypeCode(), bytes.data(), ssize_t(bytes.size())),
                  B_OK);
        EXPECT_EQ(restored, original);
        EXPECT_EQ(restored.InitCheck(), original.InitCheck());
    }
    BPath path("/a");
    // "/a" needs 3 bytes with its null, one more than this buffer has.
    char tooSmall[2];
    EXPECT_EQ(path.Flatten(tooSmall, sizeof tooSmall), B_BAD_VALUE);
}

// The byte strings carry explicit lengths because a literal alone would stop at its first null.
// The form must have the right type code and hold one absolute path of acceptable length, with its
// single null at the very end.
TEST(PathTest, UnflattenRejectsMalformedFormsAndKeepsThePath) {
    struct Case {
        const char* name;
        type_code code;
        std::string bytes;
        status_t status;
    };
    const Case cases[] = {
        {"foreign type", B_STRING_TYPE, std::string("/a\0", 3), B_BAD_TYPE},
        {"no bytes", B_REF_TYPE, std::string(), B_BAD_DATA},
        {"no terminator", B_REF_TYPE, std::string("/a"), B_BAD_DATA},
        {"nul inside", B_REF_TYPE, std::string("/a\0b\0", 5), B_BAD_DATA},
        {"relative", B_REF_TYPE, std::string("a/b\0", 4), B_BAD_DATA},
        {"over-long", B_REF_TYPE, "/" + std::string(5000, 'a') + '\0', B_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BPath path("/kept");
        EXPECT_EQ(path.Unflatten(c.code, c.bytes.data(), ssize_t(c.bytes.size())), c.status);
        EXPECT_STREQ(path.Path(), "/kept");
    }
}

}  // namespace
