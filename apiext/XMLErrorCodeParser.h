#pragma once
// The SAX reader of the error-code catalogue file. It appends each complete
// "error-description" inside an "errorcodes" element to its target catalogue;
// element names are compared exactly, attributes are ignored.
//
// The file comes from the application home, yet it is read as untrusted
// input: no external entity, external DTD or network resource is ever
// fetched, a path is never taken for a URL, and a document type that
// declares entities or a text longer than zv::xml::kMaxElementText
// characters fails the parse.

#include <zvxml/Reader.h>

#include <memory>
#include <string>
#include <string_view>

namespace peltoapi::core {

class ErrorCode;
class XMLErrorCodeResolver;

class XMLErrorCodeParser {
public:
    XMLErrorCodeParser() = default;
    XMLErrorCodeParser(const XMLErrorCodeParser&) = delete;
    XMLErrorCodeParser& operator=(const XMLErrorCodeParser&) = delete;
    ~XMLErrorCodeParser();

    // Reads `path` into `target` (not owned). `status` tells the outcome:
    // "File does not exist", "XML parse error" or "ErrorCode parsing
    // succeeded". True when the file exists and was read to its end.
    bool read(const std::string& path, XMLErrorCodeResolver* target, std::string& status);

    // The events of the parse (zvxml/Reader.h).
    void characters(std::string_view text);
    void endElement(const std::string& element);
    void startElement(const std::string& element, const zv::xml::Attributes& attributes);

    // "FATAL" 4, "ERROR" 3, "WARNING" 2, compared without regard to case and
    // without trimming; anything else 1.
    static int DecodeSeverity(const std::string& text);
    // Leading white space and a sign, then digits up to the first non-digit;
    // no digit gives 0. Values beyond int are clamped.
    static int decodeId(const std::string& text);

private:
    enum Marker {
        NoMarker = 0,
        InCatalogue = 1,
        InEntry = 10,
        FieldId = 20,
        FieldSeverity = 21,
        FieldShort = 22,
        FieldFull = 23,
    };

    bool existsFile() const;
    void parseErrorCodes();

    int m_outer = NoMarker;
    int m_entry = NoMarker;
    int m_field = NoMarker;
    std::string m_path;
    XMLErrorCodeResolver* m_target = nullptr;
    std::unique_ptr<ErrorCode> m_current;
    std::string m_text;
    bool m_success = false;
};

} // namespace peltoapi::core
