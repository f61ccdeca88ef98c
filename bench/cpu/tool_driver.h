// What the tool drivers of the side-by-side CPU comparison share (bench/cpu/compare_magnifiers):
// the tool window's owner, as the tray view is, and the frame count the harness asks for.
//
// A driver makes its tool window as the tray view does (constructed, loop started while hidden,
// owner set), hands it its messages, wakes it, and serves until it is killed. It prints "awake"
// once the wake is queued and "asleep" at every sleep report (there should be none), so that the
// harness can tell a tool that stopped working from one that is cheap; and, at every SIGUSR1,
// "frames <n>": the frames its windows have presented so far.
#pragma once

#include <initializer_list>

#include "kit/app/application.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

class BMessage;

namespace tool_driver {

// The tool's owner, as the tray view is: a view whose looper hears the sleep reports.
class OwnerView : public BView {
public:
    explicit OwnerView(uint32 closedCode);
    void MessageReceived(BMessage* message) override;

private:
    const uint32 fClosedCode;
};

// Makes the tool window with `make` once the application runs, starts its loop, owns it, posts
// it `messages` (which it takes over) and MSG_WAKE_UP, and serves until killed. Returns the
// process's exit status. Defined in tool_driver_serve.h.
template <typename Window>
int serve(const char* signature, uint32 closedCode, Window* (*make)(),
          std::initializer_list<BMessage*> messages);

// Blocks SIGUSR1 in the calling thread, and so in every thread started after it, and starts a
// thread that prints the frame count at every SIGUSR1 (sigwait: no other thread is disturbed,
// and the thread never wakes otherwise).
void report_frames_on_signal();

// Prints `line` and flushes.
void say(const char* line);

}  // namespace tool_driver
