// The pixel size of a GIF or JPEG image file, read from its header only.
// Stateless; safe on any thread.
#pragma once

#include <string>

enum class ImageSizeResult {
  kOk,
  kUnreadable,     // the file cannot be opened for reading
  kInvalidGif,     // a ".gif" name without a GIF header
  kInvalidJpeg,    // a ".jpg"/".jpeg" name the JPEG reader refuses
  kUnknownFormat,  // any other name
};

// Chooses the reader by the name's extension (ignoring case).
ImageSizeResult ReadImageSize(const std::string& path, unsigned* width, unsigned* height);
// Reads the file at `path` with the reader that `name`'s extension chooses
// (a link's own name, while `path` is where it leads).
ImageSizeResult ReadImageSize(const std::string& path, const std::string& name, unsigned* width,
                              unsigned* height);
