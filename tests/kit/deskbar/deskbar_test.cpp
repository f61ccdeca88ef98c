// BDeskbar on the headless display: items are rebuilt from their archives (or made by the
// program's instantiate_deskbar_item) in this process, docked into the virtual tray, clickable
// there, and removed again, by name, by id or by themselves.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kit/app/archivable.h"
#include "kit/app/message.h"
#include "kit/app/roster.h"
#include "kit/deskbar/deskbar.h"
#include "kit/deskbar/local_tray_items.h"
#include "kit/deskbar/tray_item_command.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/storage/entry_ref.h"
#include "tests/support/desktop_exec_parser.h"
#include "tests/support/file_system.h"
#include "tests/support/headless.h"

// A tray item as programs write them: it archives itself with the signature of the program that
// rebuilds it, paints itself in its parent's colour and counts the clicks it gets. Labelled
// "remove-self", a click makes it remove itself from the tray, from a thread of its own.
class ClickableTrayItem : public BView {
public:
    // BRect edges are inclusive, so this frame covers 16 by 15 pixels although its Width() is 15,
    // the number the first test checks.
    ClickableTrayItem(const char* name, const char* label)
        : BView(BRect(0, 0, 15, 14), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
          fLabel(label) {}
    // A missing label becomes the empty string. The signature is not read back: the rebuilt view
    // gets it from the member's own initializer.
    explicit ClickableTrayItem(BMessage* archive)
        : BView(archive), fLabel(archive->GetString("label", "")) {}

    // Out of line, so that the program file exports it for the host to find.
    static BArchivable* Instantiate(BMessage* archive);
    // Each field is added only if the step before it succeeded, so the first error is what the
    // caller gets. A null signature is no error: the archive then just lacks its "add_on" field.
    status_t Archive(BMessage* into, bool deep) const override {
        status_t status = BView::Archive(into, deep);
        if (status == B_OK && fSignature) status = into->AddString("add_on", fSignature);
        if (status == B_OK) status = into->AddString("label", fLabel.c_str());
        return status;
    }

    void Draw(BRect) override {
        // Without a parent the item turns red, which matches neither panel colour used in the
        // colour test, so a missing parent shows up there.
        SetHighColor(Parent() ? Parent()->ViewColor() : make_color(255, 0, 0));
        FillRect(Bounds());
    }
    void MouseDown(BPoint) override {
        {
            // The label is stored, and the lock released, before the count goes up. A test that
            // has seen the new count can therefore read LastClicked() and get the label of that
            // click.
            std::lock_guard<std::mutex> lock(sLock);
            sLastClicked = fLabel;
        }
        sClicks++;
        if (fLabel == "remove-self") {
            // The thread gets a copy of the name and nothing of the view, since the removal it
            // asks for may delete the view while the thread still runs. Detaching it lets the
            // click handler return without waiting for the removal.
            const std::string name = Name();
            std::thread([name] { sRemovedSelf = BDeskbar().RemoveItem(name.c_str()); }).detach();
        }
    }

    // Call this before AddItem. Archive() still returns B_OK afterwards, so the refusal has to
    // come from whoever reads the archive.
    void LeaveOutSignature() { fSignature = nullptr; }

    static std::string LastClicked() {
        std::lock_guard<std::mutex> lock(sLock);
        return sLastClicked;
    }

    // Shared by all instances, because the view that gets the click is the rebuilt one, to which a
    // test has no pointer. It is not reset between tests, so compare it with a value read before
    // the click.
    static inline std::atomic<int> sClicks{0};
    // B_NO_INIT stands for "no answer yet"; the removing thread replaces it with the result of
    // RemoveItem.
    static inline std::atomic<status_t> sRemovedSelf{B_NO_INIT};

private:
    const char* fSignature = "application/x-vnd.kit-deskbar-test";
    std::string fLabel;
    static inline std::mutex sLock;
    static inline std::string sLastClicked;
};

BArchivable* ClickableTrayItem::Instantiate(BMessage* archive) {
    // An archive of another class gives null instead of a view built from the wrong fields.
    if (!validate_instantiation(archive, "ClickableTrayItem")) return nullptr;
    return new ClickableTrayItem(archive);
}

// The persistent item of this program file.
extern "C" BView* instantiate_deskbar_item() {
    // The view's name is also the name of the autostart entry, so the tests look for
    // Lasting.desktop.
    return new ClickableTrayItem("Lasting", "persistent");
}

namespace {

// Archives as a view should, but no program can rebuild it: its class has no exported name.
class Unbuildable : public BView {
public:
    Unbuildable() : BView(BRect(0, 0, 15, 14), "Unbuildable", B_FOLLOW_NONE, 0) {}
    status_t Archive(BMessage* into, bool deep) const override {
        status_t status = BView::Archive(into, deep);
        // The signature is valid and present, so a refusal can only be about the class.
        return status == B_OK ? into->AddString("add_on", "application/x-vnd.kit-deskbar-test")
                              : status;
    }
};

using testing_support::wait_for;

class DeskbarTest : public testing_support::HeadlessTest {
protected:
    void TearDown() override {
        // Whatever a test left in the tray goes, so the next one starts with an empty tray.
        std::vector<int32> ids;
        // The ids are gathered first and ended in one call, so no item ends while the list is
        // being walked.
        for (const auto& item : kit::LocalTrayItems::Default().Items()) ids.push_back(item.id);
        kit::LocalTrayItems::Default().End(ids);
        // Windows close on their own time after End(), so the display is polled until none is
        // left.
        EXPECT_TRUE(wait_for([&] { return display().Windows().empty(); }));
        std::error_code ignored;
        std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart",
                                    ignored);
    }

    // If no window has this title, the info comes back as it was constructed. Wait for the window
    // first when its frame matters.
    kit::HeadlessDisplay::WindowInfo Window(const char* title) {
        kit::HeadlessDisplay::WindowInfo info;
        display().FindWindow(title, &info);
        return info;
    }
    // The window must exist in both cases. With docked false it has to be undocked and hidden but
    // still there, which sets this apart from WaitGone().
    bool WaitDocked(const char* title, bool docked = true) {
        return wait_for([&] {
            kit::HeadlessDisplay::WindowInfo info;
            return display().FindWindow(title, &info) && info.docked == docked &&
                   info.shown == docked;
        });
    }
    bool WaitGone(const char* title) {
        return wait_for([&] {
            kit::HeadlessDisplay::WindowInfo info;
            return !display().FindWindow(title, &info);
        });
    }
    void ClickOn(const char* title) {
        const BRect frame = Window(title).frame;
        // Four pixels in from the top left corner lies well within the 16 by 15 item.
        display().Click(BPoint(frame.left + 4, frame.top + 4));
    }
};

TEST_F(DeskbarTest, OneShotItemIsRebuiltDockedClickableAndRemoved) {
    ClickableTrayItem original("Clicky", "rebuilt");
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&original, &id));
    ASSERT_TRUE(WaitDocked("Clicky"));
    // The tray holds a view rebuilt from the archive; the caller's own is left as it was.
    EXPECT_EQ(nullptr, original.Window());
    const BRect tray = display().TrayFrame();
    EXPECT_EQ(BPoint(tray.left + kit::HeadlessDisplay::kTrayPadding,
                     tray.top + kit::HeadlessDisplay::kTrayPadding),
              Window("Clicky").frame.LeftTop());
    EXPECT_EQ(15.0f, Window("Clicky").frame.Width());

    const int clicks = ClickableTrayItem::sClicks;
    ClickOn("Clicky");
    EXPECT_TRUE(wait_for([&] { return ClickableTrayItem::sClicks == clicks + 1; }));
    EXPECT_EQ("rebuilt", ClickableTrayItem::LastClicked());

    BDeskbar deskbar;
    EXPECT_TRUE(deskbar.HasItem("Clicky"));
    EXPECT_TRUE(deskbar.HasItem(id));
    EXPECT_EQ(B_OK, deskbar.RemoveItem("Clicky"));
    // The item is off the list as soon as RemoveItem returns, while its window may take longer to
    // close and is waited for.
    EXPECT_FALSE(deskbar.HasItem("Clicky"));
    EXPECT_TRUE(WaitGone("Clicky"));
    EXPECT_EQ(B_NAME_NOT_FOUND, deskbar.RemoveItem("Clicky"));
    EXPECT_EQ(B_NAME_NOT_FOUND, deskbar.RemoveItem(id));
}

TEST_F(DeskbarTest, RemovesEveryItemOfTheNameAndOnlyThose) {
    ClickableTrayItem twin("Twin", "twin"), other("Other", "other");
    int32 first = -1, second = -1, third = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&twin, &first));
    // The same view can be added twice because each call docks a separate copy made from its
    // archive, with an id of its own.
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&twin, &second));
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&other, &third));
    EXPECT_NE(first, second);
    // Windows are counted here because a search for "Twin" would already succeed with one of the
    // two docked.
    ASSERT_TRUE(wait_for([&] { return display().Windows().size() == 3; }));

    EXPECT_EQ(B_OK, BDeskbar().RemoveItem("Twin"));
    EXPECT_TRUE(WaitGone("Twin"));
    EXPECT_TRUE(BDeskbar().HasItem(third));
    EXPECT_EQ(B_OK, BDeskbar().RemoveItem(third));
    EXPECT_TRUE(WaitGone("Other"));
}

TEST_F(DeskbarTest, RefusesWhatCannotBecomeAnItem) {
    ClickableTrayItem unnamed("", "x"), unsigned_("Unsigned", "x");
    unsigned_.LeaveOutSignature();
    Unbuildable unbuildable;
    // One case for each reason: no view, no name, no signature, and a class that cannot be
    // rebuilt.
    BView* const refused[] = {nullptr, &unnamed, &unsigned_, &unbuildable};
    ::testing::internal::CaptureStderr();
    for (BView* view : refused)
        EXPECT_EQ(B_BAD_VALUE, BDeskbar().AddItem(view)) << (view ? view->Name() : "null");
    ::testing::internal::GetCapturedStderr();

    // A persistent item says why it was refused, one line each; a program file in a folder whose
    // name is not UTF-8 text is refused before anything starts, since no autostart entry could
    // name it.
    const testing_support::ScratchFolder base;
    // The bytes 0xff and 0xfe never occur in UTF-8 text, so this folder name is invalid in any
    // reading of it.
    const std::filesystem::path folder = std::filesystem::path(base.Path()) / "\xff\xfe";
    std::filesystem::create_directory(folder);
    // The link leads to this running test program, so the file exists and can be run, and only its
    // path is left to object to.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"),
                                    folder / "program");
    entry_ref missing("/nonexistent/program"), unnameable((folder / "program").c_str());
    ::testing::internal::CaptureStderr();
    // A bare nullptr would fit both the view and the entry_ref overload; the cast picks the
    // second.
    EXPECT_EQ(B_BAD_VALUE, BDeskbar().AddItem(static_cast<entry_ref*>(nullptr)));
    EXPECT_EQ(B_ENTRY_NOT_FOUND, BDeskbar().AddItem(&missing));
    EXPECT_EQ(B_BAD_VALUE, BDeskbar().AddItem(&unnameable));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(3, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find("/nonexistent/program cannot be run")) << said;
    EXPECT_NE(std::string::npos,
              said.find("\"program\" was not added: the path of its program file is not UTF-8"))
        << said;
    // Had the linked program been accepted, its item would have left this entry behind.
    EXPECT_FALSE(std::filesystem::exists(std::string(std::getenv("XDG_CONFIG_HOME")) +
                                         "/autostart/Lasting.desktop"));
    EXPECT_EQ(B_BAD_VALUE, BDeskbar().RemoveItem(static_cast<const char*>(nullptr)));
    EXPECT_EQ(B_NAME_NOT_FOUND, BDeskbar().RemoveItem("Nobody"));
    EXPECT_TRUE(display().Windows().empty());
}

TEST_F(DeskbarTest, WithoutATrayTheItemSaysSoWaitsAndEndsWithItsTray) {
    display().SetTrayAvailable(false);
    ASSERT_TRUE(
        testing_support::wait_until_idle({}));  // the display takes the tray away on its thread
    ClickableTrayItem waiter("Waiter", "waiter");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&waiter));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("\"Waiter\"")) << said;
    EXPECT_NE(std::string::npos, said.find("no system tray")) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    // Once the display is idle, a window still not shown is really waiting; checked earlier, it
    // might only be late.
    ASSERT_TRUE(testing_support::wait_until_idle({}));
    EXPECT_FALSE(Window("Waiter").shown);

    display().SetTrayAvailable(true);
    ASSERT_TRUE(WaitDocked("Waiter"));
    // The tray it docked in goes away: a one-shot item goes with it.
    display().SetTrayAvailable(false);
    EXPECT_TRUE(WaitGone("Waiter"));
    EXPECT_FALSE(BDeskbar().HasItem("Waiter"));
}

TEST_F(DeskbarTest, PersistentItemStartsAtLoginAndComesBackWithEveryTray) {
    entry_ref program;
    ASSERT_EQ(B_OK, BRoster::_OwnProgramFile(&program));
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&program, &id));
    ASSERT_TRUE(WaitDocked("Lasting"));

    // The autostart entry starts this very program file as the item.
    const std::string entry =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/Lasting.desktop";
    std::vector<std::string> argv;
    ASSERT_TRUE(testing_support::parse_desktop_exec(
        testing_support::desktop_entry_value(entry, "Exec"), &argv));
    EXPECT_EQ(program.path(), argv[0]);
    // These pointers lead into the strings of argv, which must stay unchanged until the command is
    // parsed.
    std::vector<const char*> words;
    for (const std::string& word : argv) words.push_back(word.c_str());
    kit::TrayItemCommand command;
    ASSERT_TRUE(kit::parse_tray_item_command(int(words.size()), words.data(), &command));
    EXPECT_TRUE(command.persistent);
    // At login no starter waits for an answer, so the entry names no channel.
    EXPECT_EQ(-1, command.channel);

    display().SetTrayAvailable(false);
    // Unlike a one-shot item, this one outlives its tray: the window stays, hidden and undocked,
    // and the id remains valid.
    ASSERT_TRUE(WaitDocked("Lasting", false));
    EXPECT_TRUE(BDeskbar().HasItem(id));
    display().SetTrayAvailable(true);
    ASSERT_TRUE(WaitDocked("Lasting"));

    EXPECT_EQ(B_OK, BDeskbar().RemoveItem("Lasting"));
    EXPECT_TRUE(WaitGone("Lasting"));
    // Removing the item also deletes its autostart entry, or it would return at the next login.
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(DeskbarTest, ItemsStandOnTheTraysOwnColour) {
    for (const rgb_color panel : {make_color(24, 26, 31), make_color(236, 236, 232)}) {
        SCOPED_TRACE(int(panel.red));
        display().SetDesktopColor(panel);
        ClickableTrayItem shade("Shade", "shade");
        ASSERT_EQ(B_OK, BDeskbar().AddItem(&shade));
        ASSERT_TRUE(WaitDocked("Shade"));
        EXPECT_TRUE(wait_for([&] {
            std::unique_ptr<BBitmap> pixels = display().WindowPixels("Shade");
            if (!pixels) return false;
            // Red, green and blue are packed from high to low: the dark panel (24, 26, 31) gives
            // 0x181a1f, the light one 0xecece8.
            const uint32 want = uint32(panel.red) << 16 | uint32(panel.green) << 8 | panel.blue;
            for (int32 y = 0; y < pixels->Height(); y++) {
                // Rows are found through BytesPerRow(), since a row may be longer than its visible
                // pixels.
                const auto* row =
                    reinterpret_cast<const uint32*>(static_cast<const uint8*>(pixels->Bits()) +
                                                    size_t(y) * size_t(pixels->BytesPerRow()));
                for (int32 x = 0; x < pixels->Width(); x++) {
                    // The mask drops the top byte, so only colour counts. One differing pixel
                    // fails this attempt and the wait tries again with fresh pixels.
                    if ((row[x] & 0xffffff) != want) return false;
                }
            }
            return true;
        }));
        ASSERT_EQ(B_OK, BDeskbar().RemoveItem("Shade"));
        // The next round uses the same title, so the old window must be gone or WaitDocked() could
        // find it instead of the new one.
        ASSERT_TRUE(WaitGone("Shade"));
    }
}

TEST_F(DeskbarTest, AnItemRemovesItselfWithoutWaitingOnItself) {
    ClickableTrayItem leaver("Leaver", "remove-self");
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&leaver));
    ASSERT_TRUE(WaitDocked("Leaver"));
    // Reset before the click, so that an earlier result cannot end the wait below too soon.
    ClickableTrayItem::sRemovedSelf = B_NO_INIT;
    ClickOn("Leaver");
    // The wait ends on any answer, even an error, so a failed removal is reported by its status
    // and not as a timeout.
    EXPECT_TRUE(wait_for([] { return ClickableTrayItem::sRemovedSelf != B_NO_INIT; }));
    EXPECT_EQ(B_OK, ClickableTrayItem::sRemovedSelf.load());
    EXPECT_TRUE(WaitGone("Leaver"));
}

}  // namespace
