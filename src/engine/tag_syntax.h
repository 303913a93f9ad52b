// TagSyntax: how tags are written in the text a context interprets. Bracket
// syntax, "[name a=1&b=2]...[/name]", is the default; the XML syntax writes
// "<VTX_name a="1" b="2">...</VTX_name>". A context takes its parent's and may
// switch; the tags it meets are read in its caller's.
#pragma once

#include <cstddef>

struct TagSyntax {
  char open = '[';                // opens a tag or value name
  char close = ']';               // closes it
  const char* prefix = "";        // before every tag name; static text
  std::size_t prefixLength = 0;   // of prefix
  bool attributeParams = false;   // parameters as attributes, else URL-encoded

  static constexpr TagSyntax Brackets() { return {}; }
  static constexpr TagSyntax Xml() { return {'<', '>', "VTX_", 4, true}; }
  static constexpr TagSyntax For(bool xml) { return xml ? Xml() : Brackets(); }
};
