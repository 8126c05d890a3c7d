/*
 * Talks SOAP to the second-generation timestamp service, whose requests carry the account as a
 * number and whose failures arrive as SOAP faults. Balance and timestamp requests follow one path:
 * make the texts fit for the envelope, build envelope and request, send them to m_url through
 * engine::exchange, parse the body, and let faultOf turn a fault into the caller's error text. The
 * account check is a balance query judged by its error alone. A connection test without
 * credentials runs through runTest, which keeps transport errors apart from failures in the
 * answer.
 */
#include "peltotsa/CKelmoraTSA_V2.h"

#include "Body.h"
#include "EngineSupport.h"
#include "Namespace.h"
#include "Parsers.h"
#include "Request.h"
#include "SoapCall.h"

#include <zvxml/Values.h>

#include <utility>

namespace peltotsa {

zv::trace::LoggerPtr CKelmoraTSA_V2::m_logger = zv::trace::getLogger("peltotsa.KelmoraTSA_V2");

namespace {

constexpr int kPort = 8095;
constexpr const char* kPath = "wsdl/vosk_basic.wsdl";

std::unique_ptr<soap::Request> accountRequest(const char* operation, const std::string& user,
                                              const std::string& password, const std::string& account)
{
    auto request = std::make_unique<soap::Request>(0, new soap::Namespace("m", "http://" + engine::defaultHost()),
                                                   operation, "");
    request->addStringParam("username", user);
    request->addStringParam("passwort", password);
    // The account goes out as an integer, so its text never enters the envelope; that is why the
    // callers leave it out of toEnvelopeTexts.
    request->addIntParam("kontoNr", zv::xml::decodeInt(account));
    return request;
}

// The fault string, then a line feed and the detail when there is one.
template <typename Parser>
std::string faultOf(const Parser& parsed)
{
    std::string error = parsed.getFaultString();
    if (!parsed.getDetail().empty()) error += "\n" + parsed.getDetail();
    // Callers take an empty error for success, so a fault with neither string nor detail must
    // still yield a text. A fault string "Server" with the detail "locked" gives "Server", a line
    // feed and "locked".
    if (error.empty() && parsed.isFault()) error = "SOAP fault without a fault string";
    return error;
}

} // namespace

CKelmoraTSA_V2::CKelmoraTSA_V2(soap::URL* url) : ITimestampBaseEngine(url)
{
    ZV_TRACE_INFO(m_logger, "creating CKelmoraTSA_V2");
    // A null url selects the default address; otherwise m_url is a separate copy. It must hold an
    // object from here on, since copying and sending dereference it unchecked.
    m_url = url != nullptr ? std::make_unique<soap::URL>(*url)
                           : std::make_unique<soap::URL>("http", engine::defaultHost(), kPort, kPath);
}

CKelmoraTSA_V2::CKelmoraTSA_V2(std::string host) : ITimestampBaseEngine(host)
{
    ZV_TRACE_INFO(m_logger, "creating CKelmoraTSA_V2");
    m_url = std::make_unique<soap::URL>("http", host.empty() ? engine::defaultHost() : host, kPort, "");
}

CKelmoraTSA_V2::CKelmoraTSA_V2(const CKelmoraTSA_V2& other)
    : ITimestampBaseEngine(other), m_url(std::make_unique<soap::URL>(*other.m_url))
{
}

CKelmoraTSA_V2& CKelmoraTSA_V2::operator=(const CKelmoraTSA_V2& other)
{
    if (this != &other) {
        ITimestampBaseEngine::operator=(other);
        m_url = std::make_unique<soap::URL>(*other.m_url);
    }
    return *this;
}

CKelmoraTSA_V2::~CKelmoraTSA_V2() = default;

// The caller owns the returned call; the methods here put it into a unique_ptr at once. The kind
// has no influence on the envelope, and the tns address follows the default host even when m_url
// points elsewhere.
soap::SoapCall* CKelmoraTSA_V2::prepareSoapCall(int kind)
{
    (void)kind;
    auto* call = new soap::SoapCall();
    call->addNamespace("soap", soap::kSoapEnvelopeNs);
    call->addNamespace("soapenc", soap::kSoapEncodingNs);
    call->addNamespace("tns", "http://" + engine::defaultHost() + ":" + std::to_string(kPort) + "/" + kPath);
    call->addNamespace("xsd", soap::kXmlSchemaNs);
    call->addNamespace("xsi", soap::kXmlSchemaInstanceNs);
    call->setBody(new soap::Body(soap::kSoapEncodingNs));
    return call;
}

bool CKelmoraTSA_V2::checkAccount(std::string user, std::string password, std::string account, std::string& error)
{
    const engine::WipeOnExit wipe(password);
    ZV_TRACE_INFO(m_logger, "entering checkAccount, name = " << user << ", " << account);
    error.clear();
    // The number is dropped and only the error counts, so an account with a balance of 0 still
    // passes. The password is handed over by value, which makes a second copy; getCredits has its
    // own wipe guard for that one.
    getCredits(user, password, account, error);
    return error.empty();
}

int CKelmoraTSA_V2::getCredits(std::string user, std::string password, std::string account, std::string& error)
{
    const engine::WipeOnExit wipe(password);
    ZV_TRACE_INFO(m_logger, "entering getCredits, name = " << user << ", " << account);
    if (!engine::toEnvelopeTexts({{"user name", &user}, {"password", &password}}, error)) return -1;
    const std::unique_ptr<soap::SoapCall> call(prepareSoapCall(0));
    call->getBody()->setRequest(accountRequest("balance", user, password, account).release());
    const auto body = engine::exchange(*call, *m_url, error, m_logger, true);
    if (!body) return -1;
    const parser::BalanceParser parsed(*body);
    error = faultOf(parsed);
    // Tells an answer without a balance from a real balance of 0. The number is returned in both
    // cases, so callers have to look at error first.
    if (error.empty() && !parsed.hasBalance()) error = "no balanceReturn in the answer";
    return parsed.getBalance();
}

// On success the caller receives an array made with new[] and releases it with delete[]. Unlike
// the first generation, the token is handed on as the parser delivered it, with no status check
// and no unwrapping.
unsigned char* CKelmoraTSA_V2::getTimestamp(std::string user, std::string password, std::string account,
                                            std::string& error, unsigned char* hash, int hashLength,
                                            int& tokenLength)
{
    const engine::WipeOnExit wipe(password);
    ZV_TRACE_INFO(m_logger, "entering getTimestamp, name = " << user << ", " << account);
    if (!engine::toEnvelopeTexts({{"user name", &user}, {"password", &password}}, error)) {
        tokenLength = 0;
        return nullptr;
    }
    const std::unique_ptr<soap::SoapCall> call(prepareSoapCall(0));
    auto request = accountRequest("sha256_timestamp", user, password, account);
    request->addBoolParam("dateiname", true);
    request->addBinaryParam("data", hash, hashLength);
    call->getBody()->setRequest(request.release());
    const auto body = engine::exchange(*call, *m_url, error, m_logger, false);
    if (!body) return nullptr;

    parser::TimestampResponseParser parsed(*body);
    error = faultOf(parsed);
    int length = 0;
    std::unique_ptr<unsigned char[]> token(parsed.getToken(length));
    if (token && length == 0) {
        token.reset();
    }
    // Depends on the reset above: the length is reported only together with a token, and it has to
    // be computed before release() empties the pointer.
    tokenLength = token ? length : 0;
    if (!token && error.empty()) error = "no token in the answer";
    return token.release();
}

std::string CKelmoraTSA_V2::getTest()
{
    std::string transport;
    std::string failure;
    const std::string answer = runTest(transport, failure);
    // The return value is the only channel here, so a transport error takes the place of the
    // answer, which is empty in that case.
    return transport.empty() ? answer : transport;
}

std::string CKelmoraTSA_V2::getTest(std::string& error)
{
    std::string transport;
    std::string failure;
    const std::string answer = runTest(transport, failure);
    // At most one of the two is filled, because runTest returns before parsing when the transport
    // fails. After a test without failure this empties the caller's error.
    error = transport.empty() ? failure : transport;
    return answer;
}

// Sets transport when the exchange fails and failure once an answer was parsed. Neither is cleared
// on the other path, so both must come in empty.
std::string CKelmoraTSA_V2::runTest(std::string& transport, std::string& failure)
{
    ZV_TRACE_INFO(m_logger, "entering getTest");
    const std::unique_ptr<soap::SoapCall> call(prepareSoapCall(0));
    call->getBody()->setRequest(
        new soap::Request(0, new soap::Namespace("m", "http://" + engine::defaultHost()), "test", ""));
    const auto body = engine::exchange(*call, *m_url, transport, m_logger, true);
    if (!body) return {};
    const parser::TestParser parsed(*body);
    failure = parsed.getFailure();
    return parsed.getTestResult();
}

} // namespace peltotsa
