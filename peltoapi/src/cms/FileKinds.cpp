/*
 * Recognises signature and time-stamp files by parsing them, not by their names. The file checks
 * read everything into memory, let parseCms() accept PEM or binary encoding, and ask
 * isSignedWithContent() whether the expected content type is inside. Input that does not parse
 * gives a null pointer or PELTO_E_FORMAT, with OpenSSL's error queue left empty.
 */
#include "cms/FileKinds.h"

#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>

#include <zvplatform/files.h>

#include <openssl/bio.h>
#include <openssl/pem.h> // before cms.h, which declares its PEM functions only then
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/ts.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace peltoapi::detail {

namespace {

// A time-stamp reply is a few KiB; anything far larger is no reply.
constexpr std::size_t kMaxTimestampFile = 4u << 20;

int readFile(const std::filesystem::path& file, std::string& content, std::size_t limit)
{
    if (zv::platform::readFile(file, limit, content)) return PELTO_OK;
    // Relies on errno from the failed read: a file over the limit was readable but cannot be the
    // expected kind, so it counts as a format error.
    return errno == EFBIG ? PELTO_E_FORMAT : PELTO_E_INPUT_OPEN;
}

bool isPem(std::string_view content)
{
    // Leading blanks and line breaks are skipped; the 11 characters compared are the whole marker,
    // its final space included.
    const auto start = content.find_first_not_of(" \t\r\n");
    return start != std::string::npos && content.substr(start, 11) == "-----BEGIN ";
}

std::span<const unsigned char> asBytes(const std::string& content)
{
    return {reinterpret_cast<const unsigned char*>(content.data()), content.size()};
}

} // namespace

ossl::Ptr<CMS_ContentInfo> parseCms(std::span<const unsigned char> content)
{
    ossl::clearErrors();
    ossl::Ptr<CMS_ContentInfo> cms;
    // d2i takes its length as a long and the memory BIO as an int, so larger sizes are refused
    // before each cast.
    if (content.size() > static_cast<std::size_t>(LONG_MAX)) return cms;
    if (isPem(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()))) {
        if (content.size() > static_cast<std::size_t>(INT_MAX)) return cms;
        ossl::Ptr<BIO> bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
        if (!bio) throw std::bad_alloc();
        // The callback replaces OpenSSL's default one, which would ask for a passphrase on the
        // terminal.
        cms.reset(PEM_read_bio_CMS(bio.get(), nullptr, ossl::noPrompt, nullptr));
    } else {
        const unsigned char* p = content.data();
        const unsigned char* end = p + content.size();
        cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(content.size())));
        // d2i moves p past what it consumed: a 1000-byte structure in 1002 bytes leaves p two
        // short of end, and the result is dropped.
        if (cms && p != end) cms.reset(); // trailing bytes: not one CMS
    }
    ossl::clearErrors();
    return cms;
}

bool isSignedWithContent(CMS_ContentInfo* cms, int contentNid)
{
    // The type is checked first because the calls below are meaningful only for signed data. A
    // detached signature has the type but a null content pointer, so it fails at the end.
    if (cms == nullptr || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) return false;
    const ASN1_OBJECT* type = CMS_get0_eContentType(cms);
    if (type == nullptr || (contentNid != NID_undef && OBJ_obj2nid(type) != contentNid)) return false;
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    return content != nullptr && *content != nullptr;
}

int envelopingCmsKind(const std::filesystem::path& file)
{
    std::string content;
    // Size is not limited: an enveloping signature holds the whole document.
    if (int rc = readFile(file, content, static_cast<std::size_t>(-1)); rc != PELTO_OK) return rc;
    auto cms = parseCms(asBytes(content));
    return isSignedWithContent(cms.get(), NID_pkcs7_data) ? PELTO_OK : PELTO_E_FORMAT;
}

int timestampKind(const std::filesystem::path& file)
{
    std::string content;
    if (int rc = readFile(file, content, kMaxTimestampFile); rc != PELTO_OK) return rc;
    // A binary file is tried as a complete time-stamp reply first. If that fails or leaves bytes
    // over, it may still be a bare token, which is a CMS with TSTInfo inside.
    if (!isPem(content)) {
        ossl::clearErrors();
        const auto* p = reinterpret_cast<const unsigned char*>(content.data());
        const auto* end = p + content.size();
        ossl::Ptr<TS_RESP> reply(d2i_TS_RESP(nullptr, &p, static_cast<long>(content.size())));
        ossl::clearErrors();
        if (reply && p == end) return PELTO_OK;
    }
    auto cms = parseCms(asBytes(content));
    return isSignedWithContent(cms.get(), NID_id_smime_ct_TSTInfo) ? PELTO_OK : PELTO_E_FORMAT;
}

} // namespace peltoapi::detail
