/*
 * Finds the contexts that own page stores: SCOPE or APPLICATION contexts whose stores exist.
 */
#include "engine/object_scope.h"

#include <cstring>

#include "base/text_util.h"
#include "engine/context.h"

CContext* NextObjectScope(CContext* from) {
  for (CContext* c = from; c; c = c->parent) {
    if ((std::strcmp(c->name, "SCOPE") == 0 || std::strcmp(c->name, "APPLICATION") == 0) &&
        c->Stores()) {
      return c;
    }
  }
  return nullptr;
}

CContext* ChooseObjectScope(CContext* tag, const char* scopeParam) {
  if (scopeParam && *scopeParam) {
    if (TextCompare(scopeParam, "global") == 0) {
      if (CContext* application = FindContextNamed(tag, "APPLICATION")) return application;
    } else {
      // Instance names are compared from the nearest scope outwards, so the innermost match wins.
      for (CContext* c = NextObjectScope(tag); c; c = NextObjectScope(c->parent)) {
        if (TextCompare(c->instanceName, scopeParam) == 0) return c;
      }
    }
  }
  // Also reached for "global" when no APPLICATION context encloses the tag.
  return NextObjectScope(tag);
}
