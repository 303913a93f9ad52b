// EXCLUSIVELOCK: holds the write locks of several tables while its body runs.
// The tables are locked in case-insensitive name order, so two pages locking
// overlapping sets always lock in the same order.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr std::size_t kMaxLockedTables = 100;

// Parameters: one or more DB; body.
class CExclusiveLockContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    std::vector<std::unique_ptr<DBLocker>> held;
    for (const std::string& name : SortedNames()) {
      auto locker = std::make_unique<DBLocker>(DatabaseCache());
      if (!OpenDatabaseForTemplate(*locker, name.c_str(), RwLock::kWrite, nullptr)) {
        ReportError(this, output, kErrDeadlock, name.c_str());
        held.clear();
        return SkipContent(this, text, caller);
      }
      held.push_back(std::move(locker));
    }
    return Interpret(this, text, output, caller);
  }

 private:
  std::vector<std::string> SortedNames() const {
    std::vector<std::string> names;
    const CgiParameters* params = Params();
    for (int i = 0; i < params->GetCount() && names.size() < kMaxLockedTables; ++i) {
      if (TextCompare(params->GetName(i), "DB") == 0) names.emplace_back(params->GetValue(i));
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return TextCompare(a.c_str(), b.c_str()) < 0;
    });
    return names;
  }
};

const TagEntry kExclusiveLockTags[] = {
    {"EXCLUSIVELOCK", MakeTag<CExclusiveLockContext>},
};
const TagFamily kExclusiveLockFamily(kExclusiveLockTags);

}  // namespace
