// X11Connection: the display's one XCB connection, with what every other part needs to know about
// the server: the screen, its root window and visuals, the interned atoms, which extensions are
// there, and the error rule.
//
// The error rule: a request whose failure matters is checked where it is made (Check); an error
// from an unchecked request arrives as an event (ReportAsync). Either way each kind of error
// (its code and the request that caused it) is printed once on standard error, and nothing
// crashes. XCB itself is thread-safe, so any thread may send requests on the connection.
#pragma once

#include <xcb/xcb.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "kit/display/x11/x11_atoms.h"
#include "kit/display/x11/x11_pixel_format.h"

namespace kit::x11 {

// A reply that XCB allocated, freed with free().
template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

struct VisualChoice {
    xcb_visualid_t id = 0;
    uint8_t depth = 0;
    PixelFormat format;
};

class X11Connection {
public:
    // Opens `displayName` (null: $DISPLAY). Null with one line in `whyNot` when it cannot.
    static std::unique_ptr<X11Connection> Open(const char* displayName, std::string* whyNot);
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection();

    xcb_connection_t* Raw() const { return fConnection; }
    const std::string& DisplayName() const { return fDisplayName; }
    int ScreenNumber() const { return fScreenNumber; }
    xcb_screen_t* Screen() const { return fScreen; }
    xcb_window_t Root() const { return fScreen->root; }
    const AtomTable& Atoms() const { return fAtoms; }
    uint32_t operator[](Atom atom) const { return fAtoms[atom]; }

    // The screen's size in pixels: all monitors together. Follows the root window's size when
    // monitors come and go (the display's event thread keeps it up to date).
    int Width() const { return fWidth.load(std::memory_order_relaxed); }
    int Height() const { return fHeight.load(std::memory_order_relaxed); }
    void SetScreenSize(int width, int height) {
        fWidth.store(width, std::memory_order_relaxed);
        fHeight.store(height, std::memory_order_relaxed);
    }

    // The root window's visual (what the screen read converts from).
    const VisualChoice& RootVisual() const { return fRootVisual; }
    // A 32-bit TrueColor visual with alpha, when the server has one (for trays that ask for it).
    const VisualChoice* ArgbVisual() const { return fArgbVisual.id ? &fArgbVisual : nullptr; }
    // The format of any visual of the screen; false when it is not TrueColor.
    bool FormatOfVisual(xcb_visualid_t visual, VisualChoice* out) const;

    bool HasShm() const { return fHasShm; }
    // The XInput 2 extension's major opcode (XGE events carry it), 0 when it is missing.
    uint8_t XInputOpcode() const { return fXInputOpcode; }
    // The DAMAGE extension's first event code, 0 when it is missing.
    uint8_t DamageEventBase() const { return fDamageEventBase; }
    // The XKB extension's first event code (all its events share it), 0 when it is missing.
    uint8_t XkbEventBase() const { return fXkbEventBase; }
    // The largest request, in bytes.
    uint32_t MaximumRequestBytes() const { return fMaxRequestBytes; }

    // True once the connection has broken (server gone, protocol error of the transport).
    bool HasFailed() const { return xcb_connection_has_error(fConnection) != 0; }
    // Waits for a checked request; false (and the error reported once) when it failed.
    bool Check(xcb_void_cookie_t cookie, const char* what);
    // Reports an error that arrived as an event or with a reply; frees nothing.
    void Report(const xcb_generic_error_t* error, const char* what);
    // Sends everything queued.
    void Flush() { xcb_flush(fConnection); }
    // Waits until the server has handled every request sent so far (one round trip).
    void Sync();

    // A connection that only sends requests and reads their replies, and never has its events
    // read by anybody, is marked so; its errors then queue up, and ReportQueuedErrors prints and
    // drops them (it does nothing on a connection whose events a thread reads).
    void MarkRequestsOnly() { fRequestsOnly = true; }
    void ReportQueuedErrors();

    xcb_atom_t Intern(const char* name);

private:
    X11Connection() = default;
    bool _Setup(std::string* whyNot);
    void _FindVisuals();

    xcb_connection_t* fConnection = nullptr;
    std::string fDisplayName;
    int fScreenNumber = 0;
    xcb_screen_t* fScreen = nullptr;
    AtomTable fAtoms;
    std::atomic<int> fWidth{0}, fHeight{0};
    VisualChoice fRootVisual;
    VisualChoice fArgbVisual;
    bool fHasShm = false;
    uint8_t fXInputOpcode = 0;
    uint8_t fXkbEventBase = 0;
    uint8_t fDamageEventBase = 0;
    uint32_t fMaxRequestBytes = 0;
    bool fRequestsOnly = false;

    std::mutex fReportLock;
    std::set<std::tuple<int, int, int>> fReported;  // (error code, major, minor) already printed
};

}  // namespace kit::x11
