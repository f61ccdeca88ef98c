// What the item process tests and the item processes they start agree on.
#pragma once

namespace testing_support {

constexpr const char* kTestSignature = "application/x-vnd.kit-deskbar-process-test";
// Set while an item is started that should find no tray on its display.
constexpr const char* kNoTrayVariable = "KIT_TEST_NO_TRAY";
// Set while an item is started whose process fails as one without a display does: it says why
// on standard error and ends, before it can answer.
constexpr const char* kNoDisplayVariable = "KIT_TEST_NO_DISPLAY";
constexpr const char* kNoDisplayReason = "cannot open the display \"nowhere\": no such server";

}  // namespace testing_support
