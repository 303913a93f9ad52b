#include "frontend/request_builder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "frontend/basic_auth.h"
#include "frontend/remote_address.h"
#include "frontend/response.h"

namespace {
// FCGX_GetParam's meaning, comparing the first byte before the rest: most
// of the thirty-odd variables differ there, and a page asks for twenty names.
const char* Variable(CgiVariables variables, const char* name) {
  if (variables == nullptr || name == nullptr) return nullptr;
  std::size_t length = std::strlen(name);
  for (char** entry = variables; *entry != nullptr; ++entry) {
    const char* text = *entry;
    if (text[0] == name[0] && std::strncmp(text, name, length) == 0 && text[length] == '=') {
      return text + length + 1;
    }
  }
  return nullptr;
}

// The text the form parameters are parsed from: for GET the query string;
// otherwise the body followed by "&" and the query string, or nothing at all
// when the request has no body.
std::string ParameterText(CgiVariables variables, const RequestBody& body) {
  const char* method = Variable(variables, "REQUEST_METHOD");
  const char* query = Variable(variables, "QUERY_STRING");
  if (method != nullptr && std::strcmp(method, "GET") == 0) return query ? query : "";
  if (!body.present) return std::string();
  std::string text = body.bytes;
  if (query != nullptr && query[0] != '\0') text.append("&").append(query);
  return text;
}

const char* ContentType(const CgiParameters& headers) {
  for (const char* name : {"HTTP_CONTENT_TYPE", "CONTENT_TYPE", "Content-Type"}) {
    if (const char* value = headers.Find(name)) return value;
  }
  return nullptr;
}

void ParseFormArgs(RequestData* request, const std::string& text) {
  const char* type = ContentType(*request->mimeHeaders);
  if (type == nullptr || TextFind(type, "multipart/form") == nullptr) {
    request->formArgs->Parse(text.c_str(), false);
    return;
  }
  // Without a boundary there are no parts to find.
  const char* boundary = TextFind(type, "boundary=");
  if (boundary == nullptr || boundary[9] == '\0') return;
  OutputStream stream(text.size() + 10);
  stream.Write(text.data(), text.size());
  request->formArgs->ParseMultipart(stream, boundary + 9);
}

void FillCredentials(RequestData* request, CgiVariables variables) {
  char user[kCredentialBufferSize], password[kCredentialBufferSize];
  DecodeBasicAuthorization(Variable(variables, "HTTP_AUTHORIZATION"), user, password);
  BoundedCopy(request->username, user, kCredentialMax);
  BoundedCopy(request->password, password, kCredentialMax);
}
}  // namespace

std::string HeaderText(CgiVariables variables) {
  static const char* const kNames[] = {"HTTP_HOST",
                                       "HTTP_USER_AGENT",
                                       "HTTP_ACCEPT",
                                       "HTTP_ACCEPT_LANGUAGE",
                                       "HTTP_ACCEPT_ENCODING",
                                       "HTTP_ACCEPT_CHARSET",
                                       "HTTP_KEEP_ALIVE",
                                       "HTTP_CONNECTION",
                                       "HTTP_COOKIE",
                                       "HTTP_CACHE_CONTROL",
                                       "HTTP_ORIGIN",
                                       "CONTENT_TYPE"};
  std::string text;
  for (const char* name : kNames) {
    if (const char* value = Variable(variables, name))
      text.append(name).append(":").append(value).append("\r\n");
  }
  return text;
}

void FillRequest(RequestData* request, CgiVariables variables, const char* templatePath,
                 const RequestBody& body) {
  BoundedCopy(request->httpMethod, Variable(variables, "REQUEST_METHOD"), kMethodMax);
  BoundedCopy(request->serverSoftware, Variable(variables, "SERVER_SOFTWARE"), kPathMax);
  BoundedCopy(request->serverPort, Variable(variables, "SERVER_PORT"), kPortMax);
  BoundedCopy(request->docRootPrefix, Variable(variables, "DOCUMENT_ROOT"), kPathMax);
  BoundedCopy(request->scriptName, Variable(variables, "REQUEST_URI"), kPathMax);
  BoundedCopy(request->physicalPath, templatePath, kPathMax);
  BoundedCopy(request->clientAgent, Variable(variables, "HTTP_USER_AGENT"), kPathMax);
  char address[kAddressBufferSize];
  NormaliseRemoteAddress(Variable(variables, "REMOTE_ADDR"), address);
  BoundedCopy(request->clientAddress, address, kPathMax);
  FillCredentials(request, variables);
  BoundedCopy(request->referer, Variable(variables, "HTTP_REFERER"), kPathMax);

  std::string headerText = HeaderText(variables);
  const char* cookie = Variable(variables, "HTTP_COOKIE");
  ParseCookies(cookie ? cookie : "", request->cookies);
  ParseCookies(headerText.c_str(), request->cookies);
  ParseHeaderVariables(headerText.c_str(), request->mimeHeaders);
  ParseFormArgs(request, ParameterText(variables, body));
}

namespace {

// A request record built for one request in this thread's own space, so that
// the record (several kilobytes) is not allocated anew for every request. Each
// request still gets a freshly constructed record, destroyed at its end; a
// request built while the thread's space is in use gets one of its own.
class ThreadRequest {
 public:
  ThreadRequest() {
    if (tInUse) {
      own_ = std::make_unique<RequestData>();
      request_ = own_.get();
    } else {
      request_ = new (tSpace) RequestData();
      tInUse = true;  // only once built: a record that failed to build holds nothing
    }
  }
  ~ThreadRequest() {
    if (own_) return;
    request_->~RequestData();
    tInUse = false;
  }
  ThreadRequest(const ThreadRequest&) = delete;
  ThreadRequest& operator=(const ThreadRequest&) = delete;

  RequestData* get() const { return request_; }

 private:
  alignas(RequestData) static thread_local unsigned char tSpace[sizeof(RequestData)];
  static thread_local bool tInUse;
  std::unique_ptr<RequestData> own_;
  RequestData* request_;
};

alignas(RequestData) thread_local unsigned char ThreadRequest::tSpace[sizeof(RequestData)];
thread_local bool ThreadRequest::tInUse = false;

}  // namespace

WebData BuildResponse(const char* templatePath, CgiVariables variables, const RequestBody& body) {
  WebData response;
  {
    SettingsPagePin pinPreferences;  // a reload meanwhile is seen by the next page
    ThreadRequest request;
    FillRequest(request.get(), variables, templatePath, body);
    std::size_t length = 0;
    if (char* text = RunPage(request.get(), &length)) {
      response = WebData(text, length, true);
      std::free(text);
    }
  }
  response.AddStatusHeader();
  return response;
}
