// The exported menu as a host sees it: a private dbus-daemon, the menu served from a thread of
// its own (as the tray item's bus thread does), and the calls of a host through a second
// connection. Plus the snapshot of a kit BMenu.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/message.h"
#include "kit/deskbar/dbus_menu.h"
#include "kit/interface/menu.h"
#include "kit/interface/menu_item.h"

namespace {

using kit::dbus_menu_escape_label;
using kit::dbus_menu_snapshot;
using kit::dbus_menu_value_signature;
using kit::DBusMenu;
using kit::DBusMenuItem;
using kit::DBusMenuValue;

constexpr const char* kPath = "/MenuBar";
constexpr const char* kInterface = "com.canonical.dbusmenu";
// Milliseconds, the unit poll and wait_for take here, so ten seconds. The call timeout below is in
// the microseconds sd-bus takes, five seconds, so the two cannot be swapped.
constexpr int kTimeoutMs = 10000;
constexpr uint64_t kCallTimeoutUs = 5'000'000;

// --- A private bus

// A dbus-daemon of this test's own, on a socket in a temporary folder; ends with the object.
class PrivateBus {
public:
    // An early return leaves fAddress empty, which is how a failed start is reported; the
    // destructor then clears away whatever had been made by that point.
    PrivateBus() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/kit-bus-XXXXXX";
        if (!::mkdtemp(folder)) return;
        fFolder = folder;
        int pipe[2];
        // Close-on-exec keeps the pipe's ends out of the daemon. The copy dup2 makes at descriptor
        // 3 does not inherit the flag, but dup2 of 3 onto itself changes nothing, which is why the
        // child clears the flag by hand when the write end already is 3.
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        const std::string address = "--address=unix:dir=" + fFolder;
        // Its complaints (running as root, it cannot raise its descriptor limit) go to a log,
        // shown when it does not start.
        fLog = fFolder + "/dbus-daemon.log";
        const int log = ::open(fLog.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        fDaemon = ::fork();
        // The child only arranges descriptors and then replaces itself. If exec fails it leaves
        // with _exit, which neither runs the exit handlers inherited from the test nor flushes
        // copies of its buffered output.
        if (fDaemon == 0) {
            if (log >= 0) ::dup2(log, STDERR_FILENO);
            // The daemon writes its address to descriptor 3, which must stay open across exec.
            if (pipe[1] == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(pipe[1], 3);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                     address.c_str(), "--print-address=3", nullptr);
            ::_exit(127);
        }
        ::close(pipe[1]);
        if (log >= 0) ::close(log);
        // The daemon prints its address once it listens; a daemon that fails closes the pipe.
        std::string line;
        // The parent's write end had to be closed before reading: while it stayed open, the death
        // of the daemon would not end the pipe, and the loop would sit out its whole timeout.
        pollfd readable{pipe[0], POLLIN, 0};
        // The address may arrive in pieces, so the loop gathers text until a newline is seen. The
        // timeout counts for each poll, not for the loop as a whole.
        while (line.find('\n') == std::string::npos && ::poll(&readable, 1, kTimeoutMs) > 0) {
            char buffer[256];
            const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        ::close(pipe[0]);
        // Only a finished line counts. Text cut off before its newline leaves fAddress empty, so a
        // partial address is not taken for a started daemon.
        if (const size_t end = line.find('\n'); end != std::string::npos)
            fAddress = line.substr(0, end);
    }
    ~PrivateBus() {
        // The pid is -1 when no daemon was forked, and kill with -1 would signal every process
        // this user may signal. Waiting afterwards reaps the child and makes sure it has gone
        // before its folder is removed.
        if (fDaemon > 0) {
            ::kill(fDaemon, SIGTERM);
            ::waitpid(fDaemon, nullptr, 0);
        }
        // With an error code to fill, remove_all reports a file it cannot remove there instead of
        // throwing out of the destructor.
        std::error_code ignored;
        if (!fFolder.empty()) std::filesystem::remove_all(fFolder, ignored);
    }
    // A copy would stop the same process and remove the same folder a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    const std::string& Address() const { return fAddress; }
    // What the daemon wrote to its standard error.
    std::string Log() const {
        // The log lies inside fFolder, so it can be read only while this object lives. A log that
        // cannot be opened gives an empty text.
        std::string text;
        if (FILE* file = std::fopen(fLog.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

private:
    std::string fFolder;
    std::string fLog;
    std::string fAddress;
    pid_t fDaemon = -1;
};

// A connection to `address`, or null.
sd_bus* connect(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    // These settings must come before sd_bus_start. Being a bus client makes sd-bus say hello to
    // the daemon and receive a unique name. The start does not wait for that exchange to end; a
    // later blocking call or the processing loop completes it.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_set_method_call_timeout(bus, kCallTimeoutUs) < 0 || sd_bus_start(bus) < 0) {
        // The half-configured connection is released here, so a caller gets either a started
        // connection that it must release or null with nothing left to clean up.
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

// --- The menu's side: a thread that owns a connection and the menu, as the tray item's does

class MenuServer {
public:
    // The connection is made on the thread that will use it, and the constructor waits for the
    // outcome. When connecting fails, that thread reports false and ends without entering the
    // loop.
    explicit MenuServer(const std::string& address) {
        fWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Shared with the thread, because the constructor may stop waiting after its timeout while
        // the thread has still to set the value.
        auto started = std::make_shared<std::promise<bool>>();
        std::future<bool> ready = started->get_future();
        fThread = std::thread([this, address, started] {
            fBus = connect(address);
            started->set_value(fBus != nullptr);
            if (fBus) _Loop();
        });
        fStarted =
            ready.wait_for(std::chrono::milliseconds(kTimeoutMs)) == std::future_status::ready &&
            ready.get();
    }
    ~MenuServer() {
        // The menu is destroyed on the bus thread, where it was made and is used. Without a
        // running loop nobody would take the task and Run would wait out its full timeout, hence
        // the check.
        if (fStarted) Run([this] { fMenu.reset(); });
        {
            // The flag is set before the wake. The other way round, the loop could use up the
            // wake, still find fStop false and go back to sleep, and the join would not return.
            // The connection is closed only after the join, when no other thread uses it.
            std::lock_guard lock(fLock);
            fStop = true;
        }
        _Wake();
        fThread.join();
        sd_bus_flush_close_unref(fBus);
        ::close(fWake);
    }

    bool Started() const { return fStarted; }

    // Runs `task` on the bus thread; false when it did not finish in time.
    bool Run(std::function<void()> task) {
        // The promise is shared with the queued task, which may still finish and set it after this
        // call has given up waiting. Run must not be called from the bus thread: the task would
        // wait for a loop that is itself waiting here.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        {
            std::lock_guard lock(fLock);
            fTasks.push_back([task = std::move(task), done] {
                task();
                done->set_value();
            });
        }
        _Wake();
        return finished.wait_for(std::chrono::milliseconds(kTimeoutMs)) ==
               std::future_status::ready;
    }

    // Makes the menu on the bus thread; its clicks are recorded.
    status_t Serve(std::vector<DBusMenuItem> items, const char* path = kPath) {
        status_t status = B_ERROR;
        const bool ran = Run([&] {
            // Assigning the new menu destroys an earlier one before Publish runs, so a test may
            // call Serve again after a failed attempt. The items are set before publishing, so the
            // first layout a host can fetch already has them.
            fMenu = std::make_unique<DBusMenu>(fBus, path, [this](int index) {
                // The index counts items from 0, while ids on the bus count from 1 because 0 is
                // the root: a click on id 2 is recorded as 1. The mutex is not recursive and stays
                // held during fOnClick, so that callback must not call Clicks, SetOnClick or Run.
                std::lock_guard lock(fLock);
                fClicks.push_back(index);
                if (fOnClick) fOnClick(index);
            });
            fMenu->SetItems(std::move(items));
            status = fMenu->Publish();
        });
        // A status from Publish is told apart from a task that did not finish, which gives
        // B_TIMED_OUT.
        return ran ? status : B_TIMED_OUT;
    }

    // Runs on the bus thread after a click is recorded, with the lock held.
    void SetOnClick(std::function<void(int)> onClick) {
        std::lock_guard lock(fLock);
        fOnClick = std::move(onClick);
    }

    std::vector<int> Clicks() {
        // The list is copied under the lock, since the bus thread may append to it at any time.
        std::lock_guard lock(fLock);
        return fClicks;
    }

    // Only on the bus thread (inside Run or a callback).
    DBusMenu& Menu() { return *fMenu; }
    sd_bus* Bus() { return fBus; }

    std::string UniqueName() {
        std::string name;
        Run([&] {
            // The name belongs to the connection, so it is copied while still on the bus thread.
            // Asking for it also completes the hello exchange if that is still under way. On
            // failure the result stays empty, which SetUp checks.
            const char* unique = nullptr;
            if (sd_bus_get_unique_name(fBus, &unique) >= 0) name = unique;
        });
        return name;
    }

private:
    void _Wake() {
        // An eventfd takes eight-byte numbers and adds them up, so several wakes before the loop
        // reads it merge into one. Nothing is lost by that, because the loop takes the whole queue
        // at once.
        const uint64_t one = 1;
        (void)!::write(fWake, &one, sizeof one);
    }

    // Each round runs the queued tasks, lets sd-bus handle what it has, and sleeps only when
    // neither left work to do.
    void _Loop() {
        for (;;) {
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard lock(fLock);
                // Stopping comes before taking tasks, so tasks still queued at that point are
                // dropped. The destructor therefore waits for the menu's removal first and sets
                // the flag afterwards.
                if (fStop) return;
                // The queue is swapped out so that tasks run without the lock. Other threads can
                // go on queueing meanwhile, and a task may take the lock itself.
                tasks.swap(fTasks);
            }
            for (auto& task : tasks) task();
            const int r = sd_bus_process(fBus, nullptr);
            // A negative result, such as a lost connection, ends the loop. Tasks queued after that
            // are not run, and their Run calls return false once the timeout has passed.
            if (r < 0) return;
            // Something was handled and more may already be buffered inside sd-bus, where poll on
            // the socket would not see it. So the loop goes round again until sd-bus reports
            // nothing left.
            if (r > 0) continue;
            uint64_t deadline = 0;
            int timeout = -1;
            // sd-bus gives a point in time on the monotonic clock, in microseconds, or UINT64_MAX
            // when it waits for nothing. In that case -1 lets poll sleep until a descriptor is
            // ready.
            if (sd_bus_get_timeout(fBus, &deadline) >= 0 && deadline != UINT64_MAX) {
                timespec now;
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const uint64_t nowUs =
                    uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
                // Rounded up, so poll does not wake just short of the deadline and spin: 1500
                // microseconds left give (1500 + 999) / 1000 = 2 ms. A deadline already past gives
                // 0, as the unsigned subtraction would wrap to a huge value.
                timeout = deadline > nowUs ? int((deadline - nowUs + 999) / 1000) : 0;
            }
            // The events are asked for anew each round, since sd-bus wants to know about
            // writability only while it has output waiting.
            pollfd fds[2] = {{sd_bus_get_fd(fBus), short(sd_bus_get_events(fBus)), 0},
                             {fWake, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            // Reading resets the counter, or the next poll would return at once. The descriptor
            // does not block, so the read simply fails when the bus or the deadline ended the
            // poll. A wake sent between the queue check and poll leaves the counter above zero and
            // so is not missed.
            uint64_t count;
            (void)!::read(fWake, &count, sizeof count);
        }
    }

    // Assigned in the constructor's body and not in an initializer, so the thread starts only when
    // the members declared below it exist.
    std::thread fThread;
    int fWake = -1;
    sd_bus* fBus = nullptr;  // touched by the bus thread only, until it has ended
    // True only when the loop was entered with a connection; the destructor relies on it to decide
    // whether Run can be answered.
    bool fStarted = false;
    // Made, used and destroyed on the bus thread. The pointer itself is not guarded by fLock.
    std::unique_ptr<DBusMenu> fMenu;

    std::mutex fLock;  // guards what follows
    bool fStop = false;
    std::deque<std::function<void()>> fTasks;
    std::vector<int> fClicks;
    std::function<void(int)> fOnClick;
};

// --- The host's side

struct Node {
    // Stays -1 until a node is read, which tells an unread node from the root with its id 0.
    int32 id = -1;
    std::map<std::string, DBusMenuValue> properties;
    std::vector<Node> children;
};

// Reads one a{sv} and leaves the cursor just behind it, so the caller can go on with the next
// field. Errors come back as sd-bus's negative numbers, with the message left where reading
// stopped.
int read_properties(sd_bus_message* m, std::map<std::string, DBusMenuValue>* properties) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    // Entering gives 1 for another entry, 0 at the end of the array and a negative number on an
    // error, so the two endings are told apart after the loop.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* name = nullptr;
        const char* contents = nullptr;
        if ((r = sd_bus_message_read(m, "s", &name)) < 0) return r;
        // A variant can be entered only with the signature of its contents, so that is looked up
        // first. It also picks the type to read.
        if ((r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0) return r;
        const std::string type = contents;
        if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) return r;
        if (type == "s") {
            const char* s = nullptr;
            r = sd_bus_message_read(m, "s", &s);
            (*properties)[name] = std::string(s ? s : "");
        } else if (type == "i") {
            int32 i = 0;
            r = sd_bus_message_read(m, "i", &i);
            (*properties)[name] = i;
        } else if (type == "b") {
            // sd-bus stores a D-Bus boolean as an int, so reading into a C++ bool would write past
            // it.
            int b = 0;
            r = sd_bus_message_read(m, "b", &b);
            (*properties)[name] = b != 0;
        } else {
            ADD_FAILURE() << "property " << name << " of unexpected type " << type;
            // The odd value is stepped over after the failure is noted, because a container can be
            // left only when it has been read to its end. The remaining properties are still read.
            r = sd_bus_message_skip(m, type.c_str());
        }
        if (r < 0) return r;
        // The first exit leaves the variant, the second the dictionary entry around it.
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// A node is its id, its properties and an array of children, each child wrapped in a variant that
// holds the same structure again; the recursion follows that nesting.
int read_node(sd_bus_message* m, Node* node) {
    int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    if (r < 0) return r;
    if ((r = sd_bus_message_read(m, "i", &node->id)) < 0) return r;
    if ((r = read_properties(m, &node->properties)) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, 'a', "v")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
        // The child is created in place and filled through a pointer. That pointer stays good
        // because the recursive call grows only the child's own list, not this one.
        node->children.emplace_back();
        if ((r = read_node(m, &node->children.back())) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    return sd_bus_message_exit_container(m);
}

// The array's data lies inside the message, so it is copied out. The size is in bytes: 8 bytes
// make two ids.
int read_ids(sd_bus_message* m, std::vector<int32>* ids) {
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(m, 'i', &data, &size);
    if (r < 0) return r;
    const auto* begin = static_cast<const int32*>(data);
    ids->assign(begin, begin + size / sizeof(int32));
    return 0;
}

// The result of one call: the reply (null on an error) and the error's name.
struct Reply {
    // Owned by this object and released once in the destructor. The move constructor empties its
    // source, for which the release does nothing, and declaring it also rules out copies that
    // would release the same message twice.
    sd_bus_message* message = nullptr;
    std::string error;
    Reply() = default;
    Reply(Reply&& other) noexcept : message(other.message), error(std::move(other.error)) {
        other.message = nullptr;
    }
    ~Reply() { sd_bus_message_unref(message); }
};

using MenuProperties = std::map<std::string, DBusMenuValue>;

class DBusMenuTest : public ::testing::Test {
protected:
    // Each step needs the one before: the address for both connections, a running loop before the
    // name can be fetched. Host calls go to that unique name, as the server claims no other name
    // on the bus.
    void SetUp() override {
        ASSERT_FALSE(fDaemon.Address().empty()) << "dbus-daemon did not start: " << fDaemon.Log();
        fServer = std::make_unique<MenuServer>(fDaemon.Address());
        ASSERT_TRUE(fServer->Started());
        fHost = connect(fDaemon.Address());
        ASSERT_NE(fHost, nullptr);
        fName = fServer->UniqueName();
        ASSERT_FALSE(fName.empty());
    }
    // Runs even when SetUp stopped halfway, so either pointer may still be null here, which both
    // lines accept. The daemon is a member and outlives the two connections.
    void TearDown() override {
        fServer.reset();
        sd_bus_flush_close_unref(fHost);
    }

    // The tray's menu: the choice of tool as a radio pair, then the two commands.
    static std::vector<DBusMenuItem> TrayItems(bool magnifierIsCurrent = false) {
        // Ids are these positions plus one: "Use Eyedropper" is 1, "Use Mag" 2, the separator 3,
        // "Settings..." 4 and "Remove from tray" 5. The tests below count on this order.
        return {
            {.label = "Use Eyedropper", .marked = !magnifierIsCurrent, .radio = true},
            {.label = "Use Mag", .marked = magnifierIsCurrent, .radio = true},
            {.label = "", .separator = true},
            {.label = "Settings..."},
            {.label = "Remove from tray"},
        };
    }

    // Calls `method` with arguments appended by `append`.
    Reply Call(const char* method, const std::function<int(sd_bus_message*)>& append,
               const char* path = kPath) {
        Reply reply;
        sd_bus_message* call = nullptr;
        int r =
            sd_bus_message_new_method_call(fHost, &call, fName.c_str(), path, kInterface, method);
        EXPECT_GE(r, 0);
        if (r < 0) return reply;
        // A null `append` sends the call with no arguments at all. The checks here are EXPECT,
        // since an ASSERT cannot be used in a function that returns a value.
        r = append ? append(call) : 0;
        EXPECT_GE(r, 0) << "appending the arguments of " << method;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // Success leaves `error` empty and a failure always gives it some text, so tests can
        // compare it with "" alone. The name is copied before the error that owns it is freed.
        if (sd_bus_call(fHost, call, kCallTimeoutUs, &error, &reply.message) < 0)
            reply.error = error.name ? error.name : "(no name)";
        sd_bus_error_free(&error);
        sd_bus_message_unref(call);
        return reply;
    }

    Reply GetLayout(int32 parent, int32 depth, std::vector<std::string> names = {},
                    Node* root = nullptr, uint32* revision = nullptr) {
        Reply reply = Call("GetLayout", [&](sd_bus_message* m) {
            int r = sd_bus_message_append(m, "ii", parent, depth);
            return r < 0 ? r : AppendStrings(m, names);
        });
        // An error reply is handed back unread, so tests of bad calls look at `error` only. On
        // success this reads the message to its end and callers take the results from `root` and
        // `revision`.
        if (reply.message) {
            uint32 rev = 0;
            Node node;
            EXPECT_GE(sd_bus_message_read(reply.message, "u", &rev), 0);
            EXPECT_GE(read_node(reply.message, &node), 0);
            if (root) *root = node;
            if (revision) *revision = rev;
        }
        return reply;
    }

    // GetLayout's tree, failing the test on an error.
    Node Layout(int32 parent = 0, int32 depth = -1, std::vector<std::string> names = {},
                uint32* revision = nullptr) {
        // By default the whole tree is fetched: parent 0 is the root, and a depth of -1 sets no
        // limit.
        Node root;
        Reply reply = GetLayout(parent, depth, std::move(names), &root, revision);
        EXPECT_EQ(reply.error, "");
        return root;
    }

    static int AppendStrings(sd_bus_message* m, const std::vector<std::string>& strings) {
        // After the first failure `r` stays negative, the remaining strings are skipped, and that
        // number is returned. An empty list still appends an empty array, which the signature
        // needs.
        int r = sd_bus_message_open_container(m, 'a', "s");
        for (const std::string& s : strings)
            if (r >= 0) r = sd_bus_message_append(m, "s", s.c_str());
        return r < 0 ? r : sd_bus_message_close_container(m);
    }
    static int AppendIds(sd_bus_message* m, const std::vector<int32>& ids) {
        // The length is given in bytes, so two ids make 8.
        return sd_bus_message_append_array(m, 'i', ids.data(), ids.size() * sizeof(int32));
    }

    Reply Event(int32 id, const char* type) {
        return Call("Event", [&](sd_bus_message* m) {
            // The variant takes two arguments here, its signature "i" and the value 0; the last
            // one is the unsigned time. These are variadic, so each must have exactly the type its
            // letter names.
            return sd_bus_message_append(m, "isvu", id, type, "i", 0, 0u);
        });
    }

    uint32 Revision() {
        uint32 revision = 0;
        // Read on the bus thread, where the menu changes, and not from the test's own thread.
        EXPECT_TRUE(fServer->Run([&] { revision = fServer->Menu().Revision(); }));
        return revision;
    }

    void SetItems(std::vector<DBusMenuItem> items) {
        // Returns after the change was made, so a host call sent next is answered from the new
        // items. It cannot be used inside a menu callback, which already runs on the bus thread.
        EXPECT_TRUE(fServer->Run([&] { fServer->Menu().SetItems(std::move(items)); }));
    }

    // Declared first and so destroyed last, after the server that is connected to it.
    PrivateBus fDaemon;
    std::unique_ptr<MenuServer> fServer;
    sd_bus* fHost = nullptr;
    std::string fName;
};

TEST_F(DBusMenuTest, LayoutOfTheTrayMenuSendsOnlyWhatDiffersFromTheDefaults) {
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    uint32 revision = 0;
    const Node root = Layout(0, -1, {}, &revision);
    EXPECT_EQ(revision, Revision());
    EXPECT_EQ(root.id, 0);
    // The whole map is compared, so a property sent needlessly fails the test just as a missing
    // one does.
    EXPECT_EQ(root.properties, (MenuProperties{{"children-display", std::string("submenu")}}));

    const std::vector<MenuProperties> expected = {
        {{"label", std::string("Use Eyedropper")},
         {"toggle-type", std::string("radio")},
         {"toggle-state", int32(1)}},
        {{"label", std::string("Use Mag")},
         {"toggle-type", std::string("radio")},
         {"toggle-state", int32(0)}},
        {{"type", std::string("separator")}},
        {{"label", std::string("Settings...")}},
        {{"label", std::string("Remove from tray")}},
    };
    ASSERT_EQ(root.children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root.children[i].id, int32(i + 1));
        EXPECT_EQ(root.children[i].properties, expected[i]);
        EXPECT_TRUE(root.children[i].children.empty());
    }
}

TEST_F(DBusMenuTest, LayoutHonoursTheDepthTheParentAndThePropertyNames) {
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    // Depth 0 gives the node alone and depth 1 its direct children. This menu has one level, so 1
    // already gives the same five items as -1.
    EXPECT_TRUE(Layout(0, 0).children.empty());
    EXPECT_EQ(Layout(0, 1).children.size(), 5u);

    const Node item = Layout(2, -1);
    EXPECT_EQ(item.id, 2);
    EXPECT_EQ(item.properties.at("label"), DBusMenuValue(std::string("Use Mag")));
    EXPECT_TRUE(item.children.empty());

    // The name filter applies to every node in the reply: the root loses its "children-display"
    // too.
    const Node labels = Layout(0, -1, {"label"});
    EXPECT_TRUE(labels.properties.empty());
    ASSERT_EQ(labels.children.size(), 5u);
    EXPECT_EQ(labels.children[0].properties,
              (MenuProperties{{"label", std::string("Use Eyedropper")}}));
    EXPECT_TRUE(labels.children[2].properties.empty());  // the separator has no label
    // Asking for a name does not force it into the reply. The separator has a type to send but no
    // toggle state, so one property comes back.
    EXPECT_EQ(Layout(0, -1, {"toggle-state", "type"}).children[2].properties,
              (MenuProperties{{"type", std::string("separator")}}));
}

TEST_F(DBusMenuTest, PropertiesOfItemsAlone) {
    std::vector<DBusMenuItem> items = TrayItems();
    // The two extra items become ids 6 and 7, after the five of the tray.
    items.push_back({.label = "Save_As", .enabled = false});
    items.push_back({.label = "Checked", .marked = true});
    ASSERT_EQ(fServer->Serve(items), B_OK);

    // GetProperty gives the protocol's default for what the menu does not send.
    struct Case {
        int32 id;
        const char* name;
        DBusMenuValue value;
    };
    // Item 4 is a plain command, so its rows show defaults that the layout leaves out, such as a
    // toggle state of -1. Item 6 shows the label as sent, with "Save_As" turned into "Save__As".
    const Case cases[] = {
        {6, "label", std::string("Save__As")},
        {6, "enabled", false},
        {4, "enabled", true},
        {4, "visible", true},
        {4, "type", std::string("standard")},
        {4, "toggle-state", int32(-1)},
        {3, "type", std::string("separator")},
        {1, "toggle-state", int32(1)},
        {7, "toggle-type", std::string("checkmark")},
        {0, "children-display", std::string("submenu")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.name);
        Reply reply = Call("GetProperty", [&](sd_bus_message* m) {
            return sd_bus_message_append(m, "is", c.id, c.name);
        });
        ASSERT_EQ(reply.error, "");
        MenuProperties read;
        // Read the variant through the same path as a dictionary entry.
        const char* contents = nullptr;
        ASSERT_GE(sd_bus_message_peek_type(reply.message, nullptr, &contents), 0);
        // Checked before the value, so that a boolean sent as an integer fails here and is not
        // read as something that happens to match.
        ASSERT_STREQ(contents, dbus_menu_value_signature(c.value));
        ASSERT_GE(sd_bus_message_enter_container(reply.message, 'v', contents), 0);
        DBusMenuValue value;
        if (std::string(contents) == "s") {
            const char* s = nullptr;
            ASSERT_GE(sd_bus_message_read(reply.message, "s", &s), 0);
            value = std::string(s);
        } else if (std::string(contents) == "i") {
            int32 i = 0;
            ASSERT_GE(sd_bus_message_read(reply.message, "i", &i), 0);
            value = i;
        } else {
            int b = 0;
            ASSERT_GE(sd_bus_message_read(reply.message, "b", &b), 0);
            value = b != 0;
        }
        EXPECT_EQ(value, c.value);
    }

    // GetGroupProperties: the ids asked for (every item when none), unknown ones left out.
    struct GroupCase {
        std::vector<int32> ids;
        std::vector<std::string> names;
        std::vector<int32> answered;
    };
    // The last case asks for 6, 99 and -1 and is answered with 6 alone: unknown ids are dropped as
    // long as one is known. A request with none known is an error, tested further down.
    const GroupCase groups[] = {
        {{1, 3}, {}, {1, 3}},
        {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{6, 99, -1}, {"enabled"}, {6}},
    };
    for (const GroupCase& g : groups) {
        Reply reply = Call("GetGroupProperties", [&](sd_bus_message* m) {
            int r = AppendIds(m, g.ids);
            return r < 0 ? r : AppendStrings(m, g.names);
        });
        ASSERT_EQ(reply.error, "");
        std::vector<int32> answered;
        std::map<int32, MenuProperties> properties;
        ASSERT_GE(sd_bus_message_enter_container(reply.message, 'a', "(ia{sv})"), 0);
        while (sd_bus_message_enter_container(reply.message, 'r', "ia{sv}") > 0) {
            int32 id = -1;
            ASSERT_GE(sd_bus_message_read(reply.message, "i", &id), 0);
            ASSERT_GE(read_properties(reply.message, &properties[id]), 0);
            ASSERT_GE(sd_bus_message_exit_container(reply.message), 0);
            // Kept in a list beside the map, because the map would hide a wrong order or an id
            // answered twice.
            answered.push_back(id);
        }
        EXPECT_EQ(answered, g.answered);
        if (g.names.empty()) {
            EXPECT_EQ(properties[1].at("toggle-state"), DBusMenuValue(int32(1)));
            if (properties.count(3)) {
                EXPECT_EQ(properties[3], (MenuProperties{{"type", std::string("separator")}}));
            }
        } else {
            EXPECT_EQ(properties[6], (MenuProperties{{"enabled", false}}));
        }
    }
}

TEST_F(DBusMenuTest, TheMenuObjectsProperties) {
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    uint32 version = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_get_property_trivial(fHost, fName.c_str(), kPath, kInterface, "Version",
                                          &error, 'u', &version),
              0);
    EXPECT_EQ(version, 3u);
    for (const auto& [name, value] : {std::pair{"TextDirection", "ltr"}, {"Status", "normal"}}) {
        char* text = nullptr;
        EXPECT_GE(sd_bus_get_property_string(fHost, fName.c_str(), kPath, kInterface, name, &error,
                                             &text),
                  0);
        EXPECT_STREQ(text, value);
        // sd-bus returns a copy allocated with malloc, which the caller must free.
        std::free(text);
    }
    char** paths = nullptr;
    EXPECT_GE(sd_bus_get_property_strv(fHost, fName.c_str(), kPath, kInterface, "IconThemePath",
                                       &error, &paths),
              0);
    // An empty list may arrive as null or as an array holding only its end mark; both are
    // accepted.
    EXPECT_TRUE(paths == nullptr || paths[0] == nullptr);
    for (char** path = paths; path && *path; path++) std::free(*path);
    std::free(paths);

    // Hosts that read the introspection data find every method and signal, with named arguments.
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_call_method(fHost, fName.c_str(), kPath, "org.freedesktop.DBus.Introspectable",
                                 "Introspect", &error, &reply, ""),
              0)
        << (error.message ? error.message : "");
    const char* xml = nullptr;
    ASSERT_GE(sd_bus_message_read(reply, "s", &xml), 0);
    // Copied before the reply is released, since `xml` points into that message.
    const std::string introspection = xml;
    sd_bus_message_unref(reply);
    for (const char* expected :
         {"<interface name=\"com.canonical.dbusmenu\">", "<method name=\"GetLayout\">",
          "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>",
          "<method name=\"GetGroupProperties\">", "<method name=\"GetProperty\">",
          "<method name=\"Event\">", "<method name=\"EventGroup\">",
          "<method name=\"AboutToShow\">", "<method name=\"AboutToShowGroup\">",
          "<signal name=\"ItemsPropertiesUpdated\">", "<signal name=\"LayoutUpdated\">",
          "<signal name=\"ItemActivationRequested\">"})
        EXPECT_NE(introspection.find(expected), std::string::npos) << expected;
    sd_bus_error_free(&error);
}

TEST_F(DBusMenuTest, ClicksReachTheOwnerWithTheItemsIndex) {
    std::vector<DBusMenuItem> items = TrayItems();
    items.push_back({.label = "Disabled", .enabled = false});
    ASSERT_EQ(fServer->Serve(items), B_OK);

    // Only a click on an enabled item counts; other events, the root and separators do nothing.
    EXPECT_EQ(Event(2, "clicked").error, "");
    EXPECT_EQ(Event(1, "hovered").error, "");
    EXPECT_EQ(Event(3, "clicked").error, "");
    EXPECT_EQ(Event(6, "clicked").error, "");
    EXPECT_EQ(Event(0, "clicked").error, "");
    EXPECT_EQ(Event(5, "clicked").error, "");
    // Ids 2 and 5 arrive as indexes 1 and 4. The list is read right after the last reply, so this
    // relies on the click being handled before its call is answered.
    EXPECT_EQ(fServer->Clicks(), (std::vector<int>{1, 4}));

    // EventGroup answers the ids it did not know, and fails only when it knew none.
    auto group = [&](std::vector<std::pair<int32, const char*>> events) {
        return Call("EventGroup", [&](sd_bus_message* m) {
            int r = sd_bus_message_open_container(m, 'a', "(isvu)");
            for (const auto& [id, type] : events)
                if (r >= 0) r = sd_bus_message_append(m, "(isvu)", id, type, "s", "", 7u);
            return r < 0 ? r : sd_bus_message_close_container(m);
        });
    };
    Reply mixed = group({{4, "clicked"}, {99, "clicked"}, {1, "clicked"}});
    ASSERT_EQ(mixed.error, "");
    std::vector<int32> unknown;
    ASSERT_GE(read_ids(mixed.message, &unknown), 0);
    EXPECT_EQ(unknown, (std::vector<int32>{99}));
    // The events of a group are handled in order, and the unknown 99 in the middle does not stop
    // the rest: ids 4 and 1 add indexes 3 and 0.
    EXPECT_EQ(fServer->Clicks(), (std::vector<int>{1, 4, 3, 0}));
    EXPECT_EQ(group({{99, "clicked"}, {-4, "clicked"}}).error, SD_BUS_ERROR_INVALID_ARGS);
    // An empty group has no unknown id, so it succeeds although nothing in it was known.
    EXPECT_EQ(group({}).error, "");
}

TEST_F(DBusMenuTest, NewItemsAnnounceAHigherRevision) {
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    // sd-bus takes a plain function as its callback, so the lambda below cannot capture; this
    // struct is what it reaches through `userdata`.
    struct Signals {
        std::mutex lock;
        std::vector<std::pair<uint32, int32>> received;
    } signals;
    sd_bus_slot* match = nullptr;
    // This waits for the daemon to accept the match, so no signal sent after it is missed.
    ASSERT_GE(sd_bus_match_signal(
                  fHost, &match, fName.c_str(), kPath, kInterface, "LayoutUpdated",
                  [](sd_bus_message* m, void* userdata, sd_bus_error*) {
                      auto* s = static_cast<Signals*>(userdata);
                      uint32 revision = 0;
                      int32 parent = -1;
                      if (sd_bus_message_read(m, "ui", &revision, &parent) >= 0) {
                          std::lock_guard lock(s->lock);
                          s->received.emplace_back(revision, parent);
                      }
                      return 0;
                  },
                  &signals),
              0);
    // Signals that arrive while a host call waits for its reply are kept by sd-bus, and the
    // processing here delivers them. The callback thus runs on this thread, inside the wait.
    auto waitForSignals = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(signals.lock);
                if (signals.received.size() >= count) return true;
            }
            if (sd_bus_process(fHost, nullptr) > 0) continue;
            // Sleeps at most a tenth of a second, so that the deadline is looked at again even
            // when nothing arrives.
            sd_bus_wait(fHost, 100'000);
        }
        return false;
    };

    // The owner marks the chosen tool from within the click, as the tray does; the same items
    // again change nothing, so the first signal carries the very next revision.
    const uint32 before = Revision();
    // Runs on the bus thread with the server's lock held, so it changes the menu directly; the
    // fixture's SetItems would wait for the very thread it is on.
    fServer->SetOnClick([&](int index) {
        if (index == 1) fServer->Menu().SetItems(TrayItems(true));
    });
    SetItems(TrayItems());
    EXPECT_EQ(Revision(), before);
    ASSERT_EQ(Event(2, "clicked").error, "");
    ASSERT_TRUE(waitForSignals(1));
    {
        std::lock_guard lock(signals.lock);
        // Had the repeated items raised the revision or sent a signal, the first one received
        // would not be the click's own `before + 1`. Parent 0 says that the layout changed from
        // the root down.
        EXPECT_EQ(signals.received[0], (std::pair<uint32, int32>{before + 1, 0}));
    }
    const Node root = Layout();
    ASSERT_EQ(root.children.size(), 5u);
    EXPECT_EQ(root.children[0].properties.at("toggle-state"), DBusMenuValue(int32(0)));
    EXPECT_EQ(root.children[1].properties.at("toggle-state"), DBusMenuValue(int32(1)));

    SetItems({{.label = "Only"}});
    ASSERT_TRUE(waitForSignals(2));
    {
        std::lock_guard lock(signals.lock);
        // One step per real change: the click made `before + 1`, the new list makes `before + 2`.
        EXPECT_EQ(signals.received[1].first, before + 2);
    }
    uint32 revision = 0;
    EXPECT_EQ(Layout(0, -1, {}, &revision).children.size(), 1u);
    EXPECT_EQ(revision, before + 2);
    // The match holds a pointer to `signals`, so it is dropped before that goes out of scope.
    sd_bus_slot_unref(match);
}

TEST_F(DBusMenuTest, AboutToShowLetsTheOwnerRefreshTheItems) {
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    // Both are shared with the bus thread, where the handler runs, and so are atomic.
    std::atomic<int> asked{0};
    std::atomic<bool> magnifier{false};
    ASSERT_TRUE(fServer->Run([&] {
        fServer->Menu().SetAboutToShow([&] {
            asked++;
            // The handler replaces the items each time, and whether they differ from the old ones
            // decides the answer: the same choice of tool gives 0, the other one gives 1.
            fServer->Menu().SetItems(TrayItems(magnifier));
        });
    }));
    auto aboutToShow = [&](int32 id, int* needUpdate) {
        Reply reply = Call("AboutToShow",
                           [&](sd_bus_message* m) { return sd_bus_message_append(m, "i", id); });
        if (reply.message) {
            EXPECT_GE(sd_bus_message_read(reply.message, "b", needUpdate), 0);
        }
        return reply.error;
    };
    int needUpdate = -1;
    EXPECT_EQ(aboutToShow(0, &needUpdate), "");
    EXPECT_EQ(needUpdate, 0);
    magnifier = true;
    EXPECT_EQ(aboutToShow(0, &needUpdate), "");
    EXPECT_EQ(needUpdate, 1);
    EXPECT_EQ(Layout().children[1].properties.at("toggle-state"), DBusMenuValue(int32(1)));
    EXPECT_EQ(aboutToShow(42, &needUpdate), SD_BUS_ERROR_INVALID_ARGS);
    // Still 2 after three calls: an unknown id is refused without asking the owner.
    EXPECT_EQ(asked, 2);

    // A host that sends "opened" instead of calling AboutToShow.
    ASSERT_EQ(Event(0, "opened").error, "");
    EXPECT_EQ(asked, 3);

    // Switched back so that the group call below finds a change to report; with the same items id
    // 0 would not be listed as updated.
    magnifier = false;
    Reply group = Call("AboutToShowGroup", [&](sd_bus_message* m) {
        return AppendIds(m, {0, 99});
    });
    ASSERT_EQ(group.error, "");
    std::vector<int32> updated, unknown;
    // The reply holds two arrays that must be read in this order, the ids needing an update and
    // then the ids not known.
    ASSERT_GE(read_ids(group.message, &updated), 0);
    ASSERT_GE(read_ids(group.message, &unknown), 0);
    EXPECT_EQ(updated, (std::vector<int32>{0}));
    EXPECT_EQ(unknown, (std::vector<int32>{99}));
    EXPECT_EQ(Call("AboutToShowGroup", [&](sd_bus_message* m) { return AppendIds(m, {7}); }).error,
              SD_BUS_ERROR_INVALID_ARGS);
}

TEST_F(DBusMenuTest, BadCallsGetErrorsAndTheMenuServesOn) {
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    // Five items make 5 the last id, so 6 is the first one past the end.
    EXPECT_EQ(GetLayout(6, -1).error, SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(GetLayout(-1, -1).error, SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(Event(6, "clicked").error, SD_BUS_ERROR_INVALID_ARGS);
    // The lowest int32, the far edge for any arithmetic on ids. It is written as a subtraction
    // because 2147483648 does not fit an int before the minus sign is applied.
    EXPECT_EQ(Event(-2147483647 - 1, "clicked").error, SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(Call("GetProperty",
                   [](sd_bus_message* m) {
                       return sd_bus_message_append(m, "is", 1, "no-such-property");
                   })
                  .error,
              SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(Call("GetProperty",
                   [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 17, "label"); })
                  .error,
              SD_BUS_ERROR_INVALID_ARGS);
    EXPECT_EQ(Call("GetGroupProperties",
                   [](sd_bus_message* m) {
                       // For an array the count comes first: one id, 40. The "as" with a count of
                       // 0 below is an empty list of names.
                       int r = sd_bus_message_append(m, "ai", 1, 40);
                       return r < 0 ? r : sd_bus_message_append(m, "as", 0);
                   })
                  .error,
              SD_BUS_ERROR_INVALID_ARGS);

    // Arguments of the wrong types, or none.
    const std::pair<const char*, std::function<int(sd_bus_message*)>> wrongTypes[] = {
        {"GetLayout",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "sis", "0", 1, ""); }},
        {"GetLayout", nullptr},
        {"Event", [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 1, "clicked"); }},
        {"Event", [](sd_bus_message* m) { return sd_bus_message_append(m, "iiiu", 1, 2, 3, 4u); }},
        {"EventGroup", [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 1, 1); }},
        {"AboutToShow", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "0"); }},
        {"GetProperty", [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 1); }},
    };
    for (const auto& [method, append] : wrongTypes) {
        SCOPED_TRACE(method);
        EXPECT_EQ(Call(method, append).error, SD_BUS_ERROR_INVALID_ARGS);
    }
    EXPECT_EQ(Call("NoSuchMethod", nullptr).error, SD_BUS_ERROR_UNKNOWN_METHOD);
    // None of the refused events may have reached the click callback, not even those that name
    // "clicked".
    EXPECT_TRUE(fServer->Clicks().empty());
    EXPECT_EQ(Layout().children.size(), 5u);
}

TEST_F(DBusMenuTest, PublishAndDestructionAddAndRemoveTheObject) {
    // The object is made but cannot be registered. The next Serve replaces it, so this failure
    // must leave the connection usable.
    EXPECT_EQ(fServer->Serve(TrayItems(), "not a path"), B_BAD_VALUE);
    ASSERT_EQ(fServer->Serve(TrayItems()), B_OK);
    status_t again = B_OK;
    ASSERT_TRUE(fServer->Run([&] { again = fServer->Menu().Publish(); }));
    // Publishing twice is refused, and the layout fetched next shows that the first registration
    // still stands.
    EXPECT_EQ(again, B_NOT_ALLOWED);
    EXPECT_EQ(Layout().children.size(), 5u);

    // A second menu on another path is served beside the first.
    std::unique_ptr<DBusMenu> other;
    ASSERT_TRUE(fServer->Run([&] {
        // Made without a click callback, and on the bus thread because it shares the connection
        // with the first menu. It is also destroyed there, below, while the loop still runs.
        other = std::make_unique<DBusMenu>(fServer->Bus(), "/Other", nullptr);
        other->SetItems({{.label = "Alone"}});
        again = other->Publish();
    }));
    ASSERT_EQ(again, B_OK);
    Node root;
    Reply reply = Call(
        "GetLayout", [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, -1, 0); },
        "/Other");
    ASSERT_EQ(reply.error, "");
    // Steps over the revision, which comes before the tree in the reply.
    ASSERT_GE(sd_bus_message_skip(reply.message, "u"), 0);
    ASSERT_GE(read_node(reply.message, &root), 0);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].properties.at("label"), DBusMenuValue(std::string("Alone")));
    EXPECT_EQ(Event(1, "clicked").error, "");  // the first menu's click, not the other's

    ASSERT_TRUE(fServer->Run([&] { other.reset(); }));
    const std::string gone =
        Call(
            "GetLayout",
            [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, -1, 0); }, "/Other")
            .error;
    // Only that the call fails is checked, not which error a path without a menu gives.
    EXPECT_NE(gone, "");
    EXPECT_EQ(Layout().children.size(), 5u);
}

// --- The snapshot of a kit menu

TEST(DBusMenuSnapshotTest, TakesLabelsStatesMarksAndSeparators) {
    BMenu menu("config");
    auto* eyedropper = new BMenuItem("Use Eyedropper", new BMessage('Tued'));
    eyedropper->SetMarked(true);
    ASSERT_TRUE(menu.AddItem(eyedropper));
    ASSERT_TRUE(menu.AddItem(new BMenuItem("Use Mag", new BMessage('Tumf'))));
    ASSERT_TRUE(menu.AddSeparatorItem());
    auto* settings = new BMenuItem("Settings...", new BMessage('Tops'));
    settings->SetEnabled(false);
    ASSERT_TRUE(menu.AddItem(settings));
    ASSERT_TRUE(menu.AddItem(new BMenuItem("Remove_from tray", nullptr)));

    // The snapshot keeps labels as they are, with the single underscore of "Remove_from tray";
    // doubling belongs to what is sent to a host. A separator comes out disabled and with no
    // label.
    const std::vector<DBusMenuItem> plain = {
        {.label = "Use Eyedropper", .marked = true},
        {.label = "Use Mag"},
        {.label = "", .enabled = false, .separator = true},
        {.label = "Settings...", .enabled = false},
        {.label = "Remove_from tray"},
    };
    EXPECT_EQ(dbus_menu_snapshot(menu), plain);

    menu.SetRadioMode(true);
    std::vector<DBusMenuItem> radio = plain;
    // Radio mode belongs to the menu as a whole, so each item takes it on except separators. Marks
    // and enabled states stay as they were.
    for (DBusMenuItem& item : radio) item.radio = !item.separator;
    EXPECT_EQ(dbus_menu_snapshot(menu), radio);

    // Disabling the menu overrides the items' own states: those that were enabled come out
    // disabled as well.
    menu.SetEnabled(false);
    for (const DBusMenuItem& item : dbus_menu_snapshot(menu)) {
        EXPECT_FALSE(item.enabled);
    }

    EXPECT_TRUE(dbus_menu_snapshot(BMenu("empty")).empty());
}

TEST(DBusMenuSnapshotTest, LabelsDoubleEveryUnderscore) {
    // Each underscore is doubled by itself and runs are not merged: in "a_b__c" the one becomes
    // two and the two become four.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"Plain", "Plain"}, {"_", "__"}, {"a_b__c", "a__b____c"}, {"end_", "end__"}};
    for (const auto& [label, escaped] : cases) EXPECT_EQ(dbus_menu_escape_label(label), escaped);
}

}  // namespace
