#include "kit/display/wayland/wayland_display.h"

#include <cstdio>

#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"
#include "kit/display/wayland/wayland_window.h"

namespace kit::wayland {

namespace {

// The process's own clipboard, until the display speaks the compositor's data devices.
class ProcessClipboard final : public ClipboardBackend {
public:
    status_t Store(const BMessage& data) override {
        std::lock_guard<std::mutex> lock(fLock);
        fData = data;
        return B_OK;
    }
    status_t Load(BMessage* data) override {
        std::lock_guard<std::mutex> lock(fLock);
        *data = fData;
        return B_OK;
    }

private:
    std::mutex fLock;
    BMessage fData;
};

// A monitor-less screen is one monitor of this size, as a compositor without outputs has none.
constexpr BRect kNoMonitor(0, 0, 0, 0);

}  // namespace

std::unique_ptr<WaylandDisplay> WaylandDisplay::Open(const char* name, std::string* whyNot,
                                                     WaylandDisplayOptions options) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open(name, whyNot);
    if (!connection) return nullptr;
    std::unique_ptr<WaylandDisplay> display(
        new WaylandDisplay(std::move(connection), std::move(options)));
    display->fEventThread = std::thread([raw = display.get()] { raw->_EventLoop(); });
    return display;
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<WaylandConnection> connection,
                               WaylandDisplayOptions options)
    : fConnection(std::move(connection)), fOptions(std::move(options)) {
    const std::vector<OutputState> outputs = fConnection->Outputs().States();
    fScale = desktop_scale(outputs);
    fLastMonitors = output_monitor_frames(outputs);
    fReader = std::make_unique<WaylandScreenReader>(*fConnection, fScale);
    fSeat = std::make_unique<WaylandSeat>(*fConnection);
}

WaylandDisplay::~WaylandDisplay() {
    fStopping.store(true);
    fConnection->Wake();
    if (fEventThread.joinable()) fEventThread.join();
    fRetired.clear();
    fSeat.reset();
    fReader.reset();
    fConnection.reset();
}

void WaylandDisplay::_EventLoop() {
    while (!fStopping.load()) {
        {
            std::vector<std::shared_ptr<void>> retired;
            std::lock_guard<std::mutex> lock(fRetiredLock);
            retired.swap(fRetired);
        }
        if (!fConnection->DispatchDefault(std::chrono::milliseconds(-1))) {
            if (!fStopping.load()) _ConnectionLost();
            return;
        }
    }
}

void WaylandDisplay::_ConnectionLost() {
    if (fLost.exchange(true)) return;
    const std::string line = std::string(program_invocation_short_name) +
                             ": lost the connection to the Wayland compositor on \"" +
                             fConnection->Name() + "\" (" + fConnection->FailureText() +
                             "); quitting";
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    if (fOptions.lost) {
        fOptions.lost(line);
        return;
    }
    // The process ends with the loss; this thread, which reported it, has ended its loop by the
    // time the exit runs and is joined there, as the destructor the exit skips would have.
    static WaylandDisplay* lost = this;
    Display::ConnectionLost([] {
        if (lost->fEventThread.joinable() &&
            lost->fEventThread.get_id() != std::this_thread::get_id())
            lost->fEventThread.join();
    });
}

std::vector<BRect> WaylandDisplay::MonitorFrames() {
    std::vector<BRect> frames;
    if (!fLost.load()) frames = output_monitor_frames(fConnection->Outputs().States());
    std::lock_guard<std::mutex> lock(fMonitorsLock);
    if (frames.empty())
        return fLastMonitors.empty() ? std::vector<BRect>{kNoMonitor} : fLastMonitors;
    fLastMonitors = frames;
    return frames;
}

BRect WaylandDisplay::ScreenFrame() {
    BRect screen(0, 0, 0, 0);
    for (const BRect& frame : MonitorFrames()) {
        screen.right = std::max(screen.right, frame.right);
        screen.bottom = std::max(screen.bottom, frame.bottom);
    }
    return screen;
}

status_t WaylandDisplay::ReadScreen(BRect area, BBitmap* into) { return fReader->Read(area, into); }

std::unique_ptr<NativeWindow> WaylandDisplay::CreateWindow(const NativeWindowParams& params) {
    if (fLost.load()) return nullptr;
    return WaylandWindow::Create(*this, params);
}

void WaylandDisplay::Retire(std::shared_ptr<void> listened) {
    {
        std::lock_guard<std::mutex> lock(fRetiredLock);
        fRetired.push_back(std::move(listened));
    }
    fConnection->Wake();
}

BPoint WaylandDisplay::PointerPosition() { return fSeat->PointerPosition(); }

uint32 WaylandDisplay::PointerButtons() { return fSeat->PointerButtons(); }

uint32 WaylandDisplay::Modifiers() { return fSeat->Modifiers(); }

// A Wayland desktop has no tray to dock windows into; its tray items are StatusNotifierItems.
bool WaylandDisplay::IsTrayAvailable() { return false; }

std::unique_ptr<ClipboardBackend> WaylandDisplay::CreateClipboardBackend() {
    return std::make_unique<ProcessClipboard>();
}

ToolSupport WaylandDisplay::Tools() const { return tool_support(fConnection->Advertised()); }

}  // namespace kit::wayland
