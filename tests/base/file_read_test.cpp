/*
 * Checks that ReadRegularFile loads a whole file, embedded NUL bytes included, into the given
 * string. It returns false for a fifo, a folder, a missing path and a device, none of which is a
 * regular file.
 */
#include "base/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

TEST(ReadRegularFile, ReadsRegularFilesOnlyAndNeverBlocks) {
  char folder[] = "/tmp/vantix-read-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  std::ofstream(dir + "/page.html", std::ios::binary) << std::string("a\0b", 3);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);

  std::string content = "old";
  ASSERT_TRUE(ReadRegularFile((dir + "/page.html").c_str(), &content));
  // The earlier content "old" is replaced, not appended to.
  EXPECT_EQ(content, std::string("a\0b", 3));
  // A fifo without a writer would block a plain open or read for ever.
  EXPECT_FALSE(ReadRegularFile((dir + "/pipe").c_str(), &content));
  EXPECT_FALSE(ReadRegularFile(dir.c_str(), &content));
  EXPECT_FALSE(ReadRegularFile((dir + "/missing").c_str(), &content));
  EXPECT_FALSE(ReadRegularFile("/dev/zero", &content));

  // Removes the temporary folder together with its file and fifo.
  std::system(("rm -rf " + dir).c_str());
}
