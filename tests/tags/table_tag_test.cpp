// TABLE builds an in-memory table that other tags find by name through the
// scope chain (FindMemoryTable).
#include <gtest/gtest.h>

#include <string>

#include "../support/test_page.h"
#include "db/table.h"
#include "engine/html_form_context.h"
#include "engine/memory_tables.h"

namespace {

// A null table or a missing cell both turn into "(none)", so a failed lookup fails the string
// comparison instead of dereferencing null.
std::string Cell(Table* table, int64_t record, const char* field) {
  const char* value = table ? table->GetCellByName(record, field) : nullptr;
  return value ? value : "(none)";
}

// Rows end at newlines and cells at tabs; the newline right after the tag starts the body, the tag
// writes nothing, and the table is found as "T" though named t, so lookup ignores case. Cell (0,a)
// is 1 and (1,b) is 4, giving "14".
TEST(TableTag, BuildsANamedTableFromItsBody) {
  TestPage page;
  EXPECT_EQ(page.Run("[table name=t&fields=a,b]\n1\t2\n3\t4[/table]"), "");
  Table* table = FindMemoryTable(page.Top(), "T");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->NumFields(), 2);
  EXPECT_EQ(table->NumRecords(), 2);
  EXPECT_EQ(Cell(table, 0, "a") + Cell(table, 1, "b"), "14");
}

// With no newline after the tag the first row still counts, and [v] in the body is resolved from
// the form (v=x) before the cell is stored, giving "onex".
TEST(TableTag, ContentGluedToTheTagKeepsItsFirstRecord) {
  TestPage page("v=x");
  page.Run("[table name=t&fields=k,v]one\t[v]\ntwo\t2[/table]");
  Table* table = FindMemoryTable(page.Top(), "t");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->NumRecords(), 2);
  EXPECT_EQ(Cell(table, 0, "k") + Cell(table, 0, "v"), "onex");
}

// The second table's fields b,c replace a entirely, so FieldIndex("a") is -1 and only its two rows
// remain.
TEST(TableTag, SecondTableOfTheSameNameReplacesTheFirst) {
  TestPage page;
  page.Run("[table name=t&fields=a]\n1[/table][table name=t&fields=b,c]\n2\t3\n4\t5[/table]");
  Table* table = FindMemoryTable(page.Top(), "t");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FieldIndex("a"), -1);
  EXPECT_EQ(table->NumRecords(), 2);
}

// A table is kept in the scope that made it unless scope=global puts it on the application; a
// lookup from the inner scope still finds "outer" by walking up the chain, and an empty name finds
// nothing.
TEST(TableTag, ScopesHoldTheirOwnTables) {
  TestPage page;
  page.Run("[table name=outer&fields=a]\n1[/table]");
  CContext* scope = page.Push(std::make_unique<CHTMLFormContext>(page.Top(), "SCOPE"));
  page.Run(
      "[table name=inner&fields=a]\n2[/table][table name=up&fields=a&scope=global]\n3[/table]");
  EXPECT_EQ(Cell(FindMemoryTable(scope, "inner"), 0, "a"), "2");
  EXPECT_EQ(Cell(FindMemoryTable(scope, "outer"), 0, "a"), "1");
  EXPECT_EQ(FindMemoryTable(page.Application(), "inner"), nullptr);
  EXPECT_EQ(Cell(FindMemoryTable(page.Application(), "up"), 0, "a"), "3");
  EXPECT_EQ(FindMemoryTable(scope, "missing"), nullptr);
  EXPECT_EQ(FindMemoryTable(scope, ""), nullptr);
}

// A TABLE without name or without fields makes no table and writes none of its body, so only
// "after" is written.
TEST(TableTag, MissingNameOrFieldsMakesNothing) {
  TestPage page;
  EXPECT_EQ(page.Run("[table fields=a]\n1[/table][table name=t]\n1[/table]after"), "after");
  EXPECT_EQ(FindMemoryTable(page.Top(), "t"), nullptr);
}

}  // namespace
