#pragma once
// The engine of the portal's first-generation SOAP service (checkZugang,
// getKontoTSAnzahl, doStamp). One thread at a time (ITimestampBaseEngine.h).

#include "peltotsa/ITimestampBaseEngine.h"
#include "peltotsa/soap/URL.h"

#include <zvtrace/trace.h>

#include <memory>
#include <string>

namespace peltotsa {

namespace soap {
class SoapCall;
}

class PELTOTSA_EXPORT CKelmoraTSA : public ITimestampBaseEngine {
public:
    // With `url`, the engine's own copy of it; without, the default endpoint
    // http://<default host>:8080/axis/services/TimeStamp_v2, the default host
    // being [Portal] DefaultHost of peltotsa.conf.
    explicit CKelmoraTSA(soap::URL* url = nullptr);
    // The default endpoint with `host` in place of the default host (the
    // default endpoint itself for an empty host).
    explicit CKelmoraTSA(std::string host);
    CKelmoraTSA(const CKelmoraTSA& other);
    // Self-assignment changes nothing.
    CKelmoraTSA& operator=(const CKelmoraTSA& other);
    ~CKelmoraTSA() override;

    // True only when the portal answered with a checkZugangReturn element
    // without text.
    bool checkAccount(std::string user, std::string password, std::string account, std::string& error) override;
    int getCredits(std::string user, std::string password, std::string account, std::string& error) override;
    // A refused time-stamp reply (status other than 0 and 1) gives null,
    // length 0 and "timestamp refused by the portal, status N".
    unsigned char* getTimestamp(std::string user, std::string password, std::string account, std::string& error,
                                unsigned char* hash, int hashLength, int& tokenLength) override;

    // "peltotsa.KelmoraTSA"
    static zv::trace::LoggerPtr m_logger;

private:
    soap::SoapCall* prepareSoapCall(int kind);

    std::unique_ptr<soap::URL> m_url;
};

} // namespace peltotsa
