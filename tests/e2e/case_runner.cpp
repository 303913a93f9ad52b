/*
 * Runs one end-to-end case file against an engine process and collects one message per failure.
 * Run reads the file's sections in order: file, fifo and remove sections change the folders at
 * once, while each request gathers its body and expectations into a Step. RunStep turns a step
 * into FastCGI parameters, starts the engine on the first request and sends it. It then parses the
 * HTTP answer and checks each expectation, and it also checks whether the engine is still running
 * or exited as expected. Every request sent is kept in sent_, so Stress can resend them from
 * several threads and check only that the answers are well formed. Finally the engine is stopped,
 * and its end is reported unless endChecked_ shows it was already reported.
 */
#include "case_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "case_file.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace fs = std::filesystem;

namespace {
// Every FastCGI send, from steps and from stress clients alike, waits at most 10 seconds.
constexpr int kTimeoutMs = 10000;

// The answer split at its first blank line; headers keep their order and case as sent, and
// repeated names stay separate entries.
struct HttpAnswer {
  std::string headerBlock;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request of a case with the expectations that follow it.
struct Step {
  const CaseSection* request = nullptr;
  const CaseSection* body = nullptr;
  std::vector<const CaseSection*> expectations;
};

// getline yields no empty last line, so "a\n" and "a" both give {"a"}; LineDiff depends on this.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Shows \r as "\r" and other bytes below 0x20 (tab and newline excepted) as hex, so byte 0x1b
// becomes "\x1b"; bytes from 0x80 up pass unchanged.
std::string Visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 && c != '\t' && c != '\n') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// ASCII case-insensitive equality, as HTTP header names compare.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "%2F" becomes "/"; a '%' not followed by two hex digits, as in "a%4", is copied as it is.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
        std::isxdigit(text[i + 2])) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only uppercase letters, digits and '_', which is what makes "QUERY_STRING=x" a variable while
// "Host: x" is read as a header.
bool IsVariableName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isupper(c) || std::isdigit(c) || c == '_';
  });
}

bool IsHeaderName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// The CGI variable a web server passes a request header as.
std::string HeaderVariable(std::string name) {
  for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(c));
  return name == "CONTENT_TYPE" || name == "CONTENT_LENGTH" ? name : "HTTP_" + name;
}

// Searches `pattern` in `text`; a malformed pattern is reported in *error.
bool Matches(const std::string& text, const std::string& pattern, std::string* error) {
  try {
    return std::regex_search(text, std::regex(pattern, std::regex::multiline));
  } catch (const std::regex_error& e) {
    *error = "bad regex /" + pattern + "/: " + e.what();
    return false;
  }
}

// Whether `out` is a whole answer: a header block ended by a blank line and a
// body of its Content-Length. Empty when it is, else why not. (No std::regex:
// client threads call it at once, and its locale caches are not thread-safe.)
std::string MalformedAnswer(const std::string& out) {
  std::size_t end = out.find("\r\n\r\n");
  if (end == std::string::npos) return "no blank line after the headers";
  const std::string name = "content-length:";
  // Only the first Content-Length line counts, and an answer without one passes whatever its body.
  // For "Content-Length: 5\r\n\r\nhello", announced is 5 and the bytes after the blank line are 5.
  for (std::size_t line = 0; line < end;) {
    std::size_t next = out.find("\r\n", line);
    // `end` is itself a CRLF, so `next` is always found before or at it; a line no longer than the
    // name has no value.
    if (next - line > name.size() && SameName(out.substr(line, name.size()), name)) {
      std::size_t announced = std::strtoull(out.c_str() + line + name.size(), nullptr, 10);
      if (out.size() - end - 4 != announced) return "body length differs from Content-Length";
      return "";
    }
    line = next + 2;
  }
  return "";
}

// One object per case file; Run is called once and owns the engine for the whole case.
class CaseRun {
 public:
  CaseRun(std::string path, int stressConnections, int stressRounds)
      : path_(std::move(path)), connections_(stressConnections), rounds_(stressRounds) {}

  std::vector<std::string> Run();

 private:
  // Both markers may appear in any case text: requests, bodies, file contents and expectations.
  std::string Fill(const std::string& text) const {
    return Replace(Replace(text, "@SITE@", engine_.siteDir()), "@ENGINE@", engine_.engineDir());
  }
  // Messages read "case path:section line: text".
  void Fail(const CaseSection& at, const std::string& message) {
    failures_.push_back(path_ + ":" + std::to_string(at.line) + ": " + message);
  }
  // The engine's own error output, to follow a message about its end.
  std::string ErrorOutput() const {
    std::string output = engine_.ErrorOutput();
    return output.empty() ? "" : "\nthe engine's error output:\n" + output;
  }
  void WriteFile(const CaseSection& section);
  bool BuildRequest(const Step& step, FastCgiRequest* request);
  void RunStep(const Step& step);
  bool ParseAnswer(const CaseSection& at, const FastCgiResult& result, HttpAnswer* answer);
  void Check(const CaseSection& expectation, const FastCgiResult& result, const HttpAnswer& answer);
  void CheckHeaders(const CaseSection& expectation, const HttpAnswer& answer);
  void CheckText(const CaseSection& expectation, const std::string& what,
                 const std::string& actual);
  std::string CaseFilePath(const CaseSection& section) const;
  void Stress();

  std::string path_;                   // the case file
  int connections_;                    // clients repeating the requests at once; 0: none
  int rounds_;                         // repeats by each client
  EngineProcess engine_;               // the engine under test
  std::vector<std::string> failures_;  // messages so far
  bool endChecked_ = false;            // the engine's end was checked (or reported)
  // The requests sent, with their sections, for repeating.
  std::vector<std::pair<const CaseSection*, FastCgiRequest>> sent_;
};

// Each client thread appends only to its own slot of `found`, so no lock is needed; the slots are
// merged into failures_ after every join. The threads only read sent_ and engine_, which nothing
// changes meanwhile.
void CaseRun::Stress() {
  std::vector<std::vector<std::string>> found(static_cast<std::size_t>(connections_));
  std::vector<std::thread> clients;
  for (int c = 0; c < connections_; ++c) {
    clients.emplace_back([this, c, &found] {
      for (int round = 0; round < rounds_; ++round) {
        for (const auto& [section, request] : sent_) {
          FastCgiResult result = SendFastCgi(engine_.socketPath(), request, kTimeoutMs);
          std::string why = result.completed ? MalformedAnswer(result.stdoutBytes)
                                             : "no complete answer: " + result.error;
          if (why.empty()) continue;
          found[static_cast<std::size_t>(c)].push_back(path_ + ":" + std::to_string(section->line) +
                                                       ": repeated by client " + std::to_string(c) +
                                                       ": " + why);
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  for (const auto& messages : found) {
    failures_.insert(failures_.end(), messages.begin(), messages.end());
  }
  std::string how;
  // A dead engine here is reported once, and endChecked_ keeps Run from reporting the stop again.
  if (!engine_.Running(&how)) {
    failures_.push_back(path_ + ": the engine died under repeats: " + how + ErrorOutput());
    endChecked_ = true;
  }
}

// Empty unless the path starts with site/ or engine/ and holds no "..", anywhere, so "site/a..b"
// is refused too.
std::string CaseRun::CaseFilePath(const CaseSection& section) const {
  const std::string& p = section.argument;
  bool inside =
      (p.rfind("site/", 0) == 0 || p.rfind("engine/", 0) == 0) && p.find("..") == std::string::npos;
  return inside ? engine_.root() + "/" + p : std::string();
}

void CaseRun::WriteFile(const CaseSection& section) {
  std::string target = CaseFilePath(section);
  if (target.empty()) return Fail(section, "file paths start with site/ or engine/");
  // Parent folders are made even for a remove.
  fs::create_directories(fs::path(target).parent_path());
  if (section.kind == "remove") {
    std::error_code ignored;
    // Removing a file that is not there is not a failure.
    fs::remove(target, ignored);
    return;
  }
  if (section.kind == "fifo") {
    // Nobody ever writes it: reading it would wait for ever.
    if (::mkfifo(target.c_str(), 0600) != 0) Fail(section, "could not make the fifo");
    return;
  }
  std::string content = Fill(section.content);
  // Only this exact path is passed through WithEngineAccount; other files are written as filled.
  if (section.argument == "engine/vantix.ini") content = WithEngineAccount(content);
  // Binary mode writes the bytes with no newline translation.
  std::ofstream(target, std::ios::binary) << content;
}

bool CaseRun::BuildRequest(const Step& step, FastCgiRequest* request) {
  std::vector<std::string> lines = SplitLines(Fill(step.request->content));
  std::size_t first = 0;
  while (first < lines.size() && (lines[first].empty() || lines[first][0] == '#')) ++first;
  std::string method, uri;
  if (first == lines.size() || !(std::istringstream(lines[first]) >> method >> uri)) {
    Fail(*step.request, "the request needs a first line METHOD URI");
    return false;
  }
  // "/a%20b.html?x=1" gives path "/a%20b.html" and query "x=1", and SCRIPT_FILENAME decodes the
  // path to "/a b.html"; without '?', the query is empty.
  std::string path = uri.substr(0, uri.find('?'));
  std::string query = uri.size() > path.size() ? uri.substr(path.size() + 1) : "";
  std::vector<std::pair<std::string, std::string>> vars = {
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"SERVER_SOFTWARE", "nginx/1.22.1"},
      {"QUERY_STRING", query},
      {"REQUEST_METHOD", method},
      {"SCRIPT_FILENAME", engine_.siteDir() + PercentDecode(path)},
      {"SCRIPT_NAME", path},
      {"REQUEST_URI", uri},
      {"DOCUMENT_URI", path},
      {"DOCUMENT_ROOT", engine_.siteDir()},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REQUEST_SCHEME", "http"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"REMOTE_PORT", "54321"},
      {"SERVER_ADDR", "127.0.0.1"},
      {"SERVER_PORT", "80"},
      {"SERVER_NAME", "localhost"},
      {"HTTP_HOST", "localhost"}};
  // Added only when the step has a request-body section; later lines may still override or remove
  // it.
  if (step.body) vars.push_back({"CONTENT_LENGTH", std::to_string(step.body->content.size())});
  // Overwrites the first variable of that name in place, keeping parameter order; otherwise
  // appends.
  auto set = [&vars](const std::string& name, const std::string& value) {
    for (auto& v : vars)
      if (v.first == name) return void(v.second = value);
    vars.push_back({name, value});
  };
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    // The name ends at the first '=' or ':', so in "X-A: b=c" the header is X-A.
    std::size_t nameEnd = line.find_first_of("=:");
    std::string name = line.substr(0, nameEnd);
    // Tested before the '-' rule so this exact line is a flag, not a removal.
    if (line == "@no-stdin-end") {
      request->endStdin = false;
    } else if (line[0] == '-') {
      // "-HTTP_HOST" removes every variable of exactly that name, defaults included.
      std::erase_if(vars, [&](const auto& v) { return v.first == line.substr(1); });
    } else if (nameEnd != std::string::npos && line[nameEnd] == '=' && IsVariableName(name)) {
      set(name, line.substr(nameEnd + 1));
    } else if (nameEnd != std::string::npos && line[nameEnd] == ':' && IsHeaderName(name)) {
      // Leading spaces and tabs are dropped; trailing ones are kept.
      std::size_t value = line.find_first_not_of(" \t", nameEnd + 1);
      set(HeaderVariable(name), value == std::string::npos ? "" : line.substr(value));
    } else {
      Fail(*step.request, "cannot read request line '" + line + "'");
      return false;
    }
  }
  request->params = vars;
  if (step.body) request->stdinBytes = Fill(step.body->content);
  return true;
}

// Only a missing blank line stops parsing; a length mismatch is reported but the answer is still
// parsed and checked.
bool CaseRun::ParseAnswer(const CaseSection& at, const FastCgiResult& result, HttpAnswer* answer) {
  const std::string& out = result.stdoutBytes;
  std::size_t end = out.find("\r\n\r\n");
  if (end == std::string::npos) {
    Fail(at, "the answer has no blank line after its headers:\n" + Visible(out));
    return false;
  }
  answer->headerBlock = out.substr(0, end);
  for (const std::string& line : SplitLines(Replace(answer->headerBlock, "\r\n", "\n"))) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Only spaces are trimmed after the colon; header lines without a colon are skipped.
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    answer->headers.push_back(
        {line.substr(0, colon), value == std::string::npos ? "" : line.substr(value)});
  }
  std::string rest = out.substr(end + 4);
  // Each Content-Length header is compared, so two differing ones give a failure.
  for (const auto& [name, value] : answer->headers) {
    if (!SameName(name, "Content-Length")) continue;
    // Nothing may follow the announced body: the web server would drop the connection.
    std::size_t length = std::strtoull(value.c_str(), nullptr, 10);
    if (rest.size() != length)
      Fail(at,
           "body is " + std::to_string(rest.size()) + " bytes; expected Content-Length " + value);
  }
  answer->body = rest;
  return true;
}

// Checks `actual` against the expectation by its kind's ending: the exact
// text, "-regex" a regex found in it, "-not-regex" a regex found nowhere in it.
void CaseRun::CheckText(const CaseSection& expectation, const std::string& what,
                        const std::string& actual) {
  std::string expected = Fill(expectation.content);
  // "-not-regex" also ends with "-regex", so both kinds take the regex path, and `absent` inverts
  // what counts as a match.
  bool absent = expectation.kind.ends_with("-not-regex");
  if (!expectation.kind.ends_with("-regex")) {
    if (expected != actual)
      Fail(expectation, what + " differs (- expected, + actual):\n" + LineDiff(expected, actual));
    return;
  }
  std::string error;
  bool found = Matches(actual, expected, &error);
  if (!error.empty()) {
    Fail(expectation, error);
  } else if (found == absent) {
    Fail(expectation, what + (absent ? " matches /" : " does not match /") + Visible(expected) +
                          "/:\n" + Visible(actual));
  }
}

void CaseRun::CheckHeaders(const CaseSection& expectation, const HttpAnswer& answer) {
  // Line forms: "Name: value" must match exactly, "Name: ~re" by regex, "!Name" must be absent,
  // and a bare "Name" needs a header whose value is empty.
  for (const std::string& line : SplitLines(Fill(expectation.content))) {
    if (line.empty() || line[0] == '#') continue;
    bool absent = line[0] == '!';
    std::size_t colon = line.find(':');
    std::string name = absent ? line.substr(1) : line.substr(0, colon);
    std::string want = colon == std::string::npos ? "" : line.substr(colon + 1);
    want.erase(0, want.find_first_not_of(' '));
    bool regex = !want.empty() && want[0] == '~';
    bool found = false, matched = false;
    std::string error;
    for (const auto& [n, v] : answer.headers) {
      if (!SameName(n, name)) continue;
      found = true;
      // With repeated headers, any one of them may satisfy the line.
      matched = matched || (regex ? Matches(v, want.substr(1), &error) : v == want);
    }
    if (absent && found) Fail(expectation, "header " + name + " is present");
    if (!absent && !matched)
      Fail(expectation,
           error.empty() ? "no header '" + line + "' in:\n" + Visible(answer.headerBlock) : error);
  }
}

// "engine-exits" matches no branch here; RunStep checks it after the others.
void CaseRun::Check(const CaseSection& e, const FastCgiResult& result, const HttpAnswer& answer) {
  if (e.kind == "status") {
    std::string status;
    // The last Status header wins; with none, the status is empty.
    for (const auto& [n, v] : answer.headers)
      if (SameName(n, "Status")) status = v;
    std::string want = Fill(e.content);
    // A want of "404" compares against "404" taken from "404 Not Found"; a want with a space
    // compares the whole value.
    bool codeOnly = want.find(' ') == std::string::npos;
    if ((codeOnly ? status.substr(0, status.find(' ')) : status) != want)
      Fail(e, "status is '" + status + "', expected '" + want + "'");
  } else if (e.kind == "headers") {
    CheckHeaders(e, answer);
  } else if (e.kind.starts_with("headers-")) {
    CheckText(e, "header block", answer.headerBlock);
  } else if (e.kind.starts_with("body")) {
    CheckText(e, "body", answer.body);
  } else if (e.kind.starts_with("stderr")) {
    CheckText(e, "error stream", result.stderrBytes);
  } else if (e.kind.starts_with("file-after") || e.kind == "no-file") {
    std::string target = CaseFilePath(e);
    bool exists = !target.empty() && fs::exists(target);
    if (target.empty()) {
      Fail(e, "file paths start with site/ or engine/");
    } else if (e.kind == "no-file") {
      if (exists) Fail(e, e.argument + " exists");
    } else if (!exists) {
      Fail(e, e.argument + " does not exist");
    } else {
      std::ifstream in(target, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      CheckText(e, e.argument, text);
    }
  }
}

// The engine starts only at the first request, after the file sections before it are in place.
void CaseRun::RunStep(const Step& step) {
  FastCgiRequest request;
  if (!BuildRequest(step, &request)) return;
  std::string how;
  if (!engine_.started() && !engine_.Start()) return Fail(*step.request, engine_.Error());
  if (!engine_.Running(&how)) return Fail(*step.request, "the engine is not running: " + how);
  FastCgiResult result = SendFastCgi(engine_.socketPath(), request, kTimeoutMs);
  const CaseSection* exitExpected = nullptr;
  for (const CaseSection* e : step.expectations)
    if (e->kind == "engine-exits") exitExpected = e;
  // Recorded before the answer is judged, so a request with a failed answer is still repeated by
  // Stress.
  sent_.emplace_back(step.request, request);
  // When an exit is expected, an incomplete answer is allowed, and the expectations then see an
  // empty answer.
  if (!result.completed && !exitExpected)
    return Fail(*step.request, "no complete answer: " + result.error);
  HttpAnswer answer;
  if (result.completed && !ParseAnswer(*step.request, result, &answer)) return;
  for (const CaseSection* e : step.expectations) Check(*e, result, answer);
  if (exitExpected) {
    std::string expected = Fill(exitExpected->content);
    // Waits up to 5000 ms for the exit.
    if (!engine_.WaitForExit(5000, &how)) {
      Fail(*step.request, "the engine did not exit");
    } else if (how != expected) {
      Fail(*exitExpected, "the engine " + how + "; expected: " + expected + ErrorOutput());
    }
  } else if (!engine_.Running(&how)) {
    Fail(*step.request, "the engine died after this request: " + how + ErrorOutput());
  }
  // Once the engine is down, its end has been judged by this step, so Run does not report it
  // again.
  if (!engine_.Running(&how)) endChecked_ = true;
}

// A first pass over every section turns stress off before any request runs.
std::vector<std::string> CaseRun::Run() {
  CaseFile file = ReadCaseFile(path_);
  if (!file.error.empty()) return {file.error};
  for (const CaseSection& section : file.sections) {
    // A fifo's reader waits for ever and an exit ends the engine: neither repeats.
    if (section.kind == "no-stress" || section.kind == "fifo" || section.kind == "engine-exits") {
      connections_ = 0;
    }
  }
  Step step;
  // Runs the pending step, if any, and starts a new empty one.
  auto flush = [&] {
    if (step.request) RunStep(step);
    step = Step();
  };
  for (const CaseSection& section : file.sections) {
    if (section.kind == "file" || section.kind == "fifo" || section.kind == "remove") {
      // Flushing first makes the earlier request run and be checked before this file change.
      flush();
      WriteFile(section);
    } else if (section.kind == "request") {
      flush();
      step.request = &section;
    } else if (section.kind == "no-stress") {
      // Read above; its text says why the case is not repeated.
    } else if (!step.request) {
      Fail(section, "'" + section.kind + "' must follow a request");
    } else if (section.kind == "request-body") {
      step.body = &section;
    } else {
      step.expectations.push_back(&section);
    }
  }
  flush();
  // Repeats run only after a fully passing case with a started engine.
  if (connections_ > 0 && failures_.empty() && engine_.started()) Stress();
  // Stopped with SIGTERM, the engine ends with status 0 and no sanitizer
  // report; an end already checked above is not reported twice.
  if (engine_.started()) {
    std::string how = engine_.Stop();
    if (how != kCleanEnd && !endChecked_)
      failures_.push_back(path_ + ": the engine " + how + "; expected: " + kCleanEnd +
                          ErrorOutput());
  }
  return failures_;
}
}  // namespace

std::string LineDiff(const std::string& expected, const std::string& actual) {
  std::vector<std::string> a = SplitLines(expected), b = SplitLines(actual);
  // Above 4,000,000 cells, for example 2000 by 2000 lines, the table is skipped and both texts are
  // shown whole.
  if (a.size() * b.size() > 4000000)
    return "- " + Visible(expected) + "\n+ " + Visible(actual) + "\n";
  // Longest common subsequence table, filled from the end.
  std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  // lcs[i][j] is the length of the longest common subsequence of a[i..] and b[j..].
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::string out;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      out += "  " + Visible(a[i++]) + "\n";
      ++j;
    } else if (j < b.size() && (i == a.size() || lcs[i][j + 1] > lcs[i + 1][j])) {
      out += "+ " + Visible(b[j++]) + "\n";
    } else {
      out += "- " + Visible(a[i++]) + "\n";
    }
  }
  // SplitLines drops a final empty line, so equal line lists mean the texts differ only in a
  // trailing line feed.
  if (a == b) out += "(the texts differ only in a final line feed)\n";
  return out;
}

// Each call builds its own CaseRun, and so runs against its own engine.
std::vector<std::string> RunCaseFile(const std::string& path, int stressConnections,
                                     int stressRounds) {
  return CaseRun(path, stressConnections, stressRounds).Run();
}
