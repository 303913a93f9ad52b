/*
 * Splits a Markdown page into fenced blocks, link targets and heading anchors, and turns a page's
 * vantix-* example blocks into the text of an end-to-end case. ReadMarkdown walks the page line by
 * line: while a fence is open, lines go into the current block, and outside a fence each line is
 * scanned for links and anchors, so code never yields links or headings. DocExamplesCase then
 * pairs each vantix-template block with the vantix-request and vantix-output blocks after it. It
 * also records, for every case line it writes, the page line it comes from, so errors can point
 * back into the page.
 */
#include "doc_markdown.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {
std::string Trim(const std::string& text) {
  // Only spaces and tabs count as blank; an all-blank line gives "".
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fence that opens or closes a block: three or more backticks or tildes.
std::size_t FenceLength(const std::string& line, char* mark) {
  // A fence may be indented by at most three spaces; a tab before it, or four spaces, makes it
  // ordinary text.
  std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string::npos || indent > 3) return 0;
  char c = line[indent];
  if (c != '`' && c != '~') return 0;
  std::size_t n = 0;
  while (indent + n < line.size() && line[indent + n] == c) ++n;
  // Two backticks open an inline code span, not a block, so runs shorter than three return 0.
  if (n < 3) return 0;
  *mark = c;
  return n;
}

// `line` without its inline code spans.
std::string WithoutCodeSpans(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '`') {
      out += line[i++];
      continue;
    }
    // A run of backticks opens a span that only an equally long run closes. When the run reaches
    // the end of the line, find_first_not_of gives npos and the subtraction overflows, so the next
    // line clamps it to the rest of the line.
    std::size_t run = line.find_first_not_of('`', i) - i;
    if (i + run > line.size()) run = line.size() - i;
    std::string ticks(run, '`');
    std::size_t close = line.find(ticks, i + run);
    // An unmatched run stays as literal backticks. A matched span becomes one space, so text
    // around it does not join up. For example, "a `[x](y)` b" becomes "a   b", which has no link.
    if (close == std::string::npos) {
      out += ticks;
      i += run;
    } else {
      out += ' ';
      i = close + run;
    }
  }
  return out;
}

void AddLinks(const std::string& line, int number, std::vector<MarkdownLink>* links) {
  // kInline takes the target of "](target)", with optional angle brackets and an optional quoted
  // title. kDefinition takes the target of a "[label]: target" line.
  static const std::regex kInline(R"re(\]\(\s*<?([^)\s>]+)>?(\s+"[^"]*")?\s*\))re");
  static const std::regex kDefinition(R"re(^\s{0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?)re");
  std::string text = WithoutCodeSpans(line);
  for (std::sregex_iterator it(text.begin(), text.end(), kInline), end; it != end; ++it)
    links->push_back({(*it)[1].str(), number});
  std::smatch m;
  // A line holds at most one reference definition, so a single search suffices.
  if (std::regex_search(text, m, kDefinition)) links->push_back({m[1].str(), number});
}

void AddAnchors(const std::string& line, std::map<std::string, int>* seen,
                std::set<std::string>* anchors) {
  static const std::regex kExplicit(R"re(<a\s+(?:id|name)\s*=\s*"([^"]+)")re");
  for (std::sregex_iterator it(line.begin(), line.end(), kExplicit), end; it != end; ++it)
    anchors->insert((*it)[1].str());
  std::size_t hashes = line.find_first_not_of('#');
  // A heading needs one to six '#' followed by a space. "#Title", "####### x" and a line that is
  // only "#" are not headings.
  if (hashes == 0 || hashes > 6 || hashes == std::string::npos || line[hashes] != ' ') return;
  std::string anchor = HeadingAnchor(line.substr(hashes + 1));
  // The first heading with a given anchor keeps it, and repeats get "-1", "-2", and so on. For
  // example, three headings "Usage" give "usage", "usage-1" and "usage-2".
  int repeat = (*seen)[anchor]++;
  anchors->insert(repeat == 0 ? anchor : anchor + "-" + std::to_string(repeat));
}

void AddCaseText(DocCase* out, const std::string& text, int docLine) {
  std::istringstream in(text);
  // getline drops each line feed, and the loop adds one back, so "a\nb" and "a\nb\n" both add two
  // lines. Every added line also gets an entry in caseLines, which keeps the two in step.
  for (std::string line; std::getline(in, line);) {
    out->text += line + "\n";
    out->caseLines.push_back(docLine);
  }
}

// A section line, then `content` so that the case reads it back exactly (a
// final empty line keeps its last line feed).
void AddSection(DocCase* out, const std::string& header, const std::string& content, int docLine) {
  AddCaseText(out, header + "\n", docLine);
  AddCaseText(out, content, docLine);
  // For example, content "x\n" gives the case lines "x" and "". The case reader turns that empty
  // line back into one line feed and so returns "x\n".
  if (!content.empty() && content.back() == '\n') AddCaseText(out, "\n", docLine);
}
}  // namespace

std::string HeadingAnchor(const std::string& heading) {
  static const std::regex kLink(R"re(\[([^\]]*)\]\([^)]*\))re");
  // A link keeps only its text, so "[Setup](x.md) notes" yields "setup-notes".
  std::string text = std::regex_replace(Trim(heading), kLink, "$1");
  std::string anchor;
  for (unsigned char c : text) {
    // Bytes of 0x80 and above are kept, so UTF-8 letters survive. Other punctuation is dropped and
    // each space becomes '-', so "Hello, World!" gives "hello-world".
    if (c >= 0x80 || std::isalnum(c) || c == '_' || c == '-') {
      anchor += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

MarkdownPage ReadMarkdown(const std::string& text) {
  MarkdownPage page;
  std::map<std::string, int> seen;
  std::istringstream in(text);
  MarkdownBlock block;
  // A nonzero value means a block is open. Its length is what a closing fence must at least match.
  std::size_t open = 0;  // length of the open fence, 0 outside a block
  char openMark = 0;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    char mark = 0;
    std::size_t fence = FenceLength(line, &mark);
    if (open > 0) {
      // A closing fence must use the same character, be at least as long, and carry nothing after
      // it. With a four-backtick opener, an inner ``` line is content.
      if (fence >= open && mark == openMark && Trim(line).size() == fence) {
        page.blocks.push_back(block);
        open = 0;
      } else {
        block.content += line + "\n";
      }
      continue;
    }
    if (fence > 0) {
      // The first Trim removes the indent so the fence starts at index 0. For example,
      // "```vantix-template /a.html?x=1" gives kind "vantix-template" and argument "/a.html?x=1".
      std::string info = Trim(Trim(line).substr(fence));
      std::size_t space = info.find_first_of(" \t");
      block = MarkdownBlock();
      block.kind = info.substr(0, space);
      block.argument = space == std::string::npos ? "" : Trim(info.substr(space));
      block.line = number;
      open = fence;
      openMark = mark;
      continue;
    }
    AddLinks(line, number, &page.links);
    AddAnchors(line, &seen, &page.anchors);
  }
  // An unclosed block is not added to blocks. The error names the line of its opening fence.
  if (open > 0) page.error = std::to_string(block.line) + ": the fenced block is not closed";
  return page;
}

std::vector<std::string> MarkdownFiles(const std::string& folder) {
  // Read while tests are registered: an unreadable folder (a run from a copy
  // of the binary, see script/test) gives no pages instead of ending the
  // program; a run of them all then fails on the empty suite.
  std::vector<std::string> files;
  std::error_code error;
  // The error_code overloads report failure through `error` instead of throwing.
  if (!fs::is_directory(folder, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file() && entry.path().extension() == ".md")
      files.push_back(entry.path().string());
  // Directory order varies, so sorting keeps the list of tests stable between runs.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps "\r" bytes, and a file that cannot be opened gives "".
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DocCase DocExamplesCase(const MarkdownPage& page) {
  DocCase out;
  // Case lines that come from no page line are mapped to 0.
  AddCaseText(&out, "The examples of a documentation page.\n", 0);
  // The examples are written for a site that interprets every template; a
  // page's own engine/vantix.ini replaces this one.
  AddSection(&out, "=== file engine/vantix.ini", "Preference\tValue\nInterpretAll\tT\n", 0);
  // These point into page.blocks, which outlives the loop, and they hold the template and request
  // still waiting for their output block.
  const MarkdownBlock* pendingTemplate = nullptr;
  const MarkdownBlock* pendingRequest = nullptr;
  auto fail = [&out](const MarkdownBlock& b, const std::string& what) {
    out.errors.push_back(std::to_string(b.line) + ": " + what);
  };
  for (const MarkdownBlock& b : page.blocks) {
    // Blocks of other kinds, such as sh, are documentation only.
    if (b.kind.rfind("vantix-", 0) != 0) continue;
    // The case format starts a new section at any line beginning "=== ", so such a line inside an
    // example would split it.
    if (b.content.find("\n=== ") != std::string::npos || b.content.rfind("=== ", 0) == 0) {
      fail(b, "a line of an example starts with '=== '");
      continue;
    }
    if (b.kind == "vantix-file") {
      if (b.argument.empty() || b.argument.find("..") != std::string::npos)
        fail(b, "a vantix-file block needs a file name");
      else
        AddSection(&out,
                   "=== file " +
                       (b.argument.rfind("engine/", 0) == 0 ? b.argument : "site/" + b.argument),
                   b.content, b.line);
    } else if (b.kind == "vantix-template") {
      if (pendingTemplate) fail(*pendingTemplate, "a template without an output block");
      pendingTemplate = &b;
      // A new template drops any request read for the one before it.
      pendingRequest = nullptr;
    } else if (b.kind == "vantix-request") {
      if (!pendingTemplate) fail(b, "a request block without a template before it");
      pendingRequest = &b;
    } else if (b.kind == "vantix-output") {
      if (!pendingTemplate) {
        fail(b, "an output block without a template before it");
        continue;
      }
      const MarkdownBlock& t = *pendingTemplate;
      // A template without a path is named after its fence line, for example "example-12.html".
      std::string uri = t.argument.empty() ? "example-" + std::to_string(t.line) + ".html"
                                           : t.argument;
      if (uri[0] == '/') uri.erase(0, 1);
      // The query stays in the requested URI but not in the file name. For example,
      // "/shop/a.html?x=1" writes site/shop/a.html and requests "GET /shop/a.html?x=1".
      std::string path = uri.substr(0, uri.find('?'));
      if (path.find("..") != std::string::npos) fail(t, "the template's path leaves the site");
      AddSection(&out, "=== file site/" + path, t.content, t.line);
      if (pendingRequest) {
        const std::string& r = pendingRequest->content;
        // The request block separates its head from its body with an empty line. For example,
        // "POST /a\nH: v\n\nn=1\n" gives the request "POST /a\nH: v\n" and the body "n=1".
        std::size_t blank = r.find("\n\n");
        AddSection(&out, "=== request", r.substr(0, blank == std::string::npos ? r.size() : blank + 1),
                   pendingRequest->line);
        if (blank != std::string::npos) {  // the body without the block's last line feed
          std::string body = r.substr(blank + 2);
          if (!body.empty()) body.pop_back();
          AddSection(&out, "=== request-body", body, pendingRequest->line);
        }
      } else {
        AddSection(&out, "=== request", "GET /" + uri + "\n", t.line);
      }
      AddSection(&out, "=== body", b.content, b.line);
      // Only a completed template and output pair counts as an example.
      ++out.examples;
      pendingTemplate = nullptr;
      pendingRequest = nullptr;
    } else {
      fail(b, "unknown block kind '" + b.kind + "'");
    }
  }
  if (pendingTemplate) fail(*pendingTemplate, "a template without an output block");
  return out;
}
