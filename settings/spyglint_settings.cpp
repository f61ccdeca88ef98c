#include "settings/spyglint_settings.h"

#include <cstdio>

#include "kit/storage/atomic_file.h"
#include "kit/storage/find_directory.h"

namespace {

constexpr char kSettingsName[] = "x-vnd.quorvane.Spyglint_settings";
constexpr char kLoadPrefix[] = "SpyglintSettings::SpyglintSettings();\t";

constexpr char kEyeHex[] = "eye_hex";
constexpr char kEyeClickToQuit[] = "eye_click_to_quit";
constexpr char kMagClickToQuit[] = "mag_click_to_quit";
constexpr char kMagWindow[] = "mag_window";
constexpr char kMagLevel[] = "mag_level";
constexpr char kAppPath[] = "spyglint_app_path";

// The store's lines are all a user learns of a problem; flushing each one keeps it even when the
// process (a tray item, say) ends without running the C library's exit.
void print_line(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The line of a field that did not load, naming `what` it holds.
void print_load_failure(const char* what) {
    std::printf("%sFailed to load %s from settings file. Using default\n", kLoadPrefix, what);
    std::fflush(stdout);
}

// The settings file in the settings folder; with `createFolder`, the folder is made when missing.
BPath settings_path(bool createFolder) {
    BPath path;
    (void)find_directory(B_USER_SETTINGS_DIRECTORY, &path, createFolder, nullptr);
    (void)path.Append(kSettingsName, false);
    return path;
}

}  // namespace

SpyglintSettings::SpyglintSettings() {
    _load();
}

SpyglintSettings::~SpyglintSettings() {
    _save();
}

void SpyglintSettings::_load() {
    // Opening with create makes the file on a first run, but only in an existing folder: the
    // folder itself is the save's to make.
    BPath path = settings_path(false);
    (void)fFile.SetTo(path.Path(), B_READ_WRITE | B_CREATE_FILE);
    if (fFile.InitCheck() != B_OK || fMessage.Unflatten(&fFile) != B_OK) {
        print_line("SpyglintSettings::SpyglintSettings()\nUnable to open settings file (either "
                   "corrupted or doesn't exist), using defaults.\n");
        fFile.Unset();
        return;
    }

    // A failed lookup leaves its member alone (the message and BPath both promise that), so the
    // default stays and the other fields are still read.
    if (fMessage.FindBool(kEyeHex, &fEyedropperUseHex) != B_OK)
        print_load_failure("eyedropper copy mode");
    if (fMessage.FindBool(kEyeClickToQuit, &fEyedropperClickToQuit) != B_OK)
        print_load_failure("eyedropper exit mode");
    if (fMessage.FindBool(kMagClickToQuit, &fMagnifyClickToQuit) != B_OK)
        print_load_failure("magnify exit mode");
    if (fMessage.FindRect(kMagWindow, &fMagnifyWindowSize) != B_OK)
        print_load_failure("window size");
    if (fMessage.FindDouble(kMagLevel, &fMagnifyLevel) != B_OK)
        print_load_failure("magnification level");
    if (fMessage.FindFlat(kAppPath, &fAppPath) != B_OK) {
        std::printf("%sFailed to load application path.\n", kLoadPrefix);
        std::fflush(stdout);
    }

    fFile.Unset();
}

void SpyglintSettings::_save() {
    fMessage.MakeEmpty();
    (void)fMessage.AddBool(kEyeHex, fEyedropperUseHex);
    (void)fMessage.AddBool(kEyeClickToQuit, fEyedropperClickToQuit);
    (void)fMessage.AddBool(kMagClickToQuit, fMagnifyClickToQuit);
    (void)fMessage.AddRect(kMagWindow, fMagnifyWindowSize);
    (void)fMessage.AddDouble(kMagLevel, fMagnifyLevel);
    (void)fMessage.AddFlat(kAppPath, &fAppPath, 1);

    // The whole message goes into a new file that then takes the old one's place, so a failure at
    // any step leaves the previous settings readable.
    BPath path = settings_path(true);
    BAtomicFile replacement;
    status_t status = replacement.SetTo(path.Path());
    if (status == B_OK)
        status = fMessage.Flatten(&replacement.File());
    if (status == B_OK)
        status = replacement.Commit();
    if (status != B_OK)
        print_line("Error occurred writing settings\n");
}
