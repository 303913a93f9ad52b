// Every error name the engine reports, defined once. Each names a row of the
// shipped "ErrorMessages.db" (field "Name") whose message the report shows;
// a data test reads this header and checks that every name has a row. A new
// error gets its constant here and its row in the table.
#pragma once

inline constexpr const char kErrBadPassword[] = "BadPassword";
inline constexpr const char kErrBadSuffix[] = "BadSuffix";
inline constexpr const char kErrCaseValueNotFound[] = "CaseValueNotFound";
inline constexpr const char kErrDeadlock[] = "Deadlock";
inline constexpr const char kErrEMailNotCreated[] = "EMailNotCreated";
inline constexpr const char kErrIfNotFound[] = "IfNotFound";
inline constexpr const char kErrInterpretationLimit[] = "InterpretationLimit";
inline constexpr const char kErrLowRAM[] = "LowRAM";
inline constexpr const char kErrMissingClosure[] = "MissingClosure";
inline constexpr const char kErrNestingTooDeep[] = "NestingTooDeep";
inline constexpr const char kErrNoGroupChecker[] = "NoGroupChecker";
inline constexpr const char kErrPrefsNotSaved[] = "PrefsNotSaved";
inline constexpr const char kErrQuitFeedback[] = "QuitFeedback";
inline constexpr const char kErrRequiredField[] = "RequiredField";
inline constexpr const char kErrRequiredParam[] = "RequiredParam";
inline constexpr const char kErrSwitchNotFound[] = "SwitchNotFound";
inline constexpr const char kErrSwitchValueNotFound[] = "SwitchValueNotFound";
inline constexpr const char kErrTCPConnect[] = "TCPConnect";
inline constexpr const char kErrTemplateNotFound[] = "TemplateNotFound";
inline constexpr const char kErrUnexpectedClosure[] = "UnexpectedClosure";
inline constexpr const char kErrWSDLBOUNDMESSAGEPARTS[] = "WSDLBOUNDMESSAGEPARTS";
inline constexpr const char kErrWSDLENCODINGSTYLES[] = "WSDLENCODINGSTYLES";
inline constexpr const char kErrWSDLMIMEFORMATALTERNATIVES[] = "WSDLMIMEFORMATALTERNATIVES";
inline constexpr const char kErrWSDLMIMEMULTIPARTRELATEDPARTS[] = "WSDLMIMEMULTIPARTRELATEDPARTS";
inline constexpr const char kErrWSDLMSGBINDINGPROTOCOLDATA[] = "WSDLMSGBINDINGPROTOCOLDATA";
inline constexpr const char kErrWSDLMsgBindingSpecs[] = "WSDLMsgBindingSpecs";
inline constexpr const char kErrWSDLMsgPartSpec[] = "WSDLMsgPartSpec";
inline constexpr const char kErrWSDLMSGPARTSPECS[] = "WSDLMSGPARTSPECS";
inline constexpr const char kErrWSDLMSGSPEC[] = "WSDLMSGSPEC";
inline constexpr const char kErrWSDLOPBINDINGSPECS[] = "WSDLOPBINDINGSPECS";
inline constexpr const char kErrWSDLOpProtocolData[] = "WSDLOpProtocolData";
inline constexpr const char kErrWSDLParse[] = "WSDLParse";
inline constexpr const char kErrWSDLPORTBINDINGPROTOCOLDATA[] = "WSDLPORTBINDINGPROTOCOLDATA";
inline constexpr const char kErrWSDLPORTBINDINGSPEC[] = "WSDLPORTBINDINGSPEC";
inline constexpr const char kErrWSDLPORTSPECS[] = "WSDLPORTSPECS";
inline constexpr const char kErrWSDLSOAPBODY[] = "WSDLSOAPBODY";
inline constexpr const char kErrWSDLSOAPHEADERFAULTS[] = "WSDLSOAPHEADERFAULTS";
inline constexpr const char kErrWSDLSOAPHEADERS[] = "WSDLSOAPHEADERS";
inline constexpr const char kErrWSDLSrvcSpecs[] = "WSDLSrvcSpecs";
inline constexpr const char kErrWXSDAttrSpecs[] = "WXSDAttrSpecs";
inline constexpr const char kErrXMLCreateNode[] = "XMLCreateNode";
inline constexpr const char kErrXMLNode[] = "XMLNode";
inline constexpr const char kErrXMLNodeAttributes[] = "XMLNodeAttributes";
inline constexpr const char kErrXMLNodes[] = "XMLNodes";
inline constexpr const char kErrXMLParse[] = "XMLParse";
inline constexpr const char kErrXSDAnySpec[] = "XSDAnySpec";
inline constexpr const char kErrXSDContentSpec[] = "XSDContentSpec";
inline constexpr const char kErrXSDContentSpecNodes[] = "XSDContentSpecNodes";
inline constexpr const char kErrXSDEltSpec[] = "XSDEltSpec";
inline constexpr const char kErrXSDSTFACETS[] = "XSDSTFACETS";
inline constexpr const char kErrXSDTypeSpec[] = "XSDTypeSpec";
inline constexpr const char kErrXSLStyleSheet[] = "XSLStyleSheet";
inline constexpr const char kErrXSLT[] = "XSLT";
