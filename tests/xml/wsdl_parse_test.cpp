/*
 * Checks ParseWsdl, which parses WSDL text and returns a document holding the definitions model
 * (services, ports, bindings, messages and schema-typed parts) plus any errors with file and line.
 * The fixture parses a sample quotes.wsdl before each test and fails on any reported error; the
 * tests then walk the model, look bindings and messages up by name, and read enum-like fields
 * through WsdlText. Other tests feed malformed, hostile, foreign-namespace and import-bearing
 * documents to see what is refused and what survives. InitXmlLibraries is called before every
 * parse.
 */
#include "xml/wsdl_parse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "entity_bomb.h"
#include "xml/wsdl_texts.h"
#include "xml/xml_library.h"
#include "xml/xml_source.h"

namespace {

// Reads the whole file in binary mode, so the parser gets its bytes unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every ParseWsdl call in this file is given this folder as its schema folder.
const std::string kSchemaFolder = VANTIX_SOURCE_DIR "/data";

class WsdlParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitXmlLibraries();
    result_ =
        ParseWsdl(ReadFile(VANTIX_TEST_DATA "/xml/data/quotes.wsdl"), "quotes.wsdl", kSchemaFolder);
    // A fatal failure in SetUp skips the test body, so the tests below can assume a document
    // exists; any reported error is also a failure, as the sample must parse without one.
    ASSERT_TRUE(result_.document);
    for (const XmlMessage& error : result_.errors) ADD_FAILURE() << error.message;
  }

  const WsdlDefinitions& Model() const { return result_.document->Definitions(); }

  WsdlParseResult result_;
};

TEST_F(WsdlParseTest, ServicesPortsAndBindings) {
  EXPECT_EQ(Model().documentation, "Stock quotes & news");
  ASSERT_EQ(Model().services.size(), 2u);
  const WsdlService& quotes = Model().services[0];
  EXPECT_EQ(quotes.name, "QuoteService");
  EXPECT_EQ(quotes.documentation, "Main service");
  ASSERT_EQ(quotes.ports.size(), 3u);
  // Ports 0 and 2 use different protocols; each port names its binding, which FindBinding looks
  // up.
  EXPECT_EQ(quotes.ports[0].protocol, kWsdlSoap);
  EXPECT_EQ(quotes.ports[0].address, "http://127.0.0.1/soap");
  EXPECT_EQ(quotes.ports[2].protocol, kWsdlHttp);

  const WsdlBinding* soap = result_.document->FindBinding(quotes.ports[0].binding);
  ASSERT_NE(soap, nullptr);
  EXPECT_EQ(soap->documentation, "SOAP binding");
  EXPECT_EQ(soap->soapTransport, "http://schemas.xmlsoap.org/soap/http");
  // Enum-like fields hold codes, and WsdlText turns a code into the display text for the kind
  // given.
  EXPECT_STREQ(WsdlText(WsdlTextKind::kSoapStyle, soap->soapStyle), "DOCUMENT");
  ASSERT_EQ(soap->operations.size(), 2u);
  const WsdlOperationBinding& get = soap->operations[0];
  EXPECT_EQ(get.soapAction, "urn:quotes#GetQuote");
  EXPECT_EQ(get.operationDocumentation, "Latest price");
  EXPECT_STREQ(WsdlText(WsdlTextKind::kOperationType, get.operationType), "REQUEST_RESPONSE");
  EXPECT_STREQ(WsdlText(WsdlTextKind::kOperationType, soap->operations[1].operationType),
               "ONE_WAY");
  // Entry 0 is the request, with a SOAP body and one header, entry 1 carries the MIME multipart,
  // and entry 2 is the fault, marked by hasFault.
  ASSERT_EQ(get.messages.size(), 3u);
  EXPECT_EQ(get.messages[0].name, "GetQuoteRequest");
  EXPECT_EQ(get.messages[0].message, "GetQuoteIn");
  EXPECT_EQ(get.messages[0].body.parts, std::vector<std::string>{"body"});
  ASSERT_EQ(get.messages[0].headers.size(), 1u);
  const WsdlSoapHeader& header = get.messages[0].headers[0];
  EXPECT_EQ(header.encodingStyles, (std::vector<std::string>{"urn:enc1", "urn:enc2"}));
  EXPECT_STREQ(WsdlText(WsdlTextKind::kSoapUse, header.use), "ENCODED");
  EXPECT_EQ(header.faults.size(), 1u);
  ASSERT_EQ(get.messages[1].mime.size(), 1u);
  const WsdlMimeAlternative& related = get.messages[1].mime[0];
  EXPECT_STREQ(WsdlText(WsdlTextKind::kMimeFormat, related.format), "MULTIPARTRELATED");
  ASSERT_EQ(related.parts.size(), 2u);
  EXPECT_EQ(related.parts[1].alternatives.size(), 2u);
  EXPECT_EQ(related.parts[1].alternatives[1].type, "image/gif");
  EXPECT_TRUE(get.messages[2].hasFault);
  EXPECT_EQ(get.messages[2].message, "Fault");

  // The HTTP binding is looked up by its own name; its operation location keeps the "(symbol)"
  // placeholder, which urlReplacement flags.
  const WsdlBinding* http = result_.document->FindBinding("QuoteHttp");
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->httpVerb, "GET");
  EXPECT_EQ(http->operations[0].httpLocation, "/price/(symbol)");
  EXPECT_TRUE(http->operations[0].messages[0].urlReplacement);
  EXPECT_FALSE(http->operations[0].messages[0].urlEncoded);
}

TEST_F(WsdlParseTest, PartsReachTheSchema) {
  // Both parts of GetQuote carry an element view, and the first one's schema type is resolved.
  const WsdlMessage* typed = result_.document->FindMessage("GetQuote");
  ASSERT_NE(typed, nullptr);
  ASSERT_EQ(typed->parts.size(), 2u);
  EXPECT_EQ(typed->parts[0].element.name, "GetQuote_symbol");
  EXPECT_NE(typed->parts[0].element.type, nullptr);

  const WsdlMessage* out = result_.document->FindMessage("GetQuoteOut");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->parts.size(), 1u);
  const XsdElement& element = out->parts[0].element;
  EXPECT_EQ(element.name, "GetQuoteResponse");
  EXPECT_EQ(element.targetNamespace, "urn:quotes");
  // ViewXsdType builds a value view of the schema type from the element's type handle and type
  // name.
  XsdType quote = ViewXsdType(element.type, element.typeName);
  EXPECT_EQ(quote.name, "Quote");
  EXPECT_TRUE(quote.isComplex);
  EXPECT_STREQ(WsdlText(WsdlTextKind::kModelType, quote.modelType), "Children");
  ASSERT_EQ(quote.attributes.size(), 2u);
  // The attribute order is not relied on, so each attribute is picked by name.
  const XsdAttribute& currency =
      quote.attributes[0].name == "currency" ? quote.attributes[0] : quote.attributes[1];
  const XsdAttribute& source =
      quote.attributes[0].name == "currency" ? quote.attributes[1] : quote.attributes[0];
  // "currency" is a required string restricted to an enumeration whose second value is EUR;
  // "source" is an optional URI with a default value.
  EXPECT_STREQ(WsdlText(WsdlTextKind::kAttributeUse, currency.usage), "REQUIRED");
  EXPECT_STREQ(WsdlText(WsdlTextKind::kDatatype, currency.datatype), "String");
  ASSERT_EQ(currency.constraints.size(), 2u);
  EXPECT_EQ(currency.constraints[0].type, "ENUM");
  EXPECT_EQ(currency.constraints[1].value, "EUR");
  EXPECT_STREQ(WsdlText(WsdlTextKind::kAttributeUse, source.usage),
               "OPTIONAL, default value supplied");
  EXPECT_STREQ(WsdlText(WsdlTextKind::kDatatype, source.datatype), "AnyURI");

  // Quote's content is one sequence of four children: the third may appear zero or unboundedly
  // many times, and the fourth is a choice whose second branch is a lax wildcard for other
  // namespaces.
  ASSERT_EQ(quote.content.size(), 1u);
  const XsdParticle& sequence = quote.content[0];
  EXPECT_STREQ(WsdlText(WsdlTextKind::kCompositor, sequence.nodeType), "SEQUENCE");
  ASSERT_EQ(sequence.children.size(), 4u);
  EXPECT_EQ(sequence.children[2].element.name, "note");
  EXPECT_EQ(sequence.children[2].maxOccurs, kXsdUnbounded);
  EXPECT_EQ(sequence.children[2].minOccurs, 0);
  const XsdParticle& choice = sequence.children[3];
  EXPECT_STREQ(WsdlText(WsdlTextKind::kCompositor, choice.nodeType), "CHOICE");
  ASSERT_EQ(choice.children.size(), 2u);
  EXPECT_STREQ(WsdlText(WsdlTextKind::kCompositor, choice.children[1].nodeType), "ANY");
  EXPECT_EQ(choice.children[1].wildcardNamespace, "##other");
  EXPECT_STREQ(WsdlText(WsdlTextKind::kProcessContents, choice.children[1].processContents),
               "lax");

  // Symbol is a simple type; the length and pattern facets are flagged as format constraints and
  // whiteSpace is not, which gives the string built here.
  XsdType symbol = ViewXsdType(sequence.children[0].element.type, "Symbol");
  EXPECT_FALSE(symbol.isComplex);
  EXPECT_STREQ(WsdlText(WsdlTextKind::kModelType, symbol.modelType), "Simple");
  std::string facets;
  for (const XsdFacet& facet : symbol.facets) {
    facets += facet.type + "=" + facet.value + (facet.formatConstraint ? "(F) " : " ");
  }
  EXPECT_EQ(facets, "maxLength=8(F) minLength=1(F) whiteSpace=preserve pattern=[A-Z]+(F) ");
}

// Broken markup yields no document and at least one error naming the file passed to ParseWsdl,
// with a line above zero.
TEST(WsdlParseFailures, MalformedAndHostileDocuments) {
  InitXmlLibraries();
  WsdlParseResult bad =
      ParseWsdl("<definitions><service></definitions>", "bad.wsdl", kSchemaFolder);
  EXPECT_FALSE(bad.document);
  ASSERT_FALSE(bad.errors.empty());
  EXPECT_EQ(bad.errors[0].file, "bad.wsdl");
  EXPECT_GT(bad.errors[0].line, 0);

  // Hostile documents are refused, each with its reason: no local file is
  // read, entities do not expand without bound, nesting is capped.
  std::string deep = "<definitions>";
  // 5000 nested elements, each closed, so the only fault is the depth.
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  deep += "</definitions>";
  const struct {
    std::string text;
    const char* error;  // in the first error
  } hostile[] = {
      {"<!DOCTYPE d [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><definitions>"
       "<documentation>&x;</documentation></definitions>",
       "unable to open external entity 'file:///etc/passwd'"},
      {EntityBomb("definitions"), "more than '10000' entity expansions"},
      {deep, "Document nested too deeply"},
  };
  // Each hostile text must give no document and put its reason in the first error.
  for (const auto& c : hostile) {
    WsdlParseResult result = ParseWsdl(c.text, "h.wsdl", kSchemaFolder);
    EXPECT_FALSE(result.document) << c.error;
    ASSERT_FALSE(result.errors.empty()) << c.error;
    EXPECT_NE(result.errors[0].message.find(c.error), std::string::npos)
        << result.errors[0].message;
  }

  // A schema that does not compile is reported; the rest of the model stays.
  WsdlParseResult broken = ParseWsdl(
      "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
      "xmlns:xsd='http://www.w3.org/2001/XMLSchema'><types><xsd:schema targetNamespace='urn:x'>"
      "<xsd:element name='e' type='xsd:nosuch'/><xsd:import namespace='urn:y' "
      "schemaLocation='file:///etc/passwd'/></xsd:schema></types><service name='s'/>"
      "</definitions>",
      "s.wsdl", kSchemaFolder);
  // A schema with an unknown type and an import of a local file still leaves a document with its
  // one service, alongside the errors.
  ASSERT_TRUE(broken.document);
  EXPECT_FALSE(broken.errors.empty());
  EXPECT_EQ(broken.document->Definitions().services.size(), 1u);
}

TEST(WsdlParseFailures, PrefixedNamesAreMatchedByNamespace) {
  InitXmlLibraries();
  // Elements in a namespace other than WSDL's are not read as WSDL, so the prefixed service is
  // ignored; the same names in no namespace are accepted.
  WsdlParseResult other =
      ParseWsdl("<w:definitions xmlns:w='urn:not-wsdl'><w:service name='s'/></w:definitions>",
                "o.wsdl", kSchemaFolder);
  ASSERT_TRUE(other.document);
  EXPECT_TRUE(other.document->Definitions().services.empty());
  WsdlParseResult plain =
      ParseWsdl("<definitions><service name='s'/></definitions>", "p.wsdl", kSchemaFolder);
  ASSERT_TRUE(plain.document);
  EXPECT_EQ(plain.document->Definitions().services.size(), 1u);
}

// Imported schemas are read through the thread's loader, their location
// taken against the WSDL's system id; a document from the network may not
// name a local file.
TEST(WsdlParseImports, LocationsAreReadAgainstTheDocumentThroughTheLoader) {
  InitXmlLibraries();
  struct Import {
    std::string systemId;
    std::string location;
    std::string read;  // what the loader is asked for; empty: nothing
  };
  // Relative locations resolve against the folder of the system id ("w/" plus "../q.xsd" gives
  // "q.xsd"); absolute paths stay as they are under a file system id and take the host of an http
  // one; a file URL inside an http document is refused.
  const Import imports[] = {
      {"/srv/w/svc.wsdl", "q.xsd", "/srv/w/q.xsd"},
      {"w/svc.wsdl", "../q.xsd", "q.xsd"},
      {"/srv/w/svc.wsdl", "/srv/other/q.xsd", "/srv/other/q.xsd"},
      {"http://h/w/svc.wsdl", "q.xsd", "http://h/w/q.xsd"},
      {"http://h/w/svc.wsdl", "/srv/q.xsd", "http://h/srv/q.xsd"},
      {"http://h/w/svc.wsdl", "file:///srv/q.xsd", ""},
  };
  for (const Import& import : imports) {
    std::vector<std::string> asked;
    // The loader records each URI and always returns the same small schema declaring Quote in
    // urn:q.
    XmlSourceLoader loader = [&asked](const std::string& uri, std::string& bytes, std::string&) {
      asked.push_back(uri);
      bytes =
          "<xsd:schema targetNamespace='urn:q' xmlns:xsd='http://www.w3.org/2001/XMLSchema'>"
          "<xsd:element name='Quote' type='xsd:string'/></xsd:schema>";
      return true;
    };
    // Installs this loader for the rest of the iteration, so ParseWsdl reads the import through
    // it.
    XmlSourceScope scope(loader);
    WsdlParseResult parsed = ParseWsdl(
        "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' xmlns:q='urn:q' "
        "xmlns:xsd='http://www.w3.org/2001/XMLSchema'><types><xsd:schema targetNamespace='urn:s'>"
        "<xsd:import namespace='urn:q' schemaLocation='" +
            import.location +
            "'/></xsd:schema></types><message name='m'><part name='p' element='q:Quote'/>"
            "</message></definitions>",
        import.systemId, kSchemaFolder);
    ASSERT_TRUE(parsed.document) << import.location;
    const WsdlMessage* message = parsed.document->FindMessage("m");
    ASSERT_NE(message, nullptr);
    // A refused import never reaches the loader, leaves the part unresolved so the message has no
    // parts, and is reported by its location.
    if (import.read.empty()) {
      EXPECT_TRUE(asked.empty()) << import.location;
      EXPECT_TRUE(message->parts.empty());
      ASSERT_FALSE(parsed.errors.empty());
      EXPECT_NE(parsed.errors[0].message.find("may not name " + import.location),
                std::string::npos)
          << parsed.errors[0].message;
      continue;
    }
    // Otherwise the loader is asked exactly once, for the resolved URI, and the part resolves to
    // Quote in urn:q.
    EXPECT_EQ(asked, std::vector<std::string>{import.read}) << import.location;
    for (const XmlMessage& error : parsed.errors) ADD_FAILURE() << error.message;
    ASSERT_EQ(message->parts.size(), 1u) << import.location;
    EXPECT_EQ(message->parts[0].element.name, "Quote");
    EXPECT_EQ(message->parts[0].element.targetNamespace, "urn:q");
  }
}

}  // namespace
