#pragma once
// What a check answers: a status and a German description, in the forms the
// signing layer reads (peltoapi.h): "<code>: <text>" for a failure or a
// warning, the plain sentence for a valid signature, and the OCSP sentence
// appended when the OCSP server gave no usable answer.

#include "Error.h"
#include "peltoapi.h"

#include <openssl/types.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace peltoapi::verify {

inline constexpr const char* kValidSentence = PELTO_CHECK_VALID_SENTENCE;

// A check's status. `code` is a PELTO_E_* code, 0, or a combination of the
// PELTO_CHECK_* bits; `text` the German text without the code.
struct CheckStatus {
    int code = 0;
    std::string text;
    // The OCSP server gave no usable answer: the description gets the
    // sentence and a valid or warning status the bits.
    bool ocspUnusable = false;
    // A sentence on the document rather than on the signature (bytes no
    // signature covers), added to the description whatever the status.
    std::string note = {};

    // The status the entry point returns.
    int status() const noexcept;
    // The description the entry point writes.
    std::string description() const;
};

// A report over several signatures: the worst status seen. An invalid
// signature beats a warning, a warning beats an OCSP server without usable
// answer, and that beats a valid signature; between two of the same rank
// the first stays. Empty, it is a valid status.
class WorstStatus {
public:
    void add(CheckStatus next);
    const CheckStatus& status() const noexcept { return worst_; }
    // Whether an invalid signature was seen: no later one changes the
    // report then.
    bool invalid() const noexcept { return any_ && rank(worst_) == 3; }

private:
    // 0 valid, 1 valid but the OCSP server gave no usable answer, 2 a
    // warning, 3 invalid.
    static int rank(const CheckStatus& status) noexcept;
    CheckStatus worst_;
    bool any_ = false;
};

// The code as a description starts with it: negative codes in decimal
// ("-3052"), the bit form of the check results in hex ("0x80040000").
std::string codeText(int code);

// Thrown inside a check for the first thing that makes the signature
// invalid; the check turns it into its status. `text` is German, and is
// what() as well.
class Invalid : public Error {
public:
    Invalid(int code, const std::string& text) : Error(code, text, text) {}
};

// A certificate as a description names it: its subject's common name in
// guillemets (»...«, which ISO-8859-1 holds too), else its whole subject.
std::string certLabel(const X509* cert);

} // namespace peltoapi::verify
