// Test helpers for the database tests: a private temporary folder with file
// helpers, and a scoped override of the table write settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/table_settings.h"

class DBTestFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Sets the settings every table sees until the test ends.
  static void UseSettings(bool autoCommit, bool safeWrite);

  std::string folder_;  // removed with its content after the test
};
