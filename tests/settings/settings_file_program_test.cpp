// The settings file as the built program meets it: `spyglint -h` (which loads and saves the
// settings at start, prints its usage and quits, with no display) run in a private home over
// settings files that are missing, fine, corrupt, unreadable, read-only, in a read-only folder, not
// files at all, or beside temporary files of other saves; its lines, its exit status and the
// file afterwards.
//
// File modes mean nothing to root, so when the test runs as root the program runs as "nobody"
// (uid 65534) over a home that belongs to that user, and every case sees what a user would.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/app/message.h"
#include "kit/storage/atomic_file.h"
#include "kit/storage/file.h"
#include "kit/storage/path.h"
#include "kit/support/data_io.h"
#include "tests/support/file_system.h"
#include "tests/support/poll.h"

namespace {

using testing_support::ListFolder;
using testing_support::ModeOf;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

constexpr char kFileName[] = "x-vnd.quorvane.Spyglint_settings";
constexpr char kNoItem[] = "Unable to remove Spyglint from BDeskbar\n";
constexpr char kUnable[] =
    "SpyglintSettings::SpyglintSettings()\nUnable to open settings file (either corrupted or "
    "doesn't exist), using defaults.\n";
constexpr char kWriteError[] = "Error occurred writing settings\n";
constexpr char kUsage[] =
    "\nUsage: Spyglint [options]\n"
    "\t--deskbar\twill not open window, will just put Spyglint into tray\n"
    "\t--persist will put Spyglint into tray such that it remains between bootings\n";
constexpr uid_t kNobody = 65534;

struct Result {
    int status = -1;  // exit status, 128 + signal, or -1 when it had to be killed
    std::string out;
    std::string err;
};

// A settings file holding `level` and the application path `/opt/spyglint`.
std::string StoredFile(double level) {
    BMessage message;
    EXPECT_EQ(message.AddBool("eye_hex", true), B_OK);
    EXPECT_EQ(message.AddBool("eye_click_to_quit", false), B_OK);
    EXPECT_EQ(message.AddBool("mag_click_to_quit", true), B_OK);
    EXPECT_EQ(message.AddRect("mag_window", BRect(0, 0, 64, 48)), B_OK);
    EXPECT_EQ(message.AddDouble("mag_level", level), B_OK);
    BPath path("/opt/spyglint");
    EXPECT_EQ(message.AddFlat("spyglint_app_path", &path, 1), B_OK);
    BMallocIO bytes;
    EXPECT_EQ(message.Flatten(&bytes), B_OK);
    return std::string(static_cast<const char*>(bytes.Buffer()), bytes.BufferLength());
}

// The level and application folder that the file at `path` holds; level -1 when unreadable.
std::pair<double, std::string> LevelAndFolder(const std::string& path) {
    BFile file(path.c_str(), B_READ_ONLY);
    BMessage message;
    double level = -1;
    BPath folder;
    if (message.Unflatten(&file) != B_OK || message.FindDouble("mag_level", &level) != B_OK ||
        message.FindFlat("spyglint_app_path", &folder) != B_OK)
        return {-1, ""};
    return {level, folder.Path() ? folder.Path() : ""};
}

// A child that starts replacing `path` and waits with its temporary file open until told, over
// a pipe, to give up: a save of another process still running.
class RunningSave {
public:
    explicit RunningSave(const std::string& path) {
        int ready[2], go[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            close(ready[0]);
            close(go[1]);
            BAtomicFile replacement;
            char byte = 0;
            if (replacement.SetTo(path.c_str()) != B_OK || write(ready[1], "r", 1) != 1) _exit(1);
            (void)read(go[0], &byte, 1);
            replacement.Abandon();
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        fGo = go[1];
        char byte = 0;
        fStarted = fPid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    RunningSave(const RunningSave&) = delete;
    RunningSave& operator=(const RunningSave&) = delete;
    ~RunningSave() { (void)Finish(); }

    bool Started() const { return fStarted; }
    // Lets the child give up its replacement; true when it ended well.
    bool Finish() {
        if (fPid <= 0) return false;
        close(fGo);
        int status = 0;
        const bool ended = waitpid(fPid, &status, 0) == fPid;
        fPid = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Kills the child in the middle of its replacement; true when it died of it.
    bool Kill() {
        if (fPid <= 0 || kill(fPid, SIGKILL) != 0) return false;
        int status = 0;
        const bool ended = waitpid(fPid, &status, 0) == fPid;
        fPid = -1;
        close(fGo);
        fGo = -1;
        return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t fPid = -1;
    int fGo = -1;
    bool fStarted = false;
};

class SettingsFileProgramTest : public testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("SPYGLINT_BINARY_DIR");
        ASSERT_NE(build, nullptr) << "run through ctest, which names the build";
        fBuild = std::filesystem::canonical(build).string();
        fProgram = fBuild + "/spyglint";
        ASSERT_TRUE(std::filesystem::is_regular_file(fProgram)) << fProgram;
        ASSERT_FALSE(fScratch.Path().empty());
        for (const std::string& folder : {fHome, fConfig, fRuntime})
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
        // A build below a folder that only root may enter (/root, say) cannot be run by the
        // other user: a copy of the program in the scratch folder serves instead.
        if (geteuid() == 0 && !NobodyCanRun(fProgram)) {
            fBuild = fScratch / "bin";
            ASSERT_EQ(mkdir(fBuild.c_str(), 0755), 0);
            std::filesystem::copy_file(fProgram, fBuild + "/spyglint");
            fProgram = fBuild + "/spyglint";
        }
    }

    static bool NobodyCanRun(const std::string& program) {
        const pid_t child = fork();
        if (child == 0) {
            const bool can = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                             setuid(kNobody) == 0 && access(program.c_str(), X_OK) == 0;
            _exit(can ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // Runs `spyglint -h` in the private home, as another user when this test is root; the
    // program must end within a bounded time.
    Result RunProgram() {
        if (geteuid() == 0) GiveToNobody(fScratch.Path());
        const std::string outPath = fScratch / "out", errPath = fScratch / "err";
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<std::string> environment = {"HOME=" + fHome, "XDG_CONFIG_HOME=" + fConfig,
                                                "XDG_RUNTIME_DIR=" + fRuntime};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        std::vector<char*> env;
        for (std::string& entry : environment) env.push_back(entry.data());
        env.push_back(nullptr);
        std::string argv0 = "spyglint", option = "-h";
        char* argv[] = {argv0.data(), option.data(), nullptr};

        Result result;
        const pid_t child = fork();
        if (child == 0) {
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(125);
            execve(fProgram.c_str(), argv, env.data());
            _exit(126);
        }
        close(out);
        close(err);
        if (child < 0) return result;
        int status = 0;
        const bool ended =
            testing_support::poll_until([&] { return waitpid(child, &status, WNOHANG) == child; },
                                        20'000'000, std::chrono::microseconds(1000));
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        result.out = ReadWholeFile(outPath);
        result.err = ReadWholeFile(errPath);
        return result;
    }

    // What the program says on standard error about the settings file.
    std::string CannotRead(const char* reason) const {
        return "spyglint: the settings file " + fFile + " cannot be read (" + reason +
               "); it is left as it is\n";
    }
    std::string CannotSave(const char* reason) const {
        return "spyglint: the settings could not be saved to " + fFile + " (" + reason + ")\n";
    }

    // The home and all in it become the other user's, as their own files would be.
    static void GiveToNobody(const std::string& root) {
        ASSERT_EQ(lchown(root.c_str(), kNobody, kNobody), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }

    ScratchFolder fScratch;
    std::string fHome = fScratch / "home";
    std::string fConfig = fHome + "/config";
    std::string fRuntime = fHome + "/run";
    std::string fFile = fConfig + "/" + kFileName;
    std::string fBuild, fProgram;
};

TEST_F(SettingsFileProgramTest, EachKindOfSettingsFile) {
    const std::string stored = StoredFile(5.0);
    // Saved: the file holds `level` and the program's own folder, and nothing else is beside it.
    auto saved = [&](double level) {
        return [this, level] {
            EXPECT_EQ(LevelAndFolder(fFile), std::make_pair(level, fBuild));
            EXPECT_EQ(ModeOf(fFile), 0600);
            EXPECT_EQ(ListFolder(fConfig), std::vector<std::string>{kFileName});
        };
    };
    // Not saved: the file is byte for byte what it was, with its mode.
    auto kept = [&](int mode) {
        return [this, &stored, mode] {
            EXPECT_EQ(ReadWholeFile(fFile), stored);
            EXPECT_EQ(ModeOf(fFile), mode);
            EXPECT_EQ(ListFolder(fConfig), std::vector<std::string>{kFileName});
        };
    };
    auto write = [&](int mode) {
        return [this, &stored, mode] {
            WriteWholeFile(fFile, stored);
            ASSERT_EQ(chmod(fFile.c_str(), mode), 0);
        };
    };
    std::unique_ptr<RunningSave> running;

    struct Case {
        const char* name;
        std::function<void()> make;
        std::string out;
        std::string err;
        std::function<void()> check;
    };
    const std::string unable = std::string(kNoItem) + kUnable;
    const Case cases[] = {
        {"no file", [] {}, unable + kUsage, "", saved(3.0)},
        {"a good file", write(0600), std::string(kNoItem) + kUsage, "", saved(5.0)},
        {"a corrupt file", [&] { WriteWholeFile(fFile, "not a settings file"); }, unable + kUsage,
         "", saved(3.0)},
        // Mode 0200 is how another user's file looks: there, but not readable.
        {"a file that cannot be read", write(0200), unable + kWriteError + kUsage,
         CannotRead("permission denied"), kept(0200)},
        {"a read-only file", write(0400), std::string(kNoItem) + kWriteError + kUsage,
         CannotSave("permission denied"), kept(0400)},
        // As on a read-only file system: the file reads, nothing can be made beside it.
        {"a read-only folder",
         [&] {
             write(0600)();
             ASSERT_EQ(chmod(fConfig.c_str(), 0500), 0);
         },
         std::string(kNoItem) + kWriteError + kUsage, CannotSave("permission denied"),
         [&] {
             kept(0600)();
             ASSERT_EQ(chmod(fConfig.c_str(), 0700), 0);
         }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(fFile.c_str(), 0600), 0); },
         unable + kWriteError + kUsage, CannotRead("not a regular file"),
         [&] {
             struct stat info;
             ASSERT_EQ(stat(fFile.c_str(), &info), 0);
             EXPECT_TRUE(S_ISFIFO(info.st_mode));
         }},
        {"a folder", [&] { ASSERT_EQ(mkdir(fFile.c_str(), 0700), 0); },
         unable + kWriteError + kUsage, CannotRead("is a directory"),
         [&] { EXPECT_TRUE(std::filesystem::is_directory(fFile)); }},
        {"temporary files of saves that were killed",
         [&] {
             write(0600)();
             // Live together, so that none of them takes another's file for abandoned.
             RunningSave saves[3] = {RunningSave(fFile), RunningSave(fFile), RunningSave(fFile)};
             for (RunningSave& save : saves) {
                 ASSERT_TRUE(save.Started());
                 ASSERT_TRUE(save.Kill());
             }
             ASSERT_EQ(ListFolder(fConfig).size(), 4u);
         },
         std::string(kNoItem) + kUsage, "", saved(5.0)},
        {"the temporary file of a save still running",
         [&] {
             write(0600)();
             running = std::make_unique<RunningSave>(fFile);
             ASSERT_TRUE(running->Started());
         },
         std::string(kNoItem) + kUsage, "",
         [&] {
             EXPECT_EQ(LevelAndFolder(fFile), std::make_pair(5.0, fBuild));
             EXPECT_EQ(ListFolder(fConfig).size(), 2u) << "the running save's file is kept";
             EXPECT_TRUE(running->Finish()) << "the running save could not give up its file";
             EXPECT_EQ(ListFolder(fConfig), std::vector<std::string>{kFileName});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fConfig);
        ASSERT_EQ(mkdir(fConfig.c_str(), 0700), 0);
        c.make();
        const Result result = RunProgram();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        c.check();
    }
}

}  // namespace
