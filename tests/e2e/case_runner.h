// Runs an end-to-end case file against a fresh engine process.
#pragma once

#include <string>
#include <vector>

// Runs every request of the case file at `path` and returns one message per
// failed expectation (empty when the case passes). Messages name the file and
// line and show a diff.
//
// With `stressConnections` above 0 the case is then repeated against the same
// engine: that many clients at once each send all of its requests again, in
// order, `stressRounds` times. Answers to repeats are checked for being
// complete and well formed (not for their text: repeated writes change it),
// and the engine must still run afterwards (a sanitizer report stops it).
// Cases with a "no-stress" section, a fifo or an expected exit are not repeated.
std::vector<std::string> RunCaseFile(const std::string& path, int stressConnections = 0,
                                     int stressRounds = 1);

// A line diff of two texts ("- " expected, "+ " actual), with control
// characters made visible.
std::string LineDiff(const std::string& expected, const std::string& actual);
