// wayland_kit_program: a program of the kit's own for the Wayland end-to-end tests. It registers
// the Wayland display beside the build's native ones (no program's start registers it yet), so
// that WAYLAND_KIT_PROGRAM_DISPLAY=wayland in its environment opens it, and shows one titled
// window of colour 1a2b3c, 200 x 150, reporting one line at a time on standard output:
//
//   ready | activated 0|1 | resized W H | down X Y BUTTONS CLICKS | up X Y BUTTONS | key HEX |
//   quit-requested
#include <cstdio>
#include <mutex>
#include <string>

#include "kit/app/app_defs.h"
#include "kit/app/application.h"
#include "kit/app/message.h"
#include "kit/display/display.h"
#include "kit/display/native/native_displays.h"
#include "kit/display/wayland/wayland_display.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

namespace {

void say(const std::string& line) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    fprintf(stdout, "%s\n", line.c_str());
    fflush(stdout);
}

std::string point(BPoint where) {
    return std::to_string(int(where.x)) + " " + std::to_string(int(where.y));
}

class ReportView : public BView {
public:
    explicit ReportView(BRect frame) : BView(frame, "report", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
        SetViewColor(rgb_color{0x1a, 0x2b, 0x3c, 255});
    }
    void MouseDown(BPoint where) override {
        const BMessage* event = Window()->CurrentMessage();
        say("down " + point(where) + " " + std::to_string(event->GetInt32("buttons", 0)) + " " +
            std::to_string(event->GetInt32("clicks", 0)));
    }
    void MouseUp(BPoint where) override {
        say("up " + point(where) + " " +
            std::to_string(Window()->CurrentMessage()->GetInt32("buttons", -1)));
    }
    void KeyDown(const char* bytes, int32 numBytes) override {
        std::string text;
        char hex[4];
        for (int32 i = 0; i < numBytes; ++i) {
            snprintf(hex, sizeof hex, "%02x", uint8(bytes[i]));
            text += hex;
        }
        say("key " + text);
    }
};

class ReportWindow : public BWindow {
public:
    ReportWindow()
        : BWindow(BRect(100, 100, 299, 249), "Kit program", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, 0) {
        ReportView* view = new ReportView(Bounds());
        AddChild(view);
        view->MakeFocus(true);
    }
    void WindowActivated(bool active) override {
        say(std::string("activated ") + (active ? "1" : "0"));
        BWindow::WindowActivated(active);
    }
    void FrameResized(float width, float height) override {
        say("resized " + std::to_string(int(width)) + " " + std::to_string(int(height)));
        BWindow::FrameResized(width, height);
    }
    bool QuitRequested() override {
        say("quit-requested");
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

class ProgramApp : public BApplication {
public:
    ProgramApp() : BApplication("application/x-vnd.kit-wayland-program") {}
    void ReadyToRun() override {
        (new ReportWindow())->Show();
        say("ready");
    }
};

std::unique_ptr<kit::Display> open_wayland(std::string* whyNot) {
    return kit::wayland::WaylandDisplay::Open(nullptr, whyNot);
}

}  // namespace

int main() {
    if (kit::Display::RegisterNative({"wayland", "WAYLAND_DISPLAY", open_wayland}) != B_OK) {
        fprintf(stderr, "wayland_kit_program: cannot register the Wayland display\n");
        return 1;
    }
    kit::register_native_displays();
    ProgramApp app;
    app.Run();
    return 0;
}
