/*
 * Chooses which working-folder files are engine state and copies them between the folder and a
 * StateStore. ReadStateFileRule builds a StateFileRule from the prefs file, falling back to
 * defaults, and Matches tests one path against it. ExportState copies the folder's matching files
 * into the store. ImportState copies every stored file back, and both go through Copy, which
 * carries on past failures.
 */
#include "frontend/state_transfer.h"

#include <algorithm>
#include <cctype>

#include "base/file_read.h"
#include "base/settings.h"
#include "db/table.h"
#include "store/folder_store.h"
#include "store/state_store.h"

namespace {

// Going through unsigned char keeps negative char values out of std::tolower.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The folder name a folder preference gives ("EMailFolder\" -> "EMailFolder").
std::string FolderName(std::string value) {
  // For example, "a\EMailFolder\" becomes "a/EMailFolder", and the last component, "EMailFolder",
  // is returned.
  std::replace(value.begin(), value.end(), '\\', '/');
  while (!value.empty() && value.back() == '/') value.pop_back();
  std::string::size_type slash = value.rfind('/');
  return slash == std::string::npos ? value : value.substr(slash + 1);
}

// A name is a leftover when it contains "-oRiGiNaL-", or ends in "-tmp" or "-tmp" plus one digit
// from 1 to 9. So "x.db-tmp3" is a leftover, while "x.db-tmp10" is not.
bool IsLeftover(const std::string& name) {
  if (name.find("-oRiGiNaL-") != std::string::npos) return true;
  std::string::size_type tmp = name.rfind("-tmp");
  if (tmp == std::string::npos) return false;
  std::string tail = name.substr(tmp + 4);
  return tail.empty() || (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '9');
}

}  // namespace

bool StateFileRule::Matches(const std::string& path) const {
  std::string::size_type slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (IsLeftover(name)) return false;
  // Host file names are excluded even when their extension would match.
  if (IsHostFileName(name)) return false;
  std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos) {
    // The compared extension includes its dot and is lowercased, like the rule's entries. ".hdr"
    // always matches.
    std::string extension = Lower(name.substr(dot));
    if (extension == ".hdr" ||
        std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
      return true;
    }
  }
  std::string::size_type start = 0;
  // Walks only the folder components, comparing each without regard to case. For "Orders/2/x.txt"
  // it checks "Orders" and then "2", then stops because start passes the last slash.
  while (slash != std::string::npos && start < slash) {
    std::string::size_type end = path.find('/', start);
    std::string folder = Lower(path.substr(start, end - start));
    for (const std::string& state : folders) {
      if (folder == Lower(state)) return true;
    }
    start = end + 1;
  }
  return false;
}

StateFileRule ReadStateFileRule(std::string* conninfo) {
  std::string prefsName = FindPrefsFileName(".");
  std::string text;
  FileTable prefs;
  // A missing or unreadable prefs file leaves the table empty, so every value falls back to its
  // default.
  if (ReadRegularFile(prefsName.c_str(), &text)) prefs.LoadFromText(text.c_str());
  auto value = [&prefs](const char* key, const char* fallback) {
    for (int64_t row = 0; row < prefs.NumRecords(); ++row) {
      const char* name = prefs.GetCell(row, 0);
      const char* found = prefs.GetCell(row, 1);
      // Keys match regardless of case, and the first row with a non-empty value wins.
      if (name && found && Lower(name) == Lower(key) && *found) return std::string(found);
    }
    return std::string(fallback ? fallback : "");
  };
  if (conninfo) *conninfo = value("StateStore", "");
  StateFileRule rule;
  std::string extensions =
      value("ValidDatabaseExtensions", PrefTextDefault(PrefText::ValidDatabaseExtensions));
  std::string::size_type start = 0;
  while (start < extensions.size()) {
    std::string::size_type comma = extensions.find(',', start);
    if (comma == std::string::npos) comma = extensions.size();
    std::string item = extensions.substr(start, comma - start);
    // Trims blanks and tabs. An item that is all blank becomes empty and is skipped, so " DB ,
    // .txt" gives ".db" and ".txt".
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) rule.extensions.push_back(Lower(item[0] == '.' ? item : "." + item));
    start = comma + 1;
  }
  const PrefText kFolders[] = {
      PrefText::ShoppingCartFolder,   PrefText::OrdersFolder,       PrefText::EMailFolder,
      PrefText::CompletedEMailFolder, PrefText::ProblemEMailFolder, PrefText::CompletedFolder,
      PrefText::ProblemsFolder,
  };
  // "Globals" is always a state folder.
  rule.folders.push_back("Globals");
  for (PrefText slot : kFolders) {
    std::string folder = FolderName(value(PrefTextName(slot), PrefTextDefault(slot)));
    // Skipped so that a preference such as "./", which FolderName leaves as ".", adds no folder.
    if (!folder.empty() && folder != "." && folder != "..") rule.folders.push_back(folder);
  }
  return rule;
}

namespace {

// Reads each path from `from` and replaces it in `to` at any version. Each failure adds a "path:
// result" line and the loop goes on. With three paths and one failure, the result is -1 even
// though two files were copied.
int Copy(StateStore& from, StateStore& to, const std::vector<std::string>& paths,
         std::string* errors) {
  int copied = 0;
  bool failed = false;
  for (const std::string& path : paths) {
    StoredFile file;
    StoreResult rc = from.Read(path, &file);
    if (rc == StoreResult::kOk) rc = to.Replace(path, file.bytes, kAnyVersion, nullptr);
    if (rc != StoreResult::kOk) {
      *errors += path + ": " + StoreResultName(rc) + "\n";
      failed = true;
      continue;
    }
    ++copied;
  }
  return failed ? -1 : copied;
}

}  // namespace

int ExportState(StateStore& store, const StateFileRule& rule, std::string* errors) {
  FolderStore folder;
  std::vector<std::string> all, paths;
  if (folder.ListAll("", &all) != StoreResult::kOk) {
    *errors += "the working folder cannot be listed\n";
    return -1;
  }
  for (const std::string& path : all) {
    if (rule.Matches(path)) paths.push_back(path);
  }
  return Copy(folder, store, paths, errors);
}

// Unlike export, no rule filters what is copied back.
int ImportState(StateStore& store, std::string* errors) {
  FolderStore folder;
  std::vector<std::string> paths;
  StoreResult rc = store.ListAll("", &paths);
  if (rc != StoreResult::kOk) {
    *errors += std::string("the store cannot be listed: ") + StoreResultName(rc) + "\n";
    return -1;
  }
  return Copy(store, folder, paths, errors);
}
