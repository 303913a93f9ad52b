/*
 * Runs the ErrorTemplate file from the working folder in an error context built from the reporter
 * and the four parameters, with the message text copied into that context first; the template's
 * own output is thrown away.
 */
#include "frontend/error_template.h"

#include <fstream>
#include <iterator>
#include <string>

#include "engine/output_stream.h"
#include "frontend/error_context.h"

void RunErrorTemplate(CContext* reporter, COutputStream& message, const char* const params[4]) {
  std::ifstream file("ErrorTemplate", std::ios::binary);
  if (!file) return;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  CErrorContext error(reporter, params[0], params[1], params[2], params[3]);
  error.Message().Write(message.Data(), message.GetSize());
  COutputStream discarded(32768);
  error.Run(text.c_str(), &discarded, &error);
}
