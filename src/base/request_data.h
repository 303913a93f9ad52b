// RequestData: the record of one request. The front end allocates one per
// request, fills the request fields and owns it (and everything it owns) until
// the response is written. Any code reaches the record its thread works for
// through CurrentRequest().
#pragma once

#include <cstddef>
#include <cstdint>

class CgiParameters;
class OutputStream;
class SandboxPrefs;

// Maximum characters of the fixed text fields; each array holds one more byte
// for the terminator.
constexpr std::size_t kPathArgsMax = 255;
constexpr std::size_t kPathMax = 511;
constexpr std::size_t kMethodMax = 29;
constexpr std::size_t kCredentialMax = 49;
constexpr std::size_t kPortMax = 9;

// Copy of the sandbox registry entry a request is bound to; all zero when the
// request is in no sandbox.
struct SandboxEntry {
  char root[kPathMax + 1];                          // "SandBoxes/<name>/"; empty: no sandbox
  char pathPrefix[kPathMax + 1];                    // template path prefix the web server passes
  char folder[kPathMax + 1];                        // absolute folder of the sandbox
  char relativeFolder[kPathMax + 1];                // "SandBoxes/<name>"
  char globalsFolder[kPathMax + 1];                 // folder shared by all sandboxes
  char name[kPathArgsMax + 1];                      // sandbox name
  std::int16_t commerce, triggers, mailer, active;  // registry flags
  SandboxPrefs* preferences;                      // not owned; null without a preferences file
};

struct RequestData {
  // Zero-filled; the three parameter sets are created empty.
  RequestData();
  // Frees the parameter sets, the error and order streams and the binary body.
  ~RequestData();
  RequestData(const RequestData&) = delete;
  RequestData& operator=(const RequestData&) = delete;

  char pathArgs[kPathArgsMax + 1];    // command of the request, "SHOWPAGE" by default
  char physicalPath[kPathMax + 1];    // file-system path of the requested template
  CgiParameters* formArgs;           // owned: query and form parameters, uploads
  CgiParameters* cookies;            // owned: cookies sent by the client
  CgiParameters* mimeHeaders;        // owned: header variables as the server names them
  char httpMethod[kMethodMax + 1];    // REQUEST_METHOD
  char clientAddress[kPathMax + 1];   // REMOTE_ADDR, normalised
  char clientAgent[kPathMax + 1];     // HTTP_USER_AGENT
  char username[kCredentialMax + 1];  // from a Basic authorisation, else empty
  char password[kCredentialMax + 1];  // from a Basic authorisation, else empty
  char referer[kPathMax + 1];        // HTTP_REFERER
  char serverSoftware[kPathMax + 1];  // SERVER_SOFTWARE
  char serverPort[kPortMax + 1];      // SERVER_PORT
  char scriptName[kPathMax + 1];      // REQUEST_URI
  char docRootPrefix[kPathMax + 1];   // DOCUMENT_ROOT
  std::int32_t startTicks;            // tick count when page processing starts
  char sourceFile[kPathMax + 1];      // template being interpreted
  SandboxEntry sandbox;               // sandbox binding; all zero outside sandboxes
  std::int16_t rootMode;              // set: sandbox-aware lookups use the engine's own
  OutputStream* lastError;           // owned: text of the last error
  unsigned char* binaryBody;          // owned (std::free): replaces the page body when set
  std::int64_t binaryBodyLength;      // length of binaryBody
  OutputStream* output;              // not owned: the page body buffer
  OutputStream* lastOrderNumber;     // owned: last order number written
  bool pageMissing;                   // the requested page is absent or refused: answer 404
};

// Makes `to` (a fresh record) a copy of `from` for work that may outlive it:
// the text fields, the sandbox binding and root mode, and copies of the three
// parameter sets; empty error and order streams; no body and no output.
void CopyRequestRecord(const RequestData& from, RequestData* to);

// The request the calling thread works for, or null.
RequestData* CurrentRequest();
// Binds `request` (may be null) to the calling thread.
void SetCurrentRequest(RequestData* request);
