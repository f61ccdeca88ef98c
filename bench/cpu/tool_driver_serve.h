// tool_driver::serve, for the drivers' main files (see tool_driver.h).
#pragma once

#include <cstdio>
#include <vector>

#include "bench/cpu/tool_driver.h"
#include "common/spyglint_messages.h"
#include "kit/app/message.h"
#include "kit/display/native/native_displays.h"

namespace tool_driver {

template <typename Window>
class DriverApp : public BApplication {
public:
    DriverApp(const char* signature, uint32 closedCode, Window* (*make)(),
              std::initializer_list<BMessage*> messages)
        : BApplication(signature), fOwner(closedCode), fMake(make), fMessages(messages) {}

    void ReadyToRun() override {
        // The owner joins the application's looper before the window learns of it, so a sleep
        // report has a thread to handle it.
        AddHandler(&fOwner);
        Window* window = fMake();
        window->Run();
        window->SetOwner(&fOwner);
        bool posted = true;
        // Posting stops at the first failure. An empty list leaves posted true, and the wake-up
        // goes last so that the settings are queued ahead of it.
        for (BMessage* message : fMessages) posted = posted && window->PostMessage(message) == B_OK;
        if (!posted || window->PostMessage(MSG_WAKE_UP) != B_OK) {
            fprintf(stderr, "%s: the tool window does not take messages\n",
                    program_invocation_short_name);
            Quit();
            return;
        }
        say("awake");
    }

    // The application must hold its lock to change its handler list. fOwner is a member and dies
    // before the BApplication base, so it has to leave that list here.
    ~DriverApp() override {
        for (BMessage* message : fMessages) delete message;
        Lock();
        RemoveHandler(&fOwner);
        Unlock();
    }

private:
    OwnerView fOwner;
    Window* (*fMake)();
    std::vector<BMessage*> fMessages;  // the window quits itself with the application
};

template <typename Window>
int serve(const char* signature, uint32 closedCode, Window* (*make)(),
          std::initializer_list<BMessage*> messages) {
    report_frames_on_signal();
    kit::register_native_displays();
    DriverApp<Window> app(signature, closedCode, make, messages);
    if (app.InitCheck() != B_OK) {
        fprintf(stderr, "%s: the application did not start\n", program_invocation_short_name);
        return 1;
    }
    app.Run();
    return 0;
}

}  // namespace tool_driver
