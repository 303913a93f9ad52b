// Throughput of the codecs behind the encryption tags: CRC-32 and Base64 over
// 10 MB (Base64 encoding plain and in the e-mail form; decoding counts the
// decoded bytes), the text cipher over 1 MB (bytes per second in the report).
#include <benchmark/benchmark.h>

#include <string>

#include "base/base64.h"
#include "base/crc32.h"
#include "base/text_cipher.h"

namespace {

// Fills a string of the given size from a fixed seed, so every call with the same size yields the
// same text. Each character is ' ' plus (seed >> 16) % 95, which keeps every byte between 32 and
// 126.
std::string Sample(std::size_t size) {
  std::string text(size, '\0');
  unsigned seed = 12345;
  for (char& c : text) {
    // Unsigned arithmetic wraps modulo 2^32, so the overflow here is defined behaviour.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(' ' + (seed >> 16) % 95);
  }
  return text;
}

// Built once, on first use, as a function-local static. That first use comes before each
// benchmark's timed loop, so generating the 10,485,760 bytes is never timed.
const std::string& TenMegabytes() {
  static const std::string text = Sample(10 << 20);
  return text;
}

void BM_Crc32(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  std::uint32_t crc = 0;
  for (auto _ : state) {
    EngineCrc32().StringCrc32(text, &crc);
    benchmark::DoNotOptimize(crc);
  }
  // Reports iterations × 10,485,760 bytes; for example, 50 iterations report 524,288,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& state) {
  const std::string& bytes = TenMegabytes();
  // range(0) comes from Arg(0) or Arg(1) below, so each registration times one value of the second
  // argument.
  for (auto _ : state) benchmark::DoNotOptimize(Base64Encode(bytes, state.range(0) != 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  // Encoded once, outside timing. The bytes reported are the decoded size, so the rate compares
  // directly with encoding.
  static const std::string text = Base64Encode(TenMegabytes(), false);
  for (auto _ : state) benchmark::DoNotOptimize(Base64Decode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TenMegabytes().size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

void BM_TextCipherEncrypt(benchmark::State& state) {
  static const std::string text = Sample(1 << 20);
  const unsigned char key[8] = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};
  for (auto _ : state) benchmark::DoNotOptimize(TextCipherEncrypt(text, key, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextCipherEncrypt)->Unit(benchmark::kMillisecond);

void BM_TextCipherDecrypt(benchmark::State& state) {
  const unsigned char key[8] = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};
  static const std::string cipher = TextCipherEncrypt(Sample(1 << 20), key, true);
  for (auto _ : state) benchmark::DoNotOptimize(TextCipherDecrypt(cipher, key));
  // Counts ciphertext length, the input size of decryption.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cipher.size()));
}
BENCHMARK(BM_TextCipherDecrypt)->Unit(benchmark::kMillisecond);

}  // namespace
