// Helpers shared by the fuzz targets: turn the raw input into the texts the
// engine's functions take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The input as a NUL-terminated text (stops at the first zero byte, as every
// caller of a C-string interface does).
inline std::string InputText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  return text.substr(0, text.find('\0'));
}

// Splits the input at the first line feed: the first line and the rest
// (bytes, zero bytes included).
inline void SplitFirstLine(const uint8_t* data, size_t size, std::string* line, std::string* rest) {
  std::string all(reinterpret_cast<const char*>(data), size);
  std::size_t end = all.find('\n');
  *line = all.substr(0, end);
  *line = line->substr(0, line->find('\0'));
  *rest = end == std::string::npos ? std::string() : all.substr(end + 1);
}

// Keeps a computed value alive so that reading entries is not optimised away.
inline volatile size_t gFuzzSink;
inline void Sink(size_t value) { gFuzzSink = value; }
