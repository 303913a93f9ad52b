// The cart tags: ADDLINEITEM, SETLINEITEM and SETHEADER, REMOVELINEITEM,
// CLEARLINEITEMS and the LINEITEMS loop. Each works on the enclosing open
// ORDERFILE of the same file, else on a temporary order written when the tag
// ends.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/cgi_parameters.h"
#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "commerce/cart_sweep.h"
#include "commerce/field_keys.h"
#include "commerce/product_index.h"
#include "db/db_cache.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "tags/shared/context_value.h"
#include "tags/shared/line_item_context.h"
#include "tags/shared/order_access.h"
#include "tags/shared/order_file_context.h"
#include "tags/shared/order_form.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr int kAccountNum = HeaderFieldId("ACCOUNTNUM");

// A whole integer parameter (no 16-bit wrap); `fallback` when absent or not a number.
long long IntegerParam(const CContext* context, const char* name, long long fallback) {
  const char* text = context->Param(name);
  if (!text) return fallback;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  return end == text ? fallback : value;
}

// Runs the body into a text and returns where the page goes on.
const char* BodyText(CContext* tag, const char* text, CContext* caller, std::string* body) {
  OutputStream out;
  const char* after = tag->CContext::Run(text, &out, caller);
  *body = out.Str();
  return after;
}

// Sweeps the cart folder of `target` for abandoned carts.
void SweepCartFolder(const OrderTarget& target) {
  long minutes = PrefNumberValue(PrefNumber::SweepCartFrequency);
  CartSweeper::Shared().Sweep(target.folder, minutes, static_cast<long>(TickCount() / 60));
}

// ADDLINEITEM, SETLINEITEM and SETHEADER: skipped without an output; else
// the interpreted body, read as name=value pairs, applied to the order.
class CBodyChangeContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    std::string body;
    const char* after = BodyText(this, text, caller, &body);
    Apply(body, output);
    return after;
  }

 protected:
  virtual void Apply(const std::string& body, OutputStream* output) = 0;
};

class CAddLineItemContext : public CBodyChangeContext {
  using CBodyChangeContext::CBodyChangeContext;

  void Apply(const std::string& body, OutputStream* output) override {
    OrderTarget target;
    if (!ReadOrderTarget(this, output, &target)) return;
    const char* sku = Param("SKU");
    if (!sku) {
      ReportError(this, output, kErrRequiredParam, name, "SKU");
      return;
    }
    const char* db = Param("DB");
    if (!db) return;
    if (target.isCart) SweepCartFolder(target);
    DBLocker locker(DatabaseCache());
    OutputStream dbError;
    FileTable* products = OpenDatabaseForTemplate(locker, db, RwLock::kRead, &dbError);
    if (!products) {
      ReportError(this, output, kErrDBError, db, dbError.Str().c_str());
      return;
    }
    OrderHandle handle;
    if (!handle.Open(this, target, output, true)) return;
    COrderFileContext* order = handle.Get();
    Order& data = order->TheOrder();

    LineItem item;
    item.SetSku(sku);
    CLineItemContext itemContext(order, "LINEITEM");
    itemContext.Show(&item);
    CHTMLFormContext form(this, "ORDERFILEFORM");
    form.OwnParams()->Parse(body.c_str(), false);
    const bool allows = ChangePasswordAllows(&form);
    Formulas formulas;

    ApplyAddItemFields(*form.Params(), &item, allows);
    ApplyHeaderFields(*form.Params(), &data, allows);
    formulas.ApplyOrderFormulas(&itemContext, &data);

    int64_t row = ProductIndex::For(*products, products->Generation())->FindFolded(item.sku);
    if (row < 0) {
      ReportError(this, output, kErrSkuNotFound, item.sku.c_str(), "sku");
      handle.Finish(output);
      return;
    }
    auto cell = [products, row](const char* field) {
      const char* v = products->GetCellByName(row, field);
      return std::string(v ? v : "");
    };
    std::string value;
    item.price = Decimal::Parse(cell("price"));
    item.unitShipCost = Decimal::Parse(
        formulas.Run("unitShipCost", &itemContext, &value) ? value : cell("unitShipCost"));
    std::string taxable = formulas.Run("taxable", &itemContext, &value) ? value : cell("taxable");
    item.taxable = !taxable.empty() && (taxable[0] == 'T' || taxable[0] == 't');
    std::string canEmail = cell("canEmail");
    item.canEmail = !canEmail.empty() && (canEmail[0] == 'T' || canEmail[0] == 't');
    if (formulas.Run("price", &itemContext, &value)) item.price = Decimal::Parse(value);

    if (!ApplyAddItemFields(*form.Params(), &item, allows)) {
      ReportError(this, output, kErrBadPricePassword);
      handle.Finish(output);
      return;
    }
    order->AddItem(item, output);
    formulas.ApplyOrderFormulas(&itemContext, &data);
    handle.Finish(output);
  }
};

class CSetLineItemContext : public CBodyChangeContext {
  using CBodyChangeContext::CBodyChangeContext;

  void Apply(const std::string& body, OutputStream* output) override {
    OrderTarget target;
    if (!ReadOrderTarget(this, output, &target)) return;
    if (target.isCart) {
      if (const char* error = PurchasedCartError(target.name, true)) {
        ReportError(this, output, error);
        return;
      }
    }
    CHTMLFormContext form(this, "ORDERFILEFORM");
    form.OwnParams()->Parse(body.c_str(), false);
    std::string digits;
    if (!FormCardPasses(&form, &digits)) {
      ReportError(this, output, kErrUnacceptedCard);
      return;
    }
    OrderHandle handle;
    if (!handle.Open(this, target, output, true)) return;
    COrderFileContext* order = handle.Get();
    Order& data = order->TheOrder();
    const bool allows = ChangePasswordAllows(&form);
    Formulas formulas;
    ApplyHeaderFields(*form.Params(), &data, allows);
    formulas.ApplyOrderFormulas(order, &data);
    ApplyChangeItemFields(*form.Params(), &data, IntegerParam(this, "INDEX", 0), allows);
    formulas.ApplyOrderFormulas(order, &data);
    if (!digits.empty()) data.SetHeaderField(kHeaderFields[kAccountNum].name, digits);
    handle.Finish(output);
  }
};

class CLineItemsContext;

class CRemoveLineItemContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

class CClearLineItemsContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext*) override {
    if (!output) return text;
    OrderTarget target;
    if (!ReadOrderTarget(this, output, &target)) return text;
    OrderHandle handle;
    if (!handle.Open(this, target, output, false)) return text;
    handle.Get()->TheOrder().ClearItems();
    handle.Get()->SaveIfChanged(output);
    return text;
  }
};

// LINEITEMS: the body once per item of the enclosing ORDERFILE, or once for
// INDEX. With a db (the tag's parameter or a cart form's field) other names
// show the product row of the item's SKU.
class CLineItemsContext : public CLineItemContext {
 public:
  CLineItemsContext(CContext* parentContext, const char* contextName)
      : CLineItemContext(parentContext, contextName), locker_(DatabaseCache()) {
    keywords = "LINEINDEX";
  }

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    order_ = COrderFileContext::Enclosing(this);
    if (!output || !order_ || !order_->IsLoaded() || order_->TheOrder().Items().empty()) {
      return SkipContent(this, text, caller);
    }
    OpenProducts();
    const long long index = IntegerParam(this, "INDEX", -1);
    const char* after = nullptr;
    if (Param("INDEX")) {
      position_ = index;
      after = RunOnce(text, output);
      return after ? after : SkipContent(this, text, caller);
    }
    for (position_ = 0; Current(); ++position_) {
      after = RunOnce(text, output);
      if (!after) break;
      if (repeat_) {
        repeat_ = false;
        --position_;
      }
    }
    return after ? after : SkipContent(this, text, caller);
  }

  // An item at `position` of the same order was removed by position.
  void ItemRemoved(COrderFileContext* order, long long position) {
    if (order == order_ && position_ >= position) repeat_ = true;
  }

 protected:
  bool ExtraValue(const char* word, std::string* out) override {
    if (TextCompare(word, "LINEINDEX") == 0) {
      *out = std::to_string(position_ + 1);
      return true;
    }
    const LineItem* item = Current();
    if (!products_ || !item) return false;
    int field = products_->FieldIndex(word);
    if (field < 0) return false;
    int64_t row = index_->FindExact(item->sku);
    if (row < 0) row = index_->FindFolded(item->sku);
    const char* value = row >= 0 ? products_->GetCell(row, field) : nullptr;
    *out = value ? value : "";
    return true;
  }

 private:
  const LineItem* Current() const {
    const auto& items = order_->TheOrder().Items();
    return position_ >= 0 && position_ < static_cast<long long>(items.size())
               ? &items[static_cast<std::size_t>(position_)]
               : nullptr;
  }

  const char* RunOnce(const char* text, OutputStream* output) {
    Show(Current());
    if (!Current()) return nullptr;
    return Interpret(this, text, output, this);
  }

  // The join table and its shared index by SKU: the tag's own "db", else the
  // form's field "db" (the nearest ORDERFILEFORM, else the request's form).
  void OpenProducts() {
    const char* db = Param("db");
    if (!db) {
      CContext* form = FindContextNamed(this, "ORDERFILEFORM");
      if (!form) form = FindContextNamed(this, "HTMLFORM");
      db = form ? form->Param("db") : nullptr;
      if (db && !IsPlainTableName(db)) return;
    }
    if (!db) return;
    products_ = OpenDatabaseForTemplate(locker_, db, RwLock::kRead, nullptr);
    if (products_) index_ = ProductIndex::For(*products_, products_->Generation());
  }

  // A form's field may come from the shopper: only a table beside the
  // template is taken, never a path (nor "*", absolute with AbsolutePath, or
  // "^", the working folder's), nor one of the engine's own tables (the order
  // key table, the users, ...).
  static bool IsPlainTableName(const char* name) {
    if (!*name || std::strpbrk(name, "/\\:^*\"") || TextFind(name, "..") ||
        TextCompare(name, kFieldKeyTable) == 0) {
      return false;
    }
    RequestData* request = CurrentRequest();
    bool special = false;
    MapSpecialDatabaseName(ResolveFileName(request ? request->sourceFile : "", name,
                                           request ? request->docRootPrefix : ""),
                           &special);
    return !special;
  }

  COrderFileContext* order_ = nullptr;          // the enclosing order; not owned
  long long position_ = 0;                      // 0-based position shown
  bool repeat_ = false;                         // show the same position next
  DBLocker locker_;                             // read lock of the join table
  FileTable* products_ = nullptr;  // join table; null without db
  std::shared_ptr<const ProductIndex> index_;   // rows of products_ by SKU
};

const char* CRemoveLineItemContext::Run(const char* text, OutputStream* output, CContext*) {
  if (!output) return text;
  OrderTarget target;
  if (!ReadOrderTarget(this, output, &target)) return text;
  const char* sku = Param("SKU");
  if (!sku && !Param("INDEX")) {
    ReportError(this, output, kErrRequiredParam, name, "INDEX");
    return text;
  }
  OrderHandle handle;
  if (!handle.Open(this, target, output, false)) return text;
  Order& data = handle.Get()->TheOrder();
  if (sku) {
    data.RemoveBySku(sku);
  } else {
    long long position = IntegerParam(this, "INDEX", 0) - 1;
    if (position >= 0 && data.RemoveAt(static_cast<std::size_t>(position))) {
      for (CContext* c = parent; c; c = c->parent) {
        if (auto* loop = dynamic_cast<CLineItemsContext*>(c))
          loop->ItemRemoved(handle.Get(), position);
      }
    }
  }
  handle.Finish(output);
  return text;
}

}  // namespace

static const TagEntry kCartTags[] = {
    {"ADDLINEITEM", MakeTag<CAddLineItemContext>},
    {"SETLINEITEM", MakeTag<CSetLineItemContext>},
    {"SETHEADER", MakeTag<CSetLineItemContext>},
    {"LINEITEMS", MakeTag<CLineItemsContext>},
};
static const TagFamily kCartFamily(kCartTags);

// The tags without a body are application values.
namespace {
constexpr char kRemoveLineItem[] = "REMOVELINEITEM";
constexpr char kClearLineItems[] = "CLEARLINEITEMS";
}  // namespace

static const ApplicationValueEntry kCartValues[] = {
    {kRemoveLineItem, RunContextAsValue<CRemoveLineItemContext, kRemoveLineItem>, 120},
    {kClearLineItems, RunContextAsValue<CClearLineItemsContext, kClearLineItems>, 130},
};
static const ApplicationValueFamily kCartValueFamily(kCartValues);
