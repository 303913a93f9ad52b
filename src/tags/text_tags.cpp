// The text tags: each interprets its content into a private buffer, then
// writes the content transformed (case, URL coding, escaping, markup removal,
// cutting, counting, emphasis). RAW writes its content uninterpreted and
// INTERPRET interprets it twice. FINDSTRING is a value of the application
// context.
#include <cstring>
#include <string>
#include <string_view>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/text_frame.h"
#include "tags/shared/text_transforms.h"

namespace {

// A missing parameter becomes an empty view, so the transforms never see a null pointer.
std::string_view View(const char* text) {
  return text ? std::string_view(text) : std::string_view();
}

// UPPERCASE, LOWERCASE and CAPITALIZE: the content's letters changed in place.
template <void (*Change)(char*, std::size_t)>
class CLetterCaseContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  // The change is made in the frame's buffer and keeps the length, so the same byte count is
  // written.
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    Change(text, length);
    output.Write(text, length);
  }
};

class CURLContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    std::string encoded;
    // Reserving half as much again is only a starting capacity; the string grows as encoding
    // needs.
    encoded.reserve(length + length / 2);
    URLEncode(text, length, &encoded);
    output.Write(encoded);
  }
};

class CUnURLContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t, OutputStream& output) override {
    // URLDecode rewrites the buffer in place; its return value is the length written.
    output.Write(text, URLDecode(text, IsSwitchOn(Param("ignorecase"))));
  }
};

class CInputContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    std::string escaped;
    // The escaped copy is built separately because escaping can lengthen the text.
    AppendInputEscaped(std::string_view(text, length), escaped);
    output.Write(escaped);
  }
};

class CRawContext : public CContext {
 public:
  using CContext::CContext;

  // Nesting is not counted: the first closing tag ends the content.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    // The content is never interpreted; its text is copied up to the closing tag.
    const char* closing = FindClosingTag(this, text, false);
    // A missing closing tag is reported against the parent, and nullptr is returned to the
    // interpreter.
    if (!closing) {
      ReportError(parent ? parent : this, output, kErrMissingClosure, name);
      return nullptr;
    }
    StreamWrite(output, text, static_cast<std::size_t>(closing - text));
    // Steps past the closing tag: with a prefix length of 0 and name "RAW", that is 2 + 0 + 3 + 1
    // = 6 characters after its start.
    return closing + 2 + syntax.prefixLength + std::strlen(name) + 1;
  }
};

class CInterpretContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t, OutputStream& output) override {
    // The already-interpreted content is interpreted again in a fresh child context with this
    // tag's name, so tag text that the first pass wrote now runs.
    CContext second(this, name);
    const char* xml = Param("XMLSyntax");
    // XMLSyntax changes the syntax only when it is clearly on or off; otherwise the new context
    // keeps its own setting.
    if (IsSwitchOn(xml)) {
      second.SetXMLSyntax(true);
    } else if (IsSwitchOff(xml)) {
      second.SetXMLSyntax(false);
    }
    Interpret(&second, text, &output, &second);
  }
};

class CRemoveHTMLContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  // "DByte" needs no scan of its own: markup bytes are ASCII and never occur
  // inside a multi-byte character, so the byte scan keeps characters whole.
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    // One replacement text serves both passes; it is empty when ReplaceWith is absent.
    std::string_view replace = View(Param("ReplaceWith"));
    std::string result;
    AppendWithoutMarkup(std::string_view(text, length), '<', '>', replace, result);
    // The bracket pass runs on the text already stripped of angle-bracket markup.
    if (IsSwitchOn(Param("RemoveVantix"))) {
      std::string second;
      AppendWithoutMarkup(result, '[', ']', replace, second);
      result.swap(second);
    }
    output.Write(result);
  }
};

class CMiddleContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    // STARTAFTER takes precedence over START, and ENDBEFORE over END.
    const char* start = Param("STARTAFTER");
    if (!start) start = Param("START");
    const char* end = Param("ENDBEFORE");
    if (!end) end = Param("END");
    std::string_view part = MiddlePart(std::string_view(text, length), View(start), View(end));
    output.Write(part.data(), part.size());
  }
};

class CGetCharsContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    const char* startText = Param("START");
    // A missing START is reported, but the text is still cut from its beginning.
    if (!startText) ReportError(this, &output, kErrRequiredParam, name, "START");
    long start = 1;  // without a usable START the text is taken from its beginning
    ReadDecimal(startText, &start);
    long end = 0;
    // hasEnd tells an absent END from END=0.
    bool hasEnd = ReadDecimal(Param("END"), &end);
    const char* from = Param("FROM");
    // Only FROM=END, as compared by TextCompare, counts positions from the end.
    bool fromEnd = from && TextCompare(from, "END") == 0;
    std::string_view part = CharsBetween(std::string_view(text, length),
                                         ReadTrimMode(Param("TRIM")), start, end, hasEnd, fromEnd);
    output.Write(part.data(), part.size());
  }
};

class CCountCharsContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char*, std::size_t length, OutputStream& output) override {
    // The count is of bytes in the interpreted content, so a multi-byte character counts once per
    // byte.
    StreamWriteInt(&output, static_cast<std::int64_t>(length));
  }
};

class CCountWordsContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    const char* delimiters = Param("DELIMITERS");
    // Without DELIMITERS, words are separated by spaces and commas.
    StreamWriteInt(&output, CountWords(std::string_view(text, length),
                                       delimiters ? std::string_view(delimiters) : " ,"));
  }
};

class CBoldWordsContext : public CTextFrameContext {
  using CTextFrameContext::CTextFrameContext;
  void Transform(char* text, std::size_t length, OutputStream& output) override {
    const char* words = Param("WORDS");
    // Without WORDS, the tag's whole parameter text is the word list.
    if (!words) words = Params()->GetText();
    std::string result;
    AppendBoldWords(std::string_view(text, length), View(words), result);
    output.Write(result);
  }
};

// [findstring source=... find=... startat=... reverse=T matchcase=T]
const char* FindString(CApplicationContext& app, const char* afterName, OutputStream* output,
                       CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  // Without an output stream, only the position after the parameters is returned.
  if (!output) return params.Next();
  const char* source = params.Find("source");
  const char* find = params.Find("find");
  if (!source || !find) {
    // The error names the missing parameter; when both are missing it names source.
    ReportError(caller, output, kErrRequiredParam, "FINDSTRING", source ? "find" : "source");
    return params.Next();
  }
  long start = 0;
  // hasStart lets FindStringPosition tell an absent startat from startat=0.
  bool hasStart = ReadDecimal(params.Find("startat"), &start);
  const char* reverse = params.Find("reverse");
  const char* matchCase = params.Find("matchcase");
  // reverse and matchcase take effect only when they compare equal to "T"; any other value leaves
  // them off.
  StreamWriteInt(output, FindStringPosition(source, find, hasStart, start,
                                            reverse && TextCompare(reverse, "T") == 0,
                                            matchCase && TextCompare(matchCase, "T") == 0));
  return params.Next();
}

const ApplicationValueEntry kTextValues[] = {{"FINDSTRING", FindString, 440}};
const ApplicationValueFamily kTextValueFamily(kTextValues);

// The three case tags share one template and differ only in the byte function each one applies.
const TagEntry kTextTags[] = {
    {"UPPERCASE", MakeTag<CLetterCaseContext<UpperCaseBytes>>},
    {"LOWERCASE", MakeTag<CLetterCaseContext<LowerCaseBytes>>},
    {"CAPITALIZE", MakeTag<CLetterCaseContext<CapitalizeBytes>>},
    {"URL", MakeTag<CURLContext>},
    {"UNURL", MakeTag<CUnURLContext>},
    {"INPUT", MakeTag<CInputContext>},
    {"RAW", MakeTag<CRawContext>},
    {"INTERPRET", MakeTag<CInterpretContext>},
    {"REMOVEHTML", MakeTag<CRemoveHTMLContext>},
    {"MIDDLE", MakeTag<CMiddleContext>},
    {"GETCHARS", MakeTag<CGetCharsContext>},
    {"COUNTCHARS", MakeTag<CCountCharsContext>},
    {"COUNTWORDS", MakeTag<CCountWordsContext>},
    {"BOLDWORDS", MakeTag<CBoldWordsContext>},
};
const TagFamily kTextFamily(kTextTags);

}  // namespace
