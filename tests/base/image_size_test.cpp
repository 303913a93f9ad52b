/*
 * Checks ReadImageSize against a real JPEG written with the JPEG library and hand-built GIF
 * headers. The extension picks the parser, and each file maps to a result code, with width and
 * height left at zero on failure.
 */
#include "base/image_size.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/work_folder.h"

namespace {

// Writes a grey JPEG of the given size with the JPEG library.
void WriteJpeg(const char* path, unsigned width, unsigned height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  std::FILE* f = std::fopen(path, "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = width;
  info.image_height = height;
  // One grey component per pixel means each row is simply width samples of the same value.
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(width, 128);
  // The same row is written once per call until next_scanline reaches the height.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

}  // namespace

TEST(ImageSize, ReadsGifAndJpegHeaders) {
  WorkFolder work;
  // A width of 40000 uses the top bit of a 16-bit field, and the upper-case extension shows the
  // format is chosen ignoring case.
  WriteJpeg("wide.JPEG", 40000, 2);
  // The GIF screen width and height follow the six-byte signature as little-endian 16-bit values:
  // 0x0120 is 288 and 0x0010 is 16.
  WorkFolder::Write("a.gif", std::string("GIF89a\x20\x01\x10\x00", 10));
  WorkFolder::Write("short.gif", "GIF89a");
  // The extension, not the content, picks the parser, so GIF bytes in a .jpg file are an invalid
  // JPEG.
  WorkFolder::Write("bad.jpg", "GIF89a and more bytes than a header");
  WorkFolder::Write("x.png", "anything");
  struct Case {
    const char* name;
    ImageSizeResult result;
    unsigned width, height;
  };
  const Case cases[] = {
      {"wide.JPEG", ImageSizeResult::kOk, 40000, 2},
      {"a.gif", ImageSizeResult::kOk, 288, 16},
      {"short.gif", ImageSizeResult::kInvalidGif, 0, 0},
      {"bad.jpg", ImageSizeResult::kInvalidJpeg, 0, 0},
      {"x.png", ImageSizeResult::kUnknownFormat, 0, 0},
      {"missing.gif", ImageSizeResult::kUnreadable, 0, 0},
  };
  for (const Case& c : cases) {
    unsigned width = 0, height = 0;
    EXPECT_EQ(ReadImageSize(c.name, &width, &height), c.result) << c.name;
    EXPECT_EQ(width, c.width) << c.name << ": sizes beyond 32767 stay unsigned";
    EXPECT_EQ(height, c.height) << c.name;
  }
}
