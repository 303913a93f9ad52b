#include "db/table_settings.h"

#include <atomic>

static std::atomic<TableSettingsSource> gSource{nullptr};

void SetTableSettingsSource(TableSettingsSource source) { gSource.store(source); }

TableWriteSettings CurrentTableSettings() {
  TableSettingsSource source = gSource.load();
  return source ? source() : TableWriteSettings{};
}
