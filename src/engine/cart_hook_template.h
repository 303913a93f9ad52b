// The runner of the cart hook (commerce/cart_hook.h): interprets the engine's
// template "cart_hook.inc" in a form context named "CARTTFORM" below the
// page's form, with the hook's parameters as its fields. Start-up installs it.
#pragma once

#include <string>

// `formContext` is the page's CHTMLFormContext. Returns the template's output
// without surrounding blanks and line breaks; empty when there is no hook.
std::string RunCartHookTemplate(void* formContext, const std::string& parameters);
