// CApplicationContext: the page's "APPLICATION" context (instance "global").
// It owns the page-wide stores (global variables and the stores families
// attach) and answers their names and the engine's own values. Lives for one
// page, below the "HTMLFORM" root.
#pragma once

#include <cstdint>

#include "engine/context.h"
#include "engine/page_stores.h"

class CApplicationContext : public CContext {
 public:
  // Bracket syntax whatever the parent's; records the tick count.
  CApplicationContext(CContext* parent, RequestData* request);

  const char* ResolveName(const char* text, COutputStream* output, CContext* caller) override;
  CPageStores* Stores() override { return &stores_; }

  // Tick count when the page began.
  std::int64_t CreationTicks() const { return creationTicks_; }

 private:
  CPageStores stores_;          // page-wide stores
  std::int64_t creationTicks_;  // tick count at creation
};
