// Installation facts read from the engine's own tables: the platform named in
// "version.txt" and the hosting-plan settings of the request's sandbox.
#include <string>

#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_test.h"
#include "base/text_util.h"
#include "db/settings_table.h"
#include "engine/application_context.h"
#include "engine/page_stores.h"
#include "engine/value_params.h"

namespace {

// Writes the platform named in "version.txt", in the row whose Preference is "platform", column
// Value, then returns where interpretation goes on past the value's name.
const char* Platform(CApplicationContext&, const char* afterName, OutputStream* output,
                     CContext*) {
  std::string platform;
  if (!LookupSetting("version.txt", "Preference", "platform", "Value", false, &platform) ||
      platform.empty()) {
    // A missing row and an empty value both give "Unix".
    platform = "Unix";
  }
  StreamWrite(output, platform);
  return AfterValueName(afterName, 0);
}

// The sandbox's plan in "VNTX_ISP_Hosts.db", and the plan's options in
// "VNTX_ISP_Plans.db".
bool SandboxPlan(const RequestData& r, std::string* plan) {
  return LookupSetting("VNTX_ISP_Hosts.db", "SANDBOX_ID", r.sandbox.name, "PLAN_ID", false, plan);
}

bool PlanOptions(const std::string& plan, std::string* options) {
  return LookupSetting("VNTX_ISP_Plans.db", "PlanNumber", plan.c_str(), "Options", false, options);
}

// Writes a setting of the request's sandbox plan, chosen by "get": "Plan" gives the plan's id,
// "Options" the plan's options, and any other value writes nothing.
const char* IspSetting(CApplicationContext& app, const char* afterName, OutputStream* output,
                       CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  const char* fallback = params.Find("default");
  const char* get = params.Find("get");
  // Without output, or with "default" or "get" missing or empty, nothing is looked up or written.
  if (!output || !fallback || !*fallback || !get || !*get) return params.Next();
  // When the sandbox test fails, the default is written in place of any lookup.
  if (!SandboxTestPasses(app.request)) {
    StreamWrite(output, fallback);
    return params.Next();
  }
  std::string plan, options;
  if (TextCompare(get, "Options") == 0) {
    // Options needs both lookups to succeed; a sandbox with no plan, or a plan missing from the
    // plans table, gives the default.
    bool found = SandboxPlan(*app.request, &plan) && PlanOptions(plan, &options);
    StreamWrite(output, found ? options.c_str() : fallback);
  } else if (TextCompare(get, "Plan") == 0) {
    StreamWrite(output, SandboxPlan(*app.request, &plan) ? plan.c_str() : fallback);
  }
  return params.Next();
}

const ApplicationValueEntry kHostingValues[] = {
    {"VNTX_ISP_SETTING", IspSetting, 280},
    {"PLATFORM", Platform, 310},
};
const ApplicationValueFamily kHostingValueFamily(kHostingValues);

}  // namespace
