// Process-wide set-up of the XML, XSLT and schema libraries. Start-up calls
// InitXmlLibraries once before any page runs; later calls do nothing. After it,
// no document can make the libraries read a file or the network on its own:
// external entities are refused, and documents named by stylesheets
// (xsl:import, xsl:include, document()) are read only through the
// XmlSourceScope of the calling thread.
#pragma once

void InitXmlLibraries();
