// The cart hook: in cart mode 1 the installation template "cart_hook.inc"
// hands out cart numbers. Running a template is the engine's work, so the
// engine installs the runner at start-up; this unit builds the hook's
// parameters and calls it. The runner pointer is atomic.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kCartHookTemplate = "cart_hook.inc";

// Runs "cart_hook.inc" for the page of `formContext` (an engine form context)
// with `parameters` as its form fields; returns the template's output.
using CartHookRunner = std::string (*)(void* formContext, const std::string& parameters);

void InstallCartHookRunner(CartHookRunner runner);

// "Vantix_cart_num=<generated>&Vantix_cart_fetch=T" (F when `fetch` is off:
// the purchase asks for a fresh number).
std::string CartHookParameters(std::string_view generated, bool fetch);

// The hook's output, or empty text when no runner is installed.
std::string RunCartHook(void* formContext, std::string_view generated, bool fetch);
