// What cart and order tags share: where a cart or order file is, the field
// encryption of the current request's key table, the write stamp, name
// lookups through the context chain, and the order a tag works on (the
// enclosing open ORDERFILE of the same file, else a temporary one). All of it
// works for the request of the calling thread.
#pragma once

#include <memory>
#include <string>

#include "base/settings.h"
#include "commerce/field_crypto.h"
#include "commerce/order_file.h"

class CContext;
class COrderFileContext;
class OutputStream;

// The file a cart tag names: CART (a plain name in the cart folder) or FILE
// (a path relative to the template).
struct OrderTarget {
  std::string path;    // resolved full path
  std::string folder;  // resolved folder, ending in "/"
  std::string name;    // file name (the cart number for CART)
  bool isCart = false;
};

// Reads CART, else FILE, from `tag`'s parameters. Reports "RequiredParam"
// (tag name, "CART") when both are missing and "BadCartName" when the name is
// not one plain file name or the path is not accessible; returns false then.
bool ReadOrderTarget(CContext* tag, OutputStream* output, OrderTarget* target);
// Splits `path` at its last "/" or ":" into folder (with the separator) and
// name, checks the name and the file access; reports like ReadOrderTarget.
bool TargetFromPath(CContext* tag, OutputStream* output, const std::string& path,
                    OrderTarget* target);
// A folder preference resolved like a path written in the requested template,
// ending in "/"; empty when the preference is empty.
std::string ResolveFolderPref(const char* folder);
// The file `name` in the folder of preference `key` (resolved as
// ResolveFolderPref), as the page may use it: a page bound to a sandbox only
// inside the sandbox's folders, since the tenant writes its own folder
// preferences. `*path` is empty when the preference is. False when the
// folder is refused: logged, and with `report` said in the page.
bool FileInFolderPref(PrefText key, const std::string& name, bool report, std::string* path);

// The engine's text cipher with the keys of the current request's
// "VNTX_OFS.db" (the sandbox's, else the engine's).
FieldCrypto CurrentFieldCrypto();
// DATE and TIME as the DateFormat and TimeFormat preferences write them now.
WriteStamp CurrentWriteStamp();

// The variable `name` from `from` outwards: what the contexts that hold
// variables and form fields (forms, scopes, the application) answer, as a
// page would resolve it; request and system values are not variables. False
// when none answers.
bool LookupName(CContext* from, const char* name, std::string* value);
// A path written in the requested template, resolved.
std::string ResolveForTemplate(const char* name);

// The order a cart tag changes: the enclosing open order of the same file,
// else a temporary one that Finish writes when it changed.
class OrderHandle {
 public:
  OrderHandle();
  ~OrderHandle();
  OrderHandle(const OrderHandle&) = delete;
  OrderHandle& operator=(const OrderHandle&) = delete;

  // Finds or loads the order of `target` below `tag`; reports failures as
  // Load does. False when the order could not be loaded.
  bool Open(CContext* tag, const OrderTarget& target, OutputStream* output, bool reportFailure);
  COrderFileContext* Get() const { return order_; }
  // Writes a temporary order that changed; reports "CartNotWritten".
  void Finish(OutputStream* output);

 private:
  std::unique_ptr<COrderFileContext> temporary_;  // owned when no enclosing order exists
  COrderFileContext* order_ = nullptr;            // the order in use; null until opened
};
