// The switch of the engine process to its unprivileged account at start-up.
#pragma once

enum class AccountSwitchResult {
  Done,            // the switch ran (single steps may have failed and been logged)
  MissingAccount,  // no such account: start-up must end the process
};

// Switches group, supplementary groups and user to those of `account`. Each
// failing step is handed to `log` (one system-log entry) and the next runs.
AccountSwitchResult SwitchAccount(const char* account, void (*log)(const char* message));

// Reports a missing account the way admins see it: two system-log entries,
// the fixed line on standard output and, on standard error, what to change.
void ReportMissingAccount(const char* account, void (*log)(const char* message));
