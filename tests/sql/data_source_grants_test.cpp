/*
 * Tests DataSourceGranted, which reads "sandbox: source, source" groups separated by semicolons
 * and answers whether a sandbox may open a source.
 */
#include "sql/data_source_grants.h"

#include <gtest/gtest.h>

namespace {

TEST(DataSourceGrants, OpenOnlyTheNamedSourcesToTheNamedSandbox) {
  // Spaces around names are ignored. Sandbox names match in any case but source names only
  // exactly, and always as whole names. A group with no colon or no sandbox grants nothing.
  const char* grants = " shop : catalogue, orders ;cafe:menu; ; bad; :lost";
  const struct {
    const char* sandbox;
    const char* dsn;
    bool granted;
  } cases[] = {
      {"shop", "catalogue", true},   {"SHOP", "orders", true},      {"cafe", "menu", true},
      {"shop", "menu", false},       {"cafe", "catalogue", false},  {"shop", "Catalogue", false},
      {"sho", "catalogue", false},   {"shopping", "orders", false}, {"shop", "catalog", false},
      {"shop", "", false},           {"", "lost", false},           {"bad", "bad", false},
      {"other", "catalogue", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DataSourceGranted(grants, c.sandbox, c.dsn), c.granted) << c.sandbox << " " << c.dsn;
  }
  // An empty or null list grants nothing.
  EXPECT_FALSE(DataSourceGranted("", "shop", "catalogue"));
  EXPECT_FALSE(DataSourceGranted(nullptr, "shop", "catalogue"));
}

}  // namespace
