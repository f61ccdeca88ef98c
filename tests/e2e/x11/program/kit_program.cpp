// x11_kit_program: a program of the kit's own for the end-to-end tests. It opens the windows its
// arguments describe on the native display, reports what happens to them one line at a time on
// standard output, and obeys commands written to a control FIFO.
//
//   x11_kit_program [--window PLAN]... [--tray NAME] [--copy TEXT] [--exit-after-copy]
//                   [--control FIFO]
//   PLAN: name=N,look=titled|noborder|modal|bordered,feel=normal|floating-all|modal-app,
//         frame=LEFT:TOP:WIDTH:HEIGHT,color=RRGGBB,flags=notresizable+avoidfocus+notanchored,
//         pointer (the view asks for pointer events anywhere on the screen), follow (as pointer,
//         and the view keeps its window 20 pixels right of and below the pointer, reporting
//         each move in its own coordinates), hidden (not shown at start), menu (a secondary
//         press opens a menu of "First" and "Second")
//
// Lines: ready | activated N 0|1 | moved N X Y | resized N W H | draw N | minimized N 0|1 |
// down N X Y BUTTONS CLICKS |
// up N X Y BUTTONS | key N HEX | pointer N SX SY | at N X Y | quit-requested N | dock N STATUS |
// copied STATUS | pasted HEX | menu N LABEL
// Commands: move N X Y | nudge N (the window moves itself 10 pixels right and down, on its own
// thread) | resize N W H | activate N | hide N | show N | minimize N | undock N (answers
// "undocked N": the window no longer wants a tray) | copy TEXT | paste | modifiers (answers
// "modifiers MASK") | quit
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/application.h"
#include "kit/app/clipboard.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/display/native/native_displays.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/pop_up_menu.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

namespace {

std::mutex gOutputLock;
constexpr uint32 kMenuChoice = 'Tmnu';
constexpr uint32 kNudge = 'Tndg';

void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(gOutputLock);
    fprintf(stdout, "%s\n", line.c_str());
    fflush(stdout);
}

struct WindowPlan {
    std::string name = "window";
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    BRect frame = BRect(100, 100, 299, 199);
    rgb_color color = {0x20, 0x80, 0xc0, 255};
    uint32 flags = 0;
    bool pointer = false;
    bool follow = false;
    bool tray = false;
    bool hidden = false;
    bool menu = false;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

WindowPlan parse_plan(const std::string& text) {
    WindowPlan plan;
    for (const std::string& item : split(text, ',')) {
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq),
                    value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "name")
            plan.name = value;
        else if (key == "look")
            plan.look = value == "noborder"   ? B_NO_BORDER_WINDOW_LOOK
                        : value == "modal"    ? B_MODAL_WINDOW_LOOK
                        : value == "bordered" ? B_BORDERED_WINDOW_LOOK
                                              : B_TITLED_WINDOW_LOOK;
        else if (key == "feel")
            plan.feel = value == "floating-all" ? B_FLOATING_ALL_WINDOW_FEEL
                        : value == "modal-app"  ? B_MODAL_APP_WINDOW_FEEL
                                                : B_NORMAL_WINDOW_FEEL;
        else if (key == "frame") {
            std::vector<std::string> n = split(value, ':');
            if (n.size() == 4)
                plan.frame =
                    BRect(std::stof(n[0]), std::stof(n[1]), std::stof(n[0]) + std::stof(n[2]) - 1,
                          std::stof(n[1]) + std::stof(n[3]) - 1);
        } else if (key == "color") {
            unsigned long rgb = std::strtoul(value.c_str(), nullptr, 16);
            plan.color = {uint8((rgb >> 16) & 0xff), uint8((rgb >> 8) & 0xff), uint8(rgb & 0xff),
                          255};
        } else if (key == "flags") {
            for (const std::string& flag : split(value, '+')) {
                if (flag == "notresizable") plan.flags |= B_NOT_RESIZABLE;
                if (flag == "avoidfocus") plan.flags |= B_AVOID_FOCUS;
                if (flag == "notanchored") plan.flags |= B_NOT_ANCHORED_ON_ACTIVATE;
            }
        } else if (key == "pointer") {
            plan.pointer = true;
        } else if (key == "follow") {
            plan.pointer = plan.follow = true;
        } else if (key == "hidden") {
            plan.hidden = true;
        } else if (key == "menu") {
            plan.menu = true;
        }
    }
    return plan;
}

class ReportView : public BView {
public:
    ReportView(BRect frame, const WindowPlan& plan)
        : BView(frame, "report", B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
          fName(plan.name),
          fPointer(plan.pointer),
          fFollow(plan.follow),
          fMenu(plan.menu) {
        SetViewColor(plan.color);
        if (fPointer) SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    }

    void Draw(BRect) override { say("draw " + fName); }

    void MouseDown(BPoint where) override {
        int32 buttons = 0, clicks = 0;
        if (BMessage* message = Window()->CurrentMessage()) {
            message->FindInt32("buttons", &buttons);
            message->FindInt32("clicks", &clicks);
        }
        say("down " + fName + " " + std::to_string(int(where.x)) + " " +
            std::to_string(int(where.y)) + " " + std::to_string(buttons) + " " +
            std::to_string(clicks));
        if (fMenu && buttons == int32(B_SECONDARY_MOUSE_BUTTON)) _OpenMenu(ConvertToScreen(where));
    }
    void MouseUp(BPoint where) override {
        int32 buttons = 0;
        if (BMessage* message = Window()->CurrentMessage()) message->FindInt32("buttons", &buttons);
        say("up " + fName + " " + std::to_string(int(where.x)) + " " +
            std::to_string(int(where.y)) + " " + std::to_string(buttons));
    }
    void MouseMoved(BPoint where, uint32, const BMessage*) override {
        if (!fPointer) return;
        BPoint screen = ConvertToScreen(where);
        say("pointer " + fName + " " + std::to_string(int(screen.x)) + " " +
            std::to_string(int(screen.y)));
        if (!fFollow) return;
        say("at " + fName + " " + std::to_string(int(where.x)) + " " +
            std::to_string(int(where.y)));
        Window()->MoveTo(screen + BPoint(20, 20));
    }
    void KeyDown(const char* bytes, int32 numBytes) override {
        char hex[8];
        std::string text;
        for (int32 i = 0; i < numBytes; ++i) {
            snprintf(hex, sizeof hex, "%02x", uint8(bytes[i]));
            text += hex;
        }
        say("key " + fName + " " + text);
    }

private:
    // A menu as the tray icon opens one: asynchronous, deleting itself, items sent to the window.
    void _OpenMenu(BPoint screen) {
        BPopUpMenu* menu = new BPopUpMenu("Menu", false, false);
        for (const char* label : {"First", "Second"}) {
            BMessage* message = new BMessage(kMenuChoice);
            message->AddString("label", label);
            BMenuItem* item = new BMenuItem(label, message);
            item->SetTarget(Window());
            menu->AddItem(item);
        }
        menu->SetAsyncAutoDestruct(true);
        menu->Go(screen, true, true, true);
    }

    std::string fName;
    bool fPointer;
    bool fFollow;
    bool fMenu;
};

class ReportWindow : public BWindow {
public:
    explicit ReportWindow(const WindowPlan& plan)
        : BWindow(plan.frame, plan.name.c_str(), plan.look, plan.feel, plan.flags),
          fName(plan.name) {
        ReportView* view = new ReportView(Bounds(), plan);
        AddChild(view);
        view->MakeFocus(true);
    }
    void MessageReceived(BMessage* message) override {
        const char* label = nullptr;
        if (message->what == kMenuChoice && message->FindString("label", &label) == B_OK) {
            say("menu " + fName + " " + label);
            return;
        }
        if (message->what == kNudge) {
            MoveTo(Frame().LeftTop() + BPoint(10, 10));
            return;
        }
        BWindow::MessageReceived(message);
    }
    void WindowActivated(bool active) override {
        say("activated " + fName + " " + (active ? "1" : "0"));
        BWindow::WindowActivated(active);
    }
    void FrameMoved(BPoint where) override {
        say("moved " + fName + " " + std::to_string(int(where.x)) + " " +
            std::to_string(int(where.y)));
        BWindow::FrameMoved(where);
    }
    void FrameResized(float width, float height) override {
        say("resized " + fName + " " + std::to_string(int(width)) + " " +
            std::to_string(int(height)));
        BWindow::FrameResized(width, height);
    }
    void Minimize(bool minimize) override {
        say("minimized " + fName + " " + (minimize ? "1" : "0"));
        BWindow::Minimize(minimize);
    }
    bool QuitRequested() override {
        say("quit-requested " + fName);
        if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }

private:
    std::string fName;
};

status_t copy_text(const std::string& text) {
    if (!be_clipboard->Lock()) return B_ERROR;
    be_clipboard->Clear();
    status_t status = B_ERROR;
    if (BMessage* data = be_clipboard->Data()) {
        data->AddData("text/plain", B_MIME_TYPE, text.data(), ssize_t(text.size()));
        status = be_clipboard->Commit();
    }
    be_clipboard->Unlock();
    return status;
}

// The clipboard's text as hexadecimal bytes, "-" when it holds none.
std::string paste_text() {
    if (!be_clipboard->Lock()) return "-";
    std::string text = "-";
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (BMessage* data = be_clipboard->Data();
        data && data->FindData("text/plain", B_MIME_TYPE, &bytes, &size) == B_OK) {
        text.clear();
        char hex[4];
        for (ssize_t i = 0; i < size; ++i) {
            snprintf(hex, sizeof hex, "%02x", static_cast<const uint8*>(bytes)[i]);
            text += hex;
        }
    }
    be_clipboard->Unlock();
    return text;
}

// Obeys the commands of the control FIFO, addressing windows by messenger only.
void read_control(const std::string& path, const std::map<std::string, BMessenger>& windows) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> words = split(line, ' ');
        if (words.empty()) continue;
        if (words[0] == "quit") {
            be_app_messenger.SendMessage(B_QUIT_REQUESTED);
            return;
        }
        if (words[0] == "paste") {
            say("pasted " + paste_text());
            continue;
        }
        if (words[0] == "modifiers") {
            say("modifiers " + std::to_string(modifiers()));
            continue;
        }
        if (words[0] == "copy" && words.size() >= 2) {
            say("copied " + std::to_string(copy_text(line.substr(5))));
            continue;
        }
        auto target = words.size() >= 2 ? windows.find(words[1]) : windows.end();
        if (target == windows.end() || !target->second.LockTarget()) continue;
        BLooper* looper = nullptr;
        target->second.Target(&looper);
        BWindow* window = dynamic_cast<BWindow*>(looper);
        if (window) {
            if (words[0] == "move" && words.size() == 4)
                window->MoveTo(std::stof(words[2]), std::stof(words[3]));
            if (words[0] == "resize" && words.size() == 4)
                window->ResizeTo(std::stof(words[2]), std::stof(words[3]));
            if (words[0] == "nudge") window->PostMessage(kNudge);
            if (words[0] == "activate") window->Activate(true);
            if (words[0] == "hide") window->Hide();
            if (words[0] == "show") window->Show();
            if (words[0] == "minimize") window->Minimize(true);
            if (words[0] == "undock") {
                window->_UndockFromTray();
                say("undocked " + words[1]);
            }
        }
        if (looper) looper->Unlock();
    }
}

class ProgramApp : public BApplication {
public:
    ProgramApp() : BApplication("application/x-vnd.spyglint-kit-program") {}

    std::vector<WindowPlan> plans;
    std::string copy;
    bool exitAfterCopy = false;
    std::string control;

    void ReadyToRun() override {
        for (const WindowPlan& plan : plans) {
            ReportWindow* window = new ReportWindow(plan);
            fWindows[plan.name] = window;
            if (plan.tray) {
                window->Lock();
                status_t status = window->_DockInTray(true);
                window->Unlock();
                say("dock " + plan.name + " " + std::to_string(status));
            }
            // Hiding is counted: a hidden window's Show only starts its loop.
            if (plan.hidden) window->Hide();
            window->Show();
        }
        if (!copy.empty()) {
            say("copied " + std::to_string(copy_text(copy)));
            if (exitAfterCopy) PostMessage(B_QUIT_REQUESTED);
        }
        // The reader never touches the application or a window directly: it may outlive both.
        if (!control.empty()) {
            std::map<std::string, BMessenger> windows;
            for (auto& [name, window] : fWindows) windows[name] = BMessenger(window);
            std::thread([path = control, windows] { read_control(path, windows); }).detach();
        }
        say("ready");
    }

private:
    std::map<std::string, BWindow*> fWindows;
};

}  // namespace

int main(int argc, char** argv) {
    kit::register_native_displays();
    ProgramApp app;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--window" && i + 1 < argc)
            app.plans.push_back(parse_plan(argv[++i]));
        else if (arg == "--tray" && i + 1 < argc) {
            WindowPlan plan;
            plan.name = argv[++i];
            plan.look = B_NO_BORDER_WINDOW_LOOK;
            plan.frame = BRect(0, 0, 15, 14);
            plan.flags = B_AVOID_FOCUS;
            plan.color = {0xe0, 0x30, 0x30, 255};
            plan.tray = true;
            app.plans.push_back(plan);
        } else if (arg == "--copy" && i + 1 < argc)
            app.copy = argv[++i];
        else if (arg == "--exit-after-copy")
            app.exitAfterCopy = true;
        else if (arg == "--control" && i + 1 < argc)
            app.control = argv[++i];
    }
    app.Run();
    return 0;
}
