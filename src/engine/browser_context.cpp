#include "engine/browser_context.h"

CBrowserContext::CBrowserContext(CContext* parent, RequestData* pageRequest)
    : CContext(parent, "BROWSER") {
  request = pageRequest;
}
