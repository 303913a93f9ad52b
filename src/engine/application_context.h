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
                                                COutputStream* output, CContext* caller);

struct ApplicationValueEntry {
  const char* name;                 // upper-case value name
  ApplicationValueHandler handler;  // writes or does the value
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
  const char* ResolveName(const char* text, COutputStream* output, CContext* caller) override;
  // The value names, then what the registered keyword listers give (each
  // global math variable's name), each followed by one blank.
  void WriteKeywords(COutputStream* output) override;
  CPageStores* Stores() override { return &stores_; }

  // Tick count when the page began.
  std::int64_t CreationTicks() const { return creationTicks_; }

  // What the last [random] wrote, for [lastrandom].
  void SetLastRandom(std::int64_t integer, double real, bool wasReal);
  // Writes the last random number in the form it was written ("0" before any).
  void WriteLastRandom(COutputStream* output) const;
  // The last autonumber of the page, 0 until a table assigns one.
  std::int64_t lastAutonumber = 0;

 private:
  CPageStores stores_;          // page-wide stores
  std::int64_t creationTicks_;  // tick count at creation
  std::int64_t lastRandomInt_;  // the last integer [random] wrote
  double lastRandomReal_;       // the last real number [random] wrote
  bool randomWasReal_;          // the last [random] wrote a real number
};

// Names of every registered application value in the engine's listing order,
// each followed by one blank.
void WriteApplicationValueNames(COutputStream* output);
