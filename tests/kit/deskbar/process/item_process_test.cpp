// Tray items in processes of their own, as on a real desktop: this test program is the items'
// program file (see test_main.cpp). Each item process runs on its own headless display; the
// tests see it from outside, through BDeskbar, the registry and /proc, as another program would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kit/app/archivable.h"
#include "kit/app/message.h"
#include "kit/app/roster.h"
#include "kit/deskbar/deskbar.h"
#include "kit/deskbar/tray_item_command.h"
#include "kit/deskbar/tray_item_launcher.h"
#include "kit/deskbar/tray_item_spawn.h"
#include "kit/deskbar/tray_socket.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/storage/entry_ref.h"
#include "tests/kit/deskbar/process/item_process_support.h"
#include "tests/support/desktop_exec_parser.h"
#include "tests/support/fake_watcher.h"
#include "tests/support/poll.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"

// An item whose archive says how it behaves in its process: "plain"; "remove-self", which removes
// itself from the tray as soon as its window runs; "hang", whose window never manages to end.
class ProcessTrayItem : public BView {
public:
    static constexpr uint32 kRemoveSelf = 'trsf';

    ProcessTrayItem(const char* name, const char* behaviour)
        : BView(BRect(0, 0, 15, 14), name, B_FOLLOW_NONE, B_WILL_DRAW), fBehaviour(behaviour) {}
    explicit ProcessTrayItem(BMessage* archive)
        : BView(archive), fBehaviour(archive->GetString("behaviour", "plain")), fInTray(true) {}
    ~ProcessTrayItem() override {
        if (!fInTray || fBehaviour != "hang") return;
        for (;;) ::pause();
    }

    static BArchivable* Instantiate(BMessage* archive);
    status_t Archive(BMessage* into, bool deep) const override {
        status_t status = BView::Archive(into, deep);
        if (status == B_OK) status = into->AddString("add_on", fSignature.c_str());
        if (status == B_OK) status = into->AddString("behaviour", fBehaviour.c_str());
        return status;
    }
    void SetSignature(const char* signature) { fSignature = signature; }

    void AttachedToWindow() override {
        if (fBehaviour == "remove-self") Window()->PostMessage(new BMessage(kRemoveSelf), this);
    }
    void MessageReceived(BMessage* message) override {
        if (message->what != kRemoveSelf) return BView::MessageReceived(message);
        const std::string name = Name();
        std::thread([name] { (void)BDeskbar().RemoveItem(name.c_str()); }).detach();
    }

private:
    std::string fBehaviour;
    std::string fSignature = testing_support::kTestSignature;
    const bool fInTray = false;  // rebuilt in an item's process, not the test's own copy
};

BArchivable* ProcessTrayItem::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "ProcessTrayItem")) return nullptr;
    return new ProcessTrayItem(archive);
}

extern "C" BView* instantiate_deskbar_item() {
    return new ProcessTrayItem("LastingProcess", "plain");
}

namespace {

constexpr bigtime_t kTimeout = 20000000;

// Processes end without telling the test: poll (these tests open no display to wait on).
bool wait_until(const std::function<bool()>& condition, bigtime_t timeout = kTimeout) {
    return testing_support::poll_until(condition, timeout, std::chrono::milliseconds(2));
}

// Gone, or a zombie that nothing runs in any more (a container's init may not reap it).
bool process_gone(pid_t pid) {
    std::ifstream stat(std::string("/proc/") + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && text.compare(close + 2, 1, "Z") == 0);
}

std::string fd_target(pid_t pid, int fd) {
    std::error_code ignored;
    return std::filesystem::read_symlink(
        std::string("/proc/") + std::to_string(pid) + "/fd/" + std::to_string(fd), ignored);
}

std::string autostart_entry(const char* name) {
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/" + name + ".desktop";
}

class ItemProcessTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing a failed test started may outlive it.
        for (const char* name : {"Runner", "Elsewhere", "Waiter", "LastingProcess", "Leaver",
                                 "Hanger", "Failing", "OnTheBus"})
            (void)BDeskbar().RemoveItem(name);
    }
};

TEST_F(ItemProcessTest, OneShotItemRunsDetachedAndEndsWhenRemoved) {
    ProcessTrayItem runner("Runner", "plain");
    // Our standard output is a pipe while the item starts, as in `program --deskbar | cat`.
    int pipe[2];
    ASSERT_EQ(0, ::pipe2(pipe, O_CLOEXEC));
    const int savedOut = ::dup(1);
    ::dup2(pipe[1], 1);
    int32 id = -1;
    const status_t added = BDeskbar().AddItem(&runner, &id);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(pipe[1]);
    ASSERT_EQ(B_OK, added);
    // Nobody else holds the pipe: it ends as soon as we let go of it.
    pollfd end{pipe[0], POLLIN, 0};
    EXPECT_EQ(1, ::poll(&end, 1, int(kTimeout / 1000)));
    char byte;
    EXPECT_EQ(0, ::read(pipe[0], &byte, 1));
    ::close(pipe[0]);

    ASSERT_GT(id, 0);
    EXPECT_NE(::getpid(), id);
    BDeskbar deskbar;
    EXPECT_TRUE(deskbar.HasItem("Runner"));
    EXPECT_TRUE(deskbar.HasItem(id));
    // Detached: not our child, another session, no terminal or pipe of ours.
    EXPECT_EQ(-1, ::waitpid(id, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    EXPECT_NE(::getsid(0), ::getsid(id));
    for (int fd : {0, 1, 2}) EXPECT_EQ("/dev/null", fd_target(id, fd)) << fd;

    // RemoveItem returns once the item has ended.
    EXPECT_EQ(B_OK, deskbar.RemoveItem("Runner"));
    EXPECT_FALSE(deskbar.HasItem(id));
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
    EXPECT_EQ(B_NAME_NOT_FOUND, deskbar.RemoveItem("Runner"));
}

TEST_F(ItemProcessTest, ItemsOfAnotherDisplayAreNeverTouched) {
    const std::string ours = std::getenv("DISPLAY");
    ProcessTrayItem item("Elsewhere", "plain");
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&item, &id));

    ::setenv("DISPLAY", (ours + "1").c_str(), 1);  // another server
    EXPECT_FALSE(BDeskbar().HasItem("Elsewhere"));
    EXPECT_EQ(B_NAME_NOT_FOUND, BDeskbar().RemoveItem("Elsewhere"));
    ::setenv("DISPLAY", (ours + ".1").c_str(), 1);  // another screen of ours
    EXPECT_EQ(B_NAME_NOT_FOUND, BDeskbar().RemoveItem(id));
    ::setenv("DISPLAY", ("unix" + ours + ".0").c_str(), 1);  // ours, spelt otherwise
    EXPECT_TRUE(BDeskbar().HasItem(id));
    ::setenv("DISPLAY", ours.c_str(), 1);

    EXPECT_FALSE(process_gone(id));
    EXPECT_EQ(B_OK, BDeskbar().RemoveItem("Elsewhere"));
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
}

TEST_F(ItemProcessTest, WithoutATrayAddItemSaysSoAndTheItemWaits) {
    ProcessTrayItem waiter("Waiter", "plain");
    int32 id = -1;
    status_t added = B_ERROR;
    std::string said;
    {
        const testing_support::ScopedEnv noTray(testing_support::kNoTrayVariable, "1");
        ::testing::internal::CaptureStderr();
        added = BDeskbar().AddItem(&waiter, &id);
        said = ::testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(B_OK, added);
    EXPECT_NE(std::string::npos, said.find("\"Waiter\"")) << said;
    EXPECT_NE(std::string::npos, said.find("no system tray")) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_TRUE(BDeskbar().HasItem(id));
    EXPECT_EQ(B_OK, BDeskbar().RemoveItem(id));
}

TEST_F(ItemProcessTest, PersistentItemsAutostartEntryStartsItAgain) {
    entry_ref program;
    ASSERT_EQ(B_OK, BRoster().FindApp(testing_support::kTestSignature, &program));
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&program, &id));
    EXPECT_TRUE(BDeskbar().HasItem("LastingProcess"));

    std::vector<std::string> argv;
    ASSERT_TRUE(testing_support::parse_desktop_exec(
        testing_support::desktop_entry_value(autostart_entry("LastingProcess"), "Exec"), &argv));
    EXPECT_EQ(program.path(), argv[0]);

    // The next login: the item ends with the session, and the entry brings it back.
    ASSERT_EQ(B_OK, BDeskbar().RemoveItem(id));
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
    EXPECT_FALSE(std::filesystem::exists(autostart_entry("LastingProcess")));
    std::vector<char*> words;
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    pid_t login = -1;
    ASSERT_EQ(0, ::posix_spawn(&login, words[0], nullptr, nullptr, words.data(), environ));
    EXPECT_TRUE(wait_until([] { return BDeskbar().HasItem("LastingProcess"); }));
    EXPECT_TRUE(BDeskbar().HasItem(login));
    EXPECT_EQ(B_OK, BDeskbar().RemoveItem("LastingProcess"));
    int status = -1;
    ASSERT_EQ(login, ::waitpid(login, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ItemProcessTest, AnItemThatFailsBeforeItCanAnswerHandsBackItsReason) {
    ProcessTrayItem failing("Failing", "plain");
    entry_ref program;
    ASSERT_EQ(B_OK, BRoster().FindApp(testing_support::kTestSignature, &program));
    struct Case {
        const char* kind;
        std::function<status_t()> add;
        const char* named;
    };
    const Case cases[] = {
        {"one-shot", [&] { return BDeskbar().AddItem(&failing); }, "\"Failing\""},
        {"persistent", [&] { return BDeskbar().AddItem(&program); },
         "\"test_kit_deskbar_process\""},
    };
    {
        const testing_support::ScopedEnv noDisplay(testing_support::kNoDisplayVariable, "1");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            ::testing::internal::CaptureStderr();
            const status_t added = c.add();
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(B_ERROR, added);
            EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
            const std::string reason = std::string(c.named) + " could not be started: " +
                                       testing_support::kNoDisplayReason + "\n";
            EXPECT_NE(std::string::npos, said.find(reason)) << said;
        }
    }
    EXPECT_FALSE(BDeskbar().HasItem("Failing"));
    EXPECT_FALSE(BDeskbar().HasItem("LastingProcess"));
    EXPECT_FALSE(std::filesystem::exists(autostart_entry("LastingProcess")));
}

// The item's side of its start, with this test as the starter: the item answers, and stays only
// when the starter takes the answer; one whose starter gave up (timed out, or died) ends.
TEST_F(ItemProcessTest, AnItemStaysOnlyWhenItsStarterTookItsAnswer) {
    entry_ref program;
    ASSERT_EQ(B_OK, BRoster().FindApp(testing_support::kTestSignature, &program));
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "given up");
        int pair[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
        kit::ScopedFd ours(pair[0]), theirs(pair[1]);
        kit::TrayItemCommand command;
        command.persistent = true;
        command.signature = testing_support::kTestSignature;
        command.channel = kit::kTrayChannelFd;
        pid_t pid = -1;
        ASSERT_EQ(B_OK, kit::spawn_tray_process(kit::tray_item_arguments(program.path(), command),
                                                theirs.Get(), -1, false, &pid));
        theirs.Reset();
        BMessage started;
        ASSERT_EQ(B_OK, kit::receive_frame(ours.Get(), &started, kTimeout, 4096));
        EXPECT_EQ(kit::kTrayItemStarted, started.what);
        EXPECT_EQ(B_OK, started.GetInt32("status", B_ERROR));
        EXPECT_EQ(pid, started.GetInt32("id", -1));
        if (accepted) {
            ASSERT_EQ(B_OK,
                      kit::send_frame(ours.Get(), BMessage(kit::kTrayItemAccepted), kTimeout));
            EXPECT_EQ(B_OK, BDeskbar().RemoveItem(pid));
        }
        ours.Reset();
        // Given up on, it ends by itself, cleanly.
        int status = -1;
        ASSERT_TRUE(wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(BDeskbar().HasItem(pid));
    }
}

TEST_F(ItemProcessTest, APersistentItemEndedByASignalKeepsItsAutostartEntry) {
    entry_ref program;
    ASSERT_EQ(B_OK, BRoster().FindApp(testing_support::kTestSignature, &program));
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&program, &id));
    // A logout, a shutdown: the item ends, and the next login starts it again.
    ASSERT_EQ(0, ::kill(id, SIGTERM));
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
    EXPECT_TRUE(std::filesystem::exists(autostart_entry("LastingProcess")));
    EXPECT_FALSE(BDeskbar().HasItem(id));
    // Only a removal takes the entry away.
    EXPECT_EQ(B_OK, BDeskbar().RemoveItem("LastingProcess"));
    EXPECT_FALSE(std::filesystem::exists(autostart_entry("LastingProcess")));
}

TEST_F(ItemProcessTest, AnItemRemovesItselfFromItsOwnProcess) {
    ProcessTrayItem leaver("Leaver", "remove-self");
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&leaver, &id));
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
    EXPECT_FALSE(BDeskbar().HasItem("Leaver"));
}

TEST_F(ItemProcessTest, AnItemThatCannotEndIsEndedAnyway) {
    ProcessTrayItem hanger("Hanger", "hang");
    int32 id = -1;
    ASSERT_EQ(B_OK, BDeskbar().AddItem(&hanger, &id));
    EXPECT_EQ(B_OK, BDeskbar().RemoveItem("Hanger"));
    EXPECT_FALSE(BDeskbar().HasItem("Hanger"));
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
}

}  // namespace

// No program can rebuild it: its class has no exported name.
namespace {
class Unbuildable : public ProcessTrayItem {
public:
    Unbuildable() : ProcessTrayItem("Unbuildable", "plain") {}
};

TEST_F(ItemProcessTest, ItemsThatCannotBeBuiltAreRefusedWithAReason) {
    Unbuildable unbuildable;
    ProcessTrayItem foreign("Foreign", "plain");
    foreign.SetSignature("application/x-vnd.nobody-has-this");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(B_BAD_VALUE, BDeskbar().AddItem(&unbuildable));
    EXPECT_EQ(B_NAME_NOT_FOUND, BDeskbar().AddItem(&foreign));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("\"Unbuildable\" could not be started")) << said;
    EXPECT_NE(std::string::npos, said.find("\"Foreign\" could not be started")) << said;
    EXPECT_FALSE(BDeskbar().HasItem("Unbuildable"));
}

// The item's process finds the session bus its starter names: where a watcher with a host runs
// there, it registers under a bus name of its own process, not waiting for a tray, and a
// one-shot item ends when that host goes, as with an XEmbed tray.
TEST_F(ItemProcessTest, AnItemRegistersWithTheWatcherOfItsSessionBusAndEndsWithIt) {
    testing_support::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << bus.Why();
    testing_support::FakeWatcher watcher(bus.Address());
    ASSERT_TRUE(watcher.Start(true));
    ProcessTrayItem item("OnTheBus", "plain");
    int32 id = -1;
    status_t added = B_ERROR;
    std::string said;
    {
        const testing_support::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        // No XEmbed tray either: the bus's host is the item's tray.
        const testing_support::ScopedEnv noTray(testing_support::kNoTrayVariable, "1");
        ::testing::internal::CaptureStderr();
        added = BDeskbar().AddItem(&item, &id);
        said = ::testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(B_OK, added);
    EXPECT_EQ("", said);
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(id) + "-1";
    EXPECT_TRUE(wait_until([&] {
        const auto registered = watcher.Registered();
        return std::find(registered.begin(), registered.end(), name) != registered.end();
    }));
    watcher.Stop();
    EXPECT_TRUE(wait_until([&] { return process_gone(id); }));
    EXPECT_FALSE(BDeskbar().HasItem("OnTheBus"));
}

}  // namespace
