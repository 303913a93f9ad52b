/*
 * Implements the cached template file. Open reads it whole and records its date and when it was
 * read, IsValid uses the CacheTemplates and CheckTemplateInterval settings to decide whether that
 * text may still be used, and the lookups lock an item for reading through the caller's locker and
 * report its text to the thread's tag chain.
 */
#include "engine/template_cache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file_names.h"
#include "base/file_read.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/tag_chain.h"

namespace {

constexpr long kDefaultCheckInterval = 2;

// Modification time of the file itself, not of what a final link points to.
bool FileDate(const char* path, std::time_t* date) {
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  *date = st.st_mtime;
  return true;
}

// Reads the whole file into a NUL-terminated buffer owned by the caller.
char* ReadWholeFile(const char* path, std::size_t* size) {
  std::string content;
  if (!ReadRegularFile(path, &content)) return nullptr;
  // This buffer is freed with std::free in Release.
  char* text = static_cast<char*>(AllocOrThrow(content.size() + 1));
  std::memcpy(text, content.data(), content.size());
  text[content.size()] = '\0';
  *size = content.size();
  return text;
}

// CheckTemplateInterval as a decimal number; 2 when absent or unreadable.
long CheckInterval() {
  const char* text = PrefTextValue(PrefText::CheckTemplateInterval);
  char* end = nullptr;
  long seconds = std::strtol(text, &end, 10);
  // strtol accepts a leading number, so "5s" gives 5; only text that doesn't start with one falls
  // back to 2.
  return end == text ? kDefaultCheckInterval : seconds;
}

}  // namespace

TemplateItem::~TemplateItem() { Release(); }

bool TemplateItem::Open(const char* path, TemplateOpenParameters* params) {
  std::size_t size = 0;
  char* text = ReadWholeFile(path, &size);
  // A failed read leaves the item holding what it held before.
  if (!text) {
    if (params) params->resultCode = kTemplateUnreadable;
    return false;
  }
  // Turning NUL bytes into blanks lets scans that stop at NUL reach the file's end.
  if (PrefNumberValue(PrefNumber::ZapNulls) != 0) {
    for (std::size_t i = 0; i < size; ++i) {
      if (text[i] == '\0') text[i] = ' ';
    }
  }
  Release();
  text_ = text;
  size_ = size;
  path_ = CopyText(path);
  if (!FileDate(path, &fileDate_)) fileDate_ = 0;
  checkTime_ = std::time(nullptr);
  return true;
}

void TemplateItem::Close(int) { Release(); }

void TemplateItem::Release() {
  std::free(text_);
  std::free(path_);
  text_ = path_ = nullptr;
  size_ = 0;
}

bool TemplateItem::IsValid() {
  if (PrefTextValue(PrefText::CacheTemplates)[0] == 'F') return false;
  std::time_t now = std::time(nullptr);
  // Within the interval the file isn't touched: with 2 seconds and a check at 100, uses at 101 and
  // 102 pass, and the one at 103 compares dates. checkTime_ moves first, so the next compare waits
  // a full interval whatever this one finds.
  if (checkTime_ + CheckInterval() >= now) return true;
  checkTime_ = now;
  std::time_t date;
  return FileDate(path_, &date) && date == fileDate_;
}

TemplateCache& TheTemplateCache() {
  static TemplateCache cache(static_cast<int>(ReadCacheSizePref(nullptr, "TemplatesCacheSize")));
  return cache;
}

const char* GetTemplateByPath(TemplateLocker& holder, const char* path) {
  TemplateOpenParameters params;
  TemplateItem* item = holder.GetItemAndLock(String(path), &params, RwLock::kRead);
  if (!item) return nullptr;
  NoteTemplateText(item->Path(), item->Text(), item->Size());
  return item->Text();
}

const char* GetTemplate(TemplateLocker& holder, const char* basePath, const char* name,
                        const char* docRoot) {
  std::string path = ResolveFileName(basePath, name, docRoot);
  MapEngineTemplateName(path);
  return GetTemplateByPath(holder, path.c_str());
}

const char* GetEngineTemplate(TemplateLocker& holder, const char* name) {
  return GetTemplate(holder, "", name, "");
}

bool HasGroupChecker() {
  TemplateLocker holder(TheTemplateCache());
  const char* text = GetEngineTemplate(holder, "MultiGroupChecker");
  // The locker lives until this function returns, so the text is read while it is held; a text of
  // only blanks, tabs and line ends counts as none.
  return text && text[std::strspn(text, " \t\r\n")] != '\0';
}
