/*
 * Answers line item names for one shown item. LineItemValue maps a name, compared ignoring case,
 * to the item's text, with money as two decimals and flags as T or F. ResolveName reads one word
 * and tries the shown item's own names, then the subclass's ExtraValue. It writes the text when
 * there is an output and returns the position after the name, or null when neither knows the name.
 */
#include "tags/shared/line_item_context.h"

#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"

bool LineItemValue(const LineItem& item, const char* word, std::string* out) {
  if (TextCompare(word, "SKU") == 0) {
    *out = item.sku;
  } else if (TextCompare(word, "QUANTITY") == 0) {
    *out = std::to_string(item.quantity);
  } else if (TextCompare(word, "PRICE") == 0) {
    *out = item.price.ToFixed(2);
  } else if (TextCompare(word, "TAXABLE") == 0) {
    *out = item.taxable ? "T" : "F";
  } else if (TextCompare(word, "CANEMAIL") == 0) {
    *out = item.canEmail ? "T" : "F";
  } else if (TextCompare(word, "UNITSHIPCOST") == 0) {
    *out = item.unitShipCost.ToFixed(2);
  } else if (int letter = TextFieldLetter(word); letter >= 0 && word[5] == '\0') {
    *out = item.texts[letter];
  } else {
    return false;
  }
  return true;
}

CLineItemContext::CLineItemContext(CContext* parentContext, const char* contextName)
    : CContext(parentContext, contextName) {}

bool CLineItemContext::ExtraValue(const char*, std::string*) { return false; }

const char* CLineItemContext::ResolveName(const char* text, OutputStream* output, CContext*) {
  char word[kValueWordMax + 1];
  std::size_t length = ReadWord(text, word, kValueWordMax);
  if (length == 0) return nullptr;
  std::string value;
  // With no item shown, ExtraValue is still asked.
  if (!(item_ && LineItemValue(*item_, word, &value)) && !ExtraValue(word, &value)) return nullptr;
  if (output) output->Write(value);
  return AfterValueName(text, length);
}
