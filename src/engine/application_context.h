// CApplicationContext: the page's "APPLICATION" context (instance "global").
// It owns the page-wide stores (global variables and the stores families
// attach) and answers the engine's values ([date], [random], [include ...],
// [protect ...], ...). Each value comes from a table of names and handlers;
// families register theirs with ApplicationValueFamily, so a new value needs
// no change here. Lives for one page, below the "HTMLFORM" root.
#pragma once

#include <cstdint>

#include "engine/context.h"
#include "engine/page_stores.h"

class CApplicationContext;

// Answers one value: `afterName` is the position just after its name.
// Returns where interpretation continues.
using ApplicationValueHandler = const char* (*)(CApplicationContext& app, const char* afterName,
                                                OutputStream* output, CContext* caller);

// Ranks place values in the listing of names ([listalltags]), ascending; the
// engine's values are ranked ten apart in the order the listing has always
// had (README.md lists them). Unranked values follow, in registration order.
constexpr int kUnrankedValue = 100000;

struct ApplicationValueEntry {
  const char* name;                 // upper-case value name
  ApplicationValueHandler handler;  // writes or does the value
  int rank = kUnrankedValue;        // place in the listing of names
};

// Registers a family's values at static start-up (read-only afterwards).
class ApplicationValueFamily {
 public:
  template <std::size_t N>
  explicit ApplicationValueFamily(const ApplicationValueEntry (&entries)[N]) {
    for (const ApplicationValueEntry& e : entries) Register(e);
  }

 private:
  static void Register(const ApplicationValueEntry& entry);
};

class CApplicationContext : public CContext {
 public:
  // Bracket syntax whatever the parent's; records the tick count.
  CApplicationContext(CContext* parent, RequestData* request);

  // A global variable first (text, array, math), then the value table.
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;
  // The value names, then what the registered keyword listers give (each
  // global math variable's name), each followed by one blank.
  void WriteKeywords(OutputStream* output) override;
  PageStores* Stores() override { return &stores_; }

  // Tick count when the page began.
  std::int64_t CreationTicks() const { return creationTicks_; }

 private:
  PageStores stores_;          // page-wide stores
  std::int64_t creationTicks_;  // tick count at creation
};

// Names of every registered application value in the order of their ranks,
// each followed by one blank.
void WriteApplicationValueNames(OutputStream* output);
