#include "tags/shared/xml_page_io.h"

#include <sys/stat.h>

#include "base/file_read.h"
#include "base/output_stream.h"
#include "base/path_confinement.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/sandbox_folders.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_context.h"

namespace {

bool IsUrl(const std::string& name) {
  return TextBeginsWith(name.c_str(), "http://") || TextBeginsWith(name.c_str(), "https://");
}

bool IsFileUrl(const std::string& name) { return TextBeginsWith(name.c_str(), "file://"); }

// The folder relative system ids are read against: the working folder, or
// the sandbox's own folder for a page bound to one, which its confinement
// allows.
std::string RelativeBase(CContext* context) {
  // The context's own request is preferred, and the thread's current one is the fallback.
  const RequestData* request = context->request ? context->request : CurrentRequest();
  if (ThreadIsConfined() && request != nullptr && request->sandbox.folder[0] != '\0') {
    return request->sandbox.folder;
  }
  return EngineFolder();
}

// The absolute clean path a file system id (a path or a file:// URL) names;
// false when it names none (empty, a NUL byte, too long).
bool FilePath(CContext* context, const std::string& id, std::string& path) {
  std::string name = id;
  if (IsFileUrl(name)) {
    name.erase(0, 7);
    if (TextBeginsWith(name.c_str(), "localhost/")) name.erase(0, 9);
  }
  return AbsoluteCleanPath(name, RelativeBase(context), &path);
}

// Reads the file at `path`, naming it `shown` in messages.
bool ReadSourceFile(const std::string& path, const std::string& shown, std::string& bytes,
                    std::string& error) {
  std::string usable;
  // The sandbox access check comes first, and stat, the size check and the read all use the path
  // it returns.
  if (!AccessiblePath(path.c_str(), false, false, &usable)) {
    error = "Access to " + shown + " is not allowed";
    return false;
  }
  struct stat info;
  // Directories and other non-regular files fail here. The size is checked before reading, so an
  // oversized file is never loaded.
  if (stat(usable.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "Unable to open " + shown;
    return false;
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxXmlSourceBytes) {
    error = shown + " is larger than 64 MB";
    return false;
  }
  if (!ReadRegularFile(usable.c_str(), &bytes)) {
    error = "Unable to read " + shown;
    return false;
  }
  return true;
}

}  // namespace

std::string SourceSystemId(CContext* context, const std::string& name) {
  // When resolution fails the name is kept as it is, and the loader later reports it as unable to
  // open.
  if (IsUrl(name) || ThreadIsConfined()) return name;
  std::string path;
  return FilePath(context, name, path) ? path : name;
}

XmlSourceLoader PageSourceLoader(CContext* context) {
  return [context](const std::string& uri, std::string& bytes, std::string& error) {
    if (IsUrl(uri)) {
      XmlUrlFetcher fetch = GetXmlUrlFetcher();
      if (fetch == nullptr) {
        error = "URL sources are not available: " + uri;
        return false;
      }
      return fetch(uri, bytes, error);
    }
    // Any other scheme is refused. Names without "://" fall through as file paths.
    if (uri.find("://") != std::string::npos && !IsFileUrl(uri)) {
      error = "Unsupported source " + uri;
      return false;
    }
    std::string path;
    if (!FilePath(context, uri, path)) {
      error = "Unable to open " + uri;
      return false;
    }
    // A confined page's uri is the name as written, because SourceSystemId passed it through
    // unchanged, so messages show no resolved folder.
    return ReadSourceFile(path, ThreadIsConfined() ? uri : path, bytes, error);
  };
}

bool ReadPageSource(CContext* context, const std::string& name, OutputStream* output,
                    std::string& systemId, std::string& bytes) {
  systemId = SourceSystemId(context, name);
  std::string error;
  if (!PageSourceLoader(context)(systemId, bytes, error)) {
    WriteSourceError(output, error);
    return false;
  }
  return true;
}

void WriteXmlErrors(OutputStream* output, const XmlMessages& errors) {
  // A null output drops the messages, as in WriteSourceError.
  if (output == nullptr) return;
  for (const XmlMessage& error : errors) {
    output->WriteText("Fatal Error at file ");
    WriteHtmlEscaped(output, error.file.c_str());
    output->WriteText("<br>line: ");
    StreamWriteInt(output, error.line);
    output->WriteText("<br>column: ");
    StreamWriteInt(output, error.column);
    output->WriteText("<br>message: ");
    WriteHtmlEscaped(output, error.message.c_str());
    output->WriteText("<br>");
  }
}

void WriteSourceError(OutputStream* output, const std::string& message) {
  if (output == nullptr) return;
  output->WriteText("An error occured during parsing<br>Message: ");
  WriteHtmlEscaped(output, message.c_str());
  output->WriteText("<br>");
}
