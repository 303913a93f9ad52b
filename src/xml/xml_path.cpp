/*
 * Resolves a path string from a start node to one node, or to the first node of a sibling run.
 * Classify strips an optional kind prefix and picks one of three walkers. FindIndexed counts
 * non-text children, FindNamed matches DOM names with an optional position, and FindXPath
 * evaluates with libxml2 under a step limit while a capture collects its errors. CollectXmlNodes
 * then filters a run.
 */
#include "xml/xml_path.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <memory>

#include "base/text_util.h"
#include "xml/xml_node.h"

namespace {

// Enough for any sensible selection on a large document; stops expressions
// that would run for minutes.
constexpr unsigned long kXPathStepLimit = 50'000'000;

bool StripPrefix(std::string_view& path, const char* prefix) {
  // head holds the first strlen(prefix) characters of the path, or fewer when the path is shorter.
  // It is removed only on a match, so "Named:r" becomes "r" and "r" stays as it is.
  std::string head(path.substr(0, std::strlen(prefix)));
  if (!TextBeginsWith(head.c_str(), prefix)) return false;
  path.remove_prefix(head.size());
  return true;
}

// Splits at '/', keeping empty steps out.
std::vector<std::string_view> Steps(std::string_view path) {
  // "/a//b/" gives the steps "a" and "b". An empty path or one made only of slashes gives no
  // steps, and the walkers then return the start node.
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    if (!step.empty()) steps.push_back(step);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return steps;
}

long Position(std::string_view digits) { return LeadingInt(std::string(digits).c_str()); }

xmlNode* FirstNonText(xmlNode* node) {
  while (node != nullptr && IsXmlTextNode(node)) node = node->next;
  return node;
}

xmlNode* FindIndexed(xmlNode* start, std::string_view path) {
  xmlNode* current = FirstNonText(start->children);
  xmlNode* reached = start;
  bool first = true;
  for (std::string_view step : Steps(path)) {
    if (!first) current = FirstNonText(reached->children);
    first = false;
    long n = Position(step);
    if (n < 1) return nullptr;
    // Comments and other non-text nodes count; only text and CDATA are skipped. For the step "3",
    // two moves reach the third such sibling, and running out of siblings yields null.
    for (long i = 1; current != nullptr && i < n; ++i) current = FirstNonText(current->next);
    if (current == nullptr) return nullptr;
    reached = current;
  }
  return reached;
}

xmlNode* FindNamed(xmlNode* start, std::string_view path) {
  xmlNode* reached = start;
  for (std::string_view step : Steps(path)) {
    long n = 1;
    size_t open = step.find('(');
    std::string name(step.substr(0, open));
    // For "a(2)" the name is "a" and Position reads "2)". Without "(" the first match is taken.
    if (open != std::string_view::npos) n = Position(step.substr(open + 1));
    if (n < 1) return nullptr;
    xmlNode* found = nullptr;
    for (xmlNode* node = reached->children; node != nullptr; node = node->next) {
      // n counts down only on matching names, so this finds the n-th child with that name. Text
      // and comment nodes can be named by "#text" and "#comment".
      if (TextCompare(XmlNodeName(node).c_str(), name.c_str()) == 0 && --n == 0) {
        found = node;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    reached = found;
  }
  return reached;
}

xmlNode* FindXPath(xmlNode* start, std::string_view path, XmlMessages& errors) {
  xmlDocPtr doc =
      start->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(start) : start->doc;
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctxt(xmlXPathNewContext(doc),
                                                                        xmlXPathFreeContext);
  if (!ctxt) return nullptr;
  ctxt->node = start;
  // Once evaluation exceeds this many operations, libxml2 stops it, and the null result makes this
  // function return null.
  ctxt->opLimit = kXPathStepLimit;
  // Only prefixes declared on the document element are registered, so a prefix declared deeper
  // does not resolve.
  if (xmlNode* root = xmlDocGetRootElement(doc)) {
    for (xmlNs* ns = root->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->prefix != nullptr) xmlXPathRegisterNs(ctxt.get(), ns->prefix, ns->href);
    }
  }
  std::string expression(path);
  XmlMessageCapture capture(errors);
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), ctxt.get()),
      xmlXPathFreeObject);
  // An expression that yields a number, string or boolean, or an empty node set, names nothing.
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr ||
      result->nodesetval->nodeNr == 0) {
    return nullptr;
  }
  // The sort puts the set in document order, so the node taken is the earliest one in the
  // document.
  xmlXPathNodeSetSort(result->nodesetval);
  xmlNode* node = result->nodesetval->nodeTab[0];
  // Namespace nodes of a node set are copies owned by the result.
  return node->type == XML_NAMESPACE_DECL ? nullptr : node;
}

enum class PathKind { kIndexed, kNamed, kXPath };

PathKind Classify(std::string_view& path) {
  if (StripPrefix(path, "indexed:")) return PathKind::kIndexed;
  if (StripPrefix(path, "named:")) return PathKind::kNamed;
  // Any other text, including a path with no prefix, is treated as XPath. An "xpath:" prefix is
  // removed when present.
  StripPrefix(path, "xpath:");
  return PathKind::kXPath;
}

}  // namespace

xmlNode* FindXmlNode(xmlNode* start, std::string_view path, XmlMessages& errors) {
  if (path.empty()) return start;
  switch (Classify(path)) {
    case PathKind::kIndexed:
      return FindIndexed(start, path);
    case PathKind::kNamed:
      return FindNamed(start, path);
    case PathKind::kXPath:
      return FindXPath(start, path, errors);
  }
  return nullptr;
}

xmlNode* FindXmlNodeRun(xmlNode* start, std::string_view path, bool& found, XmlMessages& errors) {
  found = false;
  if (path.empty()) {
    found = true;
    return start->children;
  }
  std::string_view rest = path;
  // Classify changes its argument, so a copy is classified only to learn the kind. FindXmlNode
  // then classifies the full path again.
  PathKind kind = Classify(rest);
  xmlNode* reached = FindXmlNode(start, path, errors);
  if (reached == nullptr) return nullptr;
  found = true;
  // An XPath node starts the run itself, so the run continues over its following siblings. The
  // other kinds start at the reached node's children, which may be null even though found is true.
  return kind == PathKind::kXPath ? reached : reached->children;
}

std::vector<xmlNode*> CollectXmlNodes(xmlNode* first, const std::string& name, bool exact) {
  std::vector<xmlNode*> nodes;
  for (xmlNode* node = first; node != nullptr; node = node->next) {
    if (IsXmlTextNode(node)) continue;
    if (!name.empty()) {
      std::string nodeName = XmlNodeName(node);
      // Without exact, the name "item" also passes "subitem".
      bool passes = exact ? TextCompare(nodeName.c_str(), name.c_str()) == 0
                          : TextFind(nodeName.c_str(), name.c_str()) != nullptr;
      if (!passes) {
        continue;
      }
    }
    nodes.push_back(node);
  }
  return nodes;
}
