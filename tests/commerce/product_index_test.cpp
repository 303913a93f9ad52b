/*
 * Checks that a product index over a table's SKU column finds the first matching row, exactly or
 * with case folded, and returns -1 when nothing matches or the column is missing. The same index
 * object comes back while the table's generation is unchanged, and a new one is built after an
 * append or a cell edit.
 */
#include "commerce/product_index.h"

#include <gtest/gtest.h>

#include "db/table.h"

TEST(ProductIndexTest, FindsFirstRowsAndIsRebuiltForANewGeneration) {
  FileTable table;
  table.InitNamed("products");
  ASSERT_EQ(table.LoadFromText("name\tSKU\nx\ta1\ny\tA1\nz\tb2\n"), 0);
  auto index = ProductIndex::For(table, table.Generation());
  EXPECT_EQ(index->FindExact("A1"), 1);
  // Row 0 holds a1 and row 1 holds A1; both fold to the same key, and the folded lookup returns
  // the earlier row, 0.
  EXPECT_EQ(index->FindFolded("A1"), 0);
  EXPECT_EQ(index->FindFolded("b2"), 2);
  EXPECT_EQ(index->FindExact("zz"), -1);
  EXPECT_EQ(ProductIndex::For(table, table.Generation()), index);

  const char* row[] = {"w", "c3"};
  const uint64_t before = table.Generation();
  ASSERT_EQ(table.AppendRecordInMemory(row), 0);
  EXPECT_NE(table.Generation(), before);
  auto rebuilt = ProductIndex::For(table, table.Generation());
  EXPECT_NE(rebuilt, index);
  EXPECT_EQ(rebuilt->FindExact("c3"), 3);
  ASSERT_EQ(table.SetCell(0, 1, "c3"), 0);
  // Rows 0 and 3 now both hold c3, so the exact lookup returns the first, 0.
  EXPECT_EQ(ProductIndex::For(table, table.Generation())->FindExact("c3"), 0);

  FileTable noSku;
  noSku.InitNamed("other");
  ASSERT_EQ(noSku.LoadFromText("a\tb\n1\t2\n"), 0);
  EXPECT_EQ(ProductIndex::For(noSku, noSku.Generation())->FindFolded("1"), -1);
}
