#pragma once
// The engine of the portal's second-generation SOAP service (balance,
// sha256_timestamp, test). One thread at a time (ITimestampBaseEngine.h).

#include "peltotsa/ITimestampBaseEngine.h"
#include "peltotsa/soap/URL.h"

#include <zvtrace/trace.h>

#include <memory>
#include <string>

namespace peltotsa {

namespace soap {
class SoapCall;
}

class PELTOTSA_EXPORT CKelmoraTSA_V2 : public ITimestampBaseEngine {
public:
    // With `url`, the engine's own copy of it; without, the default endpoint
    // http://<default host>:8095/wsdl/vosk_basic.wsdl, the default host being
    // [Portal] DefaultHost of peltotsa.conf.
    explicit CKelmoraTSA_V2(soap::URL* url = nullptr);
    // http://<host>:8095/ (the default host for an empty one).
    explicit CKelmoraTSA_V2(std::string host);
    CKelmoraTSA_V2(const CKelmoraTSA_V2& other);
    // Self-assignment changes nothing.
    CKelmoraTSA_V2& operator=(const CKelmoraTSA_V2& other);
    ~CKelmoraTSA_V2() override;

    // True only when a balanceReturn came (through getCredits).
    bool checkAccount(std::string user, std::string password, std::string account, std::string& error) override;
    // The balance; 0 with an error text when the answer held none (a fault,
    // another answer), -1 after a transport failure. The account is sent as
    // the number atoi reads from it, clamped to the int range.
    int getCredits(std::string user, std::string password, std::string account, std::string& error) override;
    unsigned char* getTimestamp(std::string user, std::string password, std::string account, std::string& error,
                                unsigned char* hash, int hashLength, int& tokenLength) override;
    // The portal's test answer, or the transport's error text.
    std::string getTest();
    // The portal's test answer; `error` is empty when a testReturn came,
    // otherwise the transport's error text, the text of a SOAP fault, the
    // reader's failure text or that no testReturn came, so that a failure
    // cannot pass for an answer.
    std::string getTest(std::string& error);

    // "peltotsa.KelmoraTSA_V2"
    static zv::trace::LoggerPtr m_logger;

private:
    soap::SoapCall* prepareSoapCall(int kind);
    // The test call: `transport` receives the transport's error text,
    // `failure` what TestParser::getFailure says of the answer.
    std::string runTest(std::string& transport, std::string& failure);

    std::unique_ptr<soap::URL> m_url;
};

} // namespace peltotsa
