// Where the named objects of a page live (arrays, in-memory tables): the
// contexts of SCOPE tags and function calls, and the page's "APPLICATION"
// context. Each owns PageStores; the helpers below choose one to create an
// object in and walk them outwards to find one.
#pragma once

class CContext;

// The scope a creating tag names with its SCOPE parameter: "global" is the
// application context, another name the enclosing scope of that name; when
// the parameter is absent or empty, or names no enclosing scope, the nearest
// enclosing scope or the application context. Null only outside a page.
CContext* ChooseObjectScope(CContext* tag, const char* scopeParam);

// The nearest scope or application context at or above `from`, or null; a
// lookup walks outwards with NextObjectScope(found->parent).
CContext* NextObjectScope(CContext* from);
