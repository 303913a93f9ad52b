// A path line and an XML document: the safe parse, then the path (of any
// kind) from the document, its node run and every value and change the node
// tags make, must end without a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "xml/xml_document.h"
#include "xml/xml_library.h"
#include "xml/xml_node.h"
#include "xml/xml_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitXmlLibraries();
  std::string path;
  std::string text;
  SplitFirstLine(data, size, &path, &text);
  XmlParseResult parsed = ParseXml(text, "fuzz.xml");
  Sink(parsed.errors.size());
  if (!parsed.document) return 0;
  XmlMessages errors;
  xmlNode* node = FindXmlNode(parsed.document->Node(), path, errors);
  bool found = false;
  xmlNode* run = FindXmlNodeRun(parsed.document->Node(), path, found, errors);
  for (xmlNode* item : CollectXmlNodes(run, "a", false)) Sink(XmlNodeName(item).size());
  if (node == nullptr) return 0;
  Sink(XmlNodeName(node).size() + XmlNodeValue(node).size() + IsXmlContainer(node));
  Sink(SerializeXmlNode(node).size());
  SetXmlNodeValue(node, "v<&");
  SetXmlAttribute(node, "n", "v");
  AppendXmlElement(node, "c", "t");
  Sink(SerializeXmlNode(parsed.document->Node()).size());
  return 0;
}
