// Any bytes as a WSDL document: the parse, the inline schemas and the model,
// walked down to every part's type view, must end without a crash, a hang or
// unbounded memory, and write no file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "xml/wsdl_parse.h"
#include "xml/xml_library.h"

namespace {

size_t CountParticles(const std::vector<XsdParticle>& particles) {
  size_t count = particles.size();
  for (const XsdParticle& particle : particles) count += CountParticles(particle.children);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitXmlLibraries();
  std::string text(reinterpret_cast<const char*>(data), size);
  WsdlParseResult result = ParseWsdl(text, "fuzz.wsdl", VANTIX_SOURCE_DIR "/data");
  Sink(result.errors.size());
  if (!result.document) return 0;
  const WsdlDefinitions& model = result.document->Definitions();
  for (const WsdlService& service : model.services) {
    for (const WsdlPort& port : service.ports) {
      if (const WsdlBinding* binding = result.document->FindBinding(port.binding)) {
        for (const WsdlOperationBinding& operation : binding->operations) {
          Sink(operation.messages.size());
        }
      }
    }
  }
  for (const auto& [name, message] : model.messages) {
    for (const WsdlMessagePart& part : message.parts) {
      XsdType type = ViewXsdType(part.element.type, part.element.typeName);
      Sink(type.attributes.size() + type.facets.size() + CountParticles(type.content));
    }
  }
  return 0;
}
