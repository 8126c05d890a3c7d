#pragma once
// The six parsers of the portal's answers, one per portal operation. Each
// reads the answer's body in its constructor (never throwing for a bad
// body) and keeps what the engines read through its getters. A body that
// is no well-formed XML gives a non-empty failure text carrying the XML
// reader's message, in the parser's error text or fault string.
//
// Text of white space only (indentation between elements) never becomes an
// error or fault text. Numbers are read as atoi reads them, clamped to the
// int range. Tokens are the Base64 text of their element decoded up to its
// first "=" or first character outside the alphabet; the caller of
// getToken() takes the bytes over and releases them with delete[]; a token
// not taken is released with the parser.

#include "ResponseParser.h"

#include <string>

namespace peltotsa::parser {

// First generation, checkZugang.
class AccountCheckParser : public ResponseParser {
public:
    explicit AccountCheckParser(std::string body);
    ~AccountCheckParser() override;

    // Empty only when a checkZugangReturn element without text came (the
    // account is accepted). Otherwise its text, the failure text, the fault
    // string of a SOAP fault, or "no checkZugangReturn in the answer".
    std::string getError() const;

protected:
    void started() override;
    void opened(const std::string& name, xercesc::AttributeList& attributes) override;
    void text(const std::string& joined) override;
    void closed(const std::string& name) override;

private:
    std::string m_error;
    int m_inside = 0;
    bool m_answered = false;
    std::string m_failure;
};

// First generation, getKontoTSAnzahl.
class AccountInfoParser : public ResponseParser {
public:
    explicit AccountInfoParser(std::string body);
    ~AccountInfoParser() override;

    // The failure text, the fault string of a SOAP fault, the last text
    // outside multiRef, or "no multiRef in the answer" when none of them
    // and no multiRef came; empty otherwise.
    std::string getError() const;
    // The number in multiRef; 0 when none came.
    int getCredits() const { return m_credits; }

protected:
    void started() override;
    void opened(const std::string& name, xercesc::AttributeList& attributes) override;
    void text(const std::string& joined) override;
    void closed(const std::string& name) override;

private:
    enum class State { ErrorText, Credits };
    int m_credits = 0;
    std::string m_error;
    State m_state = State::ErrorText;
    bool m_answered = false;
    std::string m_failure;
};

// First generation, doStamp.
class StampResponseParser : public ResponseParser {
public:
    explicit StampResponseParser(std::string body);
    ~StampResponseParser() override;

    // The failure text, the fault string of a SOAP fault, else the text of
    // the error element (empty when none came).
    std::string getError() const;
    // The bytes of the signature element, handed over (see above); none
    // when the answer could not be read to its end, since a token cut by
    // the failure would pass for a whole one.
    unsigned char* getToken(int& length);

protected:
    void started() override;
    void opened(const std::string& name, xercesc::AttributeList& attributes) override;
    void text(const std::string& joined) override;
    void closed(const std::string& name) override;

private:
    enum class State { None, Error, Signature };
    std::string m_error;
    Token m_token;
    State m_state = State::None;
    std::string m_failure;
};

// Second generation, test.
class TestParser : public ResponseParser {
public:
    explicit TestParser(std::string body);
    ~TestParser() override;

    // The text of testReturn as gathered (also before a failure).
    std::string getTestResult() const { return m_result; }
    // Whether the answer failed: empty when a testReturn came in a
    // document read to its end without a SOAP fault; otherwise the
    // reader's failure text, the fault's text, or that no testReturn came.
    std::string getFailure() const;

protected:
    void started() override;
    void opened(const std::string& name, xercesc::AttributeList& attributes) override;
    void text(const std::string& joined) override;
    void closed(const std::string& name) override;

private:
    std::string m_result;
    int m_inside = 0;
    bool m_answered = false;
    std::string m_failure;
};

// Second generation, balance.
class BalanceParser : public ResponseParser {
public:
    explicit BalanceParser(std::string body);
    ~BalanceParser() override;

    // The number in balanceReturn; 0 when none came.
    int getBalance() const { return m_balance; }
    // Whether a balanceReturn element came.
    bool hasBalance() const { return m_answered; }
    std::string getFaultCode() const { return faultCode(); }
    // The failure text, else the fault string.
    std::string getFaultString() const;
    std::string getDetail() const { return faultDetail(); }
    bool isFault() const { return hadFault(); }

protected:
    void started() override;
    void opened(const std::string& name, xercesc::AttributeList& attributes) override;
    void text(const std::string& joined) override;
    void closed(const std::string& name) override;

private:
    enum class State { None, Balance };
    int m_balance = -1;
    State m_state = State::None;
    bool m_answered = false;
    std::string m_failure;
};

// Second generation, sha256_timestamp.
class TimestampResponseParser : public ResponseParser {
public:
    explicit TimestampResponseParser(std::string body);
    ~TimestampResponseParser() override;

    std::string getFaultCode() const { return faultCode(); }
    // The failure text, else the fault string.
    std::string getFaultString() const;
    std::string getDetail() const { return faultDetail(); }
    bool isFault() const { return hadFault(); }
    // The bytes of sha256_timestampReturn typed xsd:base64Binary, handed
    // over (see above); none when the answer could not be read to its end.
    unsigned char* getToken(int& length);

protected:
    void started() override;
    void opened(const std::string& name, xercesc::AttributeList& attributes) override;
    void text(const std::string& joined) override;
    void closed(const std::string& name) override;

private:
    enum class State { None, Token };
    Token m_token;
    State m_state = State::None;
    std::string m_failure;
};

} // namespace peltotsa::parser
