/*
 * Reads the pixel size of a GIF or JPEG file from its header. The public entry chooses the reader
 * by the name's extension, then opens the file. A unique_ptr closes the file on every return. The
 * GIF reader takes the width and height from the first ten bytes. The JPEG reader runs libjpeg
 * only as far as the header, and uses setjmp and longjmp so that library errors come back as a
 * result code. The file is opened before the format check, so a name of unknown format that cannot
 * be opened reports kUnreadable.
 */
#include "base/image_size.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "base/text_util.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

ImageSizeResult GifSize(std::FILE* f, unsigned* width, unsigned* height) {
  unsigned char header[10];
  // Shorter than its header is as invalid as a wrong signature.
  if (std::fread(header, 1, sizeof header, f) != sizeof header || header[0] != 'G' ||
      header[1] != 'I' || header[2] != 'F') {
    return ImageSizeResult::kInvalidGif;
  }
  *width = header[6] | (header[7] << 8);
  *height = header[8] | (header[9] << 8);
  return ImageSizeResult::kOk;
}

// The JPEG library reports fatal errors through this, never by exiting.
struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// The err pointer points at `base`, which is the first member of JpegError, so it can be cast back
// to the whole struct to reach the jump buffer.
void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr) {}

ImageSizeResult JpegSize(std::FILE* f, unsigned* width, unsigned* height) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnJpegError;
  // Warnings and trace messages are dropped instead of printed.
  error.base.output_message = IgnoreJpegMessage;
  jpeg_create_decompress(&info);
  // This is set after jpeg_create_decompress, so the object that the error path destroys exists. A
  // fatal error in the source setup or in the header read lands here.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return ImageSizeResult::kInvalidJpeg;
  }
  jpeg_stdio_src(&info, f);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return ImageSizeResult::kInvalidJpeg;
  }
  *width = info.image_width;
  *height = info.image_height;
  jpeg_destroy_decompress(&info);
  return ImageSizeResult::kOk;
}

}  // namespace

ImageSizeResult ReadImageSize(const std::string& path, unsigned* width, unsigned* height) {
  return ReadImageSize(path, path, width, height);
}

ImageSizeResult ReadImageSize(const std::string& path, const std::string& name, unsigned* width,
                              unsigned* height) {
  bool gif = TextEndsWith(name.c_str(), ".GIF");
  bool jpeg = TextEndsWith(name.c_str(), ".JPG") || TextEndsWith(name.c_str(), ".JPEG");
  // The "e" flag asks for the descriptor to be closed on exec.
  File f(std::fopen(path.c_str(), "rbe"));
  if (!f) return ImageSizeResult::kUnreadable;
  if (gif) return GifSize(f.get(), width, height);
  if (jpeg) return JpegSize(f.get(), width, height);
  return ImageSizeResult::kUnknownFormat;
}
