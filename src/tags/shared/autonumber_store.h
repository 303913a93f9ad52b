// The page's last autonumber, kept in the application context's stores: the
// table tag that assigns an autonumber records it, [lastautonumber] shows it.
#pragma once

#include <cstdint>

#include "engine/page_stores.h"

class AutonumberStore : public PageStore {
 public:
  std::int64_t last = 0;  // 0 until a table assigns one
};
