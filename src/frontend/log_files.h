// The log files the engine writes, for SIGUSR1 (log rotation).
#pragma once

#include <string>

// Makes the next entry of every log file go to a file at the log's name
// (created anew when the old one was moved away). Returns what it did, for
// the system log.
std::string ReopenLogFiles();
