/*
 * Applies name=value fields to orders, guarded by the line-item change password.
 * ChangePasswordAllows computes `allows` from PASSWORD, and the three Apply functions skip or
 * refuse protected fields without it. Formulas keeps "Formulas.db" open and read-locked while the
 * object lives, and runs named formulas into TAXRATE and SHIPCOST. FormCardPasses checks a form's
 * card number against the template's mask. PurchasedCartError looks for the cart's name in the
 * orders, completed and problems folders.
 */
#include "tags/shared/order_form.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "commerce/card_check.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/interpreter.h"
#include "tags/shared/order_access.h"

namespace {

// Header fields that a change password protects once one is set.
constexpr const char* kProtectedHeaderFields[] = {
    "NONTAXABLETOTAL", "TAXABLETOTAL", "TAXTOTAL",  "SHIPPINGTOTAL",
    "TAXRATE",         "SHIPCOST",     "PRECISION", "TAXEXEMPT",
};

bool IsProtectedHeaderField(int field) {
  // Resolves each protected name on every call and compares field indexes.
  for (const char* name : kProtectedHeaderFields) {
    if (HeaderFieldIndex(name) == field) return true;
  }
  return false;
}

bool BeginsWithT(const char* value, bool anyCase) {
  // "True" and "t" give true with anyCase; "yes" gives false; without anyCase only an uppercase
  // 'T' counts.
  return value && (value[0] == 'T' || (anyCase && value[0] == 't'));
}

// The item number after a field-name prefix: digits only (empty: 0); -1 when
// other characters follow, so "TAXABLESHIPPING" is no item field.
long long NumberAfter(const char* rest) {
  // Example: after "QUANTITY", "3" gives 3, "" gives 0 and "SHIPPING" gives -1.
  if (!*rest) return 0;
  for (const char* p = rest; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
  }
  return std::strtoll(rest, nullptr, 10);
}

// True when `name` is in the folder of preference `key`; a folder the page
// may not use is not looked into, so its names stay unknown to the page.
bool PurchasedIn(PrefText key, const std::string& name) {
  std::string path;
  struct stat st;
  // Both an empty preference and a refused folder yield false without touching the file system;
  // the refusal is only logged.
  return FileInFolderPref(key, name, false, &path) && !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace

long TemplateCardMask(const std::string& text) {
  bool fromRequest = false;
  RequestData* request = CurrentRequest();
  const CgiParameters* fields = request ? request->formArgs : nullptr;
  // Any CARD request field with the same text marks the mask as one the shopper could have sent.
  for (int i = 0; fields && i < fields->GetCount(); ++i) {
    if (TextCompare(fields->GetName(i), "CARD") == 0 &&
        TextCompare(fields->GetValue(i), text.c_str()) == 0) {
      fromRequest = true;
    }
  }
  return ParseCardMask(text, !fromRequest);
}

bool ChangePasswordAllows(CContext* form) {
  std::string password = PrefTextValue(PrefText::LineItemChangePassword);
  if (password.empty()) return true;
  std::string given;
  // A missing PASSWORD name refuses.
  return LookupName(form, "PASSWORD", &given) && TextCompare(given.c_str(), password.c_str()) == 0;
}

void ApplyHeaderFields(const CgiParameters& fields, Order* order, bool allows) {
  // Guarding needs both a refusal and a set password; with no password, every header field
  // applies.
  const bool guarded = !allows && *PrefTextValue(PrefText::LineItemChangePassword);
  for (int i = 0; i < fields.GetCount(); ++i) {
    int field = HeaderFieldIndex(fields.GetName(i));
    // Names that are not header fields are skipped silently.
    if (field < 0 || (guarded && IsProtectedHeaderField(field))) continue;
    order->SetHeaderField(fields.GetName(i), fields.GetValue(i));
  }
}

bool ApplyAddItemFields(const CgiParameters& fields, LineItem* item, bool allows) {
  bool refused = false;
  for (int i = 0; i < fields.GetCount(); ++i) {
    const char* name = fields.GetName(i);
    const char* value = fields.GetValue(i);
    const bool price = TextCompare(name, "price") == 0;
    const bool taxable = TextCompare(name, "taxable") == 0;
    const bool canEmail = TextCompare(name, "canEmail") == 0;
    const bool shipCost = TextCompare(name, "unitShipCost") == 0;
    if (price || taxable || canEmail || shipCost) {
      // A refused field does not stop the loop, so quantity and text fields still apply when false
      // is returned.
      if (!allows) {
        refused = true;
        continue;
      }
      if (price) item->price = Decimal::Parse(value);
      if (taxable) item->taxable = BeginsWithT(value, true);
      if (canEmail) item->canEmail = BeginsWithT(value, true);
      if (shipCost) item->unitShipCost = Decimal::Parse(value);
    } else if (TextCompare(name, "quantity") == 0) {
      item->SetQuantity(value);
    } else if (int letter = TextFieldLetter(name); letter >= 0 && name[5] == '\0') {
      item->SetText(letter, value);
    }
  }
  return !refused;
}

void ApplyChangeItemFields(const CgiParameters& fields, Order* order, long long index,
                           bool allows) {
  static constexpr const char* kPrefixes[] = {"QUANTITY", "PRICE", "TAXABLE", "CANEMAIL",
                                              "UNITSHIPCOST"};
  for (int i = 0; i < fields.GetCount(); ++i) {
    const char* name = fields.GetName(i);
    const char* value = fields.GetValue(i);
    int kind = -1;
    std::size_t prefix = 0;
    // The first prefix that matches decides the kind; none of the five is a prefix of another.
    for (int k = 0; k < 5 && kind < 0; ++k) {
      if (TextBeginsWith(name, kPrefixes[k])) {
        kind = k;
        prefix = std::strlen(kPrefixes[k]);
      }
    }
    int letter = -1;
    // A text field's item number starts after its five-character name, so a name like "textB2"
    // addresses item 2.
    if (kind < 0 && (letter = TextFieldLetter(name)) >= 0) prefix = 5;
    if (kind < 0 && letter < 0) continue;
    long long number = NumberAfter(name + prefix);
    if (number < 0) continue;
    // A positive `index` overrides the number in the name: with index 2, "QUANTITY5" changes item
    // 2. Position 0 or an item that does not exist is skipped.
    long long position = index >= 1 ? index : number;
    LineItem* item =
        position >= 1 ? order->MutableItem(static_cast<std::size_t>(position - 1)) : nullptr;
    if (!item) continue;
    // Quantity (kind 0) and text fields need no permission; every other kind does.
    if (kind > 0 && !allows) continue;
    switch (kind) {
      case 0:
        item->SetQuantity(value);
        break;
      case 1:
        item->price = Decimal::Parse(value);
        break;
      case 2:
        // Unlike an add, only an uppercase 'T' counts as true here.
        item->taxable = BeginsWithT(value, false);
        break;
      case 3:
        item->canEmail = BeginsWithT(value, false);
        break;
      case 4:
        item->unitShipCost = Decimal::Parse(value);
        break;
      default:
        item->SetText(letter, value);
    }
    // Marks the order changed once for each applied field.
    order->ItemChanged();
  }
}

// locker_ is declared before table_, so it is constructed first and holds the lock while the table
// opens.
Formulas::Formulas() : locker_(DatabaseCache()) {
  table_ = OpenDatabaseForTemplate(locker_, "Formulas.db", RwLock::kRead, nullptr);
}

bool Formulas::Run(const char* name, CContext* context, std::string* output) {
  if (!table_) return false;
  const char* formula = nullptr;
  // A negative lookup result or a null formula counts as no formula.
  if (table_->Lookup("Name", name, "Formula", &formula, false) < 0 || !formula) return false;
  std::string text = formula;
  OutputStream out;
  // The formula's output is captured into the result, not written to the page.
  Interpret(context, text.c_str(), &out, context);
  *output = out.Str();
  return true;
}

void Formulas::ApplyOrderFormulas(CContext* context, Order* order) {
  std::string value;
  // Each formula is optional; a missing one leaves its header field unchanged.
  if (Run("taxRate", context, &value)) order->SetHeaderField("TAXRATE", value);
  if (Run("shipCost", context, &value)) order->SetHeaderField("SHIPCOST", value);
}

bool FormCardPasses(CContext* form, std::string* digits) {
  digits->clear();
  std::string payMethod, number, mask;
  // Any pay method other than "CC" passes unchecked, leaving `digits` empty.
  if (!LookupName(form, "PAYMETHOD", &payMethod) || TextCompare(payMethod.c_str(), "CC") != 0) {
    return true;
  }
  if (!LookupName(form, "ACCOUNTNUM", &number) || number.empty()) return true;
  // Without CARD, an empty mask text is passed on.
  if (!LookupName(form, "CARD", &mask)) mask.clear();
  // On a failing check, `digits` stays empty.
  if (!CardPasses(number, TemplateCardMask(mask))) return false;
  *digits = CardDigits(number);
  return true;
}

const char* PurchasedCartError(const std::string& name, bool includeOrders) {
  // Checked in the order orders, completed, problems; the first folder holding the name decides
  // the error.
  if (includeOrders && PurchasedIn(PrefText::OrdersFolder, name)) return kErrPendingShoppingCart;
  if (PurchasedIn(PrefText::CompletedFolder, name)) return kErrApprovedShoppingCart;
  if (PurchasedIn(PrefText::ProblemsFolder, name)) return kErrBadShoppingCart;
  return nullptr;
}
