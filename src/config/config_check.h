// The configuration check behind `vantix --check`: reads, without starting
// anything, what start-up would read from the working folder (the
// preferences, the sandbox registry and every sandbox's preferences, the
// error messages table, the triggers tables, the mail folders and the ODBC
// library setting) and reports each problem as "FILE:LINE: what is wrong"
// (line 0 for a problem of the whole file or of a missing row).
#pragma once

#include <string>
#include <vector>

struct ConfigProblem {
  std::string file;  // relative to the working folder
  int line = 0;      // 1-based; 0 when no line is at fault
  std::string message;
};

// Checks the working folder (the current folder). An empty result means the
// configuration is good.
std::vector<ConfigProblem> CheckConfiguration();

// "FILE:LINE: message".
std::string DescribeProblem(const ConfigProblem& problem);
