// The installation's error template ("ErrorTemplate" in the engine's working
// folder), run for every reported error while the preference LogError is on.
// It acts through its tags (appending to a log, sending mail); its output is
// discarded.
#pragma once

class CContext;
class OutputStream;

// Runs the template in an error context below `reporter` that answers
// [errormessage] with `message` and [param1]..[param4] with `params` (those
// marked in `pageTextParams` unescaped, see CErrorContext). A missing
// template does nothing. An error the template meets is not reported again
// but told to the system log, once until the template runs without one.
void RunErrorTemplate(CContext* reporter, OutputStream& message, const char* const params[4],
                      unsigned pageTextParams = 0);
