// Addressing nodes from a starting node by a path of one of three kinds,
// chosen by a prefix matched without regard to case:
//   "indexed:2/1"   positions among the nodes that are not text, from 1;
//   "named:r/a(2)"  names (ignoring case), each with an optional position;
//   "xpath:/r/a" or a path with no prefix: an XPath 1.0 expression whose
//                   namespace prefixes are those declared on the document
//                   element; the first node selected in document order.
// An empty path names the start itself. XPath evaluation is bounded in steps.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_messages.h"

// The node `path` names from `start`, or null; XPath errors go to `errors`.
xmlNode* FindXmlNode(xmlNode* start, std::string_view path, XmlMessages& errors);

// The first node of the sibling run a node list stands for, or null when
// the path names nothing: without a path the start's first child; with an
// indexed or named path the first child of the node reached; with an XPath
// path the first node selected. `found` tells whether the path was found
// (a found node may have no children).
xmlNode* FindXmlNodeRun(xmlNode* start, std::string_view path, bool& found, XmlMessages& errors);

// The nodes of the sibling run from `first` that pass the filter: never text
// nodes; with an empty `name` every other node; with `exact` a node whose
// name equals `name` ignoring case, else one whose name contains it.
std::vector<xmlNode*> CollectXmlNodes(xmlNode* first, const std::string& name, bool exact);
