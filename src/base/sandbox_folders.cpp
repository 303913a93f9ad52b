/*
 * Finds the current request's sandbox entry in two ways: CurrentSandbox also requires root mode to
 * be off, while BoundSandbox needs only a non-empty root. The folder accessors use CurrentSandbox.
 */
#include "base/sandbox_folders.h"

#include <unistd.h>

#include "base/request_data.h"
#include "base/sandbox_test.h"

const SandboxEntry* CurrentSandbox() {
  const RequestData* request = CurrentRequest();
  return SandboxTestPasses(request) ? &request->sandbox : nullptr;
}

const SandboxEntry* BoundSandbox() {
  const RequestData* request = CurrentRequest();
  return request && request->sandbox.root[0] ? &request->sandbox : nullptr;
}

std::string EngineFolder() {
  char buffer[4096];
  // When getcwd fails, for instance on a path longer than the buffer, "." is returned.
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

const char* SandboxFolder() {
  const SandboxEntry* sandbox = CurrentSandbox();
  return sandbox ? sandbox->folder : nullptr;
}

const char* SandboxWebFolder() {
  const SandboxEntry* sandbox = CurrentSandbox();
  return sandbox ? sandbox->pathPrefix : nullptr;
}
