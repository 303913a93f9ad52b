// CBranchContext: a tag bound, when it is created, to the nearest enclosing
// tag of class Owner (found by the name Owner::kTag), as THEN and ELSE bind
// to their IF and CASE and DEFAULT to their SWITCH. The owner's state is read
// when the branch runs, so only content interpreted earlier can change it.
#pragma once

#include "engine/context.h"
#include "engine/error_report.h"

template <class Owner>
class CBranchContext : public CContext {
 public:
  CBranchContext(CContext* parent, const char* name)
      : CContext(parent, name),
        owner_(dynamic_cast<Owner*>(FindContextNamed(parent, Owner::kTag))) {}

 protected:
  // False without an output or without an owner (reported as `missingError`
  // naming the tag); the branch then skips its content with SkipContent.
  bool MayRun(OutputStream* output, const char* missingError) {
    if (!owner_) ReportError(this, output, missingError, name);
    return output && owner_;
  }

  Owner* owner_;  // nearest enclosing owner at creation; may be null
};
