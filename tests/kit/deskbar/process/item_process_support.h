// What the item process tests and the item processes they start agree on.
#pragma once

namespace testing_support {

constexpr const char* kTestSignature = "application/x-vnd.kit-deskbar-process-test";
// Set while an item is started that should find no tray on its display.
constexpr const char* kNoTrayVariable = "KIT_TEST_NO_TRAY";

}  // namespace testing_support
