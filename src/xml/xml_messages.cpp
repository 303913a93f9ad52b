/*
 * Keeps a per-thread stack of captures linked through outer_: construction pushes and destruction
 * pops, so captures must end in the reverse order of their creation, as scoped objects do. Add
 * closes any open message. AddText builds one message from pieces until a piece ends in a line
 * feed; for example, "Error: " followed by "bad\n" gives "Error: bad".
 */
#include "xml/xml_messages.h"

#include <utility>

namespace {
thread_local XmlMessageCapture* tCapture = nullptr;

void TrimLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}
}  // namespace

XmlMessageCapture::XmlMessageCapture(XmlMessages& into) : into_(into), outer_(tCapture) {
  tCapture = this;
}

XmlMessageCapture::~XmlMessageCapture() { tCapture = outer_; }

void XmlMessageCapture::Add(XmlMessage message) {
  if (tCapture == nullptr) return;
  TrimLineEnd(message.message);
  tCapture->into_.push_back(std::move(message));
  tCapture->openLine_ = false;
}

void XmlMessageCapture::AddText(const char* text) {
  if (tCapture == nullptr || text == nullptr) return;
  XmlMessageCapture& capture = *tCapture;
  // The empty check covers a caller that cleared the vector while a message was still open.
  if (!capture.openLine_ || capture.into_.empty()) {
    capture.into_.push_back({});
    capture.openLine_ = true;
  }
  std::string& message = capture.into_.back().message;
  message += text;
  if (!message.empty() && message.back() == '\n') {
    TrimLineEnd(message);
    capture.openLine_ = false;
  }
}
