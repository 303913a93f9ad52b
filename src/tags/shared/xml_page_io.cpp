#include "tags/shared/xml_page_io.h"

#include <sys/stat.h>

#include "base/file_names.h"
#include "base/file_read.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_context.h"

namespace {

bool IsUrl(const std::string& name) {
  return TextBeginsWith(name.c_str(), "http://") || TextBeginsWith(name.c_str(), "https://");
}

bool ReadSourceFile(const std::string& path, std::string& bytes, std::string& error) {
  if (!CheckFileAccess(path.c_str(), false, false)) {
    error = "Access to " + path + " is not allowed";
    return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "Unable to open " + path;
    return false;
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxXmlSourceBytes) {
    error = path + " is larger than 64 MB";
    return false;
  }
  if (!ReadRegularFile(path.c_str(), &bytes)) {
    error = "Unable to read " + path;
    return false;
  }
  return true;
}

}  // namespace

std::string ResolveSourceName(CContext* context, const std::string& name) {
  if (IsUrl(name)) return name;
  std::string path = TextBeginsWith(name.c_str(), "file://") ? name.substr(7) : name;
  const RequestData* request = context->request;
  return ResolveFileName(request ? request->sourceFile : "", path.c_str(),
                         request ? request->docRootPrefix : "");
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
    if (uri.find("://") != std::string::npos && !TextBeginsWith(uri.c_str(), "file://")) {
      error = "Unsupported source " + uri;
      return false;
    }
    std::string path = TextBeginsWith(uri.c_str(), "file://") ? uri.substr(7) : uri;
    if (path.empty() || path[0] != '/') path = ResolveSourceName(context, path);
    return ReadSourceFile(path, bytes, error);
  };
}

bool ReadPageSource(CContext* context, const std::string& name, OutputStream* output,
                    std::string& systemId, std::string& bytes) {
  systemId = ResolveSourceName(context, name);
  std::string error;
  if (!PageSourceLoader(context)(systemId, bytes, error)) {
    WriteSourceError(output, error);
    return false;
  }
  return true;
}

void WriteXmlErrors(OutputStream* output, const XmlMessages& errors) {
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
