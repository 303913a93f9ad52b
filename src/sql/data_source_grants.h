// Which data sources the engine's administrator opens to a sandbox's pages:
// the preference SandboxDataSources, a list of grants separated by ";", each
// a sandbox name, ":" and the data source names separated by "," (blanks
// around names are ignored), e.g. "shop: catalogue, orders; cafe: menu".
// Sandbox names match without regard to case, as the registry's do; data
// source names exactly. A sandbox that no grant names may use none.
#pragma once

// True when `grants` opens `dsn` to the sandbox `sandbox`.
bool DataSourceGranted(const char* grants, const char* sandbox, const char* dsn);
