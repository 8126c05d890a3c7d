#pragma once
// Calls of the signing library's checks and readers with guarded buffers:
// every one must return a code of the table, never an internal failure, and
// write no more than the capacity the header states.

#include "FuzzSupport.h"

#include <peltoapi.h>

#include <array>
#include <string>

namespace zv::fuzz {

// The options a check is called with, taken from one input byte: the
// model, the revocation object bit and the methods (plain, CRL, OCSP).
struct CheckOptions {
    int object = 0;
    int method = PELTO_CHECK_METHOD_PLAIN;
    int model = PELTO_MODEL_SHELL;

    static CheckOptions from(std::uint8_t bits)
    {
        static constexpr std::array kMethods = {PELTO_CHECK_METHOD_PLAIN, PELTO_CHECK_METHOD_CRL,
                                                PELTO_CHECK_METHOD_OCSP,
                                                PELTO_CHECK_METHOD_CRL | PELTO_CHECK_METHOD_OCSP};
        CheckOptions o;
        o.model = (bits & 1) != 0 ? PELTO_MODEL_CHAIN : PELTO_MODEL_SHELL;
        o.object = (bits & 2) != 0 ? PELTO_CHECK_OBJECT_REVOCATION : 0;
        o.method = kMethods[(bits >> 2) & 3];
        return o;
    }
};

inline void checkCode(const char* call, int rc)
{
    ZV_FUZZ_CHECK(rc != PELTO_E_INTERNAL, std::string(call) + " failed inside");
}

// A check's status and description.
struct CheckResult {
    int status;
    std::string description;
};

template <class Call>
CheckResult guardedCheck(const char* name, Call call)
{
    GuardedBuffer desc(PELTO_DESCRIPTION_CAPACITY);
    const int status = call(desc.data());
    checkCode(name, status);
    return {status, desc.checkText(name)};
}

// Every certificate field key, and one that does not exist.
inline constexpr std::array kCertKeys = {"DISPLAYNAME", "USER",        "ISSUER",   "VALIDFROM", "VALIDUNTIL",
                                         "SERIALNUMBER", "FINGERPRINT", "KEYUSAGE", "HASHALGO",  "NOSUCHKEY"};

template <class Call>
void guardedField(const char* name, Call call)
{
    GuardedBuffer buf(PELTO_SIGFIELD_CAPACITY);
    int length = -1;
    const int rc = call(buf.data(), &length);
    checkCode(name, rc);
    buf.checkText(name, &length);
}

} // namespace zv::fuzz
