/*
 * Turns the portal's SOAP answers into values, tokens and error texts. Each parser's constructor
 * runs the whole parse, and the base class calls the hooks meanwhile: started() resets the state,
 * opened() switches it on a known element name, text() files the joined text by that state, and
 * closed() resets it at whichever end tag comes next. The results are therefore complete when the
 * constructor ends, and the getters only choose among them, a reader failure outranking a fault or
 * a gathered error text.
 */
#include "Parsers.h"

#include <zvxml/SafeSax.h>
#include <xercesc/sax/AttributeList.hpp>
#include <zvxml/Values.h>

#include <utility>

namespace peltotsa::parser {

namespace {
zv::trace::LoggerPtr loggerOf(const char* name)
{
    return zv::trace::getLogger(std::string("peltotsa.parser.") + name);
}
} // namespace

// ---- AccountCheckParser

AccountCheckParser::AccountCheckParser(std::string body) : ResponseParser(loggerOf("AccountCheckParser"))
{
    ZV_TRACE_DEBUG(logger(), "creating a new AccountCheckParser");
    // The hooks are virtual and run inside this call. That works because the base and the members
    // are already constructed here; overrides in a class derived further would not be reached.
    m_failure = parse(body, "soapresponse");
}

AccountCheckParser::~AccountCheckParser() { ZV_TRACE_DEBUG(logger(), "destroying the AccountCheckParser"); }

std::string AccountCheckParser::getError() const
{
    if (!m_failure.empty()) return m_failure;
    // Tested before the fault: once checkZugangReturn has come, its text alone decides, and an
    // empty one means acceptance.
    if (m_answered) return m_error;
    if (hadFault()) return faultText();
    return "no checkZugangReturn in the answer";
}

void AccountCheckParser::started() { m_inside = 0; }

void AccountCheckParser::opened(const std::string& name, xercesc::AttributeList&)
{
    if (name == "checkZugangReturn") {
        m_inside = 1;
        m_answered = true;
    }
}

void AccountCheckParser::text(const std::string& joined)
{
    if (m_inside == 1 && !blank(joined)) m_error = joined;
}

// The end tag of a nested child also ends the collecting, so later text inside checkZugangReturn
// is ignored.
void AccountCheckParser::closed(const std::string&) { m_inside = 0; }

// ---- AccountInfoParser

AccountInfoParser::AccountInfoParser(std::string body) : ResponseParser(loggerOf("AccountInfoParser"))
{
    ZV_TRACE_INFO(logger(), "creating a new AccountInfoParser");
    m_failure = parse(body, "soapresponse");
    ZV_TRACE_INFO(logger(), "error=" << getError());
    ZV_TRACE_INFO(logger(), "credits=" << m_credits);
}

AccountInfoParser::~AccountInfoParser() { ZV_TRACE_INFO(logger(), "destroying the AccountInfoParser"); }

std::string AccountInfoParser::getError() const
{
    if (!m_failure.empty()) return m_failure;
    if (hadFault()) return faultText();
    // With a multiRef seen, an empty m_error is returned as success; without one, the fallback
    // below keeps the result from being empty.
    if (!m_error.empty() || m_answered) return m_error;
    return "no multiRef in the answer";
}

void AccountInfoParser::started()
{
    // Starting in ErrorText means that text of an element with any other name also counts as an
    // error text, not just that of "error".
    m_state = State::ErrorText;
    m_credits = 0;
}

void AccountInfoParser::opened(const std::string& name, xercesc::AttributeList&)
{
    if (name == "multiRef") {
        m_state = State::Credits;
        m_answered = true;
    } else if (name == "error") {
        m_state = State::ErrorText;
    }
}

void AccountInfoParser::text(const std::string& joined)
{
    if (m_state == State::Credits) {
        // Blank text is decoded too, and the last text wins: in a multiRef holding indentation and
        // then <a>12</a>, the indentation gives 0, then 12 replaces it, since opening <a> leaves
        // the state alone.
        m_credits = zv::xml::decodeInt(joined);
    } else if (!blank(joined)) {
        m_error = joined;
    }
}

void AccountInfoParser::closed(const std::string&) { m_state = State::ErrorText; }

// ---- StampResponseParser

StampResponseParser::StampResponseParser(std::string body) : ResponseParser(loggerOf("StampResponseParser"))
{
    ZV_TRACE_INFO(logger(), "creating a new StampResponseParser");
    m_failure = parse(body, "soapresponse");
    // parse() hands on pending text even after a failure, so text() may already have stored the
    // beginning of a signature.
    if (!m_failure.empty()) m_token.clear();
    ZV_TRACE_INFO(logger(), "error msg=" << getError());
}

StampResponseParser::~StampResponseParser() { ZV_TRACE_INFO(logger(), "destroying the StampResponseParser"); }

std::string StampResponseParser::getError() const
{
    if (!m_failure.empty()) return m_failure;
    if (hadFault()) return faultText();
    return m_error;
}

unsigned char* StampResponseParser::getToken(int& length) { return m_token.release(length); }

void StampResponseParser::started() { m_state = State::None; }

void StampResponseParser::opened(const std::string& name, xercesc::AttributeList&)
{
    if (name == "error") {
        m_state = State::Error;
    } else if (name == "signature") {
        m_state = State::Signature;
    }
}

void StampResponseParser::text(const std::string& joined)
{
    if (m_state == State::Error && !blank(joined)) {
        m_error = joined;
    } else if (m_state == State::Signature) {
        // No blank test is needed here, because store() ignores blank text and keeps the token it
        // has.
        m_token.store(joined, logger());
    }
}

void StampResponseParser::closed(const std::string&) { m_state = State::None; }

// ---- TestParser

TestParser::TestParser(std::string body) : ResponseParser(loggerOf("TestParser"))
{
    ZV_TRACE_DEBUG(logger(), "creating a new TestParser");
    m_failure = parse(body, "testresponse");
}

std::string TestParser::getFailure() const
{
    if (!m_failure.empty()) return m_failure;
    if (hadFault()) return faultText();
    return m_answered ? std::string() : "no testReturn in the answer";
}

TestParser::~TestParser() { ZV_TRACE_DEBUG(logger(), "destroying the TestParser"); }

void TestParser::started() { m_inside = 0; }

void TestParser::opened(const std::string& name, xercesc::AttributeList&)
{
    if (name == "testReturn") {
        m_inside = 1;
        m_answered = true;
    }
}

void TestParser::text(const std::string& joined)
{
    // White space is kept as part of the result, unlike in the error texts. An empty testReturn
    // causes no call at all; m_answered still records that it came.
    if (m_inside == 1) m_result = joined;
}

void TestParser::closed(const std::string&) { m_inside = 0; }

// ---- BalanceParser

BalanceParser::BalanceParser(std::string body) : ResponseParser(loggerOf("BalanceParser"))
{
    ZV_TRACE_INFO(logger(), "creating a new BalanceParser");
    m_failure = parse(body, "balanceresponse");
    ZV_TRACE_INFO(logger(), "error=" << getFaultString());
    ZV_TRACE_INFO(logger(), "credits=" << m_balance);
}

BalanceParser::~BalanceParser() { ZV_TRACE_INFO(logger(), "destroying the BalanceParser"); }

// A missing balanceReturn leaves this text empty, as does a fault without a fault string;
// hasBalance() and isFault() tell these cases apart.
std::string BalanceParser::getFaultString() const { return m_failure.empty() ? faultString() : m_failure; }

void BalanceParser::started()
{
    m_state = State::None;
    // Replaces the initial -1, so a document without balanceReturn yields 0; the -1 stays if the
    // reader never reports a document start.
    m_balance = 0;
}

void BalanceParser::opened(const std::string& name, xercesc::AttributeList&)
{
    if (name == "balanceReturn") {
        m_state = State::Balance;
        m_answered = true;
    }
}

void BalanceParser::text(const std::string& joined)
{
    if (m_state == State::Balance) m_balance = zv::xml::decodeInt(joined);
}

void BalanceParser::closed(const std::string&) { m_state = State::None; }

// ---- TimestampResponseParser

TimestampResponseParser::TimestampResponseParser(std::string body)
    : ResponseParser(loggerOf("TimestampResponseParser"))
{
    ZV_TRACE_INFO(logger(), "creating a new TimestampResponseParser");
    m_failure = parse(body, "sha256_timestampResponse");
    // Must follow parse(), whose last flush can still store a partial token.
    if (!m_failure.empty()) m_token.clear();
    ZV_TRACE_INFO(logger(), "error msg=" << getFaultString());
}

TimestampResponseParser::~TimestampResponseParser()
{
    ZV_TRACE_INFO(logger(), "destroying the TimestampResponseParser");
}

std::string TimestampResponseParser::getFaultString() const
{
    return m_failure.empty() ? faultString() : m_failure;
}

unsigned char* TimestampResponseParser::getToken(int& length) { return m_token.release(length); }

void TimestampResponseParser::started() { m_state = State::None; }

void TimestampResponseParser::opened(const std::string& name, xercesc::AttributeList& attributes)
{
    if (name != "sha256_timestampReturn") return;
    const XMLCh* type = attributes.getValue("xsi:type");
    // The null test covers an element without the attribute. Attribute name and type are compared
    // as written, prefixes included; on a mismatch the state stays None and the element's text is
    // dropped.
    if (type != nullptr && zv::xml::toUtf8(type) == "xsd:base64Binary") m_state = State::Token;
}

void TimestampResponseParser::text(const std::string& joined)
{
    if (m_state == State::Token) m_token.store(joined, logger());
}

void TimestampResponseParser::closed(const std::string&) { m_state = State::None; }

} // namespace peltotsa::parser
