// Messages of the XML libraries (parse errors, XPath and XSLT errors) as
// records, so that the tags can frame and escape them. A XmlMessageCapture
// collects, on its thread and for its lifetime, the messages the libraries
// send to their process-wide handlers; captures nest (the innermost wins).
#pragma once

#include <string>
#include <vector>

struct XmlMessage {
  std::string file;     // system id of the document, may be empty
  long line = 0;        // 0 when unknown
  long column = 0;      // 0 when unknown
  std::string message;  // the library's text, without a final line feed
};

using XmlMessages = std::vector<XmlMessage>;

class XmlMessageCapture {
 public:
  explicit XmlMessageCapture(XmlMessages& into);
  ~XmlMessageCapture();
  XmlMessageCapture(const XmlMessageCapture&) = delete;
  XmlMessageCapture& operator=(const XmlMessageCapture&) = delete;

  // Adds a message to the innermost capture of this thread, if any.
  static void Add(XmlMessage message);
  // Appends free text from a library's generic handler to the last message
  // (or starts one): those handlers deliver a message in pieces.
  static void AddText(const char* text);

 private:
  XmlMessages& into_;          // where this capture collects
  XmlMessageCapture* outer_;  // the capture this one hides
  bool openLine_ = false;     // last message still receiving pieces
};
