// A document whose entities expand without bound, for the parsers' caps.
#pragma once

#include <string>

// Ten levels of ten references each to a 30-character entity, referenced
// from the root element `root`: 30 GB once expanded.
inline std::string EntityBomb(const std::string& root) {
  std::string text = "<!DOCTYPE " + root + " [<!ENTITY l0 'lollollollollollollollollollol'>";
  for (int i = 1; i <= 9; ++i) {
    text += "<!ENTITY l" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) text += "&l" + std::to_string(i - 1) + ";";
    text += "'>";
  }
  return text + "]><" + root + ">&l9;</" + root + ">";
}
