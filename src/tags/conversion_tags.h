// CONVERTCHARS and CONVERTWORDS, and the loading of the standard byte table
// "StandardConversions.db" that CONVERTCHARS uses by default.
#pragma once

// Rebuilds the standard table from "StandardConversions.db" in the engine's
// working folder (the identity table when it cannot be opened) and publishes
// it whole; called whenever the preferences are read. Safe while other
// threads convert.
void ReloadStandardConversions();
