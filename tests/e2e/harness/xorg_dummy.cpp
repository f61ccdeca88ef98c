/*
 * Checks that Xorg and its dummy driver are installed, and turns a screen size and depth into a
 * configuration file and the command line that runs the server on it. The two public functions
 * share no state, and the second does not repeat the first one's check, so a caller has to ask for
 * availability itself.
 */
#include "tests/e2e/harness/xorg_dummy.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/e2e/harness/child_process.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// Where Debian's server looks for its video drivers.
constexpr const char* kDummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// One mode of exactly the screen's size, at 30 frames a second with ordinary blanking (the
// server refuses a mode whose blanking is too short for a monitor without reduced blanking).
std::string Modeline(int width, int height) {
    // Totals are the visible size plus blanking, and the pixel clock in MHz follows from them:
    // 1024x768 gives 1472 x 803 x 30 / 1e6 = 35.46.
    const int htotal = width + 448, vtotal = height + 35;
    char line[160];
    std::snprintf(line, sizeof line, "\"%dx%d\" %.2f %d %d %d %d %d %d %d %d", width, height,
                  double(htotal) * vtotal * 30 / 1e6, width, width + 64, width + 320, htotal,
                  height, height + 3, height + 10, vtotal);
    return line;
}

}  // namespace

std::string XorgDummyUnavailable() {
    if (FindProgram("Xorg").empty() || !fs::exists(kDummyDriver))
        return "Xorg with the dummy video driver not found: these end-to-end tests need it "
               "(xserver-xorg-core, xserver-xorg-video-dummy in scripts/packages-desktop.txt)";
    return {};
}

std::vector<std::string> XorgDummyArguments(const std::string& folder, int width, int height,
                                            int depth, int displayFd, const std::string& logPath,
                                            std::string* error) {
    const std::string config = folder + "/xorg.conf";
    const std::string configDir = folder + "/xorg.conf.d";
    std::error_code ec;
    // This overload reports failure through ec instead of throwing; ec is tested together with the
    // stream below.
    fs::create_directories(configDir, ec);
    std::ofstream out(config);
    // Must equal the quoted name Modeline() writes, since the Modes entry selects the mode by
    // name.
    const std::string mode = std::to_string(width) + "x" + std::to_string(height);
    // VideoRam is in kilobytes, at four bytes a pixel whatever the depth, plus 4096 to spare: 7168
    // for 1024x768.
    out << "# The end-to-end tests' X server: one dummy output the size of the screen.\n"
        << "Section \"Device\"\n    Identifier \"dummy\"\n    Driver \"dummy\"\n"
        << "    VideoRam " << (width * height * 4 / 1024 + 4096) << "\nEndSection\n"
        << "Section \"Monitor\"\n    Identifier \"monitor\"\n"
        << "    HorizSync 1.0-2000.0\n    VertRefresh 1.0-200.0\n"
        << "    Modeline " << Modeline(width, height) << "\nEndSection\n"
        << "Section \"Screen\"\n    Identifier \"screen\"\n    Device \"dummy\"\n"
        << "    Monitor \"monitor\"\n    DefaultDepth " << depth << "\n"
        << "    SubSection \"Display\"\n        Depth " << depth << "\n        Modes \"" << mode
        << "\"\n        Virtual " << width << " " << height << "\n    EndSubSection\n"
        << "EndSection\n"
        << "Section \"ServerFlags\"\n    Option \"AutoAddDevices\" \"false\"\n"
        << "    Option \"AutoEnableDevices\" \"false\"\nEndSection\n";
    // Closing flushes the buffer, so a late write error shows in the stream's state before it is
    // tested.
    out.close();
    if (!out || ec) {
        *error = "cannot write the X server's configuration in " + folder;
        return {};
    }
    // With -noreset the server keeps its state when its last client disconnects.
    return {"Xorg",      "-displayfd", std::to_string(displayFd),
            "-config",   config,       "-configdir",
            configDir,   "-logfile",   logPath,
            "-nolisten", "tcp",        "-noreset"};
}

}  // namespace e2e
