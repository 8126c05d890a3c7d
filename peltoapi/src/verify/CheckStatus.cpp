#include "verify/CheckStatus.h"

#include "peltoapi.h"

#include <peltoapi/store/CertFields.h>

#include <openssl/x509.h>

#include <cstdio>

namespace peltoapi::verify {

namespace {

// A status in the bit form of the check results (the layer tells them from
// the negative codes by these bits being clear).
constexpr std::uint32_t kNotBitForm = 0x7FF00000u;

bool isBitForm(int code) noexcept
{
    const auto bits = static_cast<std::uint32_t>(code);
    return code != 0 && (bits & 0x80000000u) != 0 && (bits & kNotBitForm) == 0;
}

} // namespace

int CheckStatus::status() const noexcept
{
    // Only a valid signature or a warning carries the OCSP bits: a failure
    // is a failure whatever the OCSP server says.
    if (!ocspUnusable || (code != 0 && !isBitForm(code))) return code;
    return static_cast<int>(static_cast<std::uint32_t>(code) | PELTO_CHECK_OCSP_UNUSABLE);
}

std::string CheckStatus::description() const
{
    std::string out = code == 0 ? std::string(kValidSentence) : codeText(code) + ": " + text;
    if (!note.empty()) out += " " + note;
    if (ocspUnusable && (code == 0 || isBitForm(code))) out += PELTO_CHECK_OCSP_SENTENCE;
    return out;
}

int WorstStatus::rank(const CheckStatus& status) noexcept
{
    if (status.code == 0) return status.ocspUnusable ? 1 : 0;
    return isBitForm(status.code) ? 2 : 3;
}

void WorstStatus::add(CheckStatus next)
{
    if (!any_ || rank(next) > rank(worst_)) worst_ = std::move(next);
    any_ = true;
}

std::string codeText(int code)
{
    char buf[16];
    if (isBitForm(code)) {
        std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    } else {
        std::snprintf(buf, sizeof buf, "%d", code);
    }
    return buf;
}

std::string certLabel(const X509* cert)
{
    if (cert == nullptr) return "(ohne Zertifikat)";
    std::string name = store::displayName(cert, "");
    if (name.empty()) name = store::formatName(X509_get_subject_name(cert));
    return "\xC2\xBB" + name + "\xC2\xAB";
}

} // namespace peltoapi::verify
