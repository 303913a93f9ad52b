// TCPCONNECT and TCPSEND: a conversation with any TCP server, plain or TLS.
// TCPCONNECT opens the connection for the run of its body; each TCPSEND in
// that body sends its interpreted body and writes the server's answer into
// the page. Connect, send and every read are bounded by a time-out ("timeout"
// parameter, else the TCPTimeoutSeconds preference); an answer is cut at the
// TCPMaxAnswer preference. TLS checks the server's certificate unless
// "verify" is F.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "net/answer_reader.h"
#include "net/tcp_connection.h"
#include "tags/shared/skip_content.h"

namespace {

bool StartsWith(const char* value, char c) { return value && value[0] == c; }
bool StartsWithEither(const char* value, char c) {
  return value && (value[0] == c || value[0] == (c | 0x20));
}

// The "port" parameter: its leading number; 80 when absent or not a number.
long PortParam(const char* text) {
  if (!text) return 80;
  char* end = nullptr;
  long port = std::strtol(text, &end, 10);
  return end == text ? 80 : port;
}

int TimeoutMs(const char* text) {
  long seconds = text ? std::atol(text) : 0;
  if (seconds <= 0) seconds = PrefNumberValue(PrefNumber::TCPTimeoutSeconds);
  if (seconds <= 0 || seconds > 86400) seconds = 30;
  return static_cast<int>(seconds * 1000);
}

class CTCPConnectContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

  TcpConnection connection;  // open while the body runs; closed with the context
};

class CTCPSendContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CTCPConnectContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!output) return SkipContent(this, text, caller);
  const char* host = Param("host");
  TcpOptions options;
  options.tls = StartsWith(Param("ssl"), 'T');
  options.verifyPeer = !StartsWithEither(Param("verify"), 'F');
  options.timeoutMs = TimeoutMs(Param("timeout"));
  if (connection.Connect(host ? host : "", PortParam(Param("port")), options))
    return Interpret(this, text, output, caller);
  if (!StartsWith(Param("logerror"), 'F')) {
    std::string why = TcpErrorName(connection.Error());
    if (connection.Error() == TcpError::Tls) why += " (" + connection.ErrorDetail() + ")";
    ReportError(this, output, kErrTCPConnect, host ? host : "", why.c_str());
  }
  return SkipContent(this, text, caller);
}

const char* CTCPSendContext::Run(const char* text, OutputStream* output, CContext* caller) {
  auto* owner = static_cast<CTCPConnectContext*>(FindContextNamed(parent, "TCPCONNECT"));
  if (!output || !owner || !owner->connection.IsOpen()) return SkipContent(this, text, caller);
  OutputStream message(128);
  const char* after = Interpret(this, text, &message, caller);
  // The message is text: it ends at its first NUL byte.
  std::size_t size = strnlen(message.Data(), message.GetSize());
  if (!owner->connection.SendAll(message.Data(), size)) return after;
  const char* skip = Param("SKIPHEADER");
  const char* end = Param("END");
  AnswerOptions read;
  read.skipHeader = skip && (std::strcmp(skip, "T") == 0 || std::strcmp(skip, "t") == 0);
  read.end = end ? end : "";
  // Over TLS the answer stops right after the END text; what follows it is
  // kept for the next TCPSEND.
  read.endExact = owner->connection.IsTls();
  long limit = PrefNumberValue(PrefNumber::TCPMaxAnswer);
  if (limit > 0) read.limit = static_cast<std::size_t>(limit);
  ReadAnswer(owner->connection, read,
             [output](const char* data, std::size_t n) { output->Write(data, n); });
  return after;
}

}  // namespace

static const TagEntry kTcpTags[] = {
    {"TCPCONNECT", MakeTag<CTCPConnectContext>},
    {"TCPSEND", MakeTag<CTCPSendContext>},
};
static const TagFamily kTcpFamily(kTcpTags);
