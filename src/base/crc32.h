// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, as zlib computes it).
// Start-up builds one engine-wide instance (EngineCrc32); after BuildTable the
// object is only read, so any thread may use it.
#pragma once

#include <cstdint>
#include <string_view>

class Crc32Dynamic {
 public:
  // Result code when the table has not been built.
  static constexpr int kNoTable = 23;

  Crc32Dynamic() = default;
  virtual ~Crc32Dynamic();
  Crc32Dynamic(const Crc32Dynamic&) = delete;
  Crc32Dynamic& operator=(const Crc32Dynamic&) = delete;

  void BuildTable();
  bool HasTable() const { return table_ != nullptr; }

  // CRC of the bytes into `*crc`; 0, or kNoTable.
  int StringCrc32(std::string_view bytes, std::uint32_t* crc) const;
  // CRC of a regular file's content; 0, kNoTable, or an errno value when the
  // file cannot be opened or read (a fifo or device is refused with EINVAL:
  // reading it could block).
  int FileCrc32(const char* path, std::uint32_t* crc) const;

 private:
  std::uint32_t Update(std::uint32_t crc, const unsigned char* bytes, std::size_t size) const;

  // table_[0] is the classic 256-entry table; the others let the loop take
  // eight bytes per step.
  std::uint32_t (*table_)[256] = nullptr;
};

// The engine's instance; its table is built by start-up (or on first use).
const Crc32Dynamic& EngineCrc32();
