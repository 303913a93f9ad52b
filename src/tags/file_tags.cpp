// The file tags: WRITEFILE, APPENDFILE, FILEINFO, LISTFILES, LISTPATH and
// WAITFORFILE, and the single commands DELETEFILE, DELETEFOLDER, CREATEFOLDER,
// COPYFILE, MOVEFILE, RENAMEFILE, COPYFOLDER, CALCFILECRC32 and FILECOMPARE.
//
// Every name is resolved like a database name and then passes the file-access
// check, which hands back the path to open (inside a sandbox the checked,
// link-resolved path), for reads as well as changes. Writes replace a file
// only once complete; deletes never follow links and never take the site, the
// template's folder, the globals or the engine folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/file_names.h"
#include "base/file_ops.h"
#include "base/file_output_stream.h"
#include "base/image_size.h"
#include "base/output_stream.h"
#include "base/path_confinement.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/sandbox_folders.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/iterating_context.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr mode_t kFolderMode = 0775;
constexpr int kWaitStepMs = 60;

// ---- shared helpers -------------------------------------------------------

// A name written in the current template as the path the engine means.
std::string ResolveTagPath(const char* name) {
  const RequestData* r = CurrentRequest();
  return ResolveFileName(r ? r->sourceFile : "", name ? name : "", r ? r->docRootPrefix : "");
}

// The path to open for `path` (already resolved), or false when refused (the
// check writes its own message).
bool UsablePath(const std::string& path, std::string* usable, bool report = true) {
  return AccessiblePath(path.c_str(), false, report, usable);
}

// The same for a path whose last component is used as it is (lstat, delete,
// rename): a link there is the link, not where it leads.
bool UsableLinkPath(const std::string& path, std::string* usable) {
  return AccessiblePath(path.c_str(), false, true, usable, false);
}

// The path a message names: inside a sandbox the name as the page wrote it,
// since the resolved path would show the server's layout; elsewhere the
// resolved path.
const char* ShownPath(const char* written, const std::string& resolved) {
  return ThreadIsConfined() ? (written ? written : "") : resolved.c_str();
}

// A preference holding a file mode in octal digits; `fallback` when unset.
mode_t OctalMode(const char* text, mode_t fallback) {
  if (!text || !*text) return fallback;
  char* end;
  unsigned long mode = std::strtoul(text, &end, 8);
  return *end || mode > 07777 ? fallback : static_cast<mode_t>(mode);
}

// "secure" beginning with F or f asks for the insecure mode.
mode_t ModeFor(const char* secure) {
  if (IsSwitchOff(secure)) return OctalMode(PrefTextValue(PrefText::InsecureFileMode), 0666);
  return static_cast<mode_t>(SecureFileMode());
}

const char* FirstParam(const CContext& context, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const char* value = context.Param(name)) return value;
  }
  return nullptr;
}

const char* FirstParam(const ValueParams& params, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const char* value = params.Find(name)) return value;
  }
  return nullptr;
}

void WriteTime(OutputStream* output, std::time_t when, PrefText formatKey) {
  std::tm tm;
  localtime_r(&when, &tm);
  char buffer[256];
  std::size_t n = std::strftime(buffer, sizeof buffer, PrefTextValue(formatKey), &tm);
  output->Write(buffer, n);
}

void WriteSwitch(OutputStream* output, bool on) { output->Put(on ? 'T' : 'F'); }

void WriteUnsigned(OutputStream* output, unsigned long value) {
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, "%lu", value);
  output->Write(buffer, static_cast<std::size_t>(n));
}

// The text after the last "/" (all of it without one).
const char* NameAfterSlash(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The properties of `path` itself (links not followed); false when it is missing.
bool Lstat(const std::string& path, struct stat* st) { return lstat(path.c_str(), st) == 0; }

// ---- WRITEFILE and APPENDFILE -----------------------------------------------

class CFileOutputContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* fullPath = Param("fullPath");
    const char* written = fullPath ? fullPath : OrRaw(Param("file"));
    std::string path = fullPath ? fullPath : ResolveTagPath(written);
    std::string usable;
    FileOutputStream file;
    if (!UsablePath(path, &usable) || !file.Open(usable, ModeFor(Param("secure")))) {
      ReportError(this, output, kErrUnableToModifyFile, "open file", ShownPath(written, path),
                  "WriteFile", "context");
      return SkipContent(this, text, caller);
    }
    const char* after = CContext::Run(text, &file, caller);
    if (!file.Commit()) {
      ReportError(this, output, kErrUnableToModifyFile, "write file", ShownPath(written, path),
                  "WriteFile", "context");
    }
    return after;
  }

 private:
  const char* OrRaw(const char* file) const { return file ? file : Params()->GetText(); }
};

class CFileAppendContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* raw = Params()->GetText();
    if (!output || !*raw) return SkipContent(this, text, caller);
    const char* written = Param("file");
    if (!written) written = raw;
    std::string path = ResolveTagPath(written);
    std::string usable;
    if (!UsablePath(path, &usable)) {
      ReportError(this, output, kErrUnableToModifyFile, "open file", ShownPath(written, path),
                  "AppendFile", "context");
      return SkipContent(this, text, caller);
    }
    // The whole content goes to the file in one write, after it is complete.
    OutputStream content;
    const char* after = CContext::Run(text, &content, caller);
    const char* secure = Param("secure");
    if (!AppendToFileAtOnce(usable, content.Data(), content.GetSize(), ModeFor(secure),
                            secure != nullptr)) {
      ReportError(this, output, kErrUnableToModifyFile, "open file", ShownPath(written, path),
                  "AppendFile", "context");
    }
    return after;
  }
};

// ---- FILEINFO and LISTFILES -------------------------------------------------

// The properties the two listing tags show for one path.
struct FileProperties {
  bool exists = false;
  struct stat st {};
  bool IsFolder() const { return exists && S_ISDIR(st.st_mode); }
  bool IsFile() const { return exists && S_ISREG(st.st_mode); }
  bool IsLink() const { return exists && S_ISLNK(st.st_mode); }
};

// The property sub-tags FILEINFO and LISTFILES share, in the order both list them.
enum class FileProperty {
  kIsFolder,
  kIsFile,
  kIsLink,
  kModDate,
  kModTime,
  kCreateDate,
  kCreateTime,
  kSize
};

// Writes property `property` (nothing for a missing path). `accessTimeAsCreation`
// gives the creation sub-tags the access time (LISTFILES) instead of the
// change time, and makes ISFILE true for anything but a folder.
void WriteProperty(FileProperty property, const FileProperties& p, bool accessTimeAsCreation,
                   OutputStream& output) {
  if (!p.exists) return;
  std::time_t created = accessTimeAsCreation ? p.st.st_atime : p.st.st_mtime;
  switch (property) {
    case FileProperty::kIsFolder:
      return WriteSwitch(&output, p.IsFolder());
    case FileProperty::kIsFile:
      return WriteSwitch(&output, accessTimeAsCreation ? !p.IsFolder() : p.IsFile());
    case FileProperty::kIsLink:
      return WriteSwitch(&output, p.IsLink());
    case FileProperty::kModDate:
      return WriteTime(&output, p.st.st_mtime, PrefText::DateFormat);
    case FileProperty::kModTime:
      return WriteTime(&output, p.st.st_mtime, PrefText::TimeFormat);
    case FileProperty::kCreateDate:
      return WriteTime(&output, created, PrefText::DateFormat);
    case FileProperty::kCreateTime:
      return WriteTime(&output, created, PrefText::TimeFormat);
    case FileProperty::kSize:
      return StreamWriteInt(&output, static_cast<std::int64_t>(p.st.st_size));
  }
}

class CFileInfoContext : public CContext {
 public:
  CFileInfoContext(CContext* parent, const char* name) : CContext(parent, name) {
    keywords = kKeywords.Text();
  }

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* fullPath = Param("FULLPATH");
    const char* chosen = FirstParam(*this, {"FILE", "PATH"});
    if (!chosen) chosen = WithoutLeadingName(Params()->GetText());
    path_ = fullPath ? fullPath : ResolveTagPath(chosen);
    const char* written = fullPath ? fullPath : chosen;
    written_ = written;
    const char* slash = std::strrchr(written, '/');
    startPath_.assign(written, slash ? static_cast<std::size_t>(slash - written) : 0);
    props_.exists = UsableLinkPath(path_, &usable_) && Lstat(usable_, &props_.st);
    measured_ = false;
    return CContext::Run(text, output, this);
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    std::size_t keyword = kKeywords.FindAt(text);
    if (keyword == KeywordTable::kNone) return nullptr;
    if (output) WriteSubTag(keyword, *output);
    return ReadValueParams(caller, text + kKeywords[keyword].size(), nullptr);
  }

 private:
  enum Keyword : std::size_t {
    kExists,
    kIsFolder,
    kIsFile,
    kIsLink,
    kFileName,
    kFullPath,
    kStartPath,
    kModDate,
    kModTime,
    kCreateDate,
    kCreateTime,
    kSize,
    kImageWidth,
    kImageHeight
  };
  static constexpr KeywordTable kKeywords{
      "EXISTS",  "ISFOLDER", "ISFILE",     "ISLINK",     "FILENAME", "FULLPATH",   "STARTPATH",
      "MODDATE", "MODTIME",  "CREATEDATE", "CREATETIME", "SIZE",     "IMAGEWIDTH", "IMAGEHEIGHT"};

  // FILE=, PATH= or FOLDER= at the start of the raw text are not part of the name.
  static const char* WithoutLeadingName(const char* raw) {
    for (const char* prefix : {"FILE=", "PATH=", "FOLDER="}) {
      if (TextBeginsWith(raw, prefix)) return raw + std::strlen(prefix);
    }
    return raw;
  }

  void WriteSubTag(std::size_t keyword, OutputStream& output) {
    switch (keyword) {
      case kExists:
        return WriteSwitch(&output, props_.exists);
      case kFileName:
        if (props_.exists) StreamWrite(&output, NameAfterSlash(path_.c_str()));
        return;
      case kFullPath:
        if (props_.exists) StreamWrite(&output, path_);
        return;
      case kStartPath:
        if (props_.exists) StreamWrite(&output, startPath_);
        return;
      case kImageWidth:
      case kImageHeight:
        if (Measure(&output)) WriteUnsigned(&output, keyword == kImageWidth ? width_ : height_);
        return;
      case kIsFolder:
        return WriteProperty(FileProperty::kIsFolder, props_, false, output);
      case kIsFile:
        return WriteProperty(FileProperty::kIsFile, props_, false, output);
      case kIsLink:
        return WriteProperty(FileProperty::kIsLink, props_, false, output);
      case kModDate:
        return WriteProperty(FileProperty::kModDate, props_, false, output);
      case kModTime:
        return WriteProperty(FileProperty::kModTime, props_, false, output);
      case kCreateDate:
        return WriteProperty(FileProperty::kCreateDate, props_, false, output);
      case kCreateTime:
        return WriteProperty(FileProperty::kCreateTime, props_, false, output);
      case kSize:
        return WriteProperty(FileProperty::kSize, props_, false, output);
    }
  }

  // Reads the image size once per run; false (reported) when it failed.
  bool Measure(OutputStream* output) {
    if (!measured_) {
      measured_ = true;
      // usable_ is the link itself; measuring reads where it leads, which
      // must pass the check too, and is opened by the path the check gives.
      std::string target;
      result_ = props_.exists && UsablePath(path_, &target)
                    ? ReadImageSize(target, path_, &width_, &height_)
                    : ImageSizeResult::kUnreadable;
      const char* error = nullptr;
      switch (result_) {
        case ImageSizeResult::kOk:
          break;
        case ImageSizeResult::kUnreadable:
          error = kErrLstatError;
          break;
        case ImageSizeResult::kInvalidGif:
          error = kErrInvalidGIF;
          break;
        case ImageSizeResult::kInvalidJpeg:
          error = kErrInvalidJPEG;
          break;
        case ImageSizeResult::kUnknownFormat:
          error = kErrInvalidImgExt;
          break;
      }
      if (error) ReportError(this, output, error, ShownPath(written_.c_str(), path_));
    }
    return result_ == ImageSizeResult::kOk;
  }

  std::string path_;       // the resolved path
  std::string written_;    // the name as the page wrote it
  std::string usable_;     // the path the checks allowed to open
  std::string startPath_;  // the parameter's folder part
  FileProperties props_;   // lstat of the path
  bool measured_ = false;  // the image was measured in this run
  ImageSizeResult result_ = ImageSizeResult::kUnreadable;
  unsigned width_ = 0, height_ = 0;  // the image's size once measured
};

class CListFilesContext : public CIteratingContext {
 public:
  CListFilesContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords,
                          {.nameFilter = true, .caseSensitiveNames = true}) {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* chosen = FirstParam(*this, {"PATH", "FILE", "FOLDER"});
    filter_ = chosen ? Param("NAME") : nullptr;
    folder_ = chosen ? chosen : Params()->GetText();
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
    DIR* dir = nullptr;
    if (UsablePath(ResolveTagPath(folder_.c_str()), &usable_)) dir = opendir(usable_.c_str());
    if (!dir) {
      ReportError(this, output, kErrPathNotFound, "ListFiles");
      return SkipContent(this, text, caller);
    }
    names_ = ReadNames(dir);
    closedir(dir);
    if (usable_.back() != '/') usable_ += '/';
    const char* after = RunItems(text, *output, caller);
    if (NumKept() == 0 && filter_) ReportError(this, output, kErrFileNotFound, filter_);
    return after;
  }

 private:
  enum Keyword : std::size_t { kIndex, kFileName, kFullPath, kStartPath, kFirstProperty };
  static constexpr KeywordTable kKeywords{"INDEX",    "FILENAME",   "FULLPATH",   "STARTPATH",
                                          "ISFOLDER", "ISFILE",     "ISLINK",     "MODDATE",
                                          "MODTIME",  "CREATEDATE", "CREATETIME", "SIZE"};

  // The entries in the order the file system gives them, without "." and "..".
  static std::vector<std::string> ReadNames(DIR* dir) {
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name);
    }
    return names;
  }

  // NAME filters only where the folder is named by a parameter.
  const char* WantedName() const override { return filter_; }
  std::size_t Count() override { return names_.size(); }
  std::string ItemName(std::size_t item) override { return names_[item]; }
  void Select(std::size_t item, OutputStream& output) override {
    name_ = &names_[item];
    props_.exists = Lstat(usable_ + *name_, &props_.st);
    if (!props_.exists) ReportError(this, &output, kErrLstatError, name_->c_str());
  }
  void Write(std::size_t keyword, OutputStream& output) override {
    if (keyword == kFileName) {
      StreamWrite(&output, *name_);
    } else if (keyword == kFullPath) {
      StreamWrite(&output, folder_ + *name_);
    } else if (keyword == kStartPath) {
      StreamWrite(&output, folder_);
    } else {
      // The property words stand in FileProperty's order from ISFOLDER on.
      WriteProperty(static_cast<FileProperty>(keyword - kFirstProperty), props_, true, output);
    }
  }

  const char* filter_ = nullptr;       // NAME, when it filters
  std::string folder_;                 // the folder as written, ending in "/"
  std::string usable_;                 // the folder the checks allowed to open, ending in "/"
  std::vector<std::string> names_;     // its entries
  const std::string* name_ = nullptr;  // the current entry's name
  FileProperties props_;               // lstat of the current entry
};

// ---- LISTPATH ---------------------------------------------------------------

class CListPathContext : public CIteratingContext {
 public:
  CListPathContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords) {}

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* path = Param("PATH");
    if (!path) {
      ReportError(this, output, kErrRequiredParam, name, "PATH");
      return SkipContent(this, text, caller);
    }
    if (!output) return SkipContent(this, text, caller);
    if (*path == '/') ++path;
    fileName_ = NameAfterSlash(path);
    if (IsSwitchOn(Param("FILEONLY"))) {
      segments_.push_back(fileName_);
    } else {
      for (const char* p = path;;) {
        const char* slash = std::strchr(p, '/');
        if (!slash) {
          segments_.emplace_back(p);
          break;
        }
        segments_.emplace_back(p, static_cast<std::size_t>(slash - p));
        p = slash + 1;
      }
      if (IsSwitchOn(Param("PATHONLY")) && !segments_.empty()) segments_.pop_back();
    }
    return RunItems(text, *output, caller);
  }

 private:
  enum Keyword : std::size_t { kIndex, kName, kFileName };
  static constexpr KeywordTable kKeywords{"INDEX", "NAME", "FILENAME"};

  std::size_t Count() override { return segments_.size(); }
  void Select(std::size_t item, OutputStream&) override { segment_ = &segments_[item]; }
  void Write(std::size_t keyword, OutputStream& output) override {
    StreamWrite(&output, keyword == kName ? *segment_ : fileName_);
  }

  std::string fileName_;                  // the text after the last "/"
  std::vector<std::string> segments_;     // the path's segments walked
  const std::string* segment_ = nullptr;  // the current segment
};

// ---- WAITFORFILE ------------------------------------------------------------

class CWaitForFileContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* fullPath = Param("fullPath");
    const char* chosen = FirstParam(*this, {"FILE", "PATH"});
    std::string path = fullPath ? fullPath : ResolveTagPath(chosen ? chosen : Params()->GetText());
    std::string usable;
    if (!UsablePath(path, &usable)) return SkipContent(this, text, caller);
    const char* timeoutText = Param("TIMEOUT");
    long seconds = timeoutText ? LeadingInt(timeoutText) : 30;
    long cap = PrefNumberValue(PrefNumber::MaxWaitForFileSeconds);
    seconds = std::clamp(seconds, 0L, cap);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    struct stat st;
    while (!Lstat(usable, &st)) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - start.tv_sec + (now.tv_nsec - start.tv_nsec) / 1e9 >= seconds) {
        return SkipContent(this, text, caller);
      }
      usleep(kWaitStepMs * 1000);
    }
    return CContext::Run(text, output, caller);
  }
};

// ---- single commands --------------------------------------------------------

// The parameters of one command and the reports they share.
class FileCommand {
 public:
  FileCommand(CApplicationContext& app, const char* afterName, OutputStream* output,
              CContext* caller)
      : params(&app, afterName, output, caller), output(output), caller(caller) {}

  // The source: the first of `names` given, else (with `raw`) the whole
  // text; `written` receives it as written.
  std::string Source(std::initializer_list<const char*> names, bool raw) {
    written = FirstParam(params, names);
    if (!written && raw) written = params.Text();
    return ResolveTagPath(written ? written : "");
  }
  std::string Target() const { return ResolveTagPath(params.Find("to")); }
  void Failed(const char* verb, const std::string& path, const char* tag) const {
    ReportError(caller, output, kErrUnableToModifyFile, verb, ShownPath(written, path), tag,
                "context");
  }

  ValueParams params;
  OutputStream* output;
  CContext* caller;
  const char* written = nullptr;  // the source as the page wrote it
};

const char* DeleteFile(CApplicationContext& app, const char* afterName, OutputStream* output,
                       CContext* caller) {
  FileCommand c(app, afterName, output, caller);
  if (!output) return c.params.Next();
  std::string path;
  if ((c.written = c.params.Find("fullPath"))) {
    path = c.written;
  } else {
    path = c.Source({"path", "file"}, true);
  }
  std::string usable;
  if (!UsableLinkPath(path, &usable) || unlink(usable.c_str()) != 0) {
    c.Failed("delete", path, "DeleteFile");
  }
  return c.params.Next();
}

// The folders a folder delete must never take, nor any folder above them. A
// link is removed as a link and guards nothing.
bool IsGuardedFolder(const std::string& usable) {
  struct stat st;
  if (lstat(usable.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
  const RequestData* r = CurrentRequest();
  std::string engine = EngineFolder();
  std::string templateFolder = TemplateFolder(r ? r->sourceFile : "");
  std::string target = ComparableFolder(usable, engine, true);
  for (std::string folder : {std::string(r ? r->docRootPrefix : ""), templateFolder, engine,
                             engine + "/Globals", engine + "/SandBoxes/Globals",
                             std::string(r && r->sandbox.root[0] ? r->sandbox.folder : "")}) {
    if (folder.empty()) continue;
    if (PathIsWithin(ComparableFolder(folder, engine, true), target)) return true;
  }
  return target.empty();
}

const char* DeleteFolder(CApplicationContext& app, const char* afterName, OutputStream* output,
                         CContext* caller) {
  FileCommand c(app, afterName, output, caller);
  if (!output) return c.params.Next();
  std::string path = c.Source({"path", "file", "folder"}, true);
  std::string usable;
  if (!UsableLinkPath(path, &usable) || IsGuardedFolder(usable) || !DeleteTree(usable)) {
    c.Failed("delete folder", path, "DeleteFolder");
  }
  return c.params.Next();
}

const char* CreateFolder(CApplicationContext& app, const char* afterName, OutputStream* output,
                         CContext* caller) {
  FileCommand c(app, afterName, output, caller);
  if (!output) return c.params.Next();
  std::string path = c.Source({"path", "file", "folder"}, true);
  std::string usable;
  if (!UsablePath(path, &usable) || !CreateFolders(usable, kFolderMode)) {
    c.Failed("create folder", path, "CreateFolder");
  }
  return c.params.Next();
}

// COPYFILE, MOVEFILE, RENAMEFILE and COPYFOLDER: source and "to", both
// checked; a rename moves links as links.
template <bool (*Operation)(const std::string&, const std::string&)>
const char* TwoPathCommand(CApplicationContext& app, const char* afterName, OutputStream* output,
                           CContext* caller, const char* verb, const char* tag, bool folder,
                           bool linksAsLinks = false) {
  FileCommand c(app, afterName, output, caller);
  if (!output) return c.params.Next();
  std::string from = folder ? c.Source({"path", "from", "file", "folder"}, false)
                            : c.Source({"path", "from", "file"}, false);
  std::string to = c.Target();
  auto usable = linksAsLinks ? UsableLinkPath : [](const std::string& path, std::string* out) {
    return UsablePath(path, out);
  };
  std::string usableFrom, usableTo;
  if (!usable(from, &usableFrom) || !usable(to, &usableTo) || !Operation(usableFrom, usableTo)) {
    c.Failed(verb, from, tag);
  }
  return c.params.Next();
}

bool RenamePath(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

const char* CopyFile(CApplicationContext& app, const char* afterName, OutputStream* output,
                     CContext* caller) {
  return TwoPathCommand<CopyRegularFile>(app, afterName, output, caller, "copy", "CopyFile", false);
}

const char* MoveFile(CApplicationContext& app, const char* afterName, OutputStream* output,
                     CContext* caller) {
  return TwoPathCommand<MoveRegularFile>(app, afterName, output, caller, "move", "MoveFile", false);
}

const char* RenameFile(CApplicationContext& app, const char* afterName, OutputStream* output,
                       CContext* caller) {
  return TwoPathCommand<RenamePath>(app, afterName, output, caller, "rename", "RenameFile", false,
                                    true);
}

const char* CopyFolder(CApplicationContext& app, const char* afterName, OutputStream* output,
                       CContext* caller) {
  return TwoPathCommand<CopyFolderTree>(app, afterName, output, caller, "copy folder", "CopyFolder",
                                        true);
}

// CRC-32 of a regular file; false when it cannot be read.
bool FileCrc(const std::string& path, std::uint32_t* crc) {
  return EngineCrc32().FileCrc32(path.c_str(), crc) == 0;
}

const char* CalcFileCrc32(CApplicationContext& app, const char* afterName, OutputStream* output,
                          CContext* caller) {
  FileCommand c(app, afterName, output, caller);
  if (!output) return c.params.Next();
  std::string usable;
  if (!UsablePath(ResolveTagPath(c.params.Find("file")), &usable)) return c.params.Next();
  std::uint32_t crc;
  if (FileCrc(usable, &crc)) {
    WriteUnsigned(output, crc);
  } else {
    StreamWrite(output, "ERROR_FILE");
  }
  return c.params.Next();
}

// "ERROR_FILE1", "ERROR_FILE2" or "ERROR_BOTH" for the failed sides; null when both are fine.
const char* FailedSides(bool ok1, bool ok2) {
  if (ok1 && ok2) return nullptr;
  if (!ok1 && !ok2) return "ERROR_BOTH";
  return ok1 ? "ERROR_FILE2" : "ERROR_FILE1";
}

const char* Ordered(long long first, long long second, const char* less, const char* more) {
  return second < first ? less : second > first ? more : "SAME";
}

const char* CompareFiles(const char* method, const std::string& file1, const char* file1Crc,
                         const std::string& file2) {
  if (!method || !*method || std::strcmp(method, "CRC32") == 0) {
    std::uint32_t crc1 = 0, crc2 = 0;
    bool ok1 = file1Crc ? (crc1 = static_cast<std::uint32_t>(std::strtoul(file1Crc, nullptr, 10)))
                        : FileCrc(file1, &crc1);
    bool ok2 = FileCrc(file2, &crc2);
    if (const char* failed = FailedSides(ok1, ok2)) return failed;
    return crc1 == crc2 ? "SAME" : "DIFFERS";
  }
  struct stat s1, s2;
  bool ok1 = !file1.empty() && stat(file1.c_str(), &s1) == 0;
  bool ok2 = !file2.empty() && stat(file2.c_str(), &s2) == 0;
  if (std::strcmp(method, "SIZE") == 0) {
    ok1 = ok1 && S_ISREG(s1.st_mode);
    ok2 = ok2 && S_ISREG(s2.st_mode);
    if (const char* failed = FailedSides(ok1, ok2)) return failed;
    return Ordered(s1.st_size, s2.st_size, "SMALLER", "LARGER");
  }
  if (std::strcmp(method, "DATE") == 0) {
    if (const char* failed = FailedSides(ok1, ok2)) return failed;
    return Ordered(s1.st_mtime, s2.st_mtime, "OLDER", "NEWER");
  }
  return "Error: FileCompare - Invalid Method Parameter";
}

const char* FileCompare(CApplicationContext& app, const char* afterName, OutputStream* output,
                        CContext* caller) {
  FileCommand c(app, afterName, output, caller);
  if (!output) return c.params.Next();
  const char* file1Crc = c.params.Find("file1crc");
  std::string file1, file2;
  if (!file1Crc && !UsablePath(ResolveTagPath(c.params.Find("file1")), &file1)) {
    return c.params.Next();
  }
  if (!UsablePath(ResolveTagPath(c.params.Find("file2")), &file2)) return c.params.Next();
  if (file1Crc && c.params.Find("file1")) {
    UsablePath(ResolveTagPath(c.params.Find("file1")), &file1, false);
  }
  StreamWrite(output, CompareFiles(c.params.Find("method"), file1, file1Crc, file2));
  return c.params.Next();
}

const ApplicationValueEntry kFileCommands[] = {
    {"DELETEFILE", DeleteFile, 350},     {"DELETEFOLDER", DeleteFolder, 360},
    {"CREATEFOLDER", CreateFolder, 370}, {"COPYFILE", CopyFile, 380},
    {"MOVEFILE", MoveFile, 390},         {"RENAMEFILE", RenameFile, 400},
    {"COPYFOLDER", CopyFolder, 410},     {"CALCFILECRC32", CalcFileCrc32, 420},
    {"FILECOMPARE", FileCompare, 430},
};
const ApplicationValueFamily kFileCommandFamily(kFileCommands);

const TagEntry kFileTags[] = {
    {"WRITEFILE", MakeTag<CFileOutputContext>}, {"APPENDFILE", MakeTag<CFileAppendContext>},
    {"FILEINFO", MakeTag<CFileInfoContext>},    {"LISTFILES", MakeTag<CListFilesContext>},
    {"LISTPATH", MakeTag<CListPathContext>},    {"WAITFORFILE", MakeTag<CWaitForFileContext>},
};
const TagFamily kFileFamily(kFileTags);

}  // namespace
