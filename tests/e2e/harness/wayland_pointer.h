// A pointer device of the harness's own on a wlroots compositor: a zwlr_virtual_pointer on a
// connection of its own, kept for the whole test. The seat of a headless compositor has no
// pointer but those devices, and loses its pointer (the cursor, the focus of pointer events)
// when the last one goes, so the session makes one at its start and keeps it until its end.
//
// Positions are the compositor's logical coordinates; the device moves in absolute steps over
// the outputs' layout, which it reads from xdg_output (and follows as outputs come and go).
// Each call returns once the compositor has handled it (a round trip).
#pragma once

#include <memory>
#include <string>

namespace e2e {

class WaylandPointer {
public:
    // Null with the reason in `error` when the compositor at `socket` offers no virtual
    // pointers or cannot be reached.
    static std::unique_ptr<WaylandPointer> Connect(const std::string& socket, std::string* error);
    WaylandPointer(const WaylandPointer&) = delete;
    WaylandPointer& operator=(const WaylandPointer&) = delete;
    ~WaylandPointer();

    // To (x, y) as an absolute device moves: a motion event to the clients under it.
    bool MoveTo(int x, int y);
    // Presses and releases `button` (Linux input code: 0x110 left, 0x111 right) where it is.
    bool Click(unsigned button = 0x110);

private:
    struct State;
    explicit WaylandPointer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace e2e
