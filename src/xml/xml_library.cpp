/*
 * Sets up libxml2, libxslt and Xerces once per process and routes what they report or try to read
 * back into the program. Errors from both libraries' structured and generic handlers become
 * XmlMessage records in the calling thread's XmlMessageCapture. External entities are refused and
 * recorded. Documents a stylesheet pulls in are read through XmlSourceScope::Load and parsed with
 * ParseXmlTree. InitXmlLibraries runs InitOnce under std::call_once, so all of this is in place
 * before any parse that relies on it.
 */
#include "xml/xml_library.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <xercesc/util/PlatformUtils.hpp>

#include "xml/xml_document.h"
#include "xml/xml_messages.h"
#include "xml/xml_source.h"

namespace {

void CollectStructured(void*, xmlErrorPtr error) {
  // Warnings and lower levels are dropped, so only errors and fatal errors are kept. libxml2
  // stores the column in int2.
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  XmlMessageCapture::Add({error->file ? error->file : "", error->line, error->int2,
                           error->message ? error->message : ""});
}

void CollectGeneric(void*, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text longer than the 1024-byte buffer is cut by vsnprintf. AddText then joins the pieces that
  // a generic handler sends for one message.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  XmlMessageCapture::AddText(text);
}

xmlParserInputPtr RefuseExternalEntity(const char* url, const char*, xmlParserCtxtPtr ctxt) {
  XmlMessage message{"", 0, 0, std::string("External entity not loaded: ") + (url ? url : "")};
  if (ctxt != nullptr && ctxt->input != nullptr) {
    message.file = ctxt->input->filename ? ctxt->input->filename : "";
    message.line = ctxt->input->line;
    message.column = ctxt->input->col;
  }
  XmlMessageCapture::Add(std::move(message));
  // Returning null makes libxml2 load nothing for the entity. The message carries the position
  // reached in the document being read.
  return nullptr;
}

// Every document a stylesheet names comes through the caller's loader and
// the same safe parse as any other document.
xmlDocPtr LoadThroughScope(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType) {
  std::string name = reinterpret_cast<const char*>(uri);
  std::string bytes;
  std::string error;
  if (!XmlSourceScope::Load(name, bytes, error)) {
    XmlMessageCapture::Add({name, 0, 0, error});
    return nullptr;
  }
  XmlMessages errors;
  xmlDocPtr doc = ParseXmlTree(bytes, name, errors, dict);
  // The parse's messages are forwarded to this thread's innermost capture, so they reach whoever
  // started the transform. With no capture, Add drops them.
  for (XmlMessage& message : errors) XmlMessageCapture::Add(std::move(message));
  return doc;
}

// Stylesheets may not write files, create folders or write to the network.
void InstallSecurityPrefs() {
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
  xsltSetDefaultSecurityPrefs(prefs);
}

void InitOnce() {
  xmlInitParser();
  xmlSetExternalEntityLoader(RefuseExternalEntity);
  // Both the thread default and the calling thread's own handler are set, so threads created later
  // and the current one report to the same collectors.
  xmlThrDefSetStructuredErrorFunc(nullptr, CollectStructured);
  xmlSetStructuredErrorFunc(nullptr, CollectStructured);
  xmlThrDefSetGenericErrorFunc(nullptr, CollectGeneric);
  xmlSetGenericErrorFunc(nullptr, CollectGeneric);
  xsltInit();
  xsltSetGenericErrorFunc(nullptr, CollectGeneric);
  xsltSetLoaderFunc(LoadThroughScope);
  InstallSecurityPrefs();
  xercesc::XMLPlatformUtils::Initialize();
}

}  // namespace

void InitXmlLibraries() {
  // If InitOnce throws, call_once does not count it as done, and the next call runs it again.
  static std::once_flag once;
  std::call_once(once, InitOnce);
}
