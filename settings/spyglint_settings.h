// SpyglintSettings: the program's persistent settings, read from the settings file when a store is
// made and written back whole when it is destroyed. Every user keeps a store only for the length
// of one function; values set through one store reach the next one through the file, and the
// store destroyed last, in any process, decides the file's contents.
//
// The file is "x-vnd.quorvane.Spyglint_settings" in the user's settings folder: one flattened
// message with the six fields "eye_hex", "eye_click_to_quit", "mag_click_to_quit" (bools),
// "mag_window" (rect), "mag_level" (double) and "spyglint_app_path" (flattened path), in that
// order. Problems are reported by fixed lines on standard output, and what they leave unsaid (the
// file and the reason) by one line each on standard error; nothing fails for the caller.
#pragma once

#include "kit/app/message.h"
#include "kit/storage/file.h"
#include "kit/storage/path.h"
#include "kit/support/rect.h"

class SpyglintSettings {
public:
    // Loads the file, which needs only the right to read it; a missing, unreadable or corrupt
    // file, or a missing or mistyped field, prints its line and leaves the defaults. Only a
    // regular file is read: a FIFO, socket or device is refused at once. Values are taken as
    // stored, never clamped.
    SpyglintSettings();
    // Saves all six values, whether or not anything changed. The new file replaces the old one in
    // one step, so a failed save keeps the old file; a missing settings folder is created (0700).
    // A file that is there but could not be read is never saved over: its values are the user's,
    // and this store holds only defaults; the save is reported as failed.
    ~SpyglintSettings();
    SpyglintSettings(const SpyglintSettings&) = delete;
    SpyglintSettings& operator=(const SpyglintSettings&) = delete;

    // The eyedropper copies hexadecimal text (true) or decimal red, green and blue (false).
    bool EyedropperUseHex() const { return fEyedropperUseHex; }
    void SetEyedropperUseHex(bool useHex) { fEyedropperUseHex = useHex; }
    // The awake eyedropper copies the colour and sleeps when its window loses the focus.
    bool EyedropperClickToQuit() const { return fEyedropperClickToQuit; }
    void SetEyedropperClickToQuit(bool clickToQuit) { fEyedropperClickToQuit = clickToQuit; }
    // The awake magnifier sleeps when its window loses the focus.
    bool MagnifyClickToQuit() const { return fMagnifyClickToQuit; }
    void SetMagnifyClickToQuit(bool clickToQuit) { fMagnifyClickToQuit = clickToQuit; }
    // The magnifier window's width and height (right - left, bottom - top).
    BRect MagnifyWindowSize() const { return fMagnifyWindowSize; }
    void SetMagnifyWindowSize(BRect size) { fMagnifyWindowSize = size; }
    double MagnifyLevel() const { return fMagnifyLevel; }
    void SetMagnifyLevel(double level) { fMagnifyLevel = level; }
    // The application folder, below which the icons lie; uninitialised until a start records it.
    BPath AppPath() const { return fAppPath; }
    void SetAppPath(BPath path) { fAppPath = path; }

private:
    void _load();
    void _save();

    BFile fFile;             // open only while the constructor runs
    BMessage fMessage;       // the file's contents between load and save
    bool fKeepFile = false;  // the file is there but could not be read: no save replaces it
    bool fEyedropperUseHex = false;
    bool fEyedropperClickToQuit = true;
    bool fMagnifyClickToQuit = false;
    BRect fMagnifyWindowSize = BRect(0.0f, 0.0f, 30.0f, 30.0f);
    double fMagnifyLevel = 3.0;
    BPath fAppPath;
};
