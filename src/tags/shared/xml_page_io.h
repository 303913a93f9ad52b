// What the XML, XSLT and WSDL tags read and how they report the libraries'
// messages. A "source" parameter is a system id, not a template name: a
// relative name is read against the working folder (the sandbox's own folder
// for a page bound to a sandbox), an absolute path as it stands, a file:// URL
// by its path; http and https URLs go through the installed URL fetcher.
// Documents named by "source" parameters (and those a stylesheet or a schema
// names) are read through the page's loader: files after the sandbox's
// file-access check, at most 64 MB. A sandbox page's messages name a source
// as the page wrote it, never by the folder it was resolved against.
// Messages quote their input, so every text in them is HTML-escaped.
#pragma once

#include <string>

#include "xml/xml_messages.h"
#include "xml/xml_source.h"

class CContext;
class OutputStream;

// The system id the libraries get for a "source" parameter: the URL, the
// absolute clean path of a file, or, for a sandbox page, the name as written
// (the loader resolves it), so that messages and the names derived from it
// show no folder the page did not write.
std::string SourceSystemId(CContext* context, const std::string& name);

// A loader that reads sources as `context`'s page may; it must not outlive
// the context.
XmlSourceLoader PageSourceLoader(CContext* context);

// Reads the document a "source" parameter names into `bytes`, with its
// system id in `systemId`; on failure writes the framed message to
// `output` and returns false.
bool ReadPageSource(CContext* context, const std::string& name, OutputStream* output,
                    std::string& systemId, std::string& bytes);

// Writes "Fatal Error at file F<br>line: L<br>column: C<br>message: M<br>"
// for each message.
void WriteXmlErrors(OutputStream* output, const XmlMessages& errors);

// Writes "An error occured during parsing<br>Message: M<br>" for a source
// that could not be read.
void WriteSourceError(OutputStream* output, const std::string& message);
