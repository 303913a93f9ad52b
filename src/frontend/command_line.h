// The engine's command line. With no arguments the engine serves the
// listening socket it inherits on descriptor 0 from the current folder, as a
// web server's process manager starts it; the options let it open its own
// socket, change folder first, or only check its configuration.
#pragma once

#include <string>

struct CommandLine {
  bool help = false;
  bool version = false;
  bool check = false;        // check the configuration and exit
  std::string listen;        // "unix:/path", "host:port" or "[v6]:port"; empty: inherited
  std::string socketMode;    // octal permissions of a UNIX socket ("" keeps the umask's)
  std::string socketOwner;   // "user" or "user:group" of a UNIX socket
  std::string workDir;       // working folder; empty: the current folder
  bool exportState = false;  // copy the working folder's state into the state store and exit
  bool importState = false;  // copy the state store's files into the working folder and exit
  std::string stateStore;    // the store's connection string for those; empty: the preference
};

// Reads argv into `line`; false with `error` for an unknown option, a
// missing value or a value that cannot be right (a mode that is not octal,
// socket options without a UNIX socket).
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error);

// The text of --help.
std::string CommandLineUsage();

// The engine's version, as --version prints it.
const char* EngineVersion();
