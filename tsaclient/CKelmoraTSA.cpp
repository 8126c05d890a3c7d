/*
 * Talks SOAP to the first-generation timestamp service to check an account, read its credits or
 * fetch a timestamp token. The three operations take the same path: the texts are made fit for the
 * envelope, prepareSoapCall builds the envelope, accountRequest the request, engine::exchange
 * sends it to m_url, and a parser reads the returned body. A failure reaches the caller as text in
 * the error string. A token passes two further steps in a fixed order, first the status check and
 * then the unwrapping.
 */
#include "peltotsa/CKelmoraTSA.h"

#include "Body.h"
#include "EngineSupport.h"
#include "Namespace.h"
#include "Parsers.h"
#include "Request.h"
#include "SoapCall.h"

#include <utility>

namespace peltotsa {

zv::trace::LoggerPtr CKelmoraTSA::m_logger = zv::trace::getLogger("peltotsa.KelmoraTSA");

namespace {

constexpr int kPort = 8080;
constexpr const char* kPath = "axis/services/TimeStamp_v2";
constexpr const char* kOperationNs = "http://vastrelws_v2";

// The three string parameters every first-generation operation starts with.
std::unique_ptr<soap::Request> accountRequest(const char* operation, const std::string& user,
                                              const std::string& password, const std::string& account)
{
    auto request = std::make_unique<soap::Request>(0, new soap::Namespace("m", kOperationNs), operation, "");
    request->addStringParam("user", user);
    request->addStringParam("pass", password);
    request->addStringParam("konto", account);
    return request;
}

} // namespace

CKelmoraTSA::CKelmoraTSA(soap::URL* url) : ITimestampBaseEngine(url)
{
    ZV_TRACE_INFO(m_logger, "creating CKelmoraTSA");
    // m_url is a copy, so the caller's object may change or go away later; a null url selects the
    // default host with kPort and kPath. Each constructor gives m_url an object, because the copy
    // operations and the requests dereference it without a test.
    m_url = url != nullptr ? std::make_unique<soap::URL>(*url)
                           : std::make_unique<soap::URL>("http", engine::defaultHost(), kPort, kPath);
}

CKelmoraTSA::CKelmoraTSA(std::string host) : ITimestampBaseEngine(host)
{
    ZV_TRACE_INFO(m_logger, "creating CKelmoraTSA");
    m_url = std::make_unique<soap::URL>("http", host.empty() ? engine::defaultHost() : host, kPort, kPath);
}

CKelmoraTSA::CKelmoraTSA(const CKelmoraTSA& other)
    : ITimestampBaseEngine(other), m_url(std::make_unique<soap::URL>(*other.m_url))
{
}

CKelmoraTSA& CKelmoraTSA::operator=(const CKelmoraTSA& other)
{
    if (this != &other) {
        ITimestampBaseEngine::operator=(other);
        // The copy is complete before the old URL is released, and afterwards the two engines
        // share no URL object.
        m_url = std::make_unique<soap::URL>(*other.m_url);
    }
    return *this;
}

CKelmoraTSA::~CKelmoraTSA() = default;

soap::SoapCall* CKelmoraTSA::prepareSoapCall(int kind)
{
    (void)kind;
    const std::string tns = "http://" + engine::defaultHost() + ":" + std::to_string(kPort) + "/" + kPath;
    auto* call = new soap::SoapCall();
    call->addNamespace("soap", soap::kSoapEnvelopeNs);
    call->addNamespace("soapenc", soap::kSoapEncodingNs);
    call->addNamespace("tns", tns);
    call->addNamespace("types", tns + "/encodedTypes");
    call->addNamespace("xsd", soap::kXmlSchemaNs);
    call->addNamespace("xsi", soap::kXmlSchemaInstanceNs);
    call->setBody(new soap::Body(soap::kSoapEncodingNs));
    return call;
}

bool CKelmoraTSA::checkAccount(std::string user, std::string password, std::string account, std::string& error)
{
    // Set up before the first return, so that its destructor runs on each way out, exceptions
    // included.
    const engine::WipeOnExit wipe(password);
    ZV_TRACE_INFO(m_logger, "entering checkAccount, name = " << user << ", " << account);
    if (!engine::toEnvelopeTexts({{"user name", &user}, {"password", &password}, {"account", &account}}, error)) {
        return false;
    }
    const std::unique_ptr<soap::SoapCall> call(prepareSoapCall(0));
    call->getBody()->setRequest(accountRequest("checkZugang", user, password, account).release());
    const auto body = engine::exchange(*call, *m_url, error, m_logger, true);
    if (!body) return false;
    const parser::AccountCheckParser parsed(*body);
    // A successful exchange leaves error as it was, so this assignment also removes any text the
    // caller passed in; without it the test below could fail on an old message.
    error = parsed.getError();
    return error.empty();
}

// Returns -1 when no answer was obtained. Once there is an answer, the number is whatever the
// parser holds, and error tells whether it can be used.
int CKelmoraTSA::getCredits(std::string user, std::string password, std::string account, std::string& error)
{
    const engine::WipeOnExit wipe(password);
    ZV_TRACE_INFO(m_logger, "entering getCredits, name = " << user << ", " << account);
    if (!engine::toEnvelopeTexts({{"user name", &user}, {"password", &password}, {"account", &account}}, error)) {
        return -1;
    }
    const std::unique_ptr<soap::SoapCall> call(prepareSoapCall(0));
    call->getBody()->setRequest(accountRequest("getKontoTSAnzahl", user, password, account).release());
    const auto body = engine::exchange(*call, *m_url, error, m_logger, true);
    if (!body) return -1;
    const parser::AccountInfoParser parsed(*body);
    error = parsed.getError();
    return parsed.getCredits();
}

// Returns an array made with new[] that the caller must release with delete[], or null with the
// reason in error.
unsigned char* CKelmoraTSA::getTimestamp(std::string user, std::string password, std::string account,
                                         std::string& error, unsigned char* hash, int hashLength, int& tokenLength)
{
    const engine::WipeOnExit wipe(password);
    ZV_TRACE_INFO(m_logger, "entering getTimestamp, name = " << user << ", " << account);
    if (!engine::toEnvelopeTexts({{"user name", &user}, {"password", &password}, {"account", &account}}, error)) {
        tokenLength = 0;
        return nullptr;
    }
    const std::unique_ptr<soap::SoapCall> call(prepareSoapCall(0));
    auto request = accountRequest("doStamp", user, password, account);
    request->addBinaryParam("digests", hash, hashLength);
    call->getBody()->setRequest(request.release());
    // The last argument keeps the answer, which carries the token, out of the log.
    const auto body = engine::exchange(*call, *m_url, error, m_logger, false);
    if (!body) return nullptr;

    parser::StampResponseParser parsed(*body);
    error = parsed.getError();
    int length = 0;
    std::unique_ptr<unsigned char[]> token(parsed.getToken(length));
    // An empty array counts as no token, so that a result other than null has at least one byte.
    if (token && length == 0) {
        token.reset();
    }
    if (!token) {
        tokenLength = 0;
        // What the portal reported takes precedence; the general text only fills an empty error.
        if (error.empty()) error = "no token in the answer";
        return nullptr;
    }
    // This has to come before the unwrapping, which cuts off the leading status that is read here.
    // A status of 2, for example, ends in "timestamp refused by the portal, status 2".
    if (const auto status = engine::refusedStatus(token.get(), length)) {
        tokenLength = 0;
        error = "timestamp refused by the portal, status " + *status;
        return nullptr;
    }
    // Ownership passes to the function, which returns the same array or deletes it and returns a
    // shorter one. It adjusts length as well, so tokenLength is set only afterwards.
    unsigned char* result = engine::unwrapFirstGeneration(token.release(), length);
    tokenLength = length;
    return result;
}

} // namespace peltotsa
