// CLineItemContext: shows one line item by name (SKU, QUANTITY, PRICE,
// TAXABLE, CANEMAIL, UNITSHIPCOST, TEXTA..TEXTZ): the item being added while
// formulas run, and the base of the LINEITEMS loop. Belongs to the page's
// thread.
#pragma once

#include <string>

#include "commerce/line_item.h"
#include "engine/context.h"

class CLineItemContext : public CContext {
 public:
  CLineItemContext(CContext* parent, const char* name);

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

  // The item shown; null shows nothing. Not owned.
  void Show(const LineItem* item) { item_ = item; }

 protected:
  // Names a subclass answers beyond the item's own (word already read);
  // false leaves the name to the enclosing contexts.
  virtual bool ExtraValue(const char* word, std::string* out);

 private:
  const LineItem* item_ = nullptr;  // not owned
};

// The text a line item name shows, or false for other names.
bool LineItemValue(const LineItem& item, const char* word, std::string* out);
