// Cost of the front end's own work per request, without the network: filling
// the request record from a typical browser GET or form POST, and the whole
// request (record, page of a 4 KB template without tags, response text).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/cgi_variable_list.h"
#include "base/request_data.h"
#include "frontend/request_builder.h"

namespace {
// The variables nginx passes for a browser request, as FCGX hands them over.
std::vector<std::string> BrowserVariables(const std::string& method) {
  return {"REQUEST_METHOD=" + method,
          "QUERY_STRING=page=2&sort=name&filter=a%20b",
          "REQUEST_URI=/bench.html?page=2&sort=name&filter=a%20b",
          "SCRIPT_NAME=/bench.html",
          "DOCUMENT_ROOT=/srv/site",
          "SERVER_SOFTWARE=nginx/1.22.1",
          "SERVER_PORT=80",
          "REMOTE_ADDR=192.168.1.5",
          "HTTP_HOST=localhost",
          "HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Firefox/115.0",
          "HTTP_ACCEPT=text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
          "HTTP_ACCEPT_LANGUAGE=en-US,en;q=0.5",
          "HTTP_ACCEPT_ENCODING=gzip, deflate",
          "HTTP_CONNECTION=keep-alive",
          "HTTP_COOKIE=session=abc123; theme=dark; cart=42",
          "HTTP_REFERER=http://localhost/index.html",
          "CONTENT_TYPE=application/x-www-form-urlencoded"};
}

void BM_FillRequest(benchmark::State& state, const char* method, const char* body) {
  CgiVariableList variables(BrowserVariables(method));
  RequestBody requestBody{body != nullptr, body ? body : ""};
  for (auto _ : state) {
    RequestData request;
    FillRequest(&request, variables.get(), "/srv/site/bench.html", requestBody);
    benchmark::DoNotOptimize(request.formArgs);
  }
}
BENCHMARK_CAPTURE(BM_FillRequest, get, "GET", nullptr);
BENCHMARK_CAPTURE(BM_FillRequest, post, "POST", "name=Jane+Doe&email=jane%40example.com&age=33");

void BM_BuildResponse(benchmark::State& state) {
  std::string path = "/tmp/vantix_request_bench.html";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  for (int i = 0; i < 60; ++i)
    std::fprintf(file, "<p>Line %d of a plain template page used to measure the engine.</p>\n", i);
  std::fclose(file);
  CgiVariableList variables(BrowserVariables("GET"));
  for (auto _ : state) {
    WebData response = BuildResponse(path.c_str(), variables.get(), RequestBody{});
    benchmark::DoNotOptimize(response.body.data());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_BuildResponse);
}  // namespace
