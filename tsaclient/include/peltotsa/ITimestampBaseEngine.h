#pragma once
// The portal engines' common interface: an account check, the account's
// credits and a timestamp token for a digest, from one of the two
// generations of the portal's SOAP service.
//
// One thread at a time: an engine, and every engine of the process, must be
// called from one thread at a time, because each call initialises and
// terminates the XML platform. Results come as a value and an error text
// (empty means success); nothing is thrown for a bad answer. The password
// is sent to the portal and never traced.

#include "peltotsa/soap/URL.h"

#include <string>

namespace peltotsa {

class PELTOTSA_EXPORT ITimestampBaseEngine {
public:
    // Neither constructor keeps its argument: the endpoint belongs to the
    // concrete engine.
    explicit ITimestampBaseEngine(soap::URL* url = nullptr);
    explicit ITimestampBaseEngine(std::string host);
    ITimestampBaseEngine(const ITimestampBaseEngine& other);
    ITimestampBaseEngine& operator=(const ITimestampBaseEngine& other);
    virtual ~ITimestampBaseEngine();

    // Whether the portal accepts the account; otherwise `error` says why.
    virtual bool checkAccount(std::string user, std::string password, std::string account,
                              std::string& error) = 0;
    // The account's credits; -1 after a transport failure.
    virtual int getCredits(std::string user, std::string password, std::string account, std::string& error) = 0;
    // A timestamp token for the `hashLength` bytes at `hash`, as a new array
    // the caller releases with delete[], its size in `tokenLength`; null with
    // a non-empty `error` when none came. After a transport failure
    // `tokenLength` is left as it was.
    virtual unsigned char* getTimestamp(std::string user, std::string password, std::string account,
                                        std::string& error, unsigned char* hash, int hashLength,
                                        int& tokenLength) = 0;
};

} // namespace peltotsa
