// Error reporting by name. A failing tag reports an error with up to four
// parameters and goes on; the report writes a message into the page. Null
// parameters count as empty texts.
#pragma once

class CContext;
class OutputStream;

// Writes the message for `name` into `output` (nothing when output is null).
// Used where a message is always wanted, and by ReportError.
void ReportMessage(CContext* context, OutputStream* output, const char* name,
                   const char* param1 = "", const char* param2 = "", const char* param3 = "",
                   const char* param4 = "");

// The general error report used by all tags: writes nothing when `output` is
// null or `context` suppresses errors, or while an error message is shown.
void ReportError(CContext* context, OutputStream* output, const char* name,
                 const char* param1 = "", const char* param2 = "", const char* param3 = "",
                 const char* param4 = "");

// ReportError for a message the reporter built whole: `pageText`, the first
// parameter, is shown as it is (its markup, such as "<br>", stays), so the
// reporter must have escaped every name or value it put into it. The second
// parameter is escaped as usual.
void ReportPageTextError(CContext* context, OutputStream* output, const char* name,
                         const char* pageText, const char* param2 = "");
