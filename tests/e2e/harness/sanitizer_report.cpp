#include "tests/e2e/harness/sanitizer_report.h"

#include <gtest/gtest.h>

namespace e2e {

std::string FindSanitizerReport(const std::string& output, size_t max_length) {
    // ASan and TSan open with "==pid==ERROR: AddressSanitizer: ..." or "WARNING:
    // ThreadSanitizer: ...", a leak with "ERROR: LeakSanitizer", UBSan with
    // "file:line:col: runtime error: ...".
    static const char* const kMarks[] = {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer",
                                         ": runtime error: "};
    size_t first = std::string::npos;
    for (const char* mark : kMarks) first = std::min(first, output.find(mark));
    if (first == std::string::npos) return {};
    const size_t line = output.rfind('\n', first);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    return output.substr(start, max_length);
}

void FailOnSanitizerReport(const std::string& output, const std::string& source) {
    const std::string report = FindSanitizerReport(output);
    if (!report.empty()) ADD_FAILURE() << "sanitizer report from " << source << ":\n" << report;
}

}  // namespace e2e
