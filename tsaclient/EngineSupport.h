#pragma once
// What both portal engines share: the default host, the exchange of one
// call and the first generation's treatment of the bytes it receives.

#include "peltotsa/soap/URL.h"

#include <zvtrace/trace.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace peltotsa::soap {
class SoapCall;
}

namespace peltotsa::engine {

// [Portal] DefaultHost of peltotsa.conf; its default when the file is
// refused (the transport then sends nothing anyway).
std::string defaultHost();

// Posts `call` to `url` with a new connector: the answer's body, or nullopt
// with `error` set to the transport's text. With `logResponse` the body is
// traced ("response = ").
std::optional<std::string> exchange(soap::SoapCall& call, soap::URL& url, std::string& error,
                                    const zv::trace::LoggerPtr& logger, bool logResponse);

// The status N when `token` (n bytes) is a DER TimeStampResp, a SEQUENCE
// whose first element is a PKIStatusInfo SEQUENCE, whose status is neither
// 0 (granted) nor 1 (granted with modifications).
std::optional<std::string> refusedStatus(const unsigned char* token, int n);

// The unwrapping of a first-generation token: when it is longer than 8
// bytes and byte 8 is 0, the bytes from index byte 5 + 6 on, when that
// leaves 1 to 63999 of them (a new array; `token` is released). Otherwise
// `token` itself. `length` is the token's length, updated.
unsigned char* unwrapFirstGeneration(unsigned char* token, int& length);

// The caller's texts (user name, password, account) as the envelope
// carries them, converted in place: UTF-8 stays, a text that is no UTF-8 is
// taken as ISO-8859-1, the code page the portal's callers hand in and the
// envelope declares (a replaced text is wiped). False, with `error` naming
// the field and nothing converted, when a text holds what an ISO-8859-1
// envelope cannot carry: a character above U+00FF, or a control character
// other than tab, LF and CR. Each pair is a field's name and its text.
bool toEnvelopeTexts(std::initializer_list<std::pair<const char*, std::string*>> texts, std::string& error);

// Wipes a secret argument when the operation ends.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : m_secret(secret) {}
    ~WipeOnExit();
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& m_secret;
};

} // namespace peltotsa::engine
