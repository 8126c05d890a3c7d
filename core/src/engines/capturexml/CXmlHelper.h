#pragma once
// A small subset of XPath over one XML text by plain text search, without
// a document tree and without an XML library. Release files of the capture
// software are written against exactly this reader, so its quirks are its
// contract:
//   - comments are removed before any search ("<!--" without an end
//     removes the rest of the text);
//   - an element is found by the text "<NAME>" or, only when that text
//     does not occur at all from the search position, "<NAME " (one
//     blank); a name followed by a tab or a line break is not found;
//   - an element ends at the first "</NAME>", so one nested in an element
//     of the same name ends the outer one early; "<NAME .../>" is a whole
//     element with empty content;
//   - an attribute is found as the plain text of its name anywhere from
//     the search position (the step "@ID" finds the end of "DOCID"), then
//     the first "=" after it; a value in double quotes runs to the next
//     double quote, any other to the first blank, tab, CR, LF or ">";
//   - names and prefixes are compared as case-sensitive text; entities,
//     character references, CDATA and processing instructions are text;
//   - only the first element of the first step and of every inner step is
//     followed; the elements of the last element step (or of the step
//     before an attribute step) are enumerated in text order;
//   - an XPath of fewer than two steps matches nothing.
// Status of the last operation that sets it: 0 found, 1 the file could not
// be opened, 3 not found. No operation throws on malformed text.

#include "zorvalis/config/entities/CXpathDescriptor.h"

#include <cstddef>
#include <string>
#include <string_view>

class CXmlHelper {
public:
    static constexpr int kFound = 0;
    static constexpr int kNotOpened = 1;
    static constexpr int kNotFound = 3;
    // Files larger than this are not read (status 1).
    static constexpr std::size_t kReadLimit = std::size_t{64} << 20;

    explicit CXmlHelper(std::string text = {});
    virtual ~CXmlHelper() = default;

    // Replaces the text by the file's lines, each followed by "\n\r" (a
    // CR LF pair and a lone LF both end a line), then strips comments.
    // 0 read, 1 the file could not be opened or read (text unchanged).
    int Load(const std::string& path);
    // The text Load makes of a file's bytes.
    static std::string FromFileContent(std::string_view content);

    void StripComments();
    std::string FindElement(const std::string& name);
    std::string NextElement();
    std::string GetAttribute(const std::string& step);
    std::string GetElementName() const;
    std::string GetText();

    int CountNodes(const Zorvalis::Configuration::CXpathDescriptor* xpath);
    int Evaluate(const Zorvalis::Configuration::CXpathDescriptor* xpath);
    std::string GetNodeValue(const Zorvalis::Configuration::CXpathDescriptor* xpath, int index, bool whole);

    int GetStatus() const { return status_; }
    const std::string& GetXmlText() const { return text_; }

private:
    // The walk shared by CountNodes (counting every match) and GetNodeValue
    // (up to the match `index`).
    std::string Walk(const Zorvalis::Configuration::CXpathDescriptor& xpath, bool counting, int index, bool whole,
                     int& count);

    std::string text_;
    int status_ = kFound;
    std::size_t position_ = 0;
    std::string elementName_;
};
