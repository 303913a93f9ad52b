/*
 * Finds the cart or order file a tag names, builds the field cipher from the key table, stamps
 * writes, resolves names through the context chain and supplies the order a cart tag changes.
 * ReadOrderTarget prefers CART over FILE, resolves the name against the requested template, and
 * passes the path to TargetFromPath, which splits and checks it. OrderHandle::Open reuses a loaded
 * enclosing ORDERFILE of the same path, else loads a temporary COrderFileContext that it owns.
 * Finish saves only that temporary order, so an enclosing order is left to save itself.
 */
#include "tags/shared/order_access.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/settings.h"
#include "base/system_log.h"
#include "commerce/cart_name.h"
#include "commerce/field_keys.h"
#include "db/db_cache.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "tags/shared/order_file_context.h"

namespace {

// An empty folder stays empty rather than becoming "/"; "carts" becomes "carts/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ResolveForTemplate(const char* name) {
  // Without a current request, the name is resolved against an empty source file and prefix.
  RequestData* request = CurrentRequest();
  return ResolveFileName(request ? request->sourceFile : "", name,
                         request ? request->docRootPrefix : "");
}

std::string ResolveFolderPref(const char* folder) {
  if (!folder || !*folder) return std::string();
  return WithSlash(ResolveForTemplate(folder));
}

bool FileInFolderPref(PrefText key, const std::string& name, bool report, std::string* path) {
  path->clear();
  const std::string folder = ResolveFolderPref(PrefTextValue(key));
  // An empty preference counts as allowed with `*path` left empty, so callers must test the path
  // as well.
  if (folder.empty()) return true;
  if (AccessiblePath((folder + name).c_str(), false, report, path)) return true;
  const char* keyName = PrefTextName(key);
  const RequestData* request = CurrentRequest();
  // The logged line names the sandbox and the preference, not the file that was asked for.
  std::string line = std::string("Sandbox ") + (request ? request->sandbox.name : "") + ": " +
                     keyName + " names a folder outside the sandbox; refused.";
  SystemLog(line.c_str());
  return false;
}

bool TargetFromPath(CContext* tag, OutputStream* output, const std::string& path,
                    OrderTarget* target) {
  // Example: "/carts/123" gives folder "/carts/" and name "123"; "123" gives an empty folder and
  // name "123".
  std::size_t split = path.find_last_of("/:");
  target->folder = split == std::string::npos ? std::string() : path.substr(0, split + 1);
  target->name = split == std::string::npos ? path : path.substr(split + 1);
  target->path = path;
  // A name that is empty (the path ends in a separator) or starts with a dot is refused with the
  // same error as an inaccessible file.
  if (target->name.empty() || target->name[0] == '.' ||
      !CheckFileAccess(path.c_str(), false, false)) {
    ReportError(tag, output, kErrBadCartName, tag->name);
    return false;
  }
  return true;
}

bool ReadOrderTarget(CContext* tag, OutputStream* output, OrderTarget* target) {
  const char* cart = tag->Param("CART");
  const char* file = tag->Param("FILE");
  // When both CART and FILE are given, CART wins and FILE is ignored.
  if (cart) {
    if (!IsPlainCartName(cart)) {
      ReportError(tag, output, kErrBadCartName, tag->name);
      return false;
    }
    std::string folder = WithSlash(ResolveForTemplate(PrefTextValue(PrefText::ShoppingCartFolder)));
    if (!TargetFromPath(tag, output, folder + cart, target)) return false;
    // isCart is set only after the path passed its checks.
    target->isCart = true;
    return true;
  }
  if (file) return TargetFromPath(tag, output, ResolveForTemplate(file), target);
  ReportError(tag, output, kErrRequiredParam, tag->name, "CART");
  return false;
}

FieldCrypto CurrentFieldCrypto() {
  std::vector<FieldKey> keys;
  {
    DBLocker locker(DatabaseCache());
    if (FileTable* table =
            OpenDatabaseByPath(locker, kFieldKeyTable, RwLock::kRead, nullptr)) {
      keys = ReadFieldKeys(*table);
    }
  }
  return FieldCrypto(std::move(keys), InstalledTextCipher());
}

WriteStamp CurrentWriteStamp() {
  return StampNow(PrefTextValue(PrefText::DateFormat), PrefTextValue(PrefText::TimeFormat));
}

bool LookupName(CContext* from, const char* name, std::string* value) {
  for (CContext* c = from; c; c = c->parent) {
    if (!c->Stores()) continue;
    // The close character is appended so that ResolveName sees the name as a page would write it;
    // the first context that answers wins.
    std::string probe = std::string(name) + c->syntax.close;
    OutputStream out;
    if (!c->ResolveName(probe.c_str(), &out, from)) continue;
    *value = out.Str();
    return true;
  }
  return false;
}

OrderHandle::OrderHandle() = default;

OrderHandle::~OrderHandle() = default;

bool OrderHandle::Open(CContext* tag, const OrderTarget& target, OutputStream* output,
                       bool reportFailure) {
  // A reused enclosing order leaves temporary_ null, so Finish does nothing for it.
  order_ = COrderFileContext::FindOpen(tag, target.path);
  if (order_) return true;
  temporary_ = std::make_unique<COrderFileContext>(tag, "ORDERFILE");
  if (temporary_->Load(target.path, output) != OrderReadStatus::kOk) {
    if (reportFailure) ReportError(tag, output, kErrOrderFileNotFound, tag->name);
    // After a failed load nothing is owned and order_ is still null.
    temporary_.reset();
    return false;
  }
  order_ = temporary_.get();
  return true;
}

void OrderHandle::Finish(OutputStream* output) {
  // Nothing is reported on success; SaveIfChanged reports a failed write.
  if (temporary_) temporary_->SaveIfChanged(output);
}
