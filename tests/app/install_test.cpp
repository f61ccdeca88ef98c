// The built program file and its installation: the identity it carries, read back by the kit;
// `cmake --install` into a staging folder under an awkward prefix, the installed program run
// through its link, the desktop entry's Exec line, and scripts/uninstall taking it all away.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/fire_up.h"
#include "kit/app/app_file_info.h"
#include "kit/graphics/bitmap.h"
#include "kit/storage/file.h"
#include "kit/support/data_io.h"
#include "kit/translation/png_codec.h"
#include "settings/spyglint_settings.h"
#include "tests/app/app_fixtures.h"
#include "tests/support/desktop_exec_parser.h"
#include "tests/support/scoped_env.h"

using kit::PngCodec;

namespace {

namespace fs = std::filesystem;

// An unset variable comes back as an empty string, since building a std::string from a null
// pointer is undefined; callers need only test for empty.
std::string from_environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Runs `argv` with `environment` to its end; its exit status, or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is thrown away. Standard error is still the test's own, so a failing
    // step can say why in the test log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The name is looked up in this process's PATH, while the child gets `environment` and nothing
    // else. The call returns an error number rather than setting errno, hence the test against 0.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class InstalledProgram : public testing::Test {
protected:
    void SetUp() override {
        build = from_environment("SPYGLINT_BINARY_DIR");
        source = from_environment("SPYGLINT_SOURCE_DIR");
        ASSERT_FALSE(build.empty() || source.empty()) << "run through ctest, which names the build";
        program = build + "/spyglint";
        ASSERT_TRUE(fs::exists(program)) << program << " is built with the tests";
    }
    std::string build, source, program;
};

TEST_F(InstalledProgram, TheProgramFileCarriesItsIdentity) {
    BFile file(program.c_str(), B_READ_ONLY);
    BAppFileInfo info(&file);
    ASSERT_EQ(info.InitCheck(), B_OK);
    char text[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetSignature(text), B_OK);
    EXPECT_STREQ(text, SPYGLINT_SIGNATURE);
    ASSERT_EQ(info.GetType(text), B_OK);
    EXPECT_STREQ(text, "application/x-vnd.Be-elfexecutable");
    BMessage types;
    ASSERT_EQ(info.GetSupportedTypes(&types), B_OK);
    EXPECT_TRUE(types.IsEmpty());
    version_info version;
    ASSERT_EQ(info.GetVersionInfo(&version, B_APP_VERSION), B_OK);
    // The project's version, as CMake has it.
    EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.middle) + "." +
                  std::to_string(version.minor),
              from_environment("SPYGLINT_VERSION"));
    EXPECT_STREQ(version.short_info, "Deskbar based magnifier and eyedropper");

    // The icons are the committed pictures, byte for byte.
    for (int32 side : {B_MINI_ICON, B_LARGE_ICON}) {
        // `side` selects the icon, gives its expected width and height and names the picture: 16
        // means spyglint-16.png.
        SCOPED_TRACE(side);
        BMallocIO png;
        ASSERT_EQ(info.GetIcon(&png, side), B_OK);
        std::unique_ptr<BBitmap> icon = PngCodec::DecodeMemory(png.Buffer(), png.BufferLength());
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->Width(), side);
        EXPECT_EQ(icon->Height(), side);
        // A picture that cannot be opened reads as no bytes at all, which cannot equal the icon,
        // since that has just been decoded from its buffer.
        std::ifstream committed(source + "/icons/spyglint-" + std::to_string(side) + ".png",
                                std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(committed)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(std::string(static_cast<const char*>(png.Buffer()), png.BufferLength()), bytes);
    }
}

TEST_F(InstalledProgram, InstallsBesideItsPicturesRunsThroughItsLinkAndUninstalls) {
    app_testing::ScratchFolder temp;
    const std::string stage = temp / "stage";
    // Blanks, quotes, a dollar sign and a percent sign: each needs its own escape in Exec.
    const std::string prefix = "/opt/spy glint's \"tools\" $HOME 100%";
    // cmake puts DESTDIR in front of the prefix when it writes files, without making it part of
    // the prefix, which is why the Exec line below is compared with the unstaged path.
    const std::vector<std::string> environment = {"PATH=" + from_environment("PATH"),
                                                  "DESTDIR=" + stage, "HOME=" + temp.Path()};
    ASSERT_EQ(run({"cmake", "--install", build, "--prefix", prefix}, environment), 0);

    // Joined as strings: the prefix is absolute, so joining the two as paths with `/` would drop
    // the stage and leave a folder under /opt.
    const fs::path root = stage + prefix;
    for (const char* file :
         {"lib/spyglint/spyglint", "lib/spyglint/icons/spyglint8.png",
          "lib/spyglint/icons/icon_magnifier.png", "lib/spyglint/icons/icon_eyedropper.png",
          "share/icons/hicolor/16x16/apps/spyglint.png",
          "share/icons/hicolor/32x32/apps/spyglint.png",
          "share/icons/hicolor/48x48/apps/spyglint.png", "share/applications/spyglint.desktop",
          "share/metainfo/com.quorvane.spyglint.metainfo.xml", "share/man/man1/spyglint.1"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    // This must hold before the next line, as read_symlink throws on anything but a link. The
    // relative target is followed from bin, so it leads to lib/spyglint under the stage as well as
    // under the final prefix.
    ASSERT_TRUE(fs::is_symlink(root / "bin/spyglint"));
    EXPECT_EQ(fs::read_symlink(root / "bin/spyglint"), "../lib/spyglint/spyglint");

    // The entry starts the installed program, by its final path.
    const std::string exec = testing_support::desktop_entry_value(
        (root / "share/applications/spyglint.desktop").string(), "Exec");
    std::vector<std::string> words;
    EXPECT_TRUE(testing_support::parse_desktop_exec(exec, &words)) << exec;
    // One word is expected: a blank left unquoted would split the path, and a lone percent sign
    // would read as the start of a field code.
    EXPECT_EQ(words, std::vector<std::string>{prefix + "/bin/spyglint"}) << exec;

    // Started through the link, the program records its own folder, where its pictures are.
    const std::string config = temp / "config";
    // `run` waits without a time limit, so the program has to end by itself here.
    ASSERT_EQ(
        run({(root / "bin/spyglint").string(), "-h"},
            {"HOME=" + temp.Path(), "XDG_CONFIG_HOME=" + config, "XDG_RUNTIME_DIR=" + temp.Path()}),
        0);
    {
        // Declared before the settings and so destroyed after them: the settings object is built
        // and goes away while the scratch config folder is in force.
        testing_support::ScopedEnv configHome("XDG_CONFIG_HOME", config);
        SpyglintSettings settings;
        ASSERT_NE(settings.AppPath().Path(), nullptr);
        EXPECT_EQ(std::string(settings.AppPath().Path()), (root / "lib/spyglint").string());
    }

    ASSERT_EQ(run({source + "/scripts/uninstall", root.string()}, environment), 0);
    // Folders may stay, but links count: is_directory follows a link, and bin/spyglint with its
    // target gone is no directory, so it would be listed.
    std::vector<std::string> left;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (!item.is_directory()) left.push_back(item.path().string());
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
