// The host's scripting service behind the script tag. This platform has no
// such service: the component never opens and every run fails, which the tag
// reports as "error". Runs are serialised by one process-wide lock, as a
// shared component requires.
#pragma once

#include <string>

// Runs `script`; true with its result as display text in `*result`, false
// when the service failed or, as here, does not exist.
bool RunHostScript(const std::string& script, std::string* result);
