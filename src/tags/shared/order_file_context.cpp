/*
 * COrderFileContext holds one order together with its file path and the field cipher of the
 * request that loaded it. On its first Run it opens its target (Open, then ReadOrderTarget or
 * TargetFromPath, with LookupName as the fallback, then Load). It then interprets its body with
 * itself as the context and saves if the order changed. The destructor saves again if the order is
 * still changed. ResolveName answers order names through OrderValue only once the order is loaded,
 * and FindOpen and Enclosing let nested tags reach it through the parent chain.
 */
#include "tags/shared/order_file_context.h"

#include <cerrno>
#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "commerce/card_check.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "tags/shared/order_access.h"
#include "tags/shared/skip_content.h"

namespace {

// Header field ids are fixed at compile time and are compared with HeaderFieldIndex results below.
constexpr int kAccountNum = HeaderFieldId("ACCOUNTNUM");
constexpr int kShipCost = HeaderFieldId("SHIPCOST");
constexpr int kTaxRate = HeaderFieldId("TAXRATE");

// The file name of a path: pages name a cart, not the server's folders.
std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteText(OutputStream* output, const std::string& text) {
  if (output) output->Write(text);
}

// The text an order name shows, or false for names the order does not answer.
bool OrderValue(const Order& order, const char* word, std::string* out) {
  const OrderHeader& h = order.Header();
  const OrderTotals& t = order.Totals();
  const int precision = h.Precision();
  // SHIPTOTAL and SHIPPINGTOTAL both show the shipping total. These names answer the computed
  // totals, not header fields of the same names.
  const struct {
    const char* name;
    const Decimal* amount;
  } totals[] = {{"GRANDTOTAL", &t.grand},      {"SUBTOTAL", &t.subtotal},
                {"TAXABLETOTAL", &t.taxable},  {"NONTAXABLETOTAL", &t.nonTaxable},
                {"TAXTOTAL", &t.tax},          {"SHIPTOTAL", &t.shipping},
                {"SHIPPINGTOTAL", &t.shipping}};
  for (const auto& total : totals) {
    if (TextCompare(word, total.name) == 0) {
      *out = total.amount->ToFixed(precision);
      return true;
    }
  }
  if (TextCompare(word, "NUMLINEITEMS") == 0) {
    *out = std::to_string(order.Items().size());
    return true;
  }
  if (TextCompare(word, "CARDNAME") == 0) {
    *out = CardTypeName(CardTypeOf(CardDigits(h.Text(kAccountNum))));
    return true;
  }
  if (TextCompare(word, "ERRORMESSAGE") == 0 || TextCompare(word, "SECURECODE") == 0) {
    // These two always read as empty, even if a header field carries them.
    out->clear();
    return true;
  }
  // Reached only after the names above, so a header field with one of those names is never shown.
  int field = HeaderFieldIndex(word);
  if (field < 0) return false;
  // SHIPCOST is formatted to the header's precision, TAXRATE is written exactly, and every other
  // field is written as its stored text.
  if (field == kShipCost) {
    *out = h.Dec(field).ToFixed(precision);
  } else if (field == kTaxRate) {
    *out = h.Dec(field).ToExact();
  } else {
    *out = h.Text(field);
  }
  return true;
}

}  // namespace

COrderFileContext::COrderFileContext(CContext* parentContext, const char* contextName)
    : CContext(parentContext, contextName) {
  keywords = "ORDERFILE";
}

COrderFileContext::~COrderFileContext() {
  // Errors are ignored here because there is no output to report them to.
  if (loaded_ && order_.Changed()) {
    SaveAs(path_, WriteMode::kReplace);
  }
}

OrderReadStatus COrderFileContext::Load(const std::string& path, OutputStream* output) {
  path_ = path;
  // The cipher is kept from load time, so later saves, including the one in the destructor, use
  // the same keys.
  crypto_ = CurrentFieldCrypto();
  OrderReadResult result =
      LoadOrCreateOrder(path, crypto_, CurrentWriteStamp(), SecureFileMode(), &order_);
  // Any status other than kOk leaves loaded_ false. SaveIfChanged, the destructor, ResolveName and
  // FindOpen then ignore this context.
  loaded_ = result.status == OrderReadStatus::kOk;
  // Dropped items are reported even though the load itself can still succeed.
  if (result.itemsDropped) {
    ReportError(this, output, kErrTooManyLineItems, FileNameOf(path).c_str());
  }
  return result.status;
}

int COrderFileContext::SaveAs(const std::string& path, WriteMode mode) {
  int error = WriteOrderFile(path, &order_, crypto_, CurrentWriteStamp(), mode, SecureFileMode());
  // The path changes only on success, so a failed write keeps the order bound to its old file.
  if (error == 0) path_ = path;
  return error;
}

int COrderFileContext::MoveTo(const std::string& path) {
  int error = MoveOrderFile(path_, path);
  if (error == 0) path_ = path;
  return error;
}

bool COrderFileContext::SaveIfChanged(OutputStream* output) {
  // Counts as success when nothing was loaded or nothing changed.
  if (!loaded_ || !order_.Changed()) return true;
  int error = SaveAs(path_, WriteMode::kReplace);
  if (error == 0) return true;
  ReportError(this, output, kErrCartNotWritten, FileNameOf(path_).c_str(), std::strerror(error));
  return false;
}

bool COrderFileContext::AddItem(const LineItem& item, OutputStream* output) {
  // When the order is full, the item is not added.
  if (order_.AddItem(item)) return true;
  ReportError(this, output, kErrTooManyLineItems, FileNameOf(path_).c_str());
  return false;
}

COrderFileContext* COrderFileContext::FindOpen(CContext* from, const std::string& path) {
  for (CContext* c = from; c; c = c->parent) {
    // The search restarts outward from each ORDERFILE context found. A match must be this class,
    // loaded, and have a path equal to `path` under TextCompare.
    c = FindContextNamed(c, "ORDERFILE");
    if (!c) return nullptr;
    auto* order = dynamic_cast<COrderFileContext*>(c);
    if (order && order->loaded_ && TextCompare(order->path_.c_str(), path.c_str()) == 0) {
      return order;
    }
  }
  return nullptr;
}

COrderFileContext* COrderFileContext::Enclosing(CContext* from) {
  for (CContext* c = from; c; c = c->parent) {
    // Unlike FindOpen, this ignores whether the order is loaded and which file it holds.
    if (auto* order = dynamic_cast<COrderFileContext*>(c)) return order;
  }
  return nullptr;
}

bool COrderFileContext::Open(OutputStream* output) {
  OrderTarget target;
  bool named = false;
  // Target order: CART or FILE parameters, else the tag's bare text as a path, else the CART name
  // resolved from the enclosing contexts.
  if (Param("CART") || Param("FILE")) {
    if (!ReadOrderTarget(this, output, &target)) return false;
    named = true;
  } else if (*Params()->GetText()) {
    if (!TargetFromPath(this, output, ResolveForTemplate(Params()->GetText()), &target)) {
      return false;
    }
    named = true;
  }
  if (!named) {
    // The page's cart number, as the name CART shows it.
    std::string cart;
    // The lookup starts at the parent, and an empty cart number counts as missing.
    if (!LookupName(parent, "CART", &cart) || cart.empty()) {
      ReportError(this, output, kErrRequiredParam, "OrderFile", "CART");
      return false;
    }
    // The number is written back as a CART parameter so it passes the same plain-name check as a
    // CART written in the page.
    OwnParams()->Parse(("CART=" + cart).c_str(), false);
    if (!ReadOrderTarget(this, output, &target)) return false;
  }
  if (Load(target.path, output) == OrderReadStatus::kOk) return true;
  ReportError(this, output, kErrOrderFileNotFound, "OrderFile");
  return false;
}

const char* COrderFileContext::Run(const char* text, OutputStream* output, CContext* caller) {
  // Without output the body is skipped and the file is never opened.
  if (!output) return SkipContent(this, text, caller);
  // Open runs only until a load succeeds; after that, later runs reuse the loaded order.
  if (!loaded_ && !Open(output)) return SkipContent(this, text, caller);
  const char* after = Interpret(this, text, output, this);
  // Saves after the body so its changes reach the file before the tag returns.
  SaveIfChanged(output);
  return after;
}

const char* COrderFileContext::ResolveName(const char* text, OutputStream* output, CContext*) {
  if (!loaded_) return nullptr;
  char word[kValueWordMax + 1];
  // Reads at most kValueWordMax characters; an empty word answers nothing.
  std::size_t length = ReadWord(text, word, kValueWordMax);
  if (length == 0) return nullptr;
  std::string value;
  if (!OrderValue(order_, word, &value)) return nullptr;
  WriteText(output, value);
  return AfterValueName(text, length);
}
