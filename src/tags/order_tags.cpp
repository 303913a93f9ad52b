// The order tags: ORDERFILE (an open cart or order), PURCHASE (a cart moved
// into the orders folder), VALIDCARD, OFSENCRYPT and OFSDECRYPT (the order
// field encryption applied to any text) and LASTORDERNUMBER.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "commerce/card_check.h"
#include "commerce/cart_hook.h"
#include "commerce/cart_name.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/tag_registry.h"
#include "tags/shared/context_value.h"
#include "tags/shared/order_access.h"
#include "tags/shared/order_file_context.h"
#include "tags/shared/order_form.h"

namespace {

// This is the header field table index of ACCOUNTNUM, used to store the checked card digits under
// that field's name.
constexpr int kAccountNum = HeaderFieldId("ACCOUNTNUM");

class CPurchaseContext : public CContext {
 public:
  using CContext::CContext;

  // PURCHASE has no body, so the text position is returned unchanged, and the purchase runs only
  // when there is output.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    if (output) Purchase(output);
    return text;
  }

 private:
  void Purchase(OutputStream* output) {
    OrderTarget target;
    if (!ReadOrderTarget(this, output, &target)) return;
    // When the PurchaseTimeStamp preference is nonzero, the current time is passed into the order
    // name.
    const std::string orderName = OrderName(
        target.name, PrefNumberValue(PrefNumber::PurchaseTimeStamp) != 0, std::time(nullptr));
    if (target.isCart) {
      // A non-null message from PurchasedCartError stops the purchase before any file is touched.
      if (const char* error = PurchasedCartError(orderName, false)) {
        ReportError(this, output, error);
        return;
      }
    }
    // A refused orders folder keeps the cart for a purchase once it is set right.
    std::string orderPath;
    if (!FileInFolderPref(PrefText::OrdersFolder, orderName, true, &orderPath)) return;
    // An empty path with a true result means the OrdersFolder preference names no folder.
    if (orderPath.empty()) {
      ReportError(this, output, kErrNoOrdersFolder);
      return;
    }
    // An order file that already exists under this name is never overwritten; the cart is left
    // pending instead.
    if (access(orderPath.c_str(), F_OK) == 0) {
      ReportError(this, output, kErrPendingShoppingCart);
      return;
    }
    OrderHandle handle;
    if (!handle.Open(this, target, output, false)) {
      ReportError(this, output, kErrOrderNotCreated);
      return;
    }
    // The temporary form holds a copy of this tag's parameters, so the card check and the field
    // updates below read the tag's values.
    CHTMLFormContext form(this, "ORDERFILEFORM");
    form.OwnParams()->CopyFrom(*Params());
    std::string digits;
    // When it passes, FormCardPasses fills `digits`; they replace ACCOUNTNUM only when non-empty.
    if (!FormCardPasses(&form, &digits)) {
      ReportError(this, output, kErrUnacceptedCard);
      return;
    }
    COrderFileContext* order = handle.Get();
    Order& data = order->TheOrder();
    const bool allows = ChangePasswordAllows(&form);
    Formulas formulas;
    // The order of steps is header fields first, then order formulas, then item changes. `allows`
    // gates both kinds of field updates.
    ApplyHeaderFields(*form.Params(), &data, allows);
    formulas.ApplyOrderFormulas(order, &data);
    ApplyChangeItemFields(*form.Params(), &data, 0, allows);
    if (!digits.empty()) data.SetHeaderField(kHeaderFields[kAccountNum].name, digits);
    RequestData* request = CurrentRequest();
    if (request) data.SetHeaderField("CARTIPADDRESS", request->clientAddress);

    // The purchased cart is written in place, then moved into the orders
    // folder by one rename, never over another order: a crash leaves the
    // cart or the order, never both. Across file systems the order is
    // written there first and only then does the cart go. On failure the
    // cart stays for another try.
    int error = order->SaveAs(target.path, WriteMode::kReplace);
    if (error == 0) error = order->MoveTo(orderPath);
    if (error == EXDEV) {
      error = order->SaveAs(orderPath, WriteMode::kCreateNew);
      if (error == 0) unlink(target.path.c_str());
    }
    // EEXIST here means another order took the name between the check above and the move or
    // create.
    if (error == EEXIST) {
      ReportError(this, output, kErrPendingShoppingCart);
      return;
    }
    if (error != 0) {
      ReportError(this, output, kErrOrderNotMoved, orderName.c_str(), std::strerror(error));
      return;
    }
    // In cart mode 1 the cart hook runs on the nearest HTMLFORM with its generated cart number.
    if (PrefNumberValue(PrefNumber::CartMode) == 1) {
      if (auto* root = dynamic_cast<CHTMLFormContext*>(FindContextNamed(this, "HTMLFORM"))) {
        RunCartHook(root, root->GeneratedCartNumber(), false);
      }
    }
    // The buffer is cleared before writing, so LASTORDERNUMBER later shows only this order's name.
    if (request && request->lastOrderNumber) {
      request->lastOrderNumber->Reset();
      request->lastOrderNumber->Write(orderName);
    }
  }
};

class CValidCardContext : public CContext {
 public:
  using CContext::CContext;

  // VALIDCARD writes a single T or F. A missing ACCOUNTNUM counts as empty, and a missing CARD
  // means the mask ALL.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    if (!output) return text;
    const char* number = Param("ACCOUNTNUM");
    const char* mask = Param("CARD");
    bool passes = CardPasses(number ? number : "", TemplateCardMask(mask ? mask : "ALL"));
    output->Put(passes ? 'T' : 'F');
    return text;
  }
};

// OFSENCRYPT and OFSDECRYPT.
class CFieldCryptContext : public CContext {
 public:
  // One class serves both tags, and the mode comes from an exact, case-sensitive match of the
  // context name.
  CFieldCryptContext(CContext* parentContext, const char* contextName)
      : CContext(parentContext, contextName),
        encrypt_(std::strcmp(contextName, "OFSENCRYPT") == 0) {}

  const char* Run(const char* text, OutputStream* output, CContext*) override {
    if (!output) return text;
    const char* value = Param("value");
    if (!value) {
      ReportError(this, output, kErrRequiredParam, encrypt_ ? "OFSEncrypt" : "OFSDecrypt", "VALUE");
      return text;
    }
    // An empty value writes nothing. A value to decrypt is passed through EscapeFieldText before
    // decryption.
    if (!*value) return text;
    FieldCrypto crypto = CurrentFieldCrypto();
    output->Write(encrypt_ ? crypto.Encrypt(value) : crypto.Decrypt(EscapeFieldText(value)));
    return text;
  }

 private:
  bool encrypt_;  // OFSENCRYPT, else OFSDECRYPT
};

class CLastOrderNumberContext : public CContext {
 public:
  using CContext::CContext;

  // This writes the name stored by the last successful PURCHASE in this request, or nothing if
  // there was none.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    RequestData* request = CurrentRequest();
    if (output && request && request->lastOrderNumber) {
      output->Write(request->lastOrderNumber->Data(), request->lastOrderNumber->GetSize());
    }
    return text;
  }
};

}  // namespace

// Only ORDERFILE is registered as a tag with a body.
static const TagEntry kOrderTags[] = {
    {"ORDERFILE", MakeTag<COrderFileContext>},
};
static const TagFamily kOrderFamily(kOrderTags);

// The tags without a body are application values.
namespace {
constexpr char kPurchase[] = "PURCHASE";
constexpr char kValidCard[] = "VALIDCARD";
constexpr char kOfsEncrypt[] = "OFSENCRYPT";
constexpr char kOfsDecrypt[] = "OFSDECRYPT";
constexpr char kLastOrderNumber[] = "LASTORDERNUMBER";
}  // namespace

// Each entry pairs a value name with the context class that RunContextAsValue runs for it.
static const ApplicationValueEntry kOrderValues[] = {
    {kLastOrderNumber, RunContextAsValue<CLastOrderNumberContext, kLastOrderNumber>, 90},
    {kPurchase, RunContextAsValue<CPurchaseContext, kPurchase>, 140},
    {kValidCard, RunContextAsValue<CValidCardContext, kValidCard>, 150},
    {kOfsEncrypt, RunContextAsValue<CFieldCryptContext, kOfsEncrypt>, 160},
    {kOfsDecrypt, RunContextAsValue<CFieldCryptContext, kOfsDecrypt>, 170},
};
static const ApplicationValueFamily kOrderValueFamily(kOrderValues);
