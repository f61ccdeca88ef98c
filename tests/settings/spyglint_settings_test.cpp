/*
 * Drives a settings store through its whole life: the constructor loads the file, the destructor
 * saves it, and both report trouble on standard output. The fixture points XDG_CONFIG_HOME at a
 * scratch folder, where RoundTrip() makes a store, copies its values, optionally changes it and
 * returns once it has saved. Reload() does this with a fresh, unchanged store and expects silence,
 * so it shows what the file holds, but it also rewrites that file. Since saving happens on
 * destruction, inner scopes in the tests fix the moment at which a store writes.
 */
#include "settings/spyglint_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kit/app/message.h"
#include "kit/storage/entry.h"
#include "kit/storage/file.h"
#include "kit/storage/path.h"
#include "tests/support/file_system.h"
#include "tests/support/scoped_env.h"

namespace {

using testing_support::ListFolder;
using testing_support::ModeOf;
using testing_support::ReadWholeFile;
using testing_support::ScopedEnv;
using testing_support::ScopedFileSizeLimit;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

constexpr char kFileName[] = "x-vnd.quorvane.Spyglint_settings";
// Tests compare the whole captured output, so an extra, missing or reordered line fails. A load
// that fails as a whole prints only this, without the per-field lines below.
constexpr char kUnableLine[] =
    "SpyglintSettings::SpyglintSettings()\nUnable to open settings file (either corrupted or "
    "doesn't exist), using defaults.\n";
constexpr char kWriteErrorLine[] = "Error occurred writing settings\n";
const std::string kPrefix = "SpyglintSettings::SpyglintSettings();\t";
const std::string kEyeHexLine =
    kPrefix + "Failed to load eyedropper copy mode from settings file. Using default\n";
const std::string kEyeQuitLine =
    kPrefix + "Failed to load eyedropper exit mode from settings file. Using default\n";
const std::string kMagQuitLine =
    kPrefix + "Failed to load magnify exit mode from settings file. Using default\n";
const std::string kWindowLine =
    kPrefix + "Failed to load window size from settings file. Using default\n";
const std::string kLevelLine =
    kPrefix + "Failed to load magnification level from settings file. Using default\n";
const std::string kAppPathLine = kPrefix + "Failed to load application path.\n";

// Collects what is written to standard output through a pipe. Unlike a capture file, a pipe is
// not held to the file size limit that some tests set. Holds up to a pipe's capacity (64 KiB),
// far more than the store ever prints.
class StdoutCapture {
public:
    // Flushing first sends text buffered earlier to the real standard output instead of the pipe.
    // If pipe() fails, fSaved stays -1 and Finish() returns an empty string.
    StdoutCapture() {
        std::fflush(stdout);
        int ends[2];
        if (pipe(ends) != 0) return;
        fRead = ends[0];
        fSaved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        // Leaves standard output as this process's only write end, so that restoring it later lets
        // the reader see end of file.
        close(ends[1]);
    }
    // Gives standard output back when a failed ASSERT leaves the test before Finish() was called.
    ~StdoutCapture() { (void)Finish(); }

    // May be called again: later calls find fSaved at -1 and return the text already collected.
    std::string Finish() {
        if (fSaved < 0) return fText;
        std::fflush(stdout);
        // Must follow the flush, which still has to reach the pipe, and come before the read loop.
        // It closes the last write end; with that still open, read() would block once the pipe was
        // empty.
        dup2(fSaved, STDOUT_FILENO);
        close(fSaved);
        fSaved = -1;
        char buffer[4096];
        ssize_t got;
        while ((got = read(fRead, buffer, sizeof buffer)) > 0) fText.append(buffer, size_t(got));
        close(fRead);
        return fText;
    }

private:
    int fRead = -1;
    // Copy of the real standard output; -1 means that no capture is running, either because it
    // never began or because it has finished.
    int fSaved = -1;
    std::string fText;
};

// What one store saw, taken before it was destroyed.
struct Values {
    // Read() and the constants fill this struct by position, and the first three members are all
    // bool, so swapping them would still compile.
    bool eyeHex = false;
    bool eyeClickToQuit = false;
    bool magClickToQuit = false;
    BRect window;
    double level = 0.0;
    BPath appPath;

    bool operator==(const Values& o) const {
        // Comparing doubles exactly works here because the levels are stored as doubles and come
        // back unchanged.
        return eyeHex == o.eyeHex && eyeClickToQuit == o.eyeClickToQuit &&
               magClickToQuit == o.magClickToQuit && window == o.window && level == o.level &&
               appPath == o.appPath;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Values. An unset path has a null Path(), which must not be streamed as a C string.
void PrintTo(const Values& v, std::ostream* out) {
    *out << "{" << v.eyeHex << ", " << v.eyeClickToQuit << ", " << v.magClickToQuit << ", ("
         << v.window.left << ", " << v.window.top << ", " << v.window.right << ", "
         << v.window.bottom << "), " << v.level << ", "
         << (v.appPath.Path() ? v.appPath.Path() : "(unset)") << "}";
}

Values Read(const SpyglintSettings& store) {
    return {store.EyedropperUseHex(),  store.EyedropperClickToQuit(), store.MagnifyClickToQuit(),
            store.MagnifyWindowSize(), store.MagnifyLevel(),          store.AppPath()};
}

const Values kDefaults{false, true, false, BRect(0, 0, 30, 30), 3.0, BPath()};
// Differs from kDefaults in every field, so a field that wrongly fell back to its default shows up
// in a comparison.
const Values kStored{true, false, true, BRect(0, 0, 64, 48), 5.0, BPath("/opt/spyglint")};

// Adds the fields of `values` in the file's order, leaving out those named in `skip`.
void AddFields(BMessage* message, const Values& values, const std::set<std::string>& skip = {}) {
    // Runs the add call only for a name that is not skipped, and a failure names the field.
    auto add = [&](const char* name, const std::function<status_t()>& call) {
        if (skip.count(name) == 0) {
            EXPECT_EQ(call(), B_OK) << name;
        }
    };
    add("eye_hex", [&] { return message->AddBool("eye_hex", values.eyeHex); });
    add("eye_click_to_quit",
        [&] { return message->AddBool("eye_click_to_quit", values.eyeClickToQuit); });
    add("mag_click_to_quit",
        [&] { return message->AddBool("mag_click_to_quit", values.magClickToQuit); });
    add("mag_window", [&] { return message->AddRect("mag_window", values.window); });
    add("mag_level", [&] { return message->AddDouble("mag_level", values.level); });
    add("spyglint_app_path",
        [&] { return message->AddFlat("spyglint_app_path", &values.appPath, 1); });
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fScratch.Path().empty());
        ASSERT_EQ(mkdir(fConfig.c_str(), 0700), 0);
    }

    void WriteMessage(const BMessage& message) {
        // Erasing matters when a longer file is already there, whose tail would otherwise remain
        // after the new message.
        BFile file(fFile.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        ASSERT_EQ(message.Flatten(&file), B_OK);
    }

    // Makes a store, takes its values, destroys it; `change` runs on it before it goes.
    Values RoundTrip(std::string* output = nullptr,
                     const std::function<void(SpyglintSettings&)>& change = {}) {
        // Starts before the store exists and ends after it is gone, so lines from both the load
        // and the save are caught.
        StdoutCapture capture;
        Values seen;
        {
            SpyglintSettings store;
            // Taken before `change` runs, so the result is what was loaded, not what will be
            // saved.
            seen = Read(store);
            if (change) change(store);
        }
        std::string text = capture.Finish();
        if (output) *output = text;
        return seen;
    }

    // The values the file now holds, as a fresh store sees them; no line may be printed.
    Values Reload() {
        std::string output;
        Values values = RoundTrip(&output);
        EXPECT_EQ(output, "");
        return values;
    }

    // Members are initialized in this order and each one builds on those above it, so the
    // declarations can't be rearranged. The variable is already set when SetUp() makes the folder.
    ScratchFolder fScratch;
    std::string fConfig = fScratch / "config";
    std::string fFile = fConfig + "/" + kFileName;
    ScopedEnv fXdg{"XDG_CONFIG_HOME", fConfig};
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndIsWrittenWithSixFields) {
    std::string output;
    // The store's destructor writes the file that the rest of this test takes apart.
    EXPECT_EQ(RoundTrip(&output), kDefaults);
    EXPECT_EQ(output, kUnableLine);

    BMessage message;
    BFile file(fFile.c_str(), B_READ_ONLY);
    ASSERT_EQ(message.Unflatten(&file), B_OK);
    EXPECT_EQ(message.what, 0u);
    // Names and four-character type codes in the order of the fields in the file, since GetInfo()
    // is asked by index.
    const char* expected[][2] = {{"eye_hex", "BOOL"},           {"eye_click_to_quit", "BOOL"},
                                 {"mag_click_to_quit", "BOOL"}, {"mag_window", "RECT"},
                                 {"mag_level", "DBLE"},         {"spyglint_app_path", "RREF"}};
    ASSERT_EQ(message.CountNames(B_ANY_TYPE), 6);
    for (int32 i = 0; i < 6; ++i) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
        EXPECT_STREQ(name, expected[i][0]);
        EXPECT_EQ(type, B_FOUR_CHAR(expected[i][1][0], expected[i][1][1], expected[i][1][2],
                                    expected[i][1][3]));
        EXPECT_EQ(count, 1);
    }
    // Silence here shows that even the unset application path is written as a field and loads
    // again without a complaint.
    EXPECT_EQ(Reload(), kDefaults);
}

TEST_F(SettingsTest, FileContentsDecideValuesAndLines) {
    struct Case {
        const char* name;
        std::function<void(BMessage*)> build;  // null: the file holds `raw` instead
        std::string raw;
        std::string output;
        Values values;
    };
    auto withLevel = [](double value) {
        Values v = kStored;
        v.level = value;
        return v;
    };
    // One bad field falls back alone: the level becomes 3.0 while the other fields keep their
    // kStored values.
    Values noLevel = withLevel(3.0);
    Values noAppPath = kStored;
    noAppPath.appPath.Unset();
    // A message without fields loads, then complains once per field in a fixed order; an empty or
    // corrupt file fails as a whole and prints the single kUnableLine.
    const Case cases[] = {
        {"complete", [](BMessage* m) { AddFields(m, kStored); }, "", "", kStored},
        {"without mag_level", [](BMessage* m) { AddFields(m, kStored, {"mag_level"}); }, "",
         kLevelLine, noLevel},
        {"mag_level as float",
         [](BMessage* m) {
             // Skips the path as well and adds it again after the float, which keeps the file's
             // field order. A level of 5.0 stored as a float is not accepted as a double, so 3.0
             // is expected, while the path after it still loads.
             AddFields(m, kStored, {"mag_level", "spyglint_app_path"});
             ASSERT_EQ(m->AddFloat("mag_level", 5.0f), B_OK);
             BPath path("/opt/spyglint");
             ASSERT_EQ(m->AddFlat("spyglint_app_path", &path), B_OK);
         },
         "", kLevelLine, noLevel},
        {"mag_level 0.5 unclamped", [&](BMessage* m) { AddFields(m, withLevel(0.5)); }, "", "",
         withLevel(0.5)},
        {"mag_level 100 unclamped", [&](BMessage* m) { AddFields(m, withLevel(100.0)); }, "", "",
         withLevel(100.0)},
        {"application path as text",
         [](BMessage* m) {
             // The text is the same as the stored path but the field has another type, so the path
             // stays unset.
             AddFields(m, kStored, {"spyglint_app_path"});
             ASSERT_EQ(m->AddString("spyglint_app_path", "/opt/spyglint"), B_OK);
         },
         "", kAppPathLine, noAppPath},
        {"no fields", [](BMessage*) {}, "",
         kEyeHexLine + kEyeQuitLine + kMagQuitLine + kWindowLine + kLevelLine + kAppPathLine,
         kDefaults},
        {"empty file", nullptr, "", kUnableLine, kDefaults},
        {"corrupt file", nullptr, "not a message at all, just some text", kUnableLine, kDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.build) {
            BMessage message;
            c.build(&message);
            WriteMessage(message);
        } else {
            // Replaces whatever the previous case's stores saved, so the cases don't depend on
            // each other.
            WriteWholeFile(fFile, c.raw);
        }
        std::string output;
        EXPECT_EQ(RoundTrip(&output), c.values);
        EXPECT_EQ(output, c.output);
        // An untouched store writes back what it holds: after a failed load, the defaults.
        EXPECT_EQ(Reload(), c.values);
    }
}

TEST_F(SettingsTest, SettersReachTheNextStore) {
    // The rectangle starts at (10, 20) instead of the origin, so a store that kept only width and
    // height would fail.
    const Values changed{
        true, false, true, BRect(10, 20, 110, 70), 7.5, BPath("/usr/lib/spyglint")};
    RoundTrip(nullptr, [&](SpyglintSettings& store) {
        store.SetEyedropperUseHex(changed.eyeHex);
        store.SetEyedropperClickToQuit(changed.eyeClickToQuit);
        store.SetMagnifyClickToQuit(changed.magClickToQuit);
        store.SetMagnifyWindowSize(changed.window);
        store.SetMagnifyLevel(changed.level);
        store.SetAppPath(changed.appPath);
    });
    EXPECT_EQ(Reload(), changed);
}

TEST_F(SettingsTest, UntouchedStoreRewritesTheSameValues) {
    BMessage message;
    AddFields(&message, kStored);
    WriteMessage(message);
    struct stat before;
    ASSERT_EQ(stat(fFile.c_str(), &before), 0);
    const std::string bytes = ReadWholeFile(fFile);

    EXPECT_EQ(Reload(), kStored);
    struct stat after;
    ASSERT_EQ(stat(fFile.c_str(), &after), 0);
    // Writing into the existing file would keep its inode number, so a different one shows that
    // the file was replaced.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
    // Holds only while AddFields() adds the fields in the order the store writes them.
    EXPECT_EQ(ReadWholeFile(fFile), bytes);
}

TEST_F(SettingsTest, TheStoreDestroyedLastWinsEvenUntouched) {
    BMessage message;
    AddFields(&message, kStored);
    WriteMessage(message);
    StdoutCapture capture;
    {
        // Loads level 5.0 now and keeps it in memory, whatever other stores write to the file
        // afterwards.
        SpyglintSettings untouched;
        {
            SpyglintSettings changing;
            changing.SetMagnifyLevel(9.0);
        }
        // Reads the 9.0 just saved. This nested capture puts the outer one back when it finishes.
        // At the end of the scope `untouched` then saves its 5.0 over it.
        ASSERT_EQ(Reload().level, 9.0);
    }
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(Reload(), kStored);
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFile) {
    BMessage message;
    AddFields(&message, kStored);
    WriteMessage(message);
    const std::string bytes = ReadWholeFile(fFile);

    StdoutCapture capture;
    {
        // Writes past the first byte fail, as on a full disk, for root as well. The store goes
        // before the limit does.
        ScopedFileSizeLimit limit(1);
        SpyglintSettings store;
        store.SetMagnifyLevel(9.0);
    }
    EXPECT_EQ(capture.Finish(), kWriteErrorLine);
    EXPECT_EQ(ReadWholeFile(fFile), bytes);
    // The failed save must not leave a partly written file beside the old one.
    EXPECT_EQ(ListFolder(fConfig), std::vector<std::string>{kFileName});
    EXPECT_EQ(Reload(), kStored);
}

TEST_F(SettingsTest, SettingsFolderThatCannotBeMadeIsReported) {
    // No folder can be made beneath a plain file, not even by root, so both the load and the save
    // fail, each with its own line.
    WriteWholeFile(fScratch / "plain-file", "");
    ScopedEnv xdg("XDG_CONFIG_HOME", fScratch / "plain-file/config");
    std::string output;
    EXPECT_EQ(RoundTrip(&output), kDefaults);
    EXPECT_EQ(output, std::string(kUnableLine) + kWriteErrorLine);
}

TEST_F(SettingsTest, LinkedFileIsReplacedAndTheLinkKept) {
    const std::string elsewhere = fScratch / "dotfiles";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    {
        // Lets a store create the real file in the other folder; the fixture's setting applies
        // again after this scope.
        ScopedEnv xdg("XDG_CONFIG_HOME", elsewhere);
        RoundTrip(nullptr, [](SpyglintSettings& store) { store.SetMagnifyLevel(5.0); });
    }
    // A relative link is resolved from the folder that holds it, so ".." leads from config back to
    // the scratch folder.
    ASSERT_EQ(symlink("../dotfiles/x-vnd.quorvane.Spyglint_settings", fFile.c_str()), 0);

    std::string output;
    Values seen = RoundTrip(&output, [](SpyglintSettings& store) { store.SetMagnifyLevel(8.0); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(seen.level, 5.0) << "the load reads through the link";

    EXPECT_TRUE(BEntry(fFile.c_str()).IsSymLink());
    EXPECT_EQ(Reload().level, 8.0);
    // Reads the target directly, so a save that had only changed something in the config folder
    // would be noticed.
    ScopedEnv xdg("XDG_CONFIG_HOME", elsewhere);
    EXPECT_EQ(Reload().level, 8.0) << "the link's target holds the new values";
    EXPECT_EQ(ListFolder(elsewhere), std::vector<std::string>{kFileName});
    EXPECT_EQ(ListFolder(fConfig), std::vector<std::string>{kFileName});
}

TEST_F(SettingsTest, MissingSettingsFolderIsMadeByTheSaveOnly) {
    // Two levels are missing, so the save has to make the parent folder too.
    const std::string fresh = fScratch / "fresh/config";
    ScopedEnv xdg("XDG_CONFIG_HOME", fresh);
    StdoutCapture capture;
    {
        SpyglintSettings store;
        EXPECT_EQ(ModeOf(fScratch / "fresh"), -1) << "the load creates no folder";
        store.SetMagnifyLevel(4.0);
    }
    // Only the load complains; a failed save would have added kWriteErrorLine.
    EXPECT_EQ(capture.Finish(), kUnableLine);
    EXPECT_EQ(ModeOf(fScratch / "fresh"), 0700);
    EXPECT_EQ(ModeOf(fresh), 0700);
    EXPECT_EQ(ModeOf(fresh + "/" + kFileName), 0600);
    EXPECT_EQ(Reload().level, 4.0);
}

}  // namespace
