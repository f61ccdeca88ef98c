// The X.Org server with its dummy video driver, for end-to-end tests that need what Xvfb does
// not give: monitors that RandR clients lay out (xrandr --setmonitor, which Xvfb ignores). The
// server runs from a configuration of its own in the session's folder, one screen of the
// session's size with the dummy output showing all of it, and no input devices (the XTEST
// device the tests drive is always there); its log goes to the same folder.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Why the dummy server cannot run here (Xorg or its dummy driver is not installed), or empty.
std::string XorgDummyUnavailable();

// Writes the configuration into `folder` (xorg.conf, and an empty folder of extra
// configuration) and returns the command line that starts the server on it: its log at
// `logPath`, the display number written to `displayFd` once it accepts clients. Empty with
// `error` set when the folder cannot be written.
std::vector<std::string> XorgDummyArguments(const std::string& folder, int width, int height,
                                            int depth, int displayFd, const std::string& logPath,
                                            std::string* error);

}  // namespace e2e
