#include "xml/xml_messages.h"

#include <utility>

namespace {
thread_local CXmlMessageCapture* tCapture = nullptr;

void TrimLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}
}  // namespace

CXmlMessageCapture::CXmlMessageCapture(XmlMessages& into) : into_(into), outer_(tCapture) {
  tCapture = this;
}

CXmlMessageCapture::~CXmlMessageCapture() { tCapture = outer_; }

void CXmlMessageCapture::Add(XmlMessage message) {
  if (tCapture == nullptr) return;
  TrimLineEnd(message.message);
  tCapture->into_.push_back(std::move(message));
  tCapture->open_line_ = false;
}

void CXmlMessageCapture::AddText(const char* text) {
  if (tCapture == nullptr || text == nullptr) return;
  CXmlMessageCapture& capture = *tCapture;
  if (!capture.open_line_ || capture.into_.empty()) {
    capture.into_.push_back({});
    capture.open_line_ = true;
  }
  std::string& message = capture.into_.back().message;
  message += text;
  if (!message.empty() && message.back() == '\n') {
    TrimLineEnd(message);
    capture.open_line_ = false;
  }
}
