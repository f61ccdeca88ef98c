// Sanitizer reports in the output of a program that an end-to-end test started. In the
// sanitizer builds the programs under test (the kit's test program, spyglint, the tool host) are
// built with the sanitizer too, and a report in a child's output is a fault of the program even
// when the test's own checks passed: the harness fails the test that started it.
#pragma once

#include <string>

namespace e2e {

// The first report in `output` (ThreadSanitizer, AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer's ": runtime error: "), from its first line on and at most
// `max_length` characters of it; empty when there is none.
std::string FindSanitizerReport(const std::string& output, size_t max_length = 6000);

// Fails the running test, naming `source` (a log file, a command), when `output` holds a report.
void FailOnSanitizerReport(const std::string& output, const std::string& source);

}  // namespace e2e
