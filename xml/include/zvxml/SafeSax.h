#pragma once
// Reading an XML file that is untrusted input with a SAX handler: no
// external entity, external DTD or network resource is ever fetched, the
// path is never taken for a URL, a document type declaration that declares
// entities is refused (none of our formats needs one, and an internal
// entity referenced many times multiplies the text the handler receives),
// the text directly inside one element is bounded, and a parse counts as
// successful only when the end of the document was reached.
//
// Libraries that should not bind Xerces-C at load read files through
// Reader.h instead, which runs this code in a module loaded on first use.
//
// The functions below initialise Xerces-C the first time one of them is
// called; it is ended when the library that links this code is unloaded
// (or the process ends). A program that only loads our libraries pays
// nothing for the XML library until it reads XML.

#include "zvxml/Reader.h"

#include <zvtrace/trace.h>
#include <xercesc/sax/HandlerBase.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::xml {

// Initialises Xerces-C for this library, once (later calls only look);
// false, traced to `logger`, when it cannot be initialised. The parse
// functions and toUtf8 call it themselves; code that uses Xerces-C on its
// own outside a parse calls it first.
bool initialiseXml(const zv::trace::LoggerPtr& logger);

// Xerces text as UTF-8; empty for a null pointer.
std::string toUtf8(const XMLCh* text, XMLSize_t length);
std::string toUtf8(const XMLCh* text);

// Parses the local file `path` (UTF-8) with `handler` as document handler
// and entity resolver; the parser itself resolves no entity, so every
// external one reaches `handler.resolveEntity`, which is meant to call
// refuseEntity. The first fatal error ends the parse, and so do an entity
// declaration and an element whose own text exceeds `maxElementText`
// characters (the handler never sees more of it than that). `reachedEnd`
// is the flag that the handler's endDocument sets: the parse succeeded only
// when it holds afterwards. Every failure is traced to `logger`, naming
// `path`.
bool parseUntrustedFile(const std::string& path, xercesc::HandlerBase& handler, const bool& reachedEnd,
                        const zv::trace::LoggerPtr& logger, std::size_t maxElementText = kMaxElementText);

// The same guarantees for a document held in memory (`text`, whose
// encoding the parser detects), such as the body of a network answer.
// `handler` is only the document handler: entities are refused and errors
// caught inside, so the handler needs no resolver or error handler of its
// own. A document type declaration of any kind is refused. True when the
// end of the document was reached; otherwise `error`
// holds a non-empty text that carries the parser's message (with line and
// column where it has them), and the failure is traced to `logger` under
// the name `sourceId`. Never throws for bad input.
bool parseUntrustedText(std::string_view text, const std::string& sourceId, xercesc::DocumentHandler& handler,
                        std::string& error, const zv::trace::LoggerPtr& logger,
                        std::size_t maxElementText = kMaxElementText);

// Traces the refusal of the external entity `systemId` met in `path` and
// throws the SAXException that ends the parse.
[[noreturn]] void refuseEntity(const XMLCh* systemId, const std::string& path, const zv::trace::LoggerPtr& logger);

// The base of a SAX handler that reads one untrusted file: it refuses every
// external entity and records that the end of the document was reached.
// Derived handlers add the element callbacks.
class UntrustedFileHandler : public xercesc::HandlerBase {
public:
    UntrustedFileHandler(std::string path, zv::trace::LoggerPtr logger);

    // Parses the file with this handler as parseUntrustedFile does.
    bool parse(std::size_t maxElementText = kMaxElementText);

    xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;
    void startDocument() override {}
    void endDocument() override { reachedEnd_ = true; }

protected:
    const std::string& path() const { return path_; }

private:
    std::string path_;
    zv::trace::LoggerPtr logger_;
    bool reachedEnd_ = false;
};

} // namespace zv::xml
