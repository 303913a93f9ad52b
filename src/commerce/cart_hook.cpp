/*
 * Keeps the engine's cart-hook runner in an atomic pointer set at start-up. Each call loads the
 * pointer once and hands the runner the form context and the built parameter text.
 */
#include "commerce/cart_hook.h"

#include <atomic>

namespace {

std::atomic<CartHookRunner> theRunner{nullptr};

}  // namespace

void InstallCartHookRunner(CartHookRunner runner) { theRunner.store(runner); }

std::string CartHookParameters(std::string_view generated, bool fetch) {
  std::string text = "Vantix_cart_num=";
  text += generated;
  text += fetch ? "&Vantix_cart_fetch=T" : "&Vantix_cart_fetch=F";
  return text;
}

std::string RunCartHook(void* formContext, std::string_view generated, bool fetch) {
  CartHookRunner runner = theRunner.load();
  return runner ? runner(formContext, CartHookParameters(generated, fetch)) : std::string();
}
