/*
 * Checks that LargestInteger follows the greatest integer of a field across appends, cell edits
 * and deletions, giving 0 for a non-numeric or missing field.
 */
#include <gtest/gtest.h>

#include "base/result_codes.h"
#include "db/table.h"

// The remembered largest integer follows appends and forgets on other changes.
TEST(TableLargestInteger, FollowsAppendsAndForgetsOnChanges) {
  FileTable t;
  t.InitNamed("ids");
  ASSERT_EQ(t.LoadFromText("ID\tN\r3\ta\r7\tb\r5\tc\r-9\td\r"), kDBOk);
  EXPECT_EQ(t.LargestInteger(0), 7);
  EXPECT_EQ(t.LargestInteger(1), 0);
  EXPECT_EQ(t.LargestInteger(5), 0);
  const char* row[] = {"12", "e"};
  t.AppendRecordInMemory(row);
  EXPECT_EQ(t.LargestInteger(0), 12);
  t.SetCell(0, 0, "40");
  EXPECT_EQ(t.LargestInteger(0), 40);
  // Deleting the record that holds 40 brings the answer back to 12.
  t.DeleteRecord(0);
  EXPECT_EQ(t.LargestInteger(0), 12);
  const char* values[] = {"x"};
  const char* names[] = {"M"};
  t.AddFields(names, values, 1);
  t.SetCell(1, 0, "99999999999");
  EXPECT_EQ(t.LargestInteger(0), 99999999999);
}
