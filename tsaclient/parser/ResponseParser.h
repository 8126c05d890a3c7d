#pragma once
// The common part of the portal's response parsers: a SAX handler on
// zvxml's hardened reader over an answer held in memory.
//
// The text of one element reaches a parser joined, as one string, however
// many pieces the reader delivered it in (references split it): text()
// runs at the next start or end tag, while the parser is still in the state
// in which the text arrived. A parser works in its constructor and is used
// by one thread at a time.

#include <zvtrace/trace.h>
#include <xercesc/sax/HandlerBase.hpp>

#include <memory>
#include <string>

namespace peltotsa::parser {

class ResponseParser : public xercesc::HandlerBase {
public:
    ~ResponseParser() override;
    ResponseParser(const ResponseParser&) = delete;
    ResponseParser& operator=(const ResponseParser&) = delete;

    void startDocument() override;
    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* const name) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;

    // The name after its prefix ("soapenv:Fault" -> "Fault").
    static std::string localName(const std::string& name);
    // True for text of white space only (or none).
    static bool blank(const std::string& text);

protected:
    explicit ResponseParser(zv::trace::LoggerPtr logger);

    // Parses `body` (its encoding detected by the reader) and calls the
    // hooks below. Returns the failure text: empty when the whole document
    // was read, otherwise a non-empty text carrying the reader's message.
    // Text gathered before a failure has been handed to text(). Never
    // throws for a bad body.
    std::string parse(const std::string& body, const char* sourceId);

    virtual void started() = 0;
    virtual void opened(const std::string& name, xercesc::AttributeList& attributes) = 0;
    virtual void text(const std::string& joined) = 0;
    virtual void closed(const std::string& name) = 0;

    const zv::trace::LoggerPtr& logger() const { return m_logger; }

    // A SOAP fault: an element named Fault under any prefix (or none) and
    // its faultcode, faultstring and detail. Text of white space only never
    // becomes one of them. Once a Fault has started, the flag stays set.
    bool hadFault() const { return m_inFault; }
    const std::string& faultCode() const { return m_faultCode; }
    const std::string& faultString() const { return m_faultString; }
    const std::string& faultDetail() const { return m_detail; }
    // The fault string, or a text naming the fault when it had none.
    std::string faultText() const;

private:
    void flush();

    enum class FaultField { None, Code, String, Detail };

    zv::trace::LoggerPtr m_logger;
    std::string m_pending;
    bool m_inFault = false;
    FaultField m_faultField = FaultField::None;
    std::string m_faultCode;
    std::string m_faultString;
    std::string m_detail;
};

// A token decoded from Base64 text: the bytes as an array the caller of
// getToken() takes over, or none.
class Token {
public:
    // Decodes `text` up to its first "=" or first character outside the
    // Base64 alphabet; text of white space only (or none) changes nothing.
    // A token stored earlier is released first.
    void store(const std::string& text, const zv::trace::LoggerPtr& logger);
    // Hands the bytes over (to be released with delete[]): null and length
    // 0 when none came or they were handed over before.
    unsigned char* release(int& length);
    // Drops the bytes stored.
    void clear();
    bool present() const { return m_bytes != nullptr; }

private:
    std::unique_ptr<unsigned char[]> m_bytes;
    int m_length = 0;
};

} // namespace peltotsa::parser
