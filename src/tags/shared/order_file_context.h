// COrderFileContext: an open cart or order (the context of the ORDERFILE tag,
// and the temporary order of a cart tag). It loads its file once, collects
// changes in memory and writes the file when it ends changed. Inside the
// ORDERFILE body it answers the order's header fields and totals. Belongs to
// the page's thread; file access holds the process-wide cart lock.
#pragma once

#include <string>

#include "commerce/field_crypto.h"
#include "commerce/order.h"
#include "commerce/order_file.h"
#include "engine/context.h"

class COrderFileContext : public CContext {
 public:
  COrderFileContext(CContext* parent, const char* name);
  // Writes the order when it is still changed (without reporting).
  ~COrderFileContext() override;

  // ORDERFILE: opens the order its parameters name and runs the body.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

  // Reads the file at `path`, creating an empty cart when it is missing.
  // Reports "TooManyLineItems" when the file held more items than are kept.
  OrderReadStatus Load(const std::string& path, OutputStream* output);
  // Writes the order to its path when it changed; reports "CartNotWritten"
  // and returns false on failure.
  bool SaveIfChanged(OutputStream* output);
  // Writes the order to `path` (which becomes its path on success); returns
  // 0 or an errno value.
  int SaveAs(const std::string& path, WriteMode mode);
  // Moves the file, as written, to `path` (MoveOrderFile); 0 or an errno value.
  int MoveTo(const std::string& path);
  // Adds an item; reports "TooManyLineItems" when the order is full.
  bool AddItem(const LineItem& item, OutputStream* output);

  Order& TheOrder() { return order_; }
  const std::string& Path() const { return path_; }
  bool IsLoaded() const { return loaded_; }

  // The nearest enclosing open order (context named "ORDERFILE") whose path
  // equals `path` ignoring case, or null.
  static COrderFileContext* FindOpen(CContext* from, const std::string& path);
  // The nearest enclosing ORDERFILE context, loaded or not, or null.
  static COrderFileContext* Enclosing(CContext* from);

 private:
  bool Open(OutputStream* output);

  Order order_;          // the cart or order
  std::string path_;     // file it was read from and is written to
  bool loaded_ = false;  // the file was read successfully
  FieldCrypto crypto_;   // keys of the request that loaded it
};
