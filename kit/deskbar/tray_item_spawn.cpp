/*
 * Runs a program through posix_spawn with a fixed descriptor layout, signal state and working
 * folder. The spawn function checks its descriptors, builds the argument array, and passes both to
 * the call with a settings object that lives until it returns.
 */
#include "kit/deskbar/tray_item_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "kit/storage/errno_status.h"

namespace kit {

namespace {

// posix_spawn's settings, freed with their owner.
class SpawnSettings {
public:
    SpawnSettings(int channel, int errors, bool newSession) {
        posix_spawn_file_actions_init(&fActions);
        // Standard error first: `errors` may be the descriptor that the channel then takes over.
        // A descriptor put onto its own number loses its close-on-exec flag, and so stays open.
        if (errors >= 0)
            posix_spawn_file_actions_adddup2(&fActions, errors, 2);
        else
            posix_spawn_file_actions_addopen(&fActions, 2, "/dev/null", O_WRONLY, 0);
        // Errors 3 with channel 7: 3 has gone to 2 before 7 overwrites it here.
        posix_spawn_file_actions_adddup2(&fActions, channel, kTrayChannelFd);
        posix_spawn_file_actions_addopen(&fActions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fActions, 1, "/dev/null", O_WRONLY, 0);
        // Must follow the duplications, whose sources may be numbered above the channel: with
        // channel 7 and errors 9, both originals are closed here, their copies on 3 and 2 stay.
        posix_spawn_file_actions_addclosefrom_np(&fActions, kTrayChannelFd + 1);
        // The program is executed after this step, so a relative path in args[0] would be looked
        // up from "/".
        posix_spawn_file_actions_addchdir_np(&fActions, "/");

        posix_spawnattr_init(&fAttributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // The action of these two cannot be changed.
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&fAttributes, &none);
        posix_spawnattr_setsigdefault(&fAttributes, &all);
        // Ignored and blocked signals outlive an exec; the two sets above take effect only through
        // these flags.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (newSession) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&fAttributes, flags);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&fAttributes);
        posix_spawn_file_actions_destroy(&fActions);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &fActions; }
    const posix_spawnattr_t* Attributes() const { return &fAttributes; }

private:
    posix_spawn_file_actions_t fActions;
    posix_spawnattr_t fAttributes;
};

}  // namespace

status_t spawn_tray_process(const std::vector<std::string>& args, int channel, int errors,
                            bool newSession, pid_t* pid) {
    // Channel 2 is refused as well, since standard error is replaced before the channel is
    // duplicated.
    if (args.empty() || channel < 3 || errors == 0 || errors == 1 || !pid) return B_BAD_VALUE;
    std::vector<std::string> strings = args;
    std::vector<char*> argv;
    // The pointers lead into `strings`, which must stay unchanged until the spawn returns.
    for (std::string& arg : strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    SpawnSettings settings(channel, errors, newSession);
    const int error = ::posix_spawn(pid, strings[0].c_str(), settings.Actions(),
                                    settings.Attributes(), argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno.
    return error == 0 ? B_OK : status_from_errno(error);
}

}  // namespace kit
