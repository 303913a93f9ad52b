// A page reads one state of the preferences from its first read to its end,
// whatever a reload publishes meanwhile, and sees its own changes at once.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/settings.h"

namespace {

std::shared_ptr<const SettingsSnapshot> WithNumber(long value) {
  auto snapshot = std::make_shared<SettingsSnapshot>();
  snapshot->numbers[0] = value;
  return snapshot;
}

long Read(const SettingsSnapshotSlot& slot) {
  return slot.With([](const SettingsSnapshot& s) { return s.numbers[0]; });
}

TEST(SettingsPagePin, PageKeepsItsSnapshotUntilItEnds) {
  SettingsSnapshotSlot engine, sandbox;
  engine.Store(WithNumber(1));
  sandbox.Store(WithNumber(10));
  {
    SettingsPagePin page;
    EXPECT_EQ(Read(engine), 1);
    // A reload on another thread publishes new snapshots of both slots.
    std::thread([&] {
      engine.Store(WithNumber(2));
      sandbox.Store(WithNumber(20));
      EXPECT_EQ(Read(engine), 2);  // outside a page: the current one
    }).join();
    EXPECT_EQ(Read(engine), 1);
    EXPECT_EQ(Read(sandbox), 20);  // first read after the reload pins the new one
    {
      SettingsPagePin nested;  // shares the page's pins
      EXPECT_EQ(Read(engine), 1);
    }
    EXPECT_EQ(Read(engine), 1);
    engine.Store(WithNumber(3));  // the page's own change
    EXPECT_EQ(Read(engine), 3);
  }
  EXPECT_EQ(Read(engine), 3);
  EXPECT_EQ(Read(sandbox), 20);
}

TEST(SettingsPagePin, SlotsAreToldApartAfterOneEnds) {
  SettingsPagePin page;
  {
    SettingsSnapshotSlot first;
    first.Store(WithNumber(1));
    EXPECT_EQ(Read(first), 1);
  }
  // A slot made later (possibly at the same address) is not the ended one.
  SettingsSnapshotSlot second;
  second.Store(WithNumber(2));
  EXPECT_EQ(Read(second), 2);
}

}  // namespace
