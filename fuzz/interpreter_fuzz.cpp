// Any template text must be interpreted to its end without a crash, a hang or
// unbounded memory. The first byte chooses the bracket or the XML syntax.
// script/fuzz runs it in a private temporary folder.
// Runaway templates (a variable doubled in a loop) are stopped by the page
// limits, set lower here so that each input ends quickly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/page_end.h"
#include "engine/context.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"

namespace {

// Tags that reach outside the process or write files (and would fill the
// folder the fuzzer runs in with what it makes up) are left out of fuzzing:
// processes, mail, the network, SQL, files, carts and orders, and table
// changes, which the table cache may commit.
void Prepare() {
  InterpretLimits limits;
  limits.maxBytes = 1 << 20;
  limits.maxSteps = 50000;
  SetInterpretLimits(limits);
  for (const char* name : {"SHELL",          "APPLESCRIPT", "SPAWN",      "SENDMAIL",
                           "TCPCONNECT",     "TCPSEND",     "SQL",        "SQLCONNECT",
                           "SQLEXECUTE",     "WRITEFILE",   "APPENDFILE", "WAITFORFILE",
                           "ADDLINEITEM",    "SETLINEITEM", "SETHEADER",  "REMOVELINEITEM",
                           "CLEARLINEITEMS", "LINEITEMS",   "ORDERFILE",  "PURCHASE",
                           "APPEND",         "REPLACE",     "ADDFIELDS",  "REPLACEFOUNDITEMS"}) {
    UnregisterTag(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (Prepare(), true);
  (void)once;
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CHTMLFormContext root(nullptr, "HTMLFORM");
  root.OwnParams()->Parse("q=1&name=fuzz&text=form", false);
  CHTMLFormContext application(&root, "APPLICATION");
  std::strcpy(application.instanceName, "global");
  CContext top(&application, "FUNCTIONSPACE");
  top.SetXMLSyntax(data[0] & 1);
  OutputStream out(4096);
  // A page may end early by a PageEnd, which page processing expects.
  try {
    top.Run(text.c_str(), &out, &top);
  } catch (const PageEnd&) {
  }
  return 0;
}
