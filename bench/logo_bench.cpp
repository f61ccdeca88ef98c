// The launcher's logo: one animation frame of the real picture (the blend of the whole picture
// and the lens's scaled part), as the launcher draws it 24 times a second while active.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/logoview.h"
#include "kit/display/headless/headless_display.h"
#include "kit/interface/window.h"
#include "kit/storage/path.h"

namespace {

// The build folder, which holds the pictures in "icons" (the benchmark runs from bench/).
BPath build_folder() {
    std::error_code ignored;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return BPath(exe.parent_path().parent_path().c_str());
}

void BM_LogoFrame(benchmark::State& state) {
    kit::Display::InstallHeadless();
    auto* window = new BWindow(BRect(100, 100, 419, 219), "bench logo", B_TITLED_WINDOW, 0);
    auto* logo = new LogoView(build_folder(), BRect(0, 0, 100, 100));
    window->AddChild(logo);
    window->Show();
    window->Lock();
    // The interval is long: the frames measured are the ones asked for below.
    logo->StartAnimation(1);
    for (auto _ : state) {
        logo->Invalidate();
        window->UpdateIfNeeded();
    }
    if (logo->Bounds().Width() != 319)
        state.SkipWithError("the logo picture was not found beside the build");
    logo->StopAnimation();
    window->Quit();
}
BENCHMARK(BM_LogoFrame);

}  // namespace
