// The tray item as a user meets it: `spyglint --deskbar` from a terminal, the icon in a real
// panel (trayer under openbox), the tools woken and put to sleep by clicks, the menu driven by
// its keys, the settings window, removal, and what survives a restart of the panel.
#include <fstream>
#include <sstream>

#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

// Starts the one-shot item and waits until its icon is in the panel.
void AddToTray(XSession& session, const std::vector<std::string>& args = {"--deskbar"}) {
    // A new item takes a running one out first: the icon to wait for is the new process's (the
    // server may hand the new process the old one's window ids).
    auto docked_pid = [&]() -> uint32_t {
        const uint32_t icon = DockedIcon(session);
        const std::vector<uint32_t> pid =
            icon ? session.probe().Property32(icon, "_NET_WM_PID") : std::vector<uint32_t>{};
        return pid.empty() ? 0 : pid[0];
    };
    const uint32_t before = docked_pid();
    CommandResult added = RunSpyglint(session, args);
    ASSERT_EQ(added.status, 0) << added.out << added.err;
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t pid = docked_pid();
        return pid != 0 && pid != before;
    })) << added.out
        << added.err;
}

// The words of a desktop entry's Exec value: the string's own escapes undone, then split at
// blanks outside double quotes, with \" \` \$ \\ inside quotes standing for the character.
std::vector<std::string> ExecArguments(const std::string& entryPath) {
    std::ifstream file(entryPath);
    std::string line, value;
    while (std::getline(file, line))
        if (line.starts_with("Exec=")) value = line.substr(5);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            word += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty()) words.push_back(word);
    return words;
}

TEST(ProgramTrayItem, TheOneShotIconWakesTheMagnifierAndLastsUntilThePanelGoes) {
    E2E_START_SESSION(session);
    CommandResult added = RunSpyglint(*session, {"--deskbar"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, std::string(kNoItemLine) + kNoSettingsLines + kOneShotLine);
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; })) << added.err;

    // A click wakes the magnifier, which follows the pointer 20 pixels off; with click to quit
    // off (the default) a second click on the icon puts it to sleep.
    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Shown(*session, "Magnifier"));
    ASSERT_TRUE(session->MovePointer(500, 400));
    EXPECT_TRUE(ShownAt(*session, "Magnifier", 520, 420));
    ASSERT_TRUE(ClickIcon(*session));
    EXPECT_TRUE(Hidden(*session, "Magnifier"));

    // The panel goes: so does the one-shot item, so nothing of it is left to come back.
    session->StopTray();
    EXPECT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));
    std::string why;
    ASSERT_TRUE(session->StartTray(&why)) << why;
    EXPECT_FALSE(AnyIconWindow(*session));
}

TEST(ProgramTrayItem, WithClickToQuitAClickElsewherePutsTheMagnifierToSleep) {
    E2E_START_SESSION(session);
    WithSettings(*session,
                 [](SpyglintSettings& settings) { settings.SetMagnifyClickToQuit(true); });
    AddToTray(*session);
    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Shown(*session, "Magnifier"));
    ASSERT_TRUE(session->MovePointer(500, 400));
    ASSERT_TRUE(ShownAt(*session, "Magnifier", 520, 420));
    ASSERT_TRUE(session->ClickAt(300, 600));
    EXPECT_TRUE(Hidden(*session, "Magnifier"));
}

TEST(ProgramTrayItem, TheEyedropperPutsThePickedColourOnTheClipboardInTheChosenForm) {
    E2E_START_SESSION(session);
    ProgramUnderTest patch(
        *session,
        {KitProgram(), "--window", "name=Patch,look=noborder,frame=300:300:200:200,color=1a2b3c"},
        false, "patch");
    ASSERT_TRUE(patch.WaitForLine("ready")) << patch.Output();
    struct Case {
        bool hex;
        const char* text;
    };
    for (const Case& c : {Case{false, "26 43 60"}, Case{true, "1a2b3c"}}) {
        SCOPED_TRACE(c.text);
        // The copy mode is read from the settings file when the item starts; a new start of the
        // item takes the running one out first.
        WithSettings(*session,
                     [&](SpyglintSettings& settings) { settings.SetEyedropperUseHex(c.hex); });
        AddToTray(*session);
        ASSERT_NO_FATAL_FAILURE(PickAt400WithTheEyedropper(*session));
        EXPECT_TRUE(Hidden(*session, "Eyedropper"));
        EXPECT_TRUE(WaitFor([&] { return Clipboard(*session) == c.text; })) << Clipboard(*session);
    }
}

TEST(ProgramTrayItem, OkayInTheSettingsWindowSavesTheFile) {
    E2E_START_SESSION(session);
    AddToTray(*session);
    ASSERT_TRUE(ChooseFromMenu(*session, {"Down", "Down", "Down", "Return"}));  // "Settings..."
    ASSERT_TRUE(Shown(*session, "Settings"));
    // The first control is the eyedropper's click to quit (on by default): off, then Enter for
    // the default button, "Okay".
    ASSERT_EQ(session->Run({"xdotool", "key", "--delay", "30", "Tab", "space", "Return"}).status,
              0);
    EXPECT_TRUE(Hidden(*session, "Settings"));
    bool clickToQuit = true;
    EXPECT_TRUE(WaitFor([&] {
        WithSettings(*session, [&](SpyglintSettings& settings) {
            clickToQuit = settings.EyedropperClickToQuit();
        });
        return !clickToQuit;
    }));
}

// Whether the margins of the docked icon's slot (its top and bottom rows: the panel gives a slot
// taller than the picture) show the colour the icon stands on, the one at the picture's
// transparent top-left corner, rather than what the slot held before.
bool MarginsMatchTheIcon(XSession& session, std::string* seen) {
    const uint32_t icon = DockedIcon(session);
    auto slot = icon ? session.probe().Geometry(icon) : std::nullopt;
    auto screen = session.probe().GrabRoot();
    if (!slot || !screen) return false;
    const WindowGeometry place = *slot;
    const uint32_t ground = screen->At(place.x, place.y + (place.height - 16) / 2);
    std::ostringstream out;
    out << std::hex << "icon on " << ground << ", differing:";
    bool match = true;
    for (int y : {0, place.height - 1}) {
        for (int x = 0; x < place.width; ++x) {
            const uint32_t pixel = screen->At(place.x + x, place.y + y);
            if (pixel == ground) continue;
            out << std::dec << " (" << x << "," << y << ")=" << std::hex << pixel;
            match = false;
        }
    }
    *seen = out.str();
    return match;
}

TEST(ProgramTrayItem, TheSlotAroundTheIconShowsWhatTheIconStandsOnAlsoWhenItReplacesAnother) {
    E2E_START_SESSION(session);
    std::string seen;
    for (int round = 0; round < 2; ++round) {  // the second icon takes the place of the first
        AddToTray(*session);
        auto slot = session->probe().Geometry(DockedIcon(*session));
        ASSERT_TRUE(slot);
        ASSERT_GT(slot->height, 17) << "the panel gives the icon a slot taller than its picture";
        EXPECT_TRUE(WaitFor([&] { return MarginsMatchTheIcon(*session, &seen); })) << seen;
    }
}

TEST(ProgramTrayItem, RemoveFromTrayEndsTheItem) {
    E2E_START_SESSION(session);
    AddToTray(*session);
    ASSERT_TRUE(ChooseFromMenu(*session, {"Up", "Return"}));  // "Remove from tray", the last item
    EXPECT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));
    // Nothing is left to remove.
    EXPECT_EQ(RunSpyglint(*session, {"-h"}).out, std::string(kNoItemLine) + kUsage);
}

TEST(ProgramTrayItem, ThePersistentItemDocksAgainAndItsAutostartEntryStartsIt) {
    E2E_START_SESSION(session);
    CommandResult added = RunSpyglint(*session, {"--deskbar", "--persist"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, std::string(kNoItemLine) + kNoSettingsLines + kPersistentLine);
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; })) << added.err;

    // The panel restarts: the item stays and docks into the new one.
    session->StopTray();
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) == 0; }));
    // Its process waits for a panel: its windows are still there (the tools' among them).
    EXPECT_NE(session->probe().FindWindowByName("Magnifier"), 0u);
    std::string why;
    ASSERT_TRUE(session->StartTray(&why)) << why;
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; }));

    // The next login runs the entry's Exec line: the item starts again.
    ASSERT_TRUE(std::filesystem::exists(AutostartEntry(*session)));
    const std::vector<std::string> exec = ExecArguments(AutostartEntry(*session));
    ASSERT_FALSE(exec.empty());
    EXPECT_EQ(std::filesystem::canonical(exec[0]), std::filesystem::canonical(Spyglint()));
    // A start of the program removes the item and its entry, as a logout would end the item.
    EXPECT_EQ(RunSpyglint(*session, {"-h"}).out, kUsage);
    ASSERT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));
    EXPECT_FALSE(std::filesystem::exists(AutostartEntry(*session)));
    auto login = session->Spawn(exec, "autostart");
    ASSERT_TRUE(login);
    EXPECT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; })) << session->Log("autostart");
}

}  // namespace
}  // namespace e2e
