// Runs a context class as an application value: [purchase cart=1] is a
// value, not a registered tag, yet does its work through the class a tag
// would use. The value's parameter text, interpreted, becomes the context's
// parameters; the context is made below the asking context (so it finds the
// enclosing ORDERFILE or LINEITEMS) and has no body.
#pragma once

#include "base/output_stream.h"
#include "engine/application_context.h"
#include "engine/context.h"
#include "engine/value_params.h"

template <class T, const char* kName>
const char* RunContextAsValue(CApplicationContext& app, const char* afterName,
                              OutputStream* output, CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  T context(caller, kName);
  context.SetParams(params.Text(), caller->syntax.attributeParams);
  context.Run("", output, caller);
  return params.Next();
}
