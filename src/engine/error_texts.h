// The engine's fixed English error texts: those that do not come from the
// message table ("ErrorMessages.db", named in error_names.h), each defined
// once. Their bytes are part of what users and log readers see.
#pragma once

// Written into the page, followed by the name and each parameter after "<br>",
// for an error the message table has no message for (or when it is missing).
inline constexpr const char kUnknownErrorText[] = "An unknown error occurred:<br>";

// The system log line for an exception other than a PageEnd that escaped page
// processing's own handler; the page is answered with an empty response.
inline constexpr const char kUnexpectedPageExceptionText[] =
    "Page processing failed with an unexpected exception.";
// The system log line when memory for the response ran out; the answer is empty too.
inline constexpr const char kResponseNoMemoryText[] = "Unable to allocate memory.";

// The body of the 403 answer to a preferences form posted from another site.
inline constexpr const char kAdminFromOtherSiteText[] =
    "<p class=\"vantix-error\">The preferences were not changed: the form was sent from another "
    "site.</p>";
