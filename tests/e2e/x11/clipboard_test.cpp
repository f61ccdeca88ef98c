// The clipboard as other programs see it: xclip reads exactly what the kit committed, under
// every text target, also after the program has gone when a clipboard manager runs; and the kit
// reads what another program owns.
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

// The clipboard reaches the X server once the program has opened its display; a window does.
const char* const kWindow = "name=Main,frame=10:10:40:30";

CommandResult ReadClipboard(XSession& session, const std::string& target = "") {
    std::vector<std::string> argv = {"xclip", "-o", "-selection", "clipboard"};
    if (!target.empty()) argv.insert(argv.end(), {"-t", target});
    return session.Run(argv, std::chrono::seconds(5));
}

TEST(X11Clipboard, OtherProgramsReadExactlyTheCommittedBytesUnderEveryTextTarget) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, {KitProgram(), "--window", kWindow, "--copy", "1a2b3c"});
    ASSERT_TRUE(program.WaitForLine("copied 0")) << program.Output();
    for (const char* target :
         {"", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8", "text/plain"}) {
        CommandResult read = ReadClipboard(*session, target);
        EXPECT_EQ(read.status, 0) << target << ": " << read.err;
        EXPECT_EQ(read.out, "1a2b3c") << "target " << target;
    }
    CommandResult targets = ReadClipboard(*session, "TARGETS");
    for (const char* target : {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "STRING", "TEXT",
                               "text/plain;charset=utf-8", "text/plain"})
        EXPECT_NE(targets.out.find(target), std::string::npos) << target << " in\n" << targets.out;

    // A second copy replaces the first, and the program reads its own text back.
    ASSERT_TRUE(program.Send("copy 26 43 60"));
    ASSERT_TRUE(program.WaitForLine("copied 0", std::chrono::seconds(10)));
    ASSERT_TRUE(WaitFor([&] { return ReadClipboard(*session).out == "26 43 60"; }));
    ASSERT_TRUE(program.Send("paste"));
    EXPECT_TRUE(program.WaitForLine("pasted 3236203433203630")) << program.Output();
}

// A requestor of its own, for what xclip cannot ask: conversions of several targets at once
// (MULTIPLE, ICCCM 2.6.2), each into a property of the requestor's window.
class Requestor {
public:
    explicit Requestor(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    ~Requestor() { xcb_disconnect(c_); }

    uint32_t Atom(const std::string& name) {
        if (name.empty()) return XCB_ATOM_NONE;
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        const uint32_t atom = reply ? reply->atom : 0;
        free(reply);
        return atom;
    }

    // Asks the clipboard's owner to convert `target` into `property`; the property the answer
    // names (None for a refusal), or nothing when no answer came.
    std::optional<uint32_t> Convert(const std::string& target, const std::string& property) {
        xcb_convert_selection(c_, window_, Atom("CLIPBOARD"), Atom(target), Atom(property),
                              XCB_CURRENT_TIME);
        xcb_flush(c_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(c_)) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (!event) {
                pollfd socket{xcb_get_file_descriptor(c_), POLLIN, 0};
                (void)poll(&socket, 1, 50);
                continue;
            }
            std::optional<uint32_t> answer;
            if ((event->response_type & ~0x80) == XCB_SELECTION_NOTIFY)
                answer = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
            free(event);
            if (answer) return answer;
        }
        return std::nullopt;
    }

    void SetAtoms(const std::string& property, const std::string& type,
                  const std::vector<uint32_t>& atoms) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, Atom(property), Atom(type), 32,
                            uint32_t(atoms.size()), atoms.data());
        xcb_flush(c_);
    }

    std::vector<uint32_t> Atoms(const std::string& property) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window_, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        std::vector<uint32_t> atoms;
        if (reply && reply->format == 32) {
            auto* items = static_cast<uint32_t*>(xcb_get_property_value(reply));
            atoms.assign(items, items + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return atoms;
    }

    std::string Bytes(const std::string& property) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window_, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        std::string bytes;
        if (reply && reply->format == 8)
            bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
        free(reply);
        return bytes;
    }

private:
    xcb_connection_t* c_;
    uint32_t window_ = 0;
};

TEST(X11Clipboard, MultipleConvertsEachValidPairAndRefusesOneWithoutAProperty) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, {KitProgram(), "--window", kWindow, "--copy", "1a2b3c"});
    ASSERT_TRUE(program.WaitForLine("copied 0")) << program.Output();
    Requestor requestor(session->display());
    // (target, property) pairs; "" is None. A pair with no property, and one whose target the
    // owner does not have, come back with None in place of the property.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"UTF8_STRING", "FIRST"}, {"STRING", ""}, {"TEXT", "SECOND"}, {"image/png", "THIRD"}};
    std::vector<uint32_t> asked, expected;
    for (const auto& [target, property] : pairs) {
        asked.insert(asked.end(), {requestor.Atom(target), requestor.Atom(property)});
        const bool converts = !property.empty() && target != "image/png";
        expected.insert(expected.end(),
                        {requestor.Atom(target), converts ? requestor.Atom(property) : 0u});
    }
    requestor.SetAtoms("PAIRS", "ATOM_PAIR", asked);
    EXPECT_EQ(requestor.Convert("MULTIPLE", "PAIRS"),
              std::optional<uint32_t>(requestor.Atom("PAIRS")));
    EXPECT_EQ(requestor.Atoms("PAIRS"), expected);
    EXPECT_EQ(requestor.Bytes("FIRST"), "1a2b3c");
    EXPECT_EQ(requestor.Bytes("SECOND"), "1a2b3c");
    EXPECT_EQ(requestor.Bytes("THIRD"), "");

    // Answered after anything the first request made the server say to the program: no request
    // of its failed.
    ASSERT_EQ(requestor.Convert("UTF8_STRING", "FOURTH"),
              std::optional<uint32_t>(requestor.Atom("FOURTH")));
    EXPECT_EQ(program.Output().find("X11:"), std::string::npos) << program.Output();
}

TEST(X11Clipboard, TheTextOutlivesTheProgramWithAClipboardManager) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false,
                      .clipboard_manager = true);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", kWindow, "--copy", "abcdef", "--exit-after-copy"},
        false);
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Process().Wait(std::chrono::seconds(10)), std::optional<int>(0))
        << program.Output();
    EXPECT_NE(program.Output().find("copied 0"), std::string::npos) << program.Output();
    CommandResult read = ReadClipboard(*session);
    EXPECT_EQ(read.out, "abcdef") << read.err << "\nmanager: " << session->Log("clipboard-manager");
}

TEST(X11Clipboard, TheKitReadsWhatAnotherProgramOwns) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, {KitProgram(), "--window", kWindow});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    ASSERT_TRUE(program.Send("paste"));
    ASSERT_TRUE(program.WaitForLine("pasted -")) << "an empty clipboard\n" << program.Output();
    // xclip serves the selection from the background until another owner takes it.
    auto xclip = session->Spawn(
        {"sh", "-c", "printf 'from xclip' | xclip -i -selection clipboard -quiet"}, "xclip");
    ASSERT_TRUE(xclip);
    ASSERT_TRUE(WaitFor([&] { return session->probe().SelectionOwner("CLIPBOARD") != 0; }));
    ASSERT_TRUE(program.Send("paste"));
    EXPECT_TRUE(program.WaitForLine("pasted 66726f6d2078636c6970")) << program.Output();
}

}  // namespace
}  // namespace e2e
