// Reading the user documentation in doc/ for its tests: the fenced blocks of
// a Markdown page, the anchors its headings make, and its links.
#pragma once

#include <set>
#include <string>
#include <vector>

// One fenced block: ```kind argument ... ```.
struct MarkdownBlock {
  std::string kind;      // first word of the info string ("vantix-template", "sh", ...)
  std::string argument;  // the rest of the info string, trimmed
  std::string content;   // the lines between the fences, each ending with a line feed
  int line = 0;          // line of the opening fence (1-based)
};

// One link written outside code: [text](target) or a reference definition.
struct MarkdownLink {
  std::string target;
  int line = 0;
};

struct MarkdownPage {
  std::vector<MarkdownBlock> blocks;
  std::vector<MarkdownLink> links;
  std::set<std::string> anchors;  // GitHub-style heading anchors and explicit <a id/name>
  std::string error;              // an unclosed fence
};

MarkdownPage ReadMarkdown(const std::string& text);

// The anchor a heading's text gets on GitHub (without the suffix of a repeat).
std::string HeadingAnchor(const std::string& heading);

// The Markdown files under `folder` (recursively), sorted.
std::vector<std::string> MarkdownFiles(const std::string& folder);
std::string ReadWholeFile(const std::string& path);

// The examples of a page as an end-to-end case (tests/e2e/README.md) that
// runs them against one engine: ```vantix-file PATH blocks become files
// (PATH under site/ unless it starts with engine/), each ```vantix-template
// [PATH[?QUERY]] block a page requested with GET (or with the request of a
// ```vantix-request block after it: the case's request lines, then an empty
// line and the body), and the ```vantix-output block after it the body
// expected. The preferences set InterpretAll unless the page gives its own
// engine/vantix.ini. `caseLines[i]` is the page line that case line i+1 comes from.
struct DocCase {
  std::string text;
  std::vector<int> caseLines;
  int examples = 0;
  std::vector<std::string> errors;  // "LINE: what" for a malformed example
};
DocCase DocExamplesCase(const MarkdownPage& page);
