// The system log, where the front end reports its own failures.
#pragma once

// Writes `message` to the system log (daemon facility, error priority) under
// the identity "Vantix" with the process id.
void SystemLog(const char* message);
