#include "zvxml/SafeSax.h"
#include "zvplatform/files.h"
#include "zvplatform/protection.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace zv::xml {

namespace {

// Our files have no use for entities beyond the predefined ones; this bounds
// what a planted file could make the parser expand.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

// Our XML files (configuration, catalogues of texts) are some KiB.
constexpr std::size_t kMaxFile = 16u << 20;

// Xerces-C from the first use until this library is unloaded. Xerces-C
// counts its initialisations, so other libraries of the process that do
// the same are not disturbed.
class XmlLibrary {
public:
    XmlLibrary()
    {
        try {
            xercesc::XMLPlatformUtils::Initialize();
            initialised_ = true;
        } catch (...) {
            // Without an initialised XML library nothing can be parsed;
            // every parse then reports its own failure.
        }
    }
    ~XmlLibrary()
    {
        if (initialised_) xercesc::XMLPlatformUtils::Terminate();
    }
    XmlLibrary(const XmlLibrary&) = delete;
    XmlLibrary& operator=(const XmlLibrary&) = delete;

    bool initialised() const { return initialised_; }

private:
    bool initialised_ = false;
};

bool xmlLibraryReady()
{
    static const XmlLibrary library;
    return library.initialised();
}

// The parser with our refusals built in: it sees every entity declaration
// and every piece of text before the handler does.
class GuardedParser : public xercesc::SAXParser {
public:
    explicit GuardedParser(std::size_t maxElementText)
        : SAXParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr), maxElementText_(maxElementText)
    {
    }

    void entityDecl(const xercesc::DTDEntityDecl& decl, const bool isPEDecl, const bool isIgnored) override
    {
        (void)isIgnored;
        fail(std::string("the document type declares the ") + (isPEDecl ? "parameter " : "") + "entity \"" +
             toUtf8(decl.getName()) + "\"; entity declarations are not accepted");
    }

    void startElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t attributeCount,
                      const bool isEmpty, const bool isRoot) override
    {
        // An empty element ends inside this call, without endElement.
        if (!isEmpty) {
            open_.push_back({&decl, 0});
        }
        SAXParser::startElement(decl, urlId, prefix, attributes, attributeCount, isEmpty, isRoot);
    }

    void endElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const prefix) override
    {
        if (!open_.empty()) {
            open_.pop_back();
        }
        SAXParser::endElement(decl, urlId, isRoot, prefix);
    }

    void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override
    {
        count(length);
        SAXParser::docCharacters(chars, length, cdataSection);
    }

    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override
    {
        count(length);
        SAXParser::ignorableWhitespace(chars, length, cdataSection);
    }

private:
    struct OpenElement {
        const xercesc::XMLElementDecl* decl;
        std::size_t text;
    };

    void count(XMLSize_t length)
    {
        if (open_.empty()) {
            return;
        }
        OpenElement& current = open_.back();
        if (length > maxElementText_ - current.text) {
            fail("the text of the element \"" + toUtf8(current.decl->getFullName()) + "\" is longer than " +
                 std::to_string(maxElementText_) + " characters");
        }
        current.text += length;
    }

protected:
    [[noreturn]] void fail(const std::string& message) const
    {
        const xercesc::TranscodeFromStr text(reinterpret_cast<const XMLByte*>(message.data()), message.size(),
                                             "UTF-8");
        const xercesc::Locator* where = getScanner().getLocator();
        if (where != nullptr) {
            throw xercesc::SAXParseException(text.str(), *where);
        }
        throw xercesc::SAXException(text.str());
    }

private:
    std::size_t maxElementText_;
    std::vector<OpenElement> open_;
};

// A parser on which we register a document handler only: it reports the end
// of the document itself. The documents it reads are answers of peers
// (SOAP forbids a document type there), so it refuses any document type
// declaration: one naming an external subset it would not load would leave
// undeclared entity references standing for nothing.
class EndTrackingParser : public GuardedParser {
public:
    using GuardedParser::GuardedParser;

    void doctypeDecl(const xercesc::DTDElementDecl& root, const XMLCh* const publicId, const XMLCh* const systemId,
                     const bool hasIntSubset, const bool hasExtSubset) override
    {
        (void)root, (void)publicId, (void)systemId, (void)hasIntSubset, (void)hasExtSubset;
        fail("a document type declaration is not accepted");
    }

    void endDocument() override
    {
        GuardedParser::endDocument();
        reachedEnd_ = true;
    }

    bool reachedEnd() const { return reachedEnd_; }

private:
    bool reachedEnd_ = false;
};

// Resolver, DTD handler and error handler of the in-memory variant. Without
// an error handler Xerces-C 3.2 ends a parse at a fatal error without a
// word; this one turns every error into the exception that ends the parse
// and carries the parser's message. External entities are refused here.
class Guard : public xercesc::HandlerBase {
public:
    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override
    {
        (void)publicId;
        throw xercesc::SAXException(("external entity refused: " + toUtf8(systemId)).c_str());
    }
    void error(const xercesc::SAXParseException& e) override { throw e; }
    void fatalError(const xercesc::SAXParseException& e) override { throw e; }
};

std::string located(const xercesc::SAXParseException& e)
{
    return std::to_string(e.getLineNumber()) + ":" + std::to_string(e.getColumnNumber()) + ": " +
           toUtf8(e.getMessage());
}

} // namespace

bool initialiseXml(const zv::trace::LoggerPtr& logger)
{
    if (xmlLibraryReady()) return true;
    ZV_TRACE_FATAL(logger, "Error during initialization of the XML library");
    return false;
}

std::string toUtf8(const XMLCh* text, XMLSize_t length)
{
    if (text == nullptr || length == 0 || !xmlLibraryReady()) {
        return {};
    }
    xercesc::TranscodeToStr utf8(text, length, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

std::string toUtf8(const XMLCh* text)
{
    return toUtf8(text, text != nullptr ? xercesc::XMLString::stringLen(text) : 0);
}

bool parseUntrustedFile(const std::string& path, xercesc::HandlerBase& handler, const bool& reachedEnd,
                        const zv::trace::LoggerPtr& logger, std::size_t maxElementText)
{
    if (!initialiseXml(logger)) return false;
    try {
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);

        GuardedParser parser(maxElementText);
        parser.setValidationScheme(xercesc::SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setEntityResolver(&handler);
        parser.setSecurityManager(&security);
        parser.setDocumentHandler(&handler);
        // Only with a DTD handler does the parser report the declarations
        // of the document type, which entityDecl refuses.
        parser.setDTDHandler(&handler);
        // No error handler: the first fatal error ends the parse with an
        // exception.

        // Read by the bounded reader, which takes a regular file only (a FIFO
        // in its place fails at once); the parser never opens a path or URL.
        // Older configuration files may hold passwords in clear text.
        struct WipedText {
            std::string text;
            ~WipedText() { zv::platform::wipe(text); }
        } content;
        std::string readError;
        if (!zv::platform::readFile(path, kMaxFile, content.text, &readError)) {
            ZV_TRACE_FATAL(logger, "fatal parsing error");
            ZV_TRACE_ERROR(logger, readError);
            return false;
        }
        xercesc::TranscodeFromStr name(reinterpret_cast<const XMLByte*>(path.data()), path.size(), "UTF-8");
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(content.text.data()), content.text.size(),
                                          name.str());
        parser.parse(source);
        if (!reachedEnd) {
            ZV_TRACE_FATAL(logger, "fatal parsing error");
            ZV_TRACE_ERROR(logger, path << ": the parse stopped before the end of the file");
            return false;
        }
        return true;
    } catch (const xercesc::XMLException& e) {
        ZV_TRACE_FATAL(logger, "Error during initialization! :\n" << toUtf8(e.getMessage()));
    } catch (const xercesc::SAXParseException& e) {
        ZV_TRACE_FATAL(logger, "fatal parsing error");
        ZV_TRACE_ERROR(logger, path << ":" << e.getLineNumber() << ":" << e.getColumnNumber() << ": "
                                   << toUtf8(e.getMessage()));
    } catch (const xercesc::SAXException& e) {
        ZV_TRACE_FATAL(logger, "fatal parsing error");
        ZV_TRACE_ERROR(logger, path << ": " << toUtf8(e.getMessage()));
    } catch (...) {
        ZV_TRACE_FATAL(logger, "fatal parsing error");
    }
    return false;
}

bool parseUntrustedText(std::string_view text, const std::string& sourceId, xercesc::DocumentHandler& handler,
                        std::string& error, const zv::trace::LoggerPtr& logger, std::size_t maxElementText)
{
    error.clear();
    if (!initialiseXml(logger)) {
        error = "the XML library cannot be initialised";
        return false;
    }
    try {
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);
        Guard guard;

        EndTrackingParser parser(maxElementText);
        parser.setValidationScheme(xercesc::SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setEntityResolver(&guard);
        parser.setSecurityManager(&security);
        parser.setDocumentHandler(&handler);
        // Only with a DTD handler does the parser report the declarations
        // of the document type, which entityDecl refuses.
        parser.setDTDHandler(&guard);
        parser.setErrorHandler(&guard);

        const xercesc::TranscodeFromStr name(reinterpret_cast<const XMLByte*>(sourceId.data()), sourceId.size(),
                                             "UTF-8");
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), name.str());
        parser.parse(source);
        if (!parser.reachedEnd()) {
            error = "the parse stopped before the end of the document";
        }
    } catch (const xercesc::SAXParseException& e) {
        error = located(e);
    } catch (const xercesc::SAXException& e) {
        error = toUtf8(e.getMessage());
    } catch (const xercesc::XMLException& e) {
        error = toUtf8(e.getMessage());
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the XML library failed";
    }
    if (error.empty()) {
        return true;
    }
    error = "XML parse error: " + error;
    ZV_TRACE_ERROR(logger, sourceId << ": " << error);
    return false;
}

void refuseEntity(const XMLCh* systemId, const std::string& path, const zv::trace::LoggerPtr& logger)
{
    const std::string what = toUtf8(systemId);
    ZV_TRACE_ERROR(logger, "refusing the external entity " << what << " in " << path);
    throw xercesc::SAXException(("external entity refused: " + what).c_str());
}

UntrustedFileHandler::UntrustedFileHandler(std::string path, zv::trace::LoggerPtr logger)
    : path_(std::move(path)), logger_(std::move(logger))
{
}

bool UntrustedFileHandler::parse(std::size_t maxElementText)
{
    reachedEnd_ = false;
    return parseUntrustedFile(path_, *this, reachedEnd_, logger_, maxElementText);
}

xercesc::InputSource* UntrustedFileHandler::resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId)
{
    refuseEntity(systemId, path_, logger_);
}

} // namespace zv::xml
