// The sandbox "shop" the tests bind requests to: web folder /srv/web/shop/
// (document root /srv/web), folder SandBoxes/shop/ of the engine folder.
#pragma once

#include <string>

#include "base/request_data.h"
#include "base/text_util.h"

// Makes `request` a request of the shop for the page `sourceFile`.
inline void FillShopSandbox(RequestData& request, const std::string& engineFolder,
                            const char* sourceFile) {
  SandboxEntry& s = request.sandbox;
  BoundedCopy(s.root, "SandBoxes/shop/", kPathMax);
  BoundedCopy(s.pathPrefix, "/srv/web/shop/", kPathMax);
  BoundedCopy(s.folder, (engineFolder + "/SandBoxes/shop/").c_str(), kPathMax);
  BoundedCopy(s.relativeFolder, "SandBoxes/shop", kPathMax);
  BoundedCopy(s.globalsFolder, (engineFolder + "/SandBoxes/Globals/").c_str(), kPathMax);
  BoundedCopy(request.sourceFile, sourceFile, kPathMax);
  BoundedCopy(request.docRootPrefix, "/srv/web", kPathMax);
}
