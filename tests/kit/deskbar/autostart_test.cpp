// Autostart entries: the Exec line names the program file exactly, whatever its folder is called,
// as a launcher reads it back, and so does TryExec, by which a session skips the entry of a
// program that is gone; entries are kept apart by item and never clobber the user's files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/deskbar/autostart_entry.h"
#include "tests/support/desktop_exec_parser.h"

namespace {

// XDG_CONFIG_HOME must be set, as a string cannot be built from a null pointer. An empty `file`
// yields the folder itself, with a trailing slash.
std::string autostart_path(const std::string& file) {
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/" + file;
}

class AutostartTest : public ::testing::Test {
protected:
    // Removes the whole folder so that no entry leaks into the next test. The error_code overload
    // keeps a failed removal from throwing.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(autostart_path(""), ignored);
    }
};

TEST_F(AutostartTest, ExecLineStartsTheProgramWhateverItsFolderIsCalled) {
    const char* const folders[] = {
        "plain",
        "two words",
        "double\"quote",
        "single'quote",
        "back\\slash",
        "two\\\\slashes",
        "trailing\\",
        "dollar$HOME",
        "$(touch oops)",
        "percent%f",
        "100%%",
        "back`tick`",
        "semi;colon&amp|pipe",
        "tab\there",
        "new\nline",
        "carriage\rreturn",
        "~tilde",
        "star*what?",
        "#hash",
        "<angle>(paren)",
        "ünïcödé ✓",
        " leading space",
        "=equals=",
        "\\$\"`%",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const std::vector<std::string> argv = {std::string("/home/user/") + folder + "/spyglint",
                                               "--kit-tray-item", "persistent",
                                               "signature=application/x-vnd.test"};
        ASSERT_EQ(B_OK, kit::write_autostart_entry("Spyglint", argv));
        const std::string file = autostart_path("Spyglint.desktop");
        std::vector<std::string> parsed;
        ASSERT_TRUE(testing_support::parse_desktop_exec(
            testing_support::desktop_entry_value(file, "Exec"), &parsed))
            << testing_support::desktop_entry_value(file, "Exec");
        EXPECT_EQ(argv, parsed);
        EXPECT_EQ(argv.front(), testing_support::desktop_string_value(
                                    testing_support::desktop_entry_value(file, "TryExec")));
        EXPECT_EQ("Application", testing_support::desktop_entry_value(file, "Type"));
    }
}

// As a session reads the entry: it runs while its TryExec file is an executable, and not once the
// program was uninstalled.
TEST_F(AutostartTest, ASessionSkipsTheEntryOnceTheProgramIsGone) {
    const std::string program = autostart_path("bin/installed program");
    std::filesystem::create_directories(autostart_path("bin"));
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ASSERT_EQ(B_OK, kit::write_autostart_entry("Spyglint", {program, "--kit-tray-item"}));
    const auto session_runs_it = [] {
        const std::string tryExec = testing_support::desktop_string_value(
            testing_support::desktop_entry_value(autostart_path("Spyglint.desktop"), "TryExec"));
        return !tryExec.empty() && ::access(tryExec.c_str(), X_OK) == 0;
    };
    EXPECT_TRUE(session_runs_it());
    std::filesystem::remove(program);
    EXPECT_FALSE(session_runs_it());
}

TEST_F(AutostartTest, EachItemHasAFileOfItsOwnInsideTheFolder) {
    const std::vector<std::string> argv = {"/opt/app/prog"};
    // Chosen to collide or stray: `a/b` would equal `a_b` if the slash simply became an
    // underscore, `../escape` would climb out of the folder, and `.hidden` would give a hidden
    // file.
    const char* const names[] = {"Spyglint", "a/b",    "a_b", "../escape",
                                 ".hidden",  "sp ace", "x\ny"};
    std::vector<std::string> files;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string file = kit::autostart_file_name(name);
        EXPECT_EQ(std::string::npos, file.find('/'));
        EXPECT_NE('.', file[0]);
        // The suffix is 8 characters long, so a size above 8 means that something stands before
        // it.
        EXPECT_TRUE(file.size() > 8 && file.compare(file.size() - 8, 8, ".desktop") == 0);
        ASSERT_EQ(B_OK, kit::write_autostart_entry(name, argv));
        EXPECT_TRUE(kit::has_autostart_entry(name));
        EXPECT_TRUE(std::filesystem::exists(autostart_path(file)));
        files.push_back(file);
    }
    EXPECT_EQ("Spyglint.desktop", files[0]);
    EXPECT_EQ("Spyglint", testing_support::desktop_entry_value(autostart_path(files[0]), "Name"));
    for (size_t i = 0; i < files.size(); i++) {
        // Compares each pair once, 21 for the seven names.
        for (size_t k = i + 1; k < files.size(); k++) EXPECT_NE(files[i], files[k]);
    }
    // Nothing was written outside the autostart folder.
    EXPECT_FALSE(std::filesystem::exists(autostart_path("../escape.desktop")));
    // Removing one leaves the others.
    ASSERT_EQ(B_OK, kit::remove_autostart_entry("a/b"));
    EXPECT_FALSE(kit::has_autostart_entry("a/b"));
    EXPECT_TRUE(kit::has_autostart_entry("a_b"));
    // A second removal reports that nothing was there, not success.
    EXPECT_EQ(B_ENTRY_NOT_FOUND, kit::remove_autostart_entry("a/b"));
}

TEST_F(AutostartTest, LeavesTheUsersOwnFileAlone) {
    std::filesystem::create_directories(autostart_path(""));
    const std::string mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/mine\n";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the kit looks at the file.
    std::ofstream(autostart_path("Spyglint.desktop")) << mine;
    // The file has the very name the item would use, yet it does not count as the item's entry, so
    // it can be neither removed nor overwritten.
    EXPECT_FALSE(kit::has_autostart_entry("Spyglint"));
    EXPECT_EQ(B_ENTRY_NOT_FOUND, kit::remove_autostart_entry("Spyglint"));
    EXPECT_EQ(B_FILE_EXISTS, kit::write_autostart_entry("Spyglint", {"/opt/app/prog"}));
    std::ifstream file(autostart_path("Spyglint.desktop"));
    // Read after both the removal and the write were refused, to show that neither touched a byte.
    EXPECT_EQ(mine, std::string(std::istreambuf_iterator<char>(file), {}));
}

TEST_F(AutostartTest, RefusesWhatADesktopEntryCannotHold) {
    // The bytes ff and fe never occur in UTF-8, and c0 af in the next call is an overlong form of
    // the slash; neither the program's path nor the item's name may hold such bytes.
    EXPECT_EQ(B_BAD_VALUE, kit::write_autostart_entry("Spyglint", {"/opt/\xff\xfe/prog"}));
    EXPECT_EQ(B_BAD_VALUE, kit::write_autostart_entry("Bad\xc0\xaf", {"/opt/prog"}));
    EXPECT_EQ(B_BAD_VALUE, kit::write_autostart_entry("", {"/opt/prog"}));
    EXPECT_EQ(B_BAD_VALUE, kit::write_autostart_entry("Spyglint", {}));
    // Refusal must come before anything is created, so not even an empty file is left.
    EXPECT_FALSE(std::filesystem::exists(autostart_path("Spyglint.desktop")));
}

}  // namespace
