// The tool drivers' shared parts: the owner view and the frame count on SIGUSR1.
#include "bench/cpu/tool_driver.h"

#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <thread>

#include "kit/app/message.h"
#include "kit/display/x11/x11_frame_count.h"

namespace tool_driver {

// Takes the code of the sleep report as a parameter, so one owner class serves drivers whose tools
// close with different codes.
OwnerView::OwnerView(uint32 closedCode)
    : BView(BRect(0, 0, 15, 14), "owner", 0, 0), fClosedCode(closedCode) {}

void OwnerView::MessageReceived(BMessage* message) {
    if (message->what == fClosedCode) {
        say("asleep");
        return;
    }
    BView::MessageReceived(message);
}

void say(const char* line) {
    printf("%s\n", line);
    // A pipe or file makes stdout fully buffered, so without the flush the harness would see the
    // line late.
    fflush(stdout);
}

void report_frames_on_signal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    // Must come before the thread starts, which inherits the mask. If blocking fails, no thread is
    // made and SIGUSR1 keeps its default action, ending the process.
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
    std::thread([signals] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) return;
            printf("frames %llu\n", static_cast<unsigned long long>(kit::x11::frames_presented()));
            fflush(stdout);
        }
    }).detach();
}

}  // namespace tool_driver
