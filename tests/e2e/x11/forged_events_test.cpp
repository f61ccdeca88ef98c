// Events that another client forges with SendEvent: the server marks them synthetic, and the
// kit believes only the server. A forged SelectionClear leaves the clipboard with its owner, a
// forged reparent, destruction or move of a docked icon leaves it docked where it is and
// answering clicks, and a forged ConfigureNotify moves only a managed top-level window (a window
// manager's synthetic event, ICCCM 4.1.5), and resizes nothing.
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

// A client that sends events about other clients' windows, as any client may.
class Forger {
public:
    explicit Forger(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~Forger() { xcb_disconnect(c_); }
    bool Connected() const { return !xcb_connection_has_error(c_); }

    uint32_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const uint32_t atom = reply ? reply->atom : 0;
        free(reply);
        return atom;
    }

    // Sends `event` to the client that made `window`, and to it alone (an empty event mask: the
    // tray, which watches its icons' structure too, would act on the forgery itself), and
    // returns once the server has delivered it: whatever anyone asks the server after this
    // reaches that client later.
    template <typename Event>
    bool Send(uint32_t window, const Event& event) {
        // SendEvent carries 32 bytes; XCB's structures of the core events are shorter.
        static_assert(sizeof(Event) <= 32);
        char bytes[32] = {};
        memcpy(bytes, &event, sizeof event);
        xcb_void_cookie_t sent =
            xcb_send_event_checked(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, bytes);
        xcb_generic_error_t* error = xcb_request_check(c_, sent);
        free(error);
        return !error && Connected();
    }

    // The server's time now, from a property change on a window of this client's.
    uint32_t ServerTime() {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t window = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(c_);
        uint32_t time = 0;
        WaitFor([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
                    time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
                free(event);
            }
            pollfd socket{xcb_get_file_descriptor(c_), POLLIN, 0};
            if (!time) (void)poll(&socket, 1, 20);
            return time != 0 || !Connected();
        });
        xcb_destroy_window(c_, window);
        xcb_flush(c_);
        return time;
    }

private:
    xcb_connection_t* c_;
};

CommandResult ReadClipboard(XSession& session) {
    return session.Run({"xclip", "-o", "-selection", "clipboard"}, std::chrono::seconds(5));
}

TEST(X11ForgedEvents, AForgedSelectionClearLeavesTheClipboardWithItsOwner) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main,frame=10:10:40:30", "--copy", "#1a2b3c"});
    ASSERT_TRUE(program.WaitForLine("copied 0")) << program.Output();
    const uint32_t owner = session->probe().SelectionOwner("CLIPBOARD");
    ASSERT_NE(owner, 0u);
    Forger forger(session->display());
    ASSERT_TRUE(forger.Connected());
    // A time from before the copy, none, and one after it: none of them is the server's word.
    for (uint32_t time : {1u, 0u, forger.ServerTime()}) {
        SCOPED_TRACE("time " + std::to_string(time));
        xcb_selection_clear_event_t clear{};
        clear.response_type = XCB_SELECTION_CLEAR;
        clear.time = time;
        clear.owner = owner;
        clear.selection = forger.Atom("CLIPBOARD");
        ASSERT_TRUE(forger.Send(owner, clear));
        // xclip's request reaches the program after the forged event.
        CommandResult read = ReadClipboard(*session);
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, "#1a2b3c");
    }
    ASSERT_TRUE(program.Send("paste"));
    EXPECT_TRUE(program.WaitForLine("pasted 23316132623363")) << program.Output();

    // The server's own SelectionClear still ends the ownership: the program reads the new
    // owner's text, not its own.
    auto xclip = session->Spawn(
        {"sh", "-c", "printf 'other' | xclip -i -selection clipboard -quiet"}, "xclip");
    ASSERT_TRUE(xclip);
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t now = session->probe().SelectionOwner("CLIPBOARD");
        return now != 0 && now != owner;
    }));
    // The program hears of it a moment after the server changed the owner.
    EXPECT_TRUE(WaitFor([&] {
        return program.Send("paste") &&
               program.WaitForLine("pasted 6f74686572", std::chrono::milliseconds(500));
    })) << program.Output();
}

// A time another client makes up, far in the server's future, whether it comes as input on one of
// the program's windows or as a change of the property the program reads the server's time from:
// taken for the user's time, it would make the server ignore the next copy.
TEST(X11ForgedEvents, AForgedTimeDoesNotStopTheNextCopy) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, {KitProgram(), "--window", "name=Main,frame=10:10:40:30"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = session->probe().FindWindowByName("Main")) != 0; }));
    Forger forger(session->display());
    ASSERT_TRUE(forger.Connected());
    const uint32_t future = forger.ServerTime() + 0x10000000u;
    xcb_key_press_event_t key{};
    key.response_type = XCB_KEY_PRESS;
    key.time = future;
    key.root = session->probe().Root();
    key.event = window;
    key.detail = 38;
    key.same_screen = 1;
    ASSERT_TRUE(forger.Send(window, key));
    xcb_button_press_event_t button{};
    button.response_type = XCB_BUTTON_PRESS;
    button.time = future;
    button.root = key.root;
    button.event = window;
    button.detail = 1;
    button.same_screen = 1;
    ASSERT_TRUE(forger.Send(window, button));
    xcb_property_notify_event_t property{};
    property.response_type = XCB_PROPERTY_NOTIFY;
    property.time = future;
    property.atom = forger.Atom("_KIT_TIME");
    for (uint32_t w : session->probe().Descendants()) {
        if (w == window) continue;
        property.window = w;  // the program's helper window among them
        ASSERT_TRUE(forger.Send(w, property));
    }
    // The program's display has handled whatever came before the ping's answer.
    ASSERT_TRUE(session->probe().Ping(window, std::chrono::seconds(5))) << program.Output();
    ASSERT_TRUE(program.Send("copy #1a2b3c"));
    ASSERT_TRUE(program.WaitForLine("copied 0")) << program.Output();
    EXPECT_TRUE(WaitFor([&] {
        CommandResult read = ReadClipboard(*session);
        return read.status == 0 && read.out == "#1a2b3c";
    })) << ReadClipboard(*session).err;
}

// The icon's window wherever it is in the tree (docked icons are no top-level windows).
std::vector<uint32_t> IconWindows(XSession& session) {
    std::vector<uint32_t> icons;
    for (uint32_t w : session.probe().Descendants())
        if (session.probe().PropertyBytes(w, "_NET_WM_NAME") == "Icon") icons.push_back(w);
    return icons;
}

// The last place the program said for the icon, "" before the first.
std::string LastPlace(const ProgramUnderTest& program) {
    return LastLineStartingWith(program, "moved Icon ");
}

// The forgeries, each about the docked icon `icon`, sent to the icon's program.
struct IconForgery {
    const char* what;
    std::function<bool(Forger&, XProbe&, uint32_t icon)> send;
};

const IconForgery kIconForgeries[] = {
    {"ReparentNotify to the root",
     [](Forger& forger, XProbe& probe, uint32_t icon) {
         xcb_reparent_notify_event_t event{};
         event.response_type = XCB_REPARENT_NOTIFY;
         event.event = icon;
         event.window = icon;
         event.parent = probe.Root();
         return forger.Send(icon, event);
     }},
    {"DestroyNotify",
     [](Forger& forger, XProbe&, uint32_t icon) {
         xcb_destroy_notify_event_t event{};
         event.response_type = XCB_DESTROY_NOTIFY;
         event.event = icon;
         event.window = icon;
         return forger.Send(icon, event);
     }},
    {"ConfigureNotify to -30000,-30000 at 1 x 1",
     [](Forger& forger, XProbe&, uint32_t icon) {
         xcb_configure_notify_event_t event{};
         event.response_type = XCB_CONFIGURE_NOTIFY;
         event.event = icon;
         event.window = icon;
         event.x = -30000;
         event.y = -30000;
         event.width = 1;
         event.height = 1;
         return forger.Send(icon, event);
     }},
};

// One session each: a forgery that works leaves nothing to try the next one on.
void ExpectTheIconToOutlast(const IconForgery& forgery) {
    SCOPED_TRACE(forgery.what);
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--tray", "Icon"});
    ASSERT_TRUE(program.WaitForLine("dock Icon 0")) << program.Output();
    XProbe& probe = session->probe();
    uint32_t icon = 0;
    int left = 0, top = 0;
    // Docked, and the program has said where its 16 x 15 content stands in the slot.
    ASSERT_TRUE(WaitFor([&] {
        std::vector<uint32_t> icons = IconWindows(*session);
        icon = icons.size() == 1 ? icons[0] : 0;
        std::optional<WindowGeometry> slot = icon ? probe.Geometry(icon) : std::nullopt;
        if (!slot || !slot->viewable || probe.Parent(icon) == probe.Root()) return false;
        left = slot->x + (slot->width - 16) / 2;
        top = slot->y + (slot->height - 15) / 2;
        return LastPlace(program) ==
               "moved Icon " + std::to_string(left) + " " + std::to_string(top);
    })) << program.Output();
    const std::string place = LastPlace(program);
    // A click in the middle of the content.
    const int x = left + 8, y = top + 7;
    const std::string down = "down Icon 8 7 1 ";
    ASSERT_TRUE(session->ClickAt(x, y));
    ASSERT_TRUE(program.WaitForLine(down, std::chrono::seconds(10), true)) << program.Output();

    Forger forger(session->display());
    ASSERT_TRUE(forger.Connected());
    ASSERT_TRUE(forgery.send(forger, probe, icon));
    // Answered: the display has handled the forged event, and the window is still its own.
    ASSERT_TRUE(probe.Ping(icon, std::chrono::seconds(5))) << program.Output();
    EXPECT_EQ(IconWindows(*session), std::vector<uint32_t>{icon});
    std::optional<WindowGeometry> now = probe.Geometry(icon);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->viewable);
    EXPECT_NE(probe.Parent(icon), probe.Root());
    ASSERT_TRUE(session->ClickAt(x, y));
    EXPECT_TRUE(WaitFor([&] { return program.CountLines(down, true) == 2; })) << down << "\n"
                                                                              << program.Output();
    // Said by the window's thread before the click: where the icon stands is unchanged.
    EXPECT_EQ(LastPlace(program), place) << program.Output();
}

TEST(X11ForgedEvents, ADockedIconStaysDockedWhereItIsAndAnswersClicks) {
    for (const IconForgery& forgery : kIconForgeries) ExpectTheIconToOutlast(forgery);
}

TEST(X11ForgedEvents, AForgedConfigureMovesOnlyAManagedWindowAndResizesNone) {
    E2E_START_SESSION(session, .tray = false);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main,frame=100:100:200:150", "--window",
                   "name=Tool,look=noborder,feel=floating-all,frame=500:300:60:60"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    XProbe& probe = session->probe();
    Forger forger(session->display());
    ASSERT_TRUE(forger.Connected());
    struct Case {
        const char* name;
        bool managed;
    } cases[] = {{"Main", true}, {"Tool", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t window = 0;
        std::optional<WindowGeometry> before;
        ASSERT_TRUE(WaitFor([&] {
            window = probe.FindWindowByName(c.name);
            before = window ? probe.Geometry(window) : std::nullopt;
            return before && before->viewable;
        }));
        // A click is reported by the window's thread after everything that the program heard
        // before it: once its line is out, so are the lines of those.
        const std::string down = "down " + std::string(c.name) + " ";
        auto click = [&] {
            const int clicksBefore = program.CountLines(down, true);
            return session->ClickAt(before->x + before->width / 2,
                                    before->y + before->height / 2) &&
                   WaitFor([&] { return program.CountLines(down, true) > clicksBefore; });
        };
        ASSERT_TRUE(probe.WindowManagerAnswers(std::chrono::seconds(5)));
        ASSERT_TRUE(click()) << program.Output();
        const int resizedBefore = program.CountLines("resized " + std::string(c.name), true);
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = window;
        event.window = window;
        event.x = int16_t(before->x + 37);
        event.y = int16_t(before->y + 23);
        event.width = 1;
        event.height = 1;
        ASSERT_TRUE(forger.Send(window, event));
        ASSERT_TRUE(click()) << program.Output();
        const std::string moved = "moved " + std::string(c.name) + " " +
                                  std::to_string(before->x + 37) + " " +
                                  std::to_string(before->y + 23);
        // A window manager's synthetic event is how a managed window learns of a move that
        // left it where it was in its frame (ICCCM 4.1.5); nobody manages the tool.
        EXPECT_EQ(program.CountLines(moved), c.managed ? 1 : 0) << program.Output();
        EXPECT_EQ(program.CountLines("resized " + std::string(c.name), true), resizedBefore)
            << program.Output();
    }
}

}  // namespace
}  // namespace e2e
