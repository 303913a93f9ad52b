// XML, XSLT and WSDL figures: parse and transform of a 1 MB document (compare
// with `xmllint --noout` and `xsltproc` on the same bytes, written by
// BM_XmlWriteSamples), a walk over 10,000 siblings at two sizes (linear), and
// a WSDL parse of about 500 KB with 100 operations against a plain
// schema-aware parse of the same bytes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "xml/wsdl_parse.h"
#include "xml/xml_document.h"
#include "xml/xml_library.h"
#include "xml/xml_node.h"
#include "xml/xml_path.h"
#include "xml/xslt.h"

namespace {

// Items are added until the text reaches bytes, so the result overshoots by at most one item line
// plus the closing tag; Catalogue(1 << 20) is a little over 1,048,576 bytes.
std::string Catalogue(size_t bytes) {
  std::string text = "<catalogue>\n";
  for (int i = 0; text.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    text += " <item id=\"" + n + "\"><name>Item " + n + "</name><price>" + n +
            ".50</price><note>plain &amp; simple</note></item>\n";
  }
  return text + "</catalogue>\n";
}

// Turns each catalogue/item into an HTML table row of its name and price; the same stylesheet is
// written out for xsltproc.
const char* kStylesheet =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html'/><xsl:template match='/'><table><xsl:for-each "
    "select='catalogue/item'><tr><td><xsl:value-of select='name'/></td><td><xsl:value-of "
    "select='price'/></td></tr></xsl:for-each></table></xsl:template></xsl:stylesheet>";

// Elements per complex type; at 55 elements and 100 operations, the types make up most of the
// WSDL's bytes.
constexpr int kFieldsPerType = 55;

// The inline schema of Wsdl(), as its own document.
std::string WsdlTypes(int operations) {
  // Operation i adds type Ti (55 optional, repeatable string elements and a required int
  // attribute) and element Ei of that type; tns is bound to the same namespace as in Wsdl(), so
  // tns:Ti resolves.
  std::string types;
  for (int i = 0; i < operations; ++i) {
    std::string n = std::to_string(i);
    types += "<xsd:complexType name='T" + n + "'><xsd:sequence>";
    for (int f = 0; f < kFieldsPerType; ++f) {
      types += "<xsd:element name='f" + std::to_string(f) +
               "' type='xsd:string' minOccurs='0' maxOccurs='unbounded'/>";
    }
    types +=
        "</xsd:sequence><xsd:attribute name='a' type='xsd:int' use='required'/>"
        "</xsd:complexType><xsd:element name='E" +
        n + "' type='tns:T" + n + "'/>\n";
  }
  return "<xsd:schema xmlns:xsd='http://www.w3.org/2001/XMLSchema' xmlns:tns='urn:b' "
         "targetNamespace='urn:b'>" +
         types + "</xsd:schema>";
}

std::string Wsdl(int operations) {
  std::string messages, portType, binding;
  // Operation i gets message Mi with one part of element Ei, a port type operation Oi with
  // documentation and Mi as input and output, and a document-literal SOAP binding for Oi.
  for (int i = 0; i < operations; ++i) {
    std::string n = std::to_string(i);
    messages += "<message name='M" + n + "'><part name='p' element='tns:E" + n + "'/></message>\n";
    portType += "<operation name='O" + n + "'><documentation>Operation " + n +
                 " documentation text</documentation><input message='tns:M" + n +
                 "'/><output message='tns:M" + n + "'/></operation>\n";
    binding += "<operation name='O" + n + "'><soap:operation soapAction='urn:a#" + n +
               "'/><input><soap:body use='literal'/></input><output><soap:body "
               "use='literal'/></output></operation>\n";
  }
  return "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
         "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/' "
         "xmlns:xsd='http://www.w3.org/2001/XMLSchema' xmlns:tns='urn:b' targetNamespace='urn:b'>"
         "<types>" +
         WsdlTypes(operations) + "</types>" + messages + "<portType name='P'>" + portType +
         "</portType><binding name='B' type='tns:P'><soap:binding style='document' "
         "transport='http://schemas.xmlsoap.org/soap/http'/>" +
         binding +
         "</binding><service name='S'><port name='P' binding='tns:B'><soap:address "
         "location='http://127.0.0.1/'/></port></service></definitions>";
}

// Writes the sample files for the command-line comparisons; it runs one iteration, and its time is
// not a figure to read.
void BM_XmlWriteSamples(benchmark::State& state) {
  // Every benchmark here calls this before its first parse or compile.
  InitXmlLibraries();
  for (auto _ : state) {
    std::ofstream("/tmp/vantix_bench_1mb.xml") << Catalogue(1 << 20);
    std::ofstream("/tmp/vantix_bench.xsl") << kStylesheet;
    std::ofstream("/tmp/vantix_bench.wsdl") << Wsdl(100);
  }
}
BENCHMARK(BM_XmlWriteSamples)->Iterations(1);

void BM_XmlParse1MB(benchmark::State& state) {
  InitXmlLibraries();
  std::string text = Catalogue(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ParseXml(text, "").document);
  // The bytes reported are the catalogue's actual size, slightly above 1 MB.
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_XmlParse1MB)->Unit(benchmark::kMillisecond);

void BM_Xslt1MB(benchmark::State& state) {
  InitXmlLibraries();
  // Compiled once outside the loop, so only parse and transform are timed.
  auto style = CompileXslt(kStylesheet, "").stylesheet;
  std::string text = Catalogue(1 << 20);
  for (auto _ : state) {
    // Parse included, as xsltproc does.
    auto document = ParseXml(text, "").document;
    std::string out;
    XmlMessages errors;
    ApplyXslt(*style, *document, out, errors);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Xslt1MB)->Unit(benchmark::kMillisecond);

void BM_XmlNodesSiblings(benchmark::State& state) {
  InitXmlLibraries();
  std::string text = "<r>";
  // range(0) sibling <i> elements holding 0 to range(0) - 1 under the root <r>.
  for (int i = 0; i < state.range(0); ++i) text += "<i>" + std::to_string(i) + "</i>";
  auto document = ParseXml(text + "</r>", "").document;
  XmlMessages errors;
  bool found = false;
  for (auto _ : state) {
    xmlNode* first = FindXmlNodeRun(document->Node(), "named:r", found, errors);
    size_t total = 0;
    // Summing the value sizes makes the walk touch every collected node.
    for (xmlNode* node : CollectXmlNodes(first, "i", true)) total += XmlNodeValue(node).size();
    benchmark::DoNotOptimize(total);
  }
  // With Complexity(), the library fits the time against N = 10,000 and 40,000; a linear walk
  // takes about four times as long at 40,000.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XmlNodesSiblings)->Arg(10000)->Arg(40000)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_WsdlParse100Operations(benchmark::State& state) {
  InitXmlLibraries();
  std::string text = Wsdl(100);
  for (auto _ : state) {
    // The third argument joins the build's source directory macro with "/data" at compile time.
    benchmark::DoNotOptimize(ParseWsdl(text, "bench.wsdl", VANTIX_SOURCE_DIR "/data").document);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_WsdlParse100Operations)->Unit(benchmark::kMillisecond);

// The reference: a plain schema-aware parse of the same document, with its
// inline schema compiled from memory first (what validating it takes).
void BM_SchemaAwareParse100Operations(benchmark::State& state) {
  InitXmlLibraries();
  std::string text = Wsdl(100);
  std::string schema = WsdlTypes(100);
  for (auto _ : state) {
    // A new parser each iteration times setup, grammar compilation and parse together, as each
    // WSDL parse starts fresh.
    xercesc::XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    // With these two set, the grammar loaded below with caching on is used when the document
    // itself is parsed.
    parser.cacheGrammarFromParse(true);
    parser.useCachedGrammarInParse(true);
    xercesc::MemBufInputSource schema_source(reinterpret_cast<const XMLByte*>(schema.data()),
                                             schema.size(), "types.xsd");
    parser.loadGrammar(schema_source, xercesc::Grammar::SchemaGrammarType, true);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                      "bench.wsdl");
    parser.parse(source);
    // The document belongs to the parser and is freed with it at the end of the iteration.
    benchmark::DoNotOptimize(parser.getDocument());
  }
}
BENCHMARK(BM_SchemaAwareParse100Operations)->Unit(benchmark::kMillisecond);

}  // namespace
