/*
 * Computes the reflected CRC-32 eight bytes per step with slicing tables. BuildTable fills the
 * tables once, and Update folds bytes into a running value. The two public entry points add the
 * initial and final inversion. EngineCrc32 hands out one shared instance built on first use.
 */
#include "base/crc32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kSlices = 8;
constexpr std::size_t kChunk = 4096;
}  // namespace

Crc32Dynamic::~Crc32Dynamic() { delete[] table_; }

void Crc32Dynamic::BuildTable() {
  // A second call keeps the tables already built.
  if (table_) return;
  auto* table = new std::uint32_t[kSlices][256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[0][i] = c;
  }
  for (int s = 1; s < kSlices; ++s) {
    // table[s][i] is the contribution of byte i followed by s zero bytes, so eight lookups cover
    // eight input bytes.
    for (int i = 0; i < 256; ++i)
      table[s][i] = (table[s - 1][i] >> 8) ^ table[0][table[s - 1][i] & 0xFF];
  }
  table_ = table;
}

std::uint32_t Crc32Dynamic::Update(std::uint32_t crc, const unsigned char* p,
                                    std::size_t size) const {
  const auto* t = table_;
  for (; size >= 8; size -= 8, p += 8) {
    // The first four bytes are read little-endian and XORed into the running value.
    std::uint32_t lo = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                              std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  while (size-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

int Crc32Dynamic::StringCrc32(std::string_view bytes, std::uint32_t* crc) const {
  // Empty input leaves 0xFFFFFFFF, whose inversion gives a CRC of 0.
  if (!table_) return kNoTable;
  *crc = ~Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return 0;
}

int Crc32Dynamic::FileCrc32(const char* path, std::uint32_t* crc) const {
  if (!table_) return kNoTable;
  // O_NONBLOCK keeps the open of a fifo from waiting for a writer before the regular-file check
  // refuses it.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // EIO is returned when open failed with errno still 0.
  if (fd < 0) return errno ? errno : EIO;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return EINVAL;
  }
  unsigned char buffer[kChunk];
  std::uint32_t value = 0xFFFFFFFFu;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      return error;
    }
    value = Update(value, buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  *crc = ~value;
  return 0;
}

namespace {
// Built once; the function-local static makes the first use thread-safe.
struct EngineTable {
  Crc32Dynamic crc;
  EngineTable() { crc.BuildTable(); }
};
}  // namespace

const Crc32Dynamic& EngineCrc32() {
  static const EngineTable instance;
  return instance.crc;
}
