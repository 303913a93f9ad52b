// Runs an end-to-end case file against a fresh engine process.
#pragma once

#include <string>
#include <vector>

// Runs every request of the case file at `path` and returns one message per
// failed expectation (empty when the case passes). Messages name the file and
// line and show a diff.
std::vector<std::string> RunCaseFile(const std::string& path);

// A line diff of two texts ("- " expected, "+ " actual), with control
// characters made visible.
std::string LineDiff(const std::string& expected, const std::string& actual);
