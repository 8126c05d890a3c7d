#pragma once
// The one path of every signing call of both libraries, store and card:
// the call's settings, its files, its digest, the pending time-stamp
// address and its key are taken the same way, and the same bodies make the
// same formats (.p7s, .p7m, PDF, TIFF) with whatever key the call names.
//
// A call takes the time-stamp address pending on its thread at its very
// start, whatever becomes of it (TsaAddress.h). Then, in this order: the
// settings (PELTO_E_CONFIG), the file arguments (PELTO_E_INVALID_ARGUMENT),
// the call's own argument check, the digest number
// (PELTO_E_UNSUPPORTED_DIGEST), the key (the code its source throws), a
// certificate for signatures (PELTO_E_NO_SIGNING_KEY_USAGE), the body.
// Every failure leaves no output: the bodies write beside the output and
// rename only a complete file.

#include "peltoapi.h"

#include "cms/CmsFiles.h"
#include "cms/SignatureKey.h"

#include <peltoapi/settings/Settings.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace peltoapi::detail {

// Where the key of a call comes from: a store session, a store key
// unlocked for the call, or a card session. Throws peltoapi::Error with the
// code the call returns (no session, another certificate's session, the
// card gone, ...), having traced why.
using KeyOfCall =
    std::function<std::unique_ptr<cms::SignatureKey>(const char* entry, const settings::Settings& settings)>;

// What a body gets.
struct SigningCall {
    const char* entry;
    const char* in;
    const char* out; // nullptr for a call that writes no file
    const settings::Settings& settings;
    int hash;
    const EVP_MD* md;
    const std::string& tsa; // the signature time stamp's address; empty for none
    cms::SignatureKey& key;
};

struct CallForm {
    // False for a call that reads `in` and writes no file (out is ignored).
    bool writesFile = true;
    // Further checks of the call's arguments, before the key is taken.
    std::function<int()> checkArguments;
};

int signingCall(const char* entry, const char* in, const char* out, int hash, const KeyOfCall& keyOf,
                const std::function<int(const SigningCall&)>& body, const CallForm& form = {}) noexcept;

// The store sources: the open session `handle` of store certificate
// `index` (sessionOfCall's codes), and the key of `index` unlocked for
// this call alone (unlockStoreSession's codes).
KeyOfCall storeSessionKey(int index, PELTO_SESSION handle);
KeyOfCall unlockedStoreKey(int index, int hash);

// The bodies.

// A detached (.p7s) or enveloping (.p7m) CMS signature file.
int signCmsFile(const SigningCall& call, cms::CmsFileKind kind);

// Every page of a classic TIFF, once per call (TIFF-SIGNATURES.md).
int signTiffFile(const SigningCall& call);

struct SignatureTexts {
    std::string signer;
    std::string reason;
    std::string location;
};

// The texts of a call's arguments; NULL is the empty text.
SignatureTexts signatureTexts(const char* signer, const char* reason, const char* location);

// The visible form of a PDF signature as the visible calls take it.
struct VisibleSignature {
    int page = 0;
    int anchor = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int bgPresent = 0;
    const char* bgImage = nullptr;
    const PeltoFormFieldRecord* recs = nullptr;
    int nrecs = 0;
};

// PELTO_E_INVALID_ARGUMENT (traced) for a record array that no caller
// hands in: a negative count, more than any appearance has, or NULL.
int checkRecords(const char* entry, const PeltoFormFieldRecord* recs, int nrecs);

// A PDF signature in an incremental update; invisible when `visible` is
// nullptr.
int signPdfFile(const SigningCall& call, const SignatureTexts& texts, const VisibleSignature* visible = nullptr);

// The first step of the two-step time stamp (GetPDFSignature): the value of
// the signature the update of `date` will carry, into sig (sigSize bytes),
// and the digest to be stamped into digest (PELTO_DIGEST_CAPACITY bytes).
// The call writes no file; `date` and the buffers are checked by the
// call's checkArguments (isFullPdfDate).
int preparePdfValue(const SigningCall& call, const SignatureTexts& texts, const char* date, unsigned char* sig,
                    int sigSize, unsigned char* digest);

// The second step (MergeTimestamp): the update of the first, with the value
// and the caller's token merged, written to `out`. Needs no key: the value
// must be one the first step made with `certificate` and the token one of
// its signature value.
int mergePdfTimestamp(const char* entry, const char* in, const char* out, X509* certificate,
                      const SignatureTexts& texts, const char* date, std::span<const unsigned char> sig,
                      std::span<const unsigned char> token);

// The argument checks of the first step (GetPDFSignature and its card
// twin): a date as isFullPdfDate() takes it, a signature buffer and a
// digest buffer. PELTO_E_INVALID_ARGUMENT (traced) otherwise.
CallForm twoStepForm(const char* entry, const char* date, const unsigned char* sig, int sigSize,
                     const unsigned char* digest);

// The argument checks of the second step (MergeTimestamp and its card
// twin): PELTO_OK or PELTO_E_INVALID_ARGUMENT (traced).
int checkMergeArguments(const char* entry, const char* in, const char* out, const char* date,
                        const unsigned char* sig, int sigSize, const unsigned char* token, int tokenLen);

// "D:YYYYMMDDHHmmSS" with "Z" or "+hh'mm'"/"-hh'mm'", every field in range:
// the one form of the date the two steps take (it becomes /M as it stands).
bool isFullPdfDate(const char* date);

// Up to `count` decimal digits of `text` from `at` as a number; nullopt
// when fewer digits stand there.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count);

// The largest token MergeTimestamp takes.
constexpr int kMaxToken = 1024 * 1024;

} // namespace peltoapi::detail
