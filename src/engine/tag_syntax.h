// TagSyntax: how tags are written in a template. Bracket syntax,
// "[name a=1&b=2]...[/name]", is the default; the XML syntax writes
// "<VTX_name a="1" b="2">...</VTX_name>". Each context holds one, taken from
// its parent; the interpreter reads a text in its caller's.
#pragma once

#include <cstddef>

struct TagSyntax {
  char open = '[';               // opens a tag or value name
  char close = ']';              // closes it
  const char* prefix = "";       // before every tag name; static text
  std::size_t prefixLength = 0;  // of prefix
  bool attributeParams = false;  // parameters as attributes, else URL-encoded

  static constexpr TagSyntax Brackets() { return {}; }
  static constexpr TagSyntax Xml() { return {'<', '>', "VTX_", 4, true}; }
  static constexpr TagSyntax For(bool xml) { return xml ? Xml() : Brackets(); }
};
