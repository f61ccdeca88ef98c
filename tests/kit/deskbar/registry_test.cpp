// The tray item registry: display keys, the private folders, and the sockets through which items
// are listed, checked for their user and swept when dead.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "kit/app/message.h"
#include "kit/deskbar/tray_item_server.h"
#include "kit/deskbar/tray_registry.h"
#include "kit/deskbar/tray_socket.h"
#include "tests/support/file_system.h"
#include "tests/support/headless.h"

namespace {

using kit::TrayItemServer;
using kit::TrayRegistry;

// Socket paths must stay short: the scratch folders go straight under /tmp.
class TempFolder : public testing_support::ScratchFolder {
public:
    TempFolder() : ScratchFolder("/tmp") {}
};

mode_t mode_of(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(TrayDisplayKey, NamesOneDisplayOneWay) {
    const std::string zero = kit::tray_display_key(":0");
    for (const char* same : {":0", ":0.0", "unix:0", "unix:0.0", ":00"})
        EXPECT_EQ(zero, kit::tray_display_key(same)) << same;
    for (const char* other : {":1", ":0.1", "remote:0", "localhost:0", ":10"})
        EXPECT_NE(zero, kit::tray_display_key(other)) << other;
    EXPECT_EQ("none", kit::tray_display_key(nullptr));
    EXPECT_EQ("none", kit::tray_display_key(""));
    // Whatever DISPLAY holds, the key stays one plain folder name.
    for (const char* odd : {"../../etc:0", "a/b", "..", "weird name:3.1", ":x"}) {
        const std::string key = kit::tray_display_key(odd);
        EXPECT_EQ(std::string::npos, key.find('/')) << odd;
        EXPECT_NE("..", key);
        EXPECT_NE(".", key);
    }
}

TEST(TrayRegistryFolder, IsPrivateOrRefused) {
    const std::string uid = std::to_string(::getuid());
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> prepare;
        bool useRuntime;  // pass the runtime folder (else none)
        status_t expected;
        const char* below;  // where the folder must end up, relative to the temp folder
    };
    const Case cases[] = {
        {"runtime folder", [](const TempFolder& t) { ::mkdir((t / "run").c_str(), 0700); }, true,
         B_OK, "run/kit/tray/:5.0"},
        {"no runtime folder", [](const TempFolder&) {}, false, B_OK, ""},
        {"runtime folder open to others",
         [](const TempFolder& t) {
             ::mkdir((t / "run").c_str(), 0700);
             ::chmod((t / "run").c_str(), 0755);
         },
         true, B_OK, ""},
        {"fallback folder open to others",
         [uid](const TempFolder& t) {
             ::mkdir((t / ("kit-" + uid)).c_str(), 0700);
             ::chmod((t / ("kit-" + uid)).c_str(), 0777);
         },
         false, B_NOT_ALLOWED, nullptr},
        {"fallback folder is a link",
         [uid](const TempFolder& t) {
             ::mkdir((t / "elsewhere").c_str(), 0700);
             ::symlink((t / "elsewhere").c_str(), (t / ("kit-" + uid)).c_str());
         },
         false, B_NOT_ALLOWED, nullptr},
        {"a file in the way",
         [uid](const TempFolder& t) {
             ::mkdir((t / ("kit-" + uid)).c_str(), 0700);
             std::FILE* file = std::fopen((t / ("kit-" + uid + "/tray")).c_str(), "w");
             std::fclose(file);
         },
         false, B_NOT_ALLOWED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        c.prepare(temp);
        const std::string runtime = temp / "run";
        std::string folder;
        EXPECT_EQ(c.expected,
                  kit::tray_registry_folder(c.useRuntime ? runtime.c_str() : nullptr,
                                            temp.Path().c_str(), ":5.0", true, &folder));
        if (c.expected != B_OK) continue;
        const std::string wanted = *c.below ? temp / c.below : temp / ("kit-" + uid + "/tray/:5.0");
        EXPECT_EQ(wanted, folder);
        for (std::string path = folder; path.size() > temp.Path().size();
             path = path.substr(0, path.rfind('/'))) {
            if (path == runtime) break;  // the session's, not ours
            EXPECT_EQ(0700u, mode_of(path)) << path;
        }
    }
    // Looking, not registering: nothing is made.
    TempFolder temp;
    std::string folder;
    EXPECT_EQ(B_ENTRY_NOT_FOUND,
              kit::tray_registry_folder(nullptr, temp.Path().c_str(), ":5.0", false, &folder));
    EXPECT_FALSE(std::filesystem::exists(temp / ("kit-" + uid)));
}

constexpr bigtime_t kRequestTimeout = TrayItemServer::kRequestTimeout;

// Two displays' registries under one temporary folder.
class TrayRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(B_OK,
                  kit::tray_registry_folder(nullptr, fTemp.Path().c_str(), ":1.0", true, &fFirst));
        ASSERT_EQ(B_OK,
                  kit::tray_registry_folder(nullptr, fTemp.Path().c_str(), ":2.0", true, &fSecond));
    }

    std::unique_ptr<TrayItemServer> Serve(const std::string& folder, uid_t user, int32 id,
                                          const char* name, std::function<void()> onEnd = {},
                                          bigtime_t requestTimeout = kRequestTimeout) {
        auto server = std::make_unique<TrayItemServer>(TrayRegistry(folder, user), id, name, true,
                                                       std::move(onEnd), requestTimeout);
        EXPECT_EQ(B_OK, server->Start());
        return server;
    }

    TempFolder fTemp;
    std::string fFirst, fSecond;
};

TEST_F(TrayRegistryTest, ListsTheItemsOfItsDisplayOnly) {
    auto alpha = Serve(fFirst, ::getuid(), 41, "Alpha");
    auto beta = Serve(fSecond, ::getuid(), 42, "Beta");

    const std::vector<kit::TrayItemEntry> first = TrayRegistry(fFirst, ::getuid()).Items();
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(41, first[0].id);
    EXPECT_EQ("Alpha", first[0].name);
    EXPECT_TRUE(first[0].persistent);
    EXPECT_EQ(::getpid(), first[0].pid);
    const std::vector<kit::TrayItemEntry> second = TrayRegistry(fSecond, ::getuid()).Items();
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ("Beta", second[0].name);

    // A live id is not taken twice; a gone one leaves nothing behind.
    TrayItemServer twin(TrayRegistry(fFirst, ::getuid()), 41, "Twin", false, {});
    EXPECT_EQ(B_NAME_IN_USE, twin.Start());
    alpha.reset();
    EXPECT_TRUE(TrayRegistry(fFirst, ::getuid()).Items().empty());
    EXPECT_FALSE(std::filesystem::exists(fFirst + "/41.sock"));
}

TEST_F(TrayRegistryTest, RefusesPeersOfAnotherUser) {
    const uid_t other = ::getuid() + 1;
    // We list as ourselves; the item answers only to another user.
    auto picky = Serve(fFirst, other, 7, "Picky");
    EXPECT_TRUE(TrayRegistry(fFirst, ::getuid()).Items().empty());
    // The item is ours; the lister expects another user's.
    auto plain = Serve(fSecond, ::getuid(), 8, "Plain");
    EXPECT_TRUE(TrayRegistry(fSecond, other).Items().empty());
    // Refused is not dead: both entries are still there for their own users.
    EXPECT_TRUE(std::filesystem::exists(fFirst + "/7.sock"));
    EXPECT_EQ(1u, TrayRegistry(fSecond, ::getuid()).Items().size());
}

TEST_F(TrayRegistryTest, SweepsEntriesWhoseItemDied) {
    // A socket that nobody listens on any more, as a crashed item leaves it.
    const std::string dead = fFirst + "/99.sock";
    {
        kit::ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, dead.c_str());
        ASSERT_EQ(0, ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    }
    // Not a socket: not the registry's to remove.
    const std::string stray = fFirst + "/stray.sock";
    std::fclose(std::fopen(stray.c_str(), "w"));
    auto live = Serve(fFirst, ::getuid(), 5, "Live");

    const std::vector<kit::TrayItemEntry> items = TrayRegistry(fFirst, ::getuid()).Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Live", items[0].name);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(stray));
}

TEST_F(TrayRegistryTest, AnEndRequestKeepsTheAskerUntilTheItemIsGone) {
    std::atomic<int> requests{0};
    auto server = Serve(fFirst, ::getuid(), 3, "Ender", [&] { requests++; });
    kit::ScopedFd asker, second;
    ASSERT_EQ(B_OK, kit::connect_local(fFirst + "/3.sock", &asker));
    ASSERT_EQ(B_OK, kit::send_frame(asker.Get(), BMessage(kit::kTrayAskRemove),
                                    testing_support::kWaitTimeout));
    BMessage answer;
    ASSERT_EQ(B_OK, kit::receive_frame(asker.Get(), &answer, testing_support::kWaitTimeout, 4096));
    EXPECT_EQ(kit::kTrayAnswer, answer.what);
    EXPECT_EQ(1, requests.load());
    // A second asker does not end the item twice.
    ASSERT_EQ(B_OK, kit::connect_local(fFirst + "/3.sock", &second));
    ASSERT_EQ(B_OK, kit::send_frame(second.Get(), BMessage(kit::kTrayAskRemove),
                                    testing_support::kWaitTimeout));
    ASSERT_EQ(B_OK, kit::receive_frame(second.Get(), &answer, testing_support::kWaitTimeout, 4096));
    EXPECT_EQ(1, requests.load());
    // Still open: the item has not ended yet.
    char byte;
    EXPECT_EQ(-1, ::recv(asker.Get(), &byte, 1, MSG_DONTWAIT));
    server.reset();
    EXPECT_EQ(B_OK, kit::wait_for_hang_up(asker.Get(), testing_support::kWaitTimeout));
    EXPECT_EQ(B_OK, kit::wait_for_hang_up(second.Get(), testing_support::kWaitTimeout));
}

// Connections that send nothing, as a stuck or hostile client of the same user leaves them.
std::vector<kit::ScopedFd> silent_peers(const std::string& socket, size_t count) {
    std::vector<kit::ScopedFd> peers(count);
    for (kit::ScopedFd& peer : peers) EXPECT_EQ(B_OK, kit::connect_local(socket, &peer));
    return peers;
}

bool still_open(const kit::ScopedFd& peer) {
    char byte;
    return ::recv(peer.Get(), &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

TEST_F(TrayRegistryTest, SilentPeersDelayNobody) {
    // Each silent peer may wait a minute to ask: a server that heard one peer at a time would
    // keep every other asker waiting for minutes.
    std::atomic<int> requests{0};
    auto server = Serve(
        fFirst, ::getuid(), 6, "Patient", [&] { requests++; }, 60000000);
    const std::vector<kit::ScopedFd> idle = silent_peers(fFirst + "/6.sock", 5);

    const std::vector<kit::TrayItemEntry> items = TrayRegistry(fFirst, ::getuid()).Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Patient", items[0].name);
    kit::ScopedFd asker;
    ASSERT_EQ(B_OK, kit::connect_local(fFirst + "/6.sock", &asker));
    ASSERT_EQ(B_OK, kit::send_frame(asker.Get(), BMessage(kit::kTrayAskRemove),
                                    testing_support::kWaitTimeout));
    BMessage answer;
    ASSERT_EQ(B_OK, kit::receive_frame(asker.Get(), &answer, testing_support::kWaitTimeout, 4096));
    EXPECT_EQ(1, requests.load());
    for (const kit::ScopedFd& peer : idle) EXPECT_TRUE(still_open(peer));
}

TEST_F(TrayRegistryTest, SilentPeersAreDroppedWhenTheirTimeIsUpOrTooManyWait) {
    auto quick = Serve(fFirst, ::getuid(), 11, "Quick", {}, 100000);
    const std::vector<kit::ScopedFd> late = silent_peers(fFirst + "/11.sock", 2);
    for (const kit::ScopedFd& peer : late)
        EXPECT_EQ(B_OK, kit::wait_for_hang_up(peer.Get(), testing_support::kWaitTimeout));

    // One more than may wait: the oldest makes room for the newest.
    auto patient = Serve(fSecond, ::getuid(), 12, "Crowded", {}, 60000000);
    const std::vector<kit::ScopedFd> crowd =
        silent_peers(fSecond + "/12.sock", TrayItemServer::kMaxWaitingPeers + 1);
    EXPECT_EQ(B_OK, kit::wait_for_hang_up(crowd.front().Get(), testing_support::kWaitTimeout));
    // A lister that comes now is heard at once; the next oldest made room for it.
    EXPECT_EQ(1u, TrayRegistry(fSecond, ::getuid()).Items().size());
    EXPECT_EQ(B_OK, kit::wait_for_hang_up(crowd[1].Get(), testing_support::kWaitTimeout));
    EXPECT_TRUE(still_open(crowd[2]));
    EXPECT_TRUE(still_open(crowd.back()));
}

TEST_F(TrayRegistryTest, NeverSignalsItsOwnProcess) {
    auto server = Serve(fFirst, ::getuid(), 4, "Self");
    const std::vector<kit::TrayItemEntry> items = TrayRegistry(fFirst, ::getuid()).Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(B_NOT_ALLOWED, TrayRegistry(fFirst, ::getuid()).EndItem(items[0], 0));
}

}  // namespace
