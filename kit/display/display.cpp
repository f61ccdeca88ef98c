// Choosing and opening the process's display, the event port that windows receive through, and
// what the loss of the windowing system means for the process.
#include "kit/display/display.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kit/app/application.h"
#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"
#include "kit/display/headless/headless_display.h"
#include "kit/support/program_variable.h"

namespace kit {

void WindowEventPort::Deliver(BMessage* event) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fReceiver)
        fReceiver->DisplayEvent(event);
    else
        delete event;
}

void WindowEventPort::Close() {
    std::lock_guard<std::mutex> lock(fLock);
    fReceiver = nullptr;
}

namespace {

// How long the application gets to quit its windows after the display went away.
constexpr int kQuitGraceSeconds = 5;

// The one display of the process, made on first use and closed at exit, after everything that
// was made later (windows end before it).
struct DisplaySlot {
    std::mutex lock;
    // The native displays the program registered, the most specific first.
    std::vector<NativeDisplayEntry> natives;
    std::unique_ptr<Display> display;
    HeadlessDisplay* headless = nullptr;
    std::atomic<Display*> open{nullptr};
};

DisplaySlot& display_slot() {
    static DisplaySlot slot;
    return slot;
}

// With the slot locked.
void publish(DisplaySlot& slot, std::unique_ptr<Display> display) {
    set_clipboard_backend(display->CreateClipboardBackend());
    slot.display = std::move(display);
    slot.open.store(slot.display.get(), std::memory_order_release);
}

}  // namespace

Display& Display::Get() {
    DisplaySlot& slot = display_slot();
    if (Display* display = slot.open.load(std::memory_order_acquire)) return *display;
    std::lock_guard<std::mutex> lock(slot.lock);
    if (!slot.display) {
        NativeDisplayChoice choice = choose_native_display(
            slot.natives, program_variable(program_invocation_short_name, "_DISPLAY"),
            [](const char* name) { return std::getenv(name); });
        std::string whyNot = std::move(choice.whyNot);
        std::unique_ptr<Display> display = choice.entry ? choice.entry->open(&whyNot) : nullptr;
        if (!display) {
            // Nothing is drawn anywhere, so the program must not go on as if it were.
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                         whyNot.empty() ? "no display could be opened" : whyNot.c_str());
            std::fflush(stderr);
            _exit(1);
        }
        publish(slot, std::move(display));
    }
    return *slot.display;
}

status_t Display::RegisterNative(const NativeDisplayEntry& entry) {
    if (!entry.name || !entry.variable || !entry.open) return B_BAD_VALUE;
    DisplaySlot& slot = display_slot();
    {
        std::lock_guard<std::mutex> lock(slot.lock);
        if (slot.display) return B_NOT_ALLOWED;
        slot.natives.push_back(entry);
    }
    set_clipboard_first_use([] { (void)Display::Get(); });
    return B_OK;
}

bool Display::IsOpen() { return display_slot().open.load(std::memory_order_acquire) != nullptr; }

HeadlessDisplay& Display::InstallHeadless(const HeadlessOptions& options) {
    DisplaySlot& slot = display_slot();
    std::lock_guard<std::mutex> lock(slot.lock);
    if (!slot.display) {
        auto headless = std::make_unique<HeadlessDisplay>(options);
        slot.headless = headless.get();
        publish(slot, std::move(headless));
    } else if (!slot.headless) {
        std::fprintf(stderr, "InstallHeadless: a %s display is already open\n",
                     slot.display->Name());
        std::abort();
    }
    return *slot.headless;
}

HeadlessDisplay& Display::InstallHeadless() { return InstallHeadless(HeadlessOptions()); }

void Display::ConnectionLost(void (*beforeExit)()) {
    static void (*runBeforeExit)() = nullptr;
    runBeforeExit = beforeExit;
    std::atexit([] {
        if (runBeforeExit) runBeforeExit();
        std::fflush(nullptr);
        _exit(1);
    });
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kQuitGraceSeconds));
        std::fflush(nullptr);
        _exit(1);
    }).detach();
    // The application's windows quit with it; where it has none, or its loop is over already,
    // the process ends now.
    if (!BApplication::_QuitFromAnyThread()) {
        std::fflush(nullptr);
        _exit(1);
    }
}

}  // namespace kit
