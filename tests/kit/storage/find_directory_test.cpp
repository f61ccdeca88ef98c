/*
 * Checks where the user's settings and home folders are found, and how missing ones are created.
 * The answer depends on the process environment, so the tests set or unset XDG_CONFIG_HOME, and
 * HOME where it matters, through scoped objects that must live until the lookup is done. The
 * lookup fills a caller's path and returns a status.
 */
#include "kit/storage/find_directory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "kit/storage/path.h"
#include "tests/support/file_system.h"
#include "tests/support/scoped_env.h"

namespace {

using testing_support::ModeOf;
using testing_support::ScopedEnv;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

// An uninitialised path has a null Path(), from which a std::string must not be built; the
// placeholder turns that case into an ordinary mismatch.
std::string FoundPath(directory_which which) {
    BPath path;
    EXPECT_EQ(find_directory(which, &path), B_OK);
    return path.Path() ? path.Path() : "(none)";
}

// Only an absolute XDG_CONFIG_HOME counts, and its trailing slash is dropped. When it is empty,
// relative or unset, the result is .config below HOME.
TEST(FindDirectoryTest, SettingsFolderFollowsXdgConfigHome) {
    struct Case {
        std::optional<std::string> xdg;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg/config", "/xdg/config"},         {"/xdg/config/", "/xdg/config"},
        {"", "/home/tester/.config"},           {"relative/config", "/home/tester/.config"},
        {std::nullopt, "/home/tester/.config"},
    };
    ScopedEnv home("HOME", "/home/tester");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(FoundPath(B_USER_SETTINGS_DIRECTORY), c.expected);
        EXPECT_EQ(FoundPath(B_USER_CONFIG_DIRECTORY), c.expected);
    }
    EXPECT_EQ(FoundPath(B_USER_DIRECTORY), "/home/tester");
}

TEST(FindDirectoryTest, WithoutHomeTheAccountsFolderIsUsed) {
    const passwd* account = getpwuid(getuid());
    if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/')
        GTEST_SKIP() << "this user has no home folder in the password database";
    // The true normalises the joined path, so a trailing slash in the account's folder does not
    // matter.
    const std::string expected = BPath(account->pw_dir, ".config", true).Path();
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(FoundPath(B_USER_SETTINGS_DIRECTORY), expected);
}

TEST(FindDirectoryTest, CreateMakesMissingFoldersPrivate) {
    ScratchFolder scratch;
    const std::string wanted = scratch / "a/b/config";
    ScopedEnv xdg("XDG_CONFIG_HOME", wanted);

    BPath path;
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false), B_OK);
    // ModeOf gives -1 for a path that does not exist.
    EXPECT_EQ(ModeOf(wanted), -1) << "asked without create, nothing is made";

    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
    EXPECT_EQ(std::string(path.Path()), wanted);
    EXPECT_EQ(ModeOf(wanted), 0700);
    // The mode is checked on an intermediate folder as well, since parents made on the way must be
    // as private as the last one.
    EXPECT_EQ(ModeOf(scratch / "a"), 0700);
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK) << "exists already";
}

TEST(FindDirectoryTest, Errors) {
    ScratchFolder scratch;
    WriteWholeFile(scratch / "file", "");
    // A regular file stands where a parent folder is needed, so creation cannot succeed, even for
    // root.
    ScopedEnv xdg("XDG_CONFIG_HOME", scratch / "file/config");
    // Starts with a value to show that a failed lookup clears the path.
    BPath path("/previous");
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
    EXPECT_EQ(path.InitCheck(), B_NO_INIT);

    int volume = 0;
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false, &volume), B_BAD_VALUE);
    EXPECT_EQ(find_directory(directory_which(1), &path), B_BAD_VALUE);
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}

}  // namespace
