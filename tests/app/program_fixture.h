// A fixture for tests that run the program's windows on the headless display: private settings
// and runtime folders for the length of each test, with the settings file already written, so
// that no test reads or writes the user's own files and the store prints nothing.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/spyglint_settings.h"
#include "tests/app/app_fixtures.h"
#include "tests/support/headless.h"
#include "tests/support/scoped_env.h"

namespace app_testing {

class ProgramTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        const std::string config = home / "config";
        const std::string runtime = home / "run";
        ::mkdir(config.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        fConfigHome.emplace("XDG_CONFIG_HOME", config);
        fRuntimeDir.emplace("XDG_RUNTIME_DIR", runtime);
        testing::internal::CaptureStdout();
        { SpyglintSettings defaults; }
        (void)testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        fRuntimeDir.reset();
        fConfigHome.reset();
    }

    std::string ConfigFolder() const { return home / "config"; }

    ScratchFolder home;

private:
    std::optional<testing_support::ScopedEnv> fConfigHome;
    std::optional<testing_support::ScopedEnv> fRuntimeDir;
};

}  // namespace app_testing
