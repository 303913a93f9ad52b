// Fetching the requested template for a page: the checks that decide whether
// it is shown, and whether it is interpreted or copied unchanged.
#pragma once

#include "engine/template_cache.h"

class CContext;
class OutputStream;
struct RequestData;

// True when the first "_TAGS" of `text` ends one of the interpretation
// markers (case-sensitive); a later marker is not seen.
bool HasInterpretationMarker(const char* text);

// True when `path` ends (ignoring case) with one of the extensions listed in
// `list` (split at blanks, commas and similar; a "." is added to entries
// without one). An empty list accepts nothing.
bool HasValidExtension(const char* path, const char* list);

// The requested template's text, held in the template cache by `holder`
// (valid until the holder lets go), or null after reporting TemplateNotFound
// or BadSuffix into `body`. Sets *interpret when the text is to be
// interpreted rather than copied.
const char* FetchRequestedTemplate(CContext* reporter, RequestData* request, OutputStream* body,
                                   TemplateLocker& holder, bool* interpret);

// The SHOWPAGE command: the requested template, interpreted or copied, into
// `body`.
void ShowPage(RequestData* request, CContext* functionSpace, OutputStream* body);
