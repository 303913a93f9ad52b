// Throughput of the text tags' algorithms over large texts: case, URL and
// form-field escaping, GREP (a set pattern, and a literal replaced 10,000
// times against a memmem replace loop), the conversion tables, and LISTWORDS
// and BOLDWORDS at 1x and 10x to show linear cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/regexp.h"
#include "expr/regexp_replace.h"
#include "base/cgi_parameters.h"
#include "tags/shared/conversion_table.h"
#include "tags/shared/text_transforms.h"

namespace {

// 1 << 20 = 1,048,576 bytes; most benchmarks here process this much per iteration.
constexpr std::size_t kMegabyte = 1 << 20;

// Mixed prose with digits, markup and a few non-ASCII bytes.
std::string SampleText(std::size_t size) {
  static const char kLine[] =
      "The 42 quick <b>brown</b> foxes & \"dogs\" jump over 7 lazy caf\xC3\xA9s, don't they?\n";
  std::string text;
  // The loop can overshoot size by less than one line, so reserving one extra line avoids a
  // reallocation before resize cuts the text back to size, possibly partway through a line.
  text.reserve(size + sizeof kLine);
  while (text.size() < size) text += kLine;
  text.resize(size);
  return text;
}

void SetBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_UpperCase(benchmark::State& state) {
  std::string text = SampleText(kMegabyte);
  for (auto _ : state) {
    // UpperCaseBytes changes the bytes in place, so each iteration works on a fresh copy of the
    // text; the copy is part of the timed cost.
    std::string copy = text;
    UpperCaseBytes(copy.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
  SetBytes(state, kMegabyte);
}
BENCHMARK(BM_UpperCase);

void BM_URLEncode(benchmark::State& state) {
  std::string text = SampleText(kMegabyte);
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size() * 2);
    URLEncode(text.data(), text.size(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, kMegabyte);
}
BENCHMARK(BM_URLEncode);

void BM_InputEscape(benchmark::State& state) {
  std::string text = SampleText(kMegabyte);
  for (auto _ : state) {
    std::string out;
    AppendInputEscaped(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, kMegabyte);
}
BENCHMARK(BM_InputEscape);

void BM_GrepDigits(benchmark::State& state) {
  std::string text = SampleText(kMegabyte);
  for (auto _ : state) {
    // Building the expression inside the loop times its compilation with the replace; the work
    // limit is raised to the largest 64-bit value for this whole-megabyte run.
    RegExp expression("[0-9]+");
    expression.SetWorkLimit(UINT64_MAX);
    std::string out;
    // Each run of digits becomes one '#', so "42" and "7" each shrink to a single byte.
    ReplaceMatches(expression, text.c_str(), text.size(), "#", false, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, kMegabyte);
}
BENCHMARK(BM_GrepDigits);

// 1 MB holding "needle" 10,000 times.
std::string NeedleText() {
  std::string text;
  // 1,048,576 / 10,000 is 104 by integer division, so each filler is 98 bytes and each piece 104;
  // the text is 1,040,000 bytes, which is why these two benchmarks report text.size() rather than
  // kMegabyte.
  std::string filler(kMegabyte / 10000 - 6, 'x');
  for (int i = 0; i < 10000; ++i) text += filler + "needle";
  return text;
}

void BM_GrepLiteral(benchmark::State& state) {
  std::string text = NeedleText();
  for (auto _ : state) {
    RegExp expression("needle");
    std::string out;
    ReplaceMatches(expression, text.c_str(), text.size(), "pin", false, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_GrepLiteral);

void BM_MemmemLiteral(benchmark::State& state) {
  std::string text = NeedleText();
  for (auto _ : state) {
    std::string out;
    const char* at = text.data();
    const char* end = at + text.size();
    // Each hit copies the bytes before it and then "pin", and moves past the six bytes of the
    // match; the tail after the last hit is appended once the search fails.
    while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), "needle", 6)) {
      const char* found = static_cast<const char*>(hit);
      out.append(at, found);
      out.append("pin");
      at = found + 6;
    }
    out.append(at, end);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_MemmemLiteral);

void BM_ConvertChars(benchmark::State& state) {
  std::string text = SampleText(10 * kMegabyte);
  ByteConversionTable table;
  // Both records are applied once outside the loop, so each iteration times only the conversion of
  // the 10 MB text.
  table.ApplyRecord("%E9", "&eacute;");
  table.ApplyRecord("%3C", "&lt;");
  for (auto _ : state) {
    std::string out;
    table.Convert(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, 10 * kMegabyte);
}
BENCHMARK(BM_ConvertChars);

void BM_ConvertWords(benchmark::State& state) {
  std::string text = SampleText(kMegabyte);
  std::vector<WordConversion> records;
  // 497 records whose words never occur in the sample text, plus three more, 500 in all, so the
  // size of the record list shows in the cost.
  for (int i = 0; i < 497; ++i) records.push_back({"word" + std::to_string(i), "w"});
  records.push_back({"fox", "wolf"});
  records.push_back({"lazy", "busy"});
  records.push_back({"the", "a"});
  WordConversionOptions options;
  options.mode = WordMatchMode::kWholeWord;
  for (auto _ : state) {
    std::string out;
    ConvertWords(text, records, options, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, kMegabyte);
}
BENCHMARK(BM_ConvertWords)->Unit(benchmark::kMillisecond);

void BM_ListWords(benchmark::State& state) {
  std::string text;
  // range(0) words, word0 to word99 repeating, each followed by a comma, so the items processed
  // equal the words split.
  for (int64_t i = 0; i < state.range(0); ++i) text += "word" + std::to_string(i % 100) + ",";
  for (auto _ : state) benchmark::DoNotOptimize(SplitWords(text, " ,.", false).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListWords)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_BoldWords(benchmark::State& state) {
  std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
  std::string words;
  // 48 words absent from the text plus "quick" and "lazy", which appear in every full sample line:
  // 50 words to look for.
  for (int i = 0; i < 48; ++i) words += "absent" + std::to_string(i) + " ";
  words += "quick lazy";
  for (auto _ : state) {
    std::string out;
    AppendBoldWords(text, words, out);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_BoldWords)->Arg(kMegabyte)->Arg(10 * kMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
