/*
 * Parses the engine's options into a CommandLine, then checks combinations that no single option
 * can reject on its own; it also supplies the version string and the help text. Flags only set a
 * bool. Valued options are looked up in a table of pointers to CommandLine string members, so a
 * new valued option needs just a table entry and a field.
 */
#include "frontend/command_line.h"

#include <cstring>

namespace {

// Accepts one to four digits from 0 to 7, so "0660" and "755" pass, while "0888" fails on a digit
// and "12345" on its length.
bool IsOctal(const std::string& text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (c < '0' || c > '7') return false;
  }
  return true;
}

}  // namespace

const char* EngineVersion() { return "1.0.0"; }

std::string CommandLineUsage() {
  return "Usage: vantix [OPTION]...\n"
         "Serves pages over FastCGI. Without --listen it serves the listening socket on\n"
         "descriptor 0 (as spawn-fcgi hands it) or the one systemd passes (LISTEN_FDS).\n"
         "\n"
         "  --listen ADDRESS     listen on unix:/PATH, IPv4:PORT or [IPv6]:PORT\n"
         "  --socket-mode MODE   permissions of a UNIX socket, octal (e.g. 0660)\n"
         "  --socket-owner U[:G] owner and group of a UNIX socket\n"
         "  --workdir DIR        working folder (default: the current folder)\n"
         "  --check              check the configuration of the working folder, report\n"
         "                       every problem by file and line, exit 1 on any\n"
         "  --export-state       copy the working folder's state files (tables, carts,\n"
         "                       orders, globals, mail queue) into the state store, exit\n"
         "  --import-state       copy every file of the state store into the working\n"
         "                       folder, exit\n"
         "  --state-store CONN   the store's connection string for those two (default:\n"
         "                       the StateStore preference of the working folder)\n"
         "  --version            print the version and exit\n"
         "  --help               print this text and exit\n"
         "\n"
         "Signals: HUP re-reads the preferences and the sandbox registry and empties the\n"
         "template cache; USR1 reopens the log files; TERM finishes the pages being\n"
         "served and stops.\n";
}

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error) {
  struct Valued {
    const char* name;
    std::string CommandLine::*field;
  };
  // Each entry pairs an option with the CommandLine member it fills; the assignment at the end of
  // the loop writes through that pointer-to-member.
  static const Valued kValued[] = {{"--listen", &CommandLine::listen},
                                   {"--socket-mode", &CommandLine::socketMode},
                                   {"--socket-owner", &CommandLine::socketOwner},
                                   {"--workdir", &CommandLine::workDir},
                                   {"--state-store", &CommandLine::stateStore}};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      line->help = true;
      continue;
    }
    if (arg == "--version" || arg == "-v") {
      line->version = true;
      continue;
    }
    if (arg == "--check" || arg == "-t") {
      line->check = true;
      continue;
    }
    if (arg == "--export-state" || arg == "--import-state") {
      (arg == "--export-state" ? line->exportState : line->importState) = true;
      continue;
    }
    const Valued* match = nullptr;
    std::string value;
    bool hasValue = false;
    // An option matches either exactly ("--workdir", with the value in the next argument) or as a
    // prefix followed by "=" ("--workdir=/srv" gives "/srv"). The '=' test stops "--listenx" from
    // matching "--listen", so it is reported as unknown.
    for (const Valued& v : kValued) {
      size_t length = std::strlen(v.name);
      if (arg == v.name) {
        match = &v;
      } else if (arg.compare(0, length, v.name) == 0 && arg.size() > length && arg[length] == '=') {
        match = &v;
        value = arg.substr(length + 1);
        hasValue = true;
      }
      if (match) break;
    }
    if (!match) {
      *error = "unknown option " + arg;
      return false;
    }
    // Without "=", the next argument is taken as the value whatever it looks like, so "--workdir
    // --check" sets the folder to "--check".
    if (!hasValue) {
      if (i + 1 >= argc) {
        *error = std::string("option ") + match->name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // An empty value, from "--listen=" or from an empty next argument, is refused like a missing
    // one.
    if (value.empty()) {
      *error = std::string("option ") + match->name + " needs a value";
      return false;
    }
    // A repeated option overwrites the earlier value, so the last one given wins.
    line->*(match->field) = value;
  }
  // These cross-checks run only after every argument is read, so the order of the options on the
  // command line does not matter.
  if (!line->socketMode.empty() && !IsOctal(line->socketMode)) {
    *error = "--socket-mode takes octal digits, such as 0660";
    return false;
  }
  if (line->exportState && line->importState) {
    *error = "--export-state and --import-state cannot be given together";
    return false;
  }
  if (!line->stateStore.empty() && !line->exportState && !line->importState) {
    *error = "--state-store applies to --export-state and --import-state only";
    return false;
  }
  // An empty listen (the inherited socket) does not begin with "unix:", so --socket-mode or
  // --socket-owner without any --listen is refused as well.
  bool unixSocket = line->listen.compare(0, 5, "unix:") == 0;
  if ((!line->socketMode.empty() || !line->socketOwner.empty()) && !unixSocket) {
    *error = "--socket-mode and --socket-owner apply to --listen unix:/PATH only";
    return false;
  }
  return true;
}
