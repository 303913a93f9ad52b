// The template cache: template files loaded once and shared by all requests,
// re-read when their file changes (checked at most every
// CheckTemplateInterval seconds while CacheTemplates is on, at every use when
// it starts with "F").
//
// A TemplateLocker holds one template for the caller; the text returned by the
// lookups below stays valid until that locker is returned or destroyed.
#pragma once

#include <cstddef>
#include <ctime>

#include "base/cache.h"
#include "base/strings.h"

// Result of a failed template get: kLockRefused, or kTemplateUnreadable.
struct TemplateOpenParameters {
  int resultCode = 0;
};

// The file could not be opened or read.
constexpr int kTemplateUnreadable = -2;

// One template file: its path (the key) and its whole text.
class TemplateItem {
 public:
  TemplateItem() = default;
  ~TemplateItem();
  TemplateItem(const TemplateItem&) = delete;
  TemplateItem& operator=(const TemplateItem&) = delete;

  // Reads the whole file (NUL bytes become blanks when ZapNulls is set).
  bool Open(const char* path, TemplateOpenParameters* params);
  void Close(int mode);
  // False when the file must be read again (see the header comment).
  bool IsValid();

  const char* Path() const { return path_; }
  // NUL-terminated; Size() tells the length, the text may hold NUL bytes.
  const char* Text() const { return text_; }
  std::size_t Size() const { return size_; }

 private:
  void Release();

  char* path_ = nullptr;       // owned copy of the file's path
  char* text_ = nullptr;       // owned file content, NUL-terminated
  std::size_t size_ = 0;       // bytes of content
  std::time_t fileDate_ = 0;   // the file's modification time when read
  std::time_t checkTime_ = 0;  // when the file date was last compared
};

using TemplateCache = TCache<TemplateItem, String, TemplateOpenParameters>;
using TemplateLocker = TCacheLocker<TemplateItem, String, TemplateOpenParameters>;

// The process's template cache, created at first use with the capacity
// TemplatesCacheSize of the working folder's "CacheSizePrefs" (100 without).
TemplateCache& TheTemplateCache();

// Text of the template `name` written in the template at `basePath`, with
// `docRoot` for names starting with "/"; null when it cannot be read.
const char* GetTemplate(TemplateLocker& holder, const char* basePath, const char* name,
                        const char* docRoot);
// The same for a path that needs no resolution.
const char* GetTemplateByPath(TemplateLocker& holder, const char* path);
// One of the engine's own templates, from the engine's working folder.
const char* GetEngineTemplate(TemplateLocker& holder, const char* name);
// The installation has a "MultiGroupChecker": an empty or blank one would let
// everybody through, so it counts as none.
bool HasGroupChecker();
