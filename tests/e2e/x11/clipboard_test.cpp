// The clipboard as other programs see it: xclip reads exactly what the kit committed, under
// every text target, also after the program has gone when a clipboard manager runs; and the kit
// reads what another program owns.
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
    for (const char* target : {"", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8", "text/plain"}) {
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

TEST(X11Clipboard, TheTextOutlivesTheProgramWithAClipboardManager) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false, .clipboard_manager = true);
    ProgramUnderTest program(*session, {KitProgram(), "--window", kWindow, "--copy", "abcdef", "--exit-after-copy"}, false);
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Process().Wait(std::chrono::seconds(10)), std::optional<int>(0)) << program.Output();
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
    auto xclip = session->Spawn({"sh", "-c", "printf 'from xclip' | xclip -i -selection clipboard -quiet"}, "xclip");
    ASSERT_TRUE(xclip);
    ASSERT_TRUE(WaitFor([&] { return session->probe().SelectionOwner("CLIPBOARD") != 0; }));
    ASSERT_TRUE(program.Send("paste"));
    EXPECT_TRUE(program.WaitForLine("pasted 66726f6d2078636c6970")) << program.Output();
}

}  // namespace
}  // namespace e2e
