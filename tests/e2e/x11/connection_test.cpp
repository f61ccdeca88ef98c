// The connection's ends: a server that goes away ends the program cleanly with one line and a
// failure status, also when the program's write is what finds it gone; no server at all is said
// in one line naming the display tried.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/e2e/x11/x11_e2e.h"

// POSIX leaves it to the program to declare this null-terminated array of "NAME=value" strings.
extern char** environ;

namespace e2e {
namespace {

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int CountLinesOf(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// How a program must end once its server is gone: status 1 (never a signal) with the one line.
void ExpectTheOneLineAndStatusOne(ProgramUnderTest& program, const std::string& display) {
    std::optional<int> status = program.Process().Wait(std::chrono::seconds(15));
    ASSERT_TRUE(status) << "the program hangs after losing its server\n" << program.Output();
    EXPECT_EQ(*status, 1) << (*status > 128 ? "ended by signal " + std::to_string(*status - 128)
                                            : std::string())
                          << "\n"
                          << program.Output();
    const std::string output = program.Output();
    const std::string line =
        "x11_kit_program: lost the connection to the X server on \"" + display + "\"";
    EXPECT_NE(output.find(line), std::string::npos) << output;
    size_t first = output.find("lost the connection");
    EXPECT_EQ(output.find("lost the connection", first + 1), std::string::npos) << "said once\n"
                                                                                << output;
}

// Passes the bytes of each connection to a display of its own on to the session's server, until
// told to stop taking what the programs send: their connections stay open, their next write
// fails (EPIPE), as a write does that meets a server which has just gone.
class DeafProxy {
public:
    explicit DeafProxy(const std::string& server) : server_("/tmp/.X11-unix/X" + server.substr(1)) {
        // A display number that no server holds, kept from the ones that start meanwhile by
        // its lock file, as X servers keep theirs.
        for (int number = 5000 + getpid() % 1000; number < 7000 && listener_ < 0; ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            char pid[16];
            snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
            const bool written = write(fd, pid, 11) == 11;
            close(fd);
            const int listener = Listen(path);
            if (!written || listener < 0) {
                unlink(lock.c_str());
                continue;
            }
            listener_ = listener;
            lock_ = lock;
            path_ = path;
            display_ = ":" + std::to_string(number);
        }
        if (listener_ >= 0 && pipe2(wake_, O_CLOEXEC) == 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~DeafProxy() {
        if (thread_.joinable()) {
            stop_ = true;
            (void)!write(wake_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0) close(fd);
        if (!path_.empty()) unlink(path_.c_str());
        if (!lock_.empty()) unlink(lock_.c_str());
    }

    bool Started() const { return thread_.joinable(); }
    const std::string& display() const { return display_; }
    int Connections() {
        std::lock_guard<std::mutex> lock(lock_pairs_);
        return int(pairs_.size());
    }
    // From now on nothing the programs send is read, and their sockets say so.
    void StopReading() {
        std::lock_guard<std::mutex> lock(lock_pairs_);
        deaf_ = true;
        for (const Pair& pair : pairs_) shutdown(pair.program, SHUT_RD);
        (void)!write(wake_[1], "x", 1);
    }

private:
    struct Pair {
        int program, server;
    };

    static int Listen(const std::string& path) {
        if (access(path.c_str(), F_OK) == 0) return -1;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, 8) == 0)
            return fd;
        if (fd >= 0) close(fd);
        return -1;
    }

    static int Connect(const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0) close(fd);
        return -1;
    }

    // Copies what `from` has into `to`; false at its end.
    static bool Pass(int from, int to) {
        char buffer[65536];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0) return false;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    void Run() {
        while (!stop_) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            std::vector<Pair> pairs;
            {
                std::lock_guard<std::mutex> lock(lock_pairs_);
                pairs = pairs_;
                for (const Pair& pair : pairs) {
                    fds.push_back({pair.server, POLLIN, 0});
                    fds.push_back({pair.program, short(deaf_ ? 0 : POLLIN), 0});
                }
            }
            if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) continue;
            if (fds[0].revents) {
                char drained[16];
                (void)!read(wake_[0], drained, sizeof drained);
            }
            if (fds[1].revents & POLLIN) {
                const int program = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = program >= 0 ? Connect(server_) : -1;
                std::lock_guard<std::mutex> lock(lock_pairs_);
                if (server >= 0)
                    pairs_.push_back({program, server});
                else if (program >= 0)
                    close(program);
            }
            for (size_t i = 0; i < pairs.size(); ++i) {
                const pollfd& server = fds[2 + 2 * i];
                const pollfd& program = fds[3 + 2 * i];
                bool open = true;
                if (server.revents) open = Pass(pairs[i].server, pairs[i].program);
                std::lock_guard<std::mutex> lock(lock_pairs_);
                // A read that ends at the deaf side is that side's shutdown, not the program's.
                if (open && (program.revents & POLLIN) && !deaf_)
                    open = Pass(pairs[i].program, pairs[i].server);
                if (open) continue;
                close(pairs[i].program);
                close(pairs[i].server);
                std::erase_if(pairs_, [&](const Pair& p) { return p.server == pairs[i].server; });
            }
        }
        for (const Pair& pair : pairs_) {
            close(pair.program);
            close(pair.server);
        }
    }

    std::string server_, lock_, path_, display_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::mutex lock_pairs_;
    std::vector<Pair> pairs_;  // under lock_pairs_
    bool deaf_ = false;        // under lock_pairs_
    std::thread thread_;
};

TEST(X11Connection, AServerThatGoesAwayEndsTheProgramWithOneLine) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main", "--window",
                   "name=Tool,look=noborder,feel=floating-all,frame=500:300:60:60,pointer",
                   "--tray", "Icon"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    // The program is busy writing when the server goes: it answers a stream of pings.
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = session->probe().FindWindowByName("Main")) != 0; }));
    XProbe pinger(session->display());
    const uint32_t ping = pinger.Atom("_NET_WM_PING");
    std::atomic<int> sent{0};
    std::thread pings([&] {
        while (pinger.SendTo(window, "WM_PROTOCOLS", {ping, 0, window})) ++sent;
    });
    EXPECT_TRUE(WaitFor([&] { return sent > 200; }));
    session->KillServer();
    pings.join();
    ExpectTheOneLineAndStatusOne(program, session->display());
}

// The program writes (its answer to a ping) into a connection whose server end has stopped
// reading: the write fails, and the program ends as on any other loss.
TEST(X11Connection, AWriteThatFindsTheServerGoneEndsTheProgramWithOneLine) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    DeafProxy proxy(session->display());
    ASSERT_TRUE(proxy.Started());
    // "env" gives the program the proxy's display in place of the session's.
    ProgramUnderTest program(*session, {"env", "DISPLAY=" + proxy.display(), KitProgram(),
                                        "--window", "name=Main,frame=10:10:60:40"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = session->probe().FindWindowByName("Main")) != 0; }));
    // Through the proxy in both directions.
    ASSERT_TRUE(session->probe().Ping(window, std::chrono::seconds(5))) << program.Output();
    ASSERT_GT(proxy.Connections(), 0);
    proxy.StopReading();
    // A ping, which the program answers.
    XProbe& probe = session->probe();
    ASSERT_TRUE(probe.SendTo(window, "WM_PROTOCOLS", {probe.Atom("_NET_WM_PING"), 0, window}));
    ExpectTheOneLineAndStatusOne(program, proxy.display());
}

TEST(X11Connection, WithoutAServerTheProgramSaysWhichDisplayItTriedAndFails) {
    // The inherited environment without DISPLAY, so that each case alone decides whether the
    // program sees one.
    std::vector<std::string> base;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("DISPLAY=", 0) != 0) base.emplace_back(*entry);
    // A display number no server listens on.
    int number = 4700;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
    struct Case {
        std::vector<std::string> extra;
        // Text the error must contain; for display 4700 it is ":4700" with its quotes, so a longer
        // number does not match.
        std::string mention;
    } cases[] = {
        {{"DISPLAY=:" + std::to_string(number)}, "\":" + std::to_string(number) + "\""},
        {{}, "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = base;
        env.insert(env.end(), c.extra.begin(), c.extra.end());
        CommandResult run =
            RunCommand({KitProgram(), "--window", "name=Main"}, env, std::chrono::seconds(10));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(CountLinesOf(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace e2e
