#include "engine/cart_hook_template.h"

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "commerce/cart_hook.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/template_cache.h"

// Runs the cart hook template in a temporary form context whose own parameters are parsed from
// `parameters`, and returns the output with blanks trimmed. The template is read while a
// TemplateLocker holds the cache. A missing template, or output of only blanks, gives an empty
// string.
std::string RunCartHookTemplate(void* formContext, const std::string& parameters) {
  CHTMLFormContext form(static_cast<CContext*>(formContext), "CARTTFORM");
  form.OwnParams()->Parse(parameters.c_str(), false);
  TemplateLocker holder(TheTemplateCache());
  const char* text = GetEngineTemplate(holder, kCartHookTemplate);
  if (!text) return std::string();
  OutputStream out;
  Interpret(&form, text, &out, &form);
  std::string number = out.Str();
  const char* blanks = " \t\r\n";
  std::size_t first = number.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return number.substr(first, number.find_last_not_of(blanks) - first + 1);
}
