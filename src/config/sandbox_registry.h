// SandboxRegistry: the sandbox registry, read once at start-up from
// "VNTX_Sandbox.db" in the engine folder: one entry per registered sandbox,
// in table order, and the preferences of each sandbox that has a
// "SandBoxPrefs" file. Requests and background threads bind to a sandbox by
// copying its entry into their RequestData.
//
// One process-wide instance (TheSandboxRegistry()). Load takes the registry lock
// for writing, the finds and Entries for reading; the preferences objects it
// owns live until the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rw_lock.h"
#include "base/request_data.h"

class SandboxPrefs;

class SandboxRegistry {
 public:
  SandboxRegistry();
  ~SandboxRegistry();
  SandboxRegistry(const SandboxRegistry&) = delete;
  SandboxRegistry& operator=(const SandboxRegistry&) = delete;

  // Reads the registry table at `tablePath` (relative to the engine folder,
  // the working folder). A missing or unreadable table registers nothing.
  // Rows with an empty second field, or whose name is not one plain path
  // component, are skipped (the latter logged). Then calls the loaded
  // listener, outside the lock.
  void Load(const char* tablePath = "VNTX_Sandbox.db");
  // Called after every Load, so that sandboxes registered since get their
  // background threads. Start-up sets it once, before any thread runs.
  void SetLoadedListener(std::function<void()> listener) { loaded_ = std::move(listener); }

  // Copies into `dest` the first entry whose path prefix or folder begins
  // `templatePath` (ignoring case) and returns true; else leaves `dest`.
  bool FindByPath(const char* templatePath, SandboxEntry* dest);
  // Copies the entry named `name` (ignoring case) into `dest`.
  bool FindByName(const char* name, SandboxEntry* dest);
  // Copies of every entry in table order (for starting threads).
  std::vector<SandboxEntry> Entries();

 private:
  struct Registered;
  SandboxPrefs* PreferencesFor(const std::string& relativeFolder) const;
  void LoadLocked(const char* tablePath);

  CheckedRwLock lock_;                                        // the registry lock
  std::vector<Registered> entries_;                     // table order
  std::vector<std::unique_ptr<SandboxPrefs>> prefs_;  // sorted by path, ignoring case
  std::function<void()> loaded_;                        // called after each Load
};

// The process's registry (created empty on first use).
SandboxRegistry& TheSandboxRegistry();

// Binds a page to its sandbox: rewrites an engine-folder path written through
// "/BrightfoldEngine/SandBoxes/" to the real folder holding "SandBoxes", then
// finds the entry by path into `request->sandbox`.
void BindPageToSandbox(const char* templatePath, RequestData* request);

// Binds a background thread's own request record to the sandbox `name` with
// root mode clear, so every sandbox-aware look-up uses the sandbox; false
// when no such sandbox is registered. Threads call it again to refresh their
// copy of the entry.
bool BindThreadToSandbox(const char* name, RequestData* request);

// The path with its "/BrightfoldEngine/SandBoxes/" form rewritten to the real
// folder that holds "SandBoxes" (found once per process by following links);
// unchanged when it has no such part or no real folder is found.
std::string RealSandboxPath(const char* templatePath);

// True when `name` can name a sandbox folder: one plain path component.
bool IsPlainSandboxName(const char* name);
