/*
 * Checks CartSweeper in a temporary folder that each test creates and removes. A sweep deletes
 * files in that one folder that are older than the given age and start with a cart header of a
 * known version; other files, younger carts and subfolders are left alone. Sweeps are rate-limited
 * per folder by the current time the caller passes. A repeat within 1800 seconds does nothing,
 * even with the folder spelled in another case. A zero second argument or an empty folder disables
 * sweeping.
 */
#include "commerce/cart_sweep.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

namespace {

class CartSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantix-carts-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A file whose modification time lies `ageSeconds` in the past.
  void Put(const std::string& name, const std::string& text, long ageSeconds) const {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    struct utimbuf times;
    // Back-dating both access and modification times makes the file look ageSeconds old.
    times.actime = times.modtime = std::time(nullptr) - ageSeconds;
    utime(path.c_str(), &times);
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(folder_ + "/" + name);
  }

  std::string folder_;
};

}  // namespace

TEST_F(CartSweepTest, DeletesOnlyOldCarts) {
  const long twoDays = 2 * 24 * 3600;
  Put("old", "H\t6.2\t...\n", twoDays);
  Put("young", "H\t6.2\t...\n", 600);
  Put("notacart", "hello\n", twoDays);
  Put("version9", "H\t9.0\t\n", twoDays);
  std::filesystem::create_directory(folder_ + "/sub");
  Put("sub/old", "H\t6.2\t...\n", twoDays);

  CartSweeper sweeper;
  // The third argument is the current time; only "old" is removed, so the count is 1.
  EXPECT_EQ(sweeper.Sweep(folder_, 1440, 100000), 1);
  EXPECT_FALSE(Exists("old"));
  EXPECT_TRUE(Exists("young"));
  EXPECT_TRUE(Exists("notacart"));
  EXPECT_TRUE(Exists("version9"));
  EXPECT_TRUE(Exists("sub/old"));
}

TEST_F(CartSweepTest, RateLimitedPerFolderAndOffWithoutFrequency) {
  const long twoDays = 2 * 24 * 3600;
  CartSweeper sweeper;
  Put("a", "H\t5.0\t\n", twoDays);
  // Neither disabled call starts the 1800-second window, as the real sweep at the same time still
  // runs.
  EXPECT_EQ(sweeper.Sweep(folder_, 0, 100000), 0);
  EXPECT_EQ(sweeper.Sweep("", 1440, 100000), 0);
  EXPECT_TRUE(Exists("a"));
  EXPECT_EQ(sweeper.Sweep(folder_, 1440, 100000), 1);
  Put("b", "H\t5.0\t\n", twoDays);
  // The same folder, named in another case, within 30 minutes: skipped.
  std::string upper = folder_;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // 100000 + 1799 is one second inside the window opened at 100000; at exactly + 1800 the sweep
  // runs again.
  EXPECT_EQ(sweeper.Sweep(upper, 1440, 100000 + 1799), 0);
  EXPECT_EQ(sweeper.Sweep(folder_, 1440, 100000 + 1799), 0);
  EXPECT_TRUE(Exists("b"));
  EXPECT_EQ(sweeper.Sweep(folder_, 1440, 100000 + 1800), 1);
  EXPECT_FALSE(Exists("b"));
}
