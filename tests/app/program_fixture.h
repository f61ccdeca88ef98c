// A fixture for tests that run the program's windows on the headless display: private settings
// and runtime folders for the length of each test, with the settings file already written, so
// that no test reads or writes the user's own files and the store prints nothing.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/spyglint_settings.h"
#include "tests/app/app_fixtures.h"
#include "tests/support/headless.h"

namespace app_testing {

class ProgramTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Keep("XDG_CONFIG_HOME", fOldConfig);
        Keep("XDG_RUNTIME_DIR", fOldRuntime);
        const std::string config = (home.Path() / "config").string();
        const std::string runtime = (home.Path() / "run").string();
        ::mkdir(config.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        testing::internal::CaptureStdout();
        { SpyglintSettings defaults; }
        (void)testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        Restore("XDG_CONFIG_HOME", fOldConfig);
        Restore("XDG_RUNTIME_DIR", fOldRuntime);
    }

    std::string ConfigFolder() const { return (home.Path() / "config").string(); }

    TempFolder home;

private:
    static void Keep(const char* name, std::optional<std::string>& old) {
        const char* value = ::getenv(name);
        old = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& old) {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> fOldConfig;
    std::optional<std::string> fOldRuntime;
};

}  // namespace app_testing
