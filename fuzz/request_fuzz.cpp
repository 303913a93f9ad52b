// A whole request record filled from hostile CGI variables and body: each
// input line is one NAME=value variable until an empty line; the rest is the body.
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/cgi_variable_list.h"
#include "base/request_data.h"
#include "frontend/request_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  std::size_t at = 0;
  for (std::size_t end; (end = all.find('\n', at)) != std::string::npos && end > at; at = end + 1) {
    std::string line = all.substr(at, end - at);
    texts.push_back(line.substr(0, line.find('\0')));
  }
  RequestBody body;
  body.present = at < all.size();
  if (body.present) body.bytes = all.substr(at + (all[at] == '\n' ? 1 : 0));
  CgiVariableList list(std::move(texts));
  CgiVariables variables = list.get();
  RequestData request;
  FillRequest(&request, variables, variables[0], body);
  return 0;
}
