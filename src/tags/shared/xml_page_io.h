// What the XML, XSLT and WSDL tags read and how they report the libraries'
// messages. Documents named by "source" parameters (and those a stylesheet
// names) are read through the page's loader: files after the template-name
// resolution and the sandbox's file-access check, at most 64 MB; http and
// https URLs through the installed URL fetcher. Messages quote their input,
// so every text in them is HTML-escaped.
#pragma once

#include <string>

#include "xml/xml_messages.h"
#include "xml/xml_source.h"

class CContext;
class OutputStream;

// The path (or URL) a "source" parameter names, resolved like a file name
// written in the current template.
std::string ResolveSourceName(CContext* context, const std::string& name);

// A loader that reads sources as `context`'s page may; it must not outlive
// the context.
XmlSourceLoader PageSourceLoader(CContext* context);

// Reads the document a "source" parameter names into `bytes`, with its
// resolved name in `systemId`; on failure writes the framed message to
// `output` and returns false.
bool ReadPageSource(CContext* context, const std::string& name, OutputStream* output,
                    std::string& systemId, std::string& bytes);

// Writes "Fatal Error at file F<br>line: L<br>column: C<br>message: M<br>"
// for each message.
void WriteXmlErrors(OutputStream* output, const XmlMessages& errors);

// Writes "An error occured during parsing<br>Message: M<br>" for a source
// that could not be read.
void WriteSourceError(OutputStream* output, const std::string& message);
