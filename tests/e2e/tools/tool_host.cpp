// The tools' end-to-end test program, in the test executable itself: started with --tool-host it
// runs the magnifier and eyedropper windows on the native display, made as the tray view makes
// them, acts as their owner, reports their sleeps on standard output and obeys commands written
// to a control FIFO. Without --tool-host the executable runs its tests.
//
//   test_e2e_tools --tool-host --control FIFO
//
// Lines: ready | closed magnifier | closed eyedropper
// Commands: wake mag|eye | sleep mag|eye | ctq mag|eye 0|1 | hex 0|1 | level N |
//           settings make|show|hide | quit
// "settings make" makes the settings window hidden, as the tray view makes it, with no tools to
// talk to (so that the tools keep the settings the tests give them); once made, "settings show"
// and "settings hide" answer "settings shown" and "settings hidden".
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "eyedropper/eyedropper.h"
#include "kit/app/app_defs.h"
#include "kit/app/application.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/display/native/native_displays.h"
#include "magnifier/magnifier.h"
#include "settings/settings_window.h"

namespace {

std::mutex gOutputLock;

constexpr uint32 kMakeSettings = 'tssm';
constexpr uint32 kShowSettings = 'tsss';
constexpr uint32 kHideSettings = 'tssh';

void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(gOutputLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// Stands where the tray view stands: the tools' owner.
class OwnerView : public BView {
public:
    OwnerView() : BView(BRect(0, 0, 15, 14), "owner", 0, 0) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == MSG_MAGNIFIER_CLOSED) say("closed magnifier");
        if (message->what == MSG_EYEDROPPER_CLOSED) say("closed eyedropper");
    }
};

void read_control(const std::string& path, BMessenger magnifier, BMessenger eyedropper) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command, tool;
        words >> command;
        if (command == "quit") {
            (void)be_app_messenger.SendMessage(B_QUIT_REQUESTED);
            return;
        }
        if (command == "settings") {
            words >> tool;
            (void)be_app_messenger.SendMessage(tool == "make"   ? kMakeSettings
                                               : tool == "show" ? kShowSettings
                                                                : kHideSettings);
            continue;
        }
        if (command == "hex" || command == "level") {
            tool = command == "hex" ? "eye" : "mag";
        } else {
            words >> tool;
        }
        const BMessenger& target = tool == "mag" ? magnifier : eyedropper;
        BMessage message;
        if (command == "wake") {
            message.what = MSG_WAKE_UP;
        } else if (command == "sleep") {
            message.what = MSG_GO_AWAY;
        } else if (command == "ctq") {
            int on = 0;
            words >> on;
            message.what = MSG_SET_CLICK_TO_QUIT;
            message.AddBool(tool == "mag" ? "mag_click_to_quit" : "eye_click_to_quit", on != 0);
        } else if (command == "hex") {
            int on = 0;
            words >> on;
            message.what = MSG_SET_COPY_MODE;
            message.AddBool("eye_hex", on != 0);
        } else if (command == "level") {
            double level = 0;
            words >> level;
            message.what = MSG_SET_MAGNIFICATION;
            message.AddDouble("mag_level", level);
        } else {
            continue;
        }
        (void)target.SendMessage(&message);
    }
}

class ToolHost : public BApplication {
public:
    explicit ToolHost(std::string control)
        : BApplication("application/x-vnd.spyglint-tool-host"), fControl(std::move(control)) {}

    void ReadyToRun() override {
        fOwnerLooper = new BLooper("owner");
        fOwnerLooper->AddHandler(&fOwner);
        fOwnerLooper->Run();

        auto* magnifier = new MagnifyWindow();
        auto* eyedropper = new SwatchWindow();
        for (BWindow* tool : {static_cast<BWindow*>(magnifier), static_cast<BWindow*>(eyedropper)})
            tool->Run();
        magnifier->SetOwner(&fOwner);
        eyedropper->SetOwner(&fOwner);
        BMessenger toMagnifier(magnifier), toEyedropper(eyedropper);
        if (!fControl.empty())
            std::thread(read_control, fControl, toMagnifier, toEyedropper).detach();
        say("ready");
    }

    void MessageReceived(BMessage* message) override {
        if (message->what == kMakeSettings && !fSettings) {
            fSettings = new SettingsWindow(nullptr, nullptr);
            fSettings->Run();
            say("settings made");
            return;
        }
        if ((message->what != kShowSettings && message->what != kHideSettings) || !fSettings) {
            BApplication::MessageReceived(message);
            return;
        }
        if (!fSettings->Lock()) return;
        if (message->what == kShowSettings && fSettings->IsHidden()) fSettings->Show();
        if (message->what == kHideSettings && !fSettings->IsHidden()) fSettings->Hide();
        fSettings->Unlock();
        say(message->what == kShowSettings ? "settings shown" : "settings hidden");
    }

private:
    std::string fControl;
    SettingsWindow* fSettings = nullptr;  // hides itself when asked to quit; ends with the app
    OwnerView fOwner;  // a handler of fOwnerLooper, which the application's end quits
    BLooper* fOwnerLooper = nullptr;
};

int run_tool_host(int argc, char** argv) {
    std::string control;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::string(argv[i]) == "--control") control = argv[i + 1];
    }
    kit::register_native_displays();
    ToolHost host(control);
    host.Run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--tool-host") return run_tool_host(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
