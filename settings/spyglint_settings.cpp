#include "settings/spyglint_settings.h"

#include <errno.h>

#include <cstdio>
#include <string>

#include "common/spyglint_messages.h"
#include "kit/storage/atomic_file.h"
#include "kit/storage/find_directory.h"

namespace {

constexpr char kSettingsName[] = "x-vnd.quorvane.Spyglint_settings";
constexpr char kLoadPrefix[] = "SpyglintSettings::SpyglintSettings();\t";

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

// A problem the fixed lines above do not explain: one line on standard error.
void print_problem(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    std::fflush(stderr);
}

std::string shown(const BPath& path) {
    return path.Path() != nullptr ? path.Path() : kSettingsName;
}

// The settings file in the settings folder; with `createFolder`, the folder is made when missing.
// `status` gets the folder's error, if any.
BPath settings_path(bool createFolder, status_t* status = nullptr) {
    BPath path;
    status_t found = find_directory(B_USER_SETTINGS_DIRECTORY, &path, createFolder, nullptr);
    (void)path.Append(kSettingsName, false);
    if (status != nullptr) *status = found;
    return path;
}

// Whether a file that could not be opened for `status` is simply not there yet, rather than
// there and unreadable.
bool is_missing(status_t status) {
    return status == B_ENTRY_NOT_FOUND || status == B_NOT_A_DIRECTORY || status == B_BAD_VALUE;
}

}  // namespace

SpyglintSettings::SpyglintSettings() { _load(); }

SpyglintSettings::~SpyglintSettings() { _save(); }

void SpyglintSettings::_load() {
    // Read only: reading must not need the right to write, and nothing is made before the save.
    BPath path = settings_path(false);
    status_t status = fFile.SetTo(path.Path(), B_READ_ONLY);
    if (status != B_OK && !is_missing(status)) {
        // The file is there but its values cannot be had: they are the user's all the same, so
        // this store's defaults must not replace them.
        fKeepFile = true;
        const char* reason = status == B_BAD_TYPE ? "not a regular file" : strerror_status(status);
        print_problem("the settings file " + shown(path) + " cannot be read (" + reason +
                      "); it is left as it is");
    }
    if (status != B_OK || fMessage.Unflatten(&fFile) != B_OK) {
        print_line(
            "SpyglintSettings::SpyglintSettings()\nUnable to open settings file (either "
            "corrupted or doesn't exist), using defaults.\n");
        fFile.Unset();
        return;
    }

    // A failed lookup leaves its member alone (the message and BPath both promise that), so the
    // default stays and the other fields are still read.
    if (fMessage.FindBool(kEyeHexKey, &fEyedropperUseHex) != B_OK)
        print_load_failure("eyedropper copy mode");
    if (fMessage.FindBool(kEyeClickToQuitKey, &fEyedropperClickToQuit) != B_OK)
        print_load_failure("eyedropper exit mode");
    if (fMessage.FindBool(kMagClickToQuitKey, &fMagnifyClickToQuit) != B_OK)
        print_load_failure("magnify exit mode");
    if (fMessage.FindRect(kMagWindowKey, &fMagnifyWindowSize) != B_OK)
        print_load_failure("window size");
    if (fMessage.FindDouble(kMagLevelKey, &fMagnifyLevel) != B_OK)
        print_load_failure("magnification level");
    if (fMessage.FindFlat(kAppPathKey, &fAppPath) != B_OK) {
        std::printf("%sFailed to load application path.\n", kLoadPrefix);
        std::fflush(stdout);
    }

    fFile.Unset();
}

void SpyglintSettings::_save() {
    // The load said why on standard error; the save reports only that it did not happen.
    if (fKeepFile) {
        print_line("Error occurred writing settings\n");
        return;
    }

    fMessage.MakeEmpty();
    (void)fMessage.AddBool(kEyeHexKey, fEyedropperUseHex);
    (void)fMessage.AddBool(kEyeClickToQuitKey, fEyedropperClickToQuit);
    (void)fMessage.AddBool(kMagClickToQuitKey, fMagnifyClickToQuit);
    (void)fMessage.AddRect(kMagWindowKey, fMagnifyWindowSize);
    (void)fMessage.AddDouble(kMagLevelKey, fMagnifyLevel);
    (void)fMessage.AddFlat(kAppPathKey, &fAppPath, 1);

    // The whole message goes into a new file that then takes the old one's place, so a failure at
    // any step leaves the previous settings readable.
    status_t status = B_OK;
    BPath path = settings_path(true, &status);
    BAtomicFile replacement;
    if (status == B_OK) status = replacement.SetTo(path.Path());
    if (status == B_OK) status = fMessage.Flatten(&replacement.File());
    if (status == B_OK) status = replacement.Commit();
    if (status != B_OK) {
        print_line("Error occurred writing settings\n");
        if (path.Path() == nullptr)
            path = settings_path(false);  // where the folder could not be made
        print_problem("the settings could not be saved to " + shown(path) + " (" +
                      strerror_status(status) + ")");
    }
}
