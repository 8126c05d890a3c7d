#include "zvxml/SafeSax.h"
#include "zvplatform/files.h"
#include "zvplatform/protection.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

namespace zv::xml {

namespace {

// Our files have no use for entities beyond the predefined ones; this bounds
// what a planted file could make the parser expand.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

// Our XML files (configuration, catalogues of texts) are some KiB.
constexpr std::size_t kMaxFile = 16u << 20;

} // namespace

std::string toUtf8(const XMLCh* text, XMLSize_t length)
{
    if (text == nullptr || length == 0) {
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
                        const log4cxx::LoggerPtr& logger)
{
    try {
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);

        xercesc::SAXParser parser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
        parser.setValidationScheme(xercesc::SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setEntityResolver(&handler);
        parser.setSecurityManager(&security);
        parser.setDocumentHandler(&handler);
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
            LOG4CXX_FATAL(logger, "fatal parsing error");
            LOG4CXX_ERROR(logger, readError);
            return false;
        }
        xercesc::TranscodeFromStr name(reinterpret_cast<const XMLByte*>(path.data()), path.size(), "UTF-8");
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(content.text.data()), content.text.size(),
                                          name.str());
        parser.parse(source);
        if (!reachedEnd) {
            LOG4CXX_FATAL(logger, "fatal parsing error");
            LOG4CXX_ERROR(logger, path << ": the parse stopped before the end of the file");
            return false;
        }
        return true;
    } catch (const xercesc::XMLException& e) {
        LOG4CXX_FATAL(logger, "Error during initialization! :\n" << toUtf8(e.getMessage()));
    } catch (const xercesc::SAXParseException& e) {
        LOG4CXX_FATAL(logger, "fatal parsing error");
        LOG4CXX_ERROR(logger, path << ":" << e.getLineNumber() << ":" << e.getColumnNumber() << ": "
                                   << toUtf8(e.getMessage()));
    } catch (const xercesc::SAXException& e) {
        LOG4CXX_FATAL(logger, "fatal parsing error");
        LOG4CXX_ERROR(logger, path << ": " << toUtf8(e.getMessage()));
    } catch (...) {
        LOG4CXX_FATAL(logger, "fatal parsing error");
    }
    return false;
}

void refuseEntity(const XMLCh* systemId, const std::string& path, const log4cxx::LoggerPtr& logger)
{
    const std::string what = toUtf8(systemId);
    LOG4CXX_ERROR(logger, "refusing the external entity " << what << " in " << path);
    throw xercesc::SAXException(("external entity refused: " + what).c_str());
}

} // namespace zv::xml
