// A replacement response ends the page: a complete response (status line,
// header lines, blank line, body) that page processing sends instead of the
// page. It travels as a PageEnd of kind kReplacedResponse that owns the
// stream; this is the one place that throws it.
#pragma once

#include <memory>

class OutputStream;

[[noreturn]] void ThrowReplacementResponse(std::unique_ptr<OutputStream> response);
