// Copies of the user functions a scope or the function space holds, as plain
// name and body texts: what SPAWN hands to its thread, so that a spawned
// template can call the functions its page defined before the tag. The
// copies share nothing with the page.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CContext;

using FunctionCopies = std::vector<std::pair<std::string, std::string>>;  // name, body

// Copies of the functions `holder` keeps in its stores (none when it holds
// no functions or owns no stores), in its order.
FunctionCopies CopyFunctions(CContext* holder);
// Defines every copy in `holder`'s stores, each replacing a function of the
// same name; nothing when `holder` owns no stores.
void DefineFunctions(CContext* holder, const FunctionCopies& functions);
