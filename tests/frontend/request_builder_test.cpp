/*
 * Checks FillRequest, which fills a RequestData from CGI variables, a physical path and an already
 * read body: which of body and query string become form parameters, how each field is cut to its
 * limit, and how credentials, cookies, known header variables and multipart bodies are taken.
 * HeaderText, which builds the header block from known variables, is checked on its own. Variables
 * are given as "NAME=value" strings.
 */
#include "frontend/request_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/cgi_variable_list.h"
#include "base/cgi_parameters.h"
#include "base/request_data.h"

namespace {
// Marks the bytes as an announced body, unlike RequestBody{}, which stands for a request without
// CONTENT_LENGTH.
RequestBody Body(const std::string& bytes) { return RequestBody{true, bytes}; }

// The form parameters as "name=value;" in order.
std::string FormArgs(const RequestData& request) {
  // Names and values are read by index, so the expected string also pins their order.
  std::string all;
  for (int i = 0; i < request.formArgs->GetCount(); ++i)
    all += std::string(request.formArgs->GetName(i)) + "=" + request.formArgs->GetValue(i) + ";";
  return all;
}
}  // namespace

TEST(FillRequest, FormParametersFollowMethodBodyAndQuery) {
  const struct {
    std::vector<std::string> variables;
    RequestBody body;
    const char* expected;
  } cases[] = {
      {{"REQUEST_METHOD=POST", "QUERY_STRING=b=2"}, Body("a=1"), "a=1;b=2;"},
      {{"REQUEST_METHOD=POST", "QUERY_STRING="}, Body("a=1"), "a=1;"},
      {{"REQUEST_METHOD=POST", "QUERY_STRING=b=2"}, Body(""), "b=2;"},
      {{"REQUEST_METHOD=POST", "QUERY_STRING=b=2"}, RequestBody{}, ""},  // no CONTENT_LENGTH
      {{"REQUEST_METHOD=HEAD", "QUERY_STRING=b=2"}, RequestBody{}, ""},
      {{"REQUEST_METHOD=GET", "QUERY_STRING=b=2&c=%41"}, Body("a=1"), "b=2;c=A;"},
      {{"REQUEST_METHOD=get", "QUERY_STRING=b=2"}, Body("a=1"), "a=1;b=2;"},  // case-sensitive
      {{"REQUEST_METHOD=GET"}, RequestBody{}, ""},
      {{"QUERY_STRING=b=2"}, Body("a=1"), "a=1;b=2;"},  // no method: not GET
  };
  // Body parameters come before query parameters; GET ignores the body, and any method other than
  // exact uppercase GET, including none, is treated like POST. Without a body, a non-GET request
  // gets no parameters at all, not even from its query string.
  for (const auto& c : cases) {
    CgiVariableList variables(c.variables);
    RequestData request;
    FillRequest(&request, variables.get(), "/site/page.html", c.body);
    EXPECT_EQ(FormArgs(request), c.expected) << c.variables[0];
  }
}

TEST(FillRequest, CopiesFieldsWithinTheirBounds) {
  std::string longAgent = "HTTP_USER_AGENT=" + std::string(600, 'a');
  std::string longPort = "SERVER_PORT=" + std::string(20, '9');
  CgiVariableList variables{"REQUEST_METHOD=GET",
                            "SERVER_SOFTWARE=nginx",
                            longPort,
                            "DOCUMENT_ROOT=/srv/site",
                            "REQUEST_URI=/p.html?x=1",
                            "REMOTE_ADDR=10.0.0.7",
                            longAgent,
                            "HTTP_REFERER=http://a/b",
                            "HTTP_AUTHORIZATION=Basic dXNlcjpwdw=="};
  RequestData request;
  FillRequest(&request, variables.get(), "/srv/site/p.html", RequestBody{});
  EXPECT_STREQ(request.httpMethod, "GET");
  EXPECT_STREQ(request.serverSoftware, "nginx");
  // The 20-nine port is cut to kPortMax characters and the 600-character agent to kPathMax.
  EXPECT_EQ(std::string(request.serverPort), std::string(kPortMax, '9'));
  EXPECT_STREQ(request.docRootPrefix, "/srv/site");
  // scriptName holds REQUEST_URI with its query.
  EXPECT_STREQ(request.scriptName, "/p.html?x=1");
  EXPECT_STREQ(request.physicalPath, "/srv/site/p.html");
  // The client address comes back padded as NormaliseRemoteAddress pads it.
  EXPECT_STREQ(request.clientAddress, "010.000.000.007");
  EXPECT_EQ(std::string(request.clientAgent), std::string(kPathMax, 'a'));
  EXPECT_STREQ(request.referer, "http://a/b");
  EXPECT_STREQ(request.username, "user");
  EXPECT_STREQ(request.password, "pw");
  EXPECT_STREQ(request.pathArgs, "");  // page processing sets the command
}

TEST(FillRequest, CredentialsAreCutTo49Characters) {
  // "u"*60 ":" "p"*60
  std::string value = "HTTP_AUTHORIZATION=Basic ";
  for (int i = 0; i < 20; ++i) value += "dXV1";
  value += "OnBw";
  for (int i = 0; i < 19; ++i) value += "cHBw";
  value += "cA==";
  CgiVariableList variables{"REQUEST_METHOD=GET", value};
  RequestData request;
  // A null physical path leaves physicalPath empty.
  FillRequest(&request, variables.get(), nullptr, RequestBody{});
  // Both 60-character fields are cut to kCredentialMax characters independently.
  EXPECT_EQ(std::string(request.username), std::string(kCredentialMax, 'u'));
  EXPECT_EQ(std::string(request.password), std::string(kCredentialMax, 'p'));
  EXPECT_STREQ(request.physicalPath, "");
}

TEST(FillRequest, CookiesAndHeaderVariablesComeFromTheHeaderText) {
  CgiVariableList variables{"REQUEST_METHOD=GET", "HTTP_COOKIE=a=1; b=x%20y",
                            "HTTP_ACCEPT=text/html, */*", "HTTP_X_OTHER=ignored",
                            "CONTENT_TYPE=text/plain"};
  RequestData request;
  FillRequest(&request, variables.get(), nullptr, RequestBody{});
  ASSERT_EQ(request.cookies->GetCount(), 2);
  EXPECT_STREQ(request.cookies->Find("a"), "1");
  // Cookie values are percent-decoded, "x%20y" becoming "x y".
  EXPECT_STREQ(request.cookies->Find("b"), "x y");
  EXPECT_STREQ(request.mimeHeaders->Find("HTTP_ACCEPT"), "text/html, */*");
  EXPECT_STREQ(request.mimeHeaders->Find("CONTENT_TYPE"), "text/plain");
  // Only known header variables are kept, and HTTP_X_OTHER is not one.
  EXPECT_EQ(request.mimeHeaders->Find("HTTP_X_OTHER"), nullptr);
}

TEST(FillRequest, HeaderTextListsKnownVariablesInFixedOrder) {
  CgiVariableList variables{"CONTENT_TYPE=text/plain", "HTTP_HOST=h", "HTTP_X=1",
                            "HTTP_USER_AGENT=ua"};
  // The function fixes the output order, not the input: CONTENT_TYPE comes first in the input but
  // last in the text, each line being NAME:value ended by CRLF.
  EXPECT_EQ(HeaderText(variables.get()),
            "HTTP_HOST:h\r\nHTTP_USER_AGENT:ua\r\nCONTENT_TYPE:text/plain\r\n");
  CgiVariableList none{"HTTP_X=1"};
  EXPECT_EQ(HeaderText(none.get()), "");
}

TEST(FillRequest, MultipartBodiesAreSplitAtTheBoundary) {
  // The body holds a text field and a file field of three binary bytes including a NUL, closed by
  // the final boundary.
  const std::string body = std::string(
                               "--XyZ\r\n"
                               "Content-Disposition: form-data; name=\"t\"\r\n\r\n"
                               "hello\r\n"
                               "--XyZ\r\n"
                               "Content-Disposition: form-data; name=\"f\"; filename=\"b\"\r\n"
                               "Content-Type: application/octet-stream\r\n\r\n") +
                           std::string("\0\1\2", 3) + "\r\n--XyZ--\r\n";
  const struct {
    const char* contentType;
    int count;
  } cases[] = {
      {"CONTENT_TYPE=multipart/form-data; boundary=XyZ", 2},
      {"CONTENT_TYPE=Multipart/Form-Data; BOUNDARY=XyZ", 2},
      {"CONTENT_TYPE=multipart/form-data", 0},  // no boundary
      {"CONTENT_TYPE=multipart/form-data; boundary=", 0},
      {"CONTENT_TYPE=multipart/form-data; boundary=nothere", 0},
  };
  // The media type and the boundary parameter name match ignoring case; a missing or empty
  // boundary, or one absent from the body, yields no parameters.
  for (const auto& c : cases) {
    CgiVariableList variables{"REQUEST_METHOD=POST", c.contentType};
    RequestData request;
    FillRequest(&request, variables.get(), nullptr, Body(body));
    ASSERT_EQ(request.formArgs->GetCount(), c.count) << c.contentType;
    if (c.count == 0) continue;
    EXPECT_STREQ(request.formArgs->GetValue(0), "hello");
    std::int64_t length = 0;
    // The length out-parameter is needed because the file value contains a NUL, where a C-string
    // read would stop early.
    const char* file = request.formArgs->GetValue(1, &length);
    EXPECT_EQ(std::string(file, length), std::string("\0\1\2", 3));
    EXPECT_NE(request.formArgs->FindFrom("name=\"f\"", 0, false), nullptr);
  }
}
