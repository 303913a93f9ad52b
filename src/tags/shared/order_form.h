// The rules by which cart tags apply name=value fields to an order: header
// fields, line item fields when adding and when changing, the change password
// that protects prices (and, once set, the totals and tax fields), the
// formulas of "Formulas.db", the card check of a form, and the test whether a
// cart was already purchased. Works for the request of the calling thread.
#pragma once

#include <string>

#include "commerce/order.h"
#include "db/db_cache.h"

class CgiParameters;
class CContext;
class OutputStream;

// Whether protected fields may change: LineItemChangePassword is empty, or the
// name PASSWORD resolved from `form` outwards equals it ignoring case.
bool ChangePasswordAllows(CContext* form);

// Sets every field of `fields` that names a header field. Without `allows`
// the totals overrides, TAXRATE, SHIPCOST, PRECISION and TAXEXEMPT are left
// alone while a change password is set.
void ApplyHeaderFields(const CgiParameters& fields, Order* order, bool allows);

// The item fields of an add (price, taxable, canEmail, unitShipCost are
// protected; quantity and textA..textZ are not). Returns false when a
// protected field was present and not allowed (the refusal).
bool ApplyAddItemFields(const CgiParameters& fields, LineItem* item, bool allows);

// The item fields of a change: QUANTITYn, PRICEn, ... address item n, or the
// item `index` (1-based) when it is 1 or more. Protected fields need `allows`.
void ApplyChangeItemFields(const CgiParameters& fields, Order* order, long long index,
                           bool allows);

// The formulas of "Formulas.db" (fields Name, Formula), found relative to the
// requested template; absent when the table is not there.
class Formulas {
 public:
  Formulas();
  // Interprets formula `name` in `context`; false when there is none.
  bool Run(const char* name, CContext* context, std::string* output);
  // taxRate and shipCost set TAXRATE and SHIPCOST.
  void ApplyOrderFormulas(CContext* context, Order* order);

 private:
  DBLocker locker_;                          // holds the table's read lock
  FileTable* table_ = nullptr;  // null without "Formulas.db"
};

// The card check of a change or purchase: when PAYMETHOD (from `form`
// outwards) is "CC" and ACCOUNTNUM is not empty, checks the number against
// CARD (TemplateCardMask). Returns false on
// a failing check; `digits` receives the checked number's digits (empty when
// nothing was checked).
bool FormCardPasses(CContext* form, std::string* digits);

// The card mask of `text` as the template gives it: "IGNORE" and 0 skip the
// check only when the request has no CARD field of that value (a shopper
// cannot switch the check off).
long TemplateCardMask(const std::string& text);

// For a cart named `name`: "PendingShoppingCart", "ApprovedShoppingCart" or
// "BadShoppingCart" when a file of that name is in the orders, completed or
// problems folder, else null. With `includeOrders` false the orders folder is
// not tested.
const char* PurchasedCartError(const std::string& name, bool includeOrders);
