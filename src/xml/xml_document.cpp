/*
 * Parses XML from memory with libxml2. The parser context's structured errors are routed into the
 * caller's XmlMessages through an XmlMessageCapture, and any tree whose parse recorded an error is
 * thrown away. ParseXml puts a surviving tree into a shared XmlDocument, whose destructor frees
 * it.
 */
#include "xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

XmlDocument::~XmlDocument() { xmlFreeDoc(doc_); }

namespace {

// Warnings fall below XML_ERR_ERROR and are dropped. Errors are recorded with their file, line and
// column (int2), and null strings become "".
void CollectError(void*, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  XmlMessageCapture::Add({error->file ? error->file : "", error->line, error->int2,
                           error->message ? error->message : ""});
}

// Internal entities are substituted (the library caps their amplification);
// nothing is fetched: no network, no external DTD, and the process-wide entity
// loader refuses every external entity.
constexpr int kSafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;

}  // namespace

xmlDocPtr ParseXmlTree(std::string_view text, const std::string& systemId, XmlMessages& errors,
                       xmlDictPtr dict) {
  // xmlCtxtReadMemory takes an int length, so larger input is refused here, before the cast below
  // could truncate it.
  if (text.size() > INT_MAX) {
    errors.push_back({systemId, 0, 0, "Document too large"});
    return nullptr;
  }
  XmlMessageCapture capture(errors);
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    errors.push_back({systemId, 0, 0, "Out of memory"});
    return nullptr;
  }
  ctxt->sax->serror = CollectError;
  // The context's own dictionary is freed and replaced by the caller's. The added reference keeps
  // the shared dictionary alive after xmlFreeParserCtxt drops the context's reference.
  if (dict != nullptr) {
    xmlDictFree(ctxt->dict);
    ctxt->dict = dict;
    xmlDictReference(dict);
  }
  // Errors captured during this parse are measured against this mark, so a tree is rejected if any
  // new error was recorded, even when libxml2 still built it.
  size_t before = errors.size();
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()),
                                    systemId.empty() ? nullptr : systemId.c_str(), nullptr,
                                    kSafeParseOptions);
  bool wellFormed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  if (doc != nullptr && (!wellFormed || errors.size() != before)) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  // Makes sure every failed parse leaves at least one message.
  if (doc == nullptr && errors.size() == before) {
    errors.push_back({systemId, 0, 0, "The document could not be parsed"});
  }
  return doc;
}

XmlParseResult ParseXml(std::string_view text, const std::string& systemId) {
  XmlParseResult result;
  if (xmlDocPtr doc = ParseXmlTree(text, systemId, result.errors)) {
    result.document = std::make_shared<XmlDocument>(doc);
  }
  return result;
}
