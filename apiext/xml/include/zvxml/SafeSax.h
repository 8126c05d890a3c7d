#pragma once
// Reading an XML file that is untrusted input with a SAX handler: no
// external entity, external DTD or network resource is ever fetched, the
// path is never taken for a URL, entity expansion is bounded, and a parse
// counts as successful only when the end of the document was reached.
//
// The caller has initialised Xerces-C.

#include <log4cxx/logger.h>
#include <xercesc/sax/HandlerBase.hpp>

#include <string>

namespace zv::xml {

// Xerces text as UTF-8; empty for a null pointer.
std::string toUtf8(const XMLCh* text, XMLSize_t length);
std::string toUtf8(const XMLCh* text);

// Parses the local file `path` (UTF-8) with `handler` as document handler
// and entity resolver; the parser itself resolves no entity, so every
// external one reaches `handler.resolveEntity`, which is meant to call
// refuseEntity. The first fatal error ends the parse. `reachedEnd` is the
// flag that the handler's endDocument sets: the parse succeeded only when it
// holds afterwards (a parse can stop early without an error, at the bound of
// entity expansion). Every failure is traced to `logger`, naming `path`.
bool parseUntrustedFile(const std::string& path, xercesc::HandlerBase& handler, const bool& reachedEnd,
                        const log4cxx::LoggerPtr& logger);

// Traces the refusal of the external entity `systemId` met in `path` and
// throws the SAXException that ends the parse.
[[noreturn]] void refuseEntity(const XMLCh* systemId, const std::string& path, const log4cxx::LoggerPtr& logger);

} // namespace zv::xml
