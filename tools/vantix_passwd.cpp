// Prints the salted hash of the password read from the first line of standard
// input, in the form the users table ("Users.db") stores. The password never
// appears on a command line, so other accounts cannot see it in the process list.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/password_hash.h"

int main() {
  char line[1024];
  if (!std::fgets(line, sizeof line, stdin)) {
    std::fprintf(stderr, "vantix_passwd: no password on standard input\n");
    return 1;
  }
  line[std::strcspn(line, "\r\n")] = '\0';
  if (!*line) {
    std::fprintf(stderr, "vantix_passwd: the password is empty\n");
    return 1;
  }
  std::string hash = MakePasswordHash(line);
  if (hash.empty()) {
    std::fprintf(stderr, "vantix_passwd: no random bytes available\n");
    return 1;
  }
  std::printf("%s\n", hash.c_str());
  return 0;
}
