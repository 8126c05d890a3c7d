// The time stamp of a whole file: the file (or its digest, above the size
// the signing library takes whole) goes to the library's RFC 3161 client,
// and the reply is written to the output file. And the PDF signature with a
// time stamp in three steps, whose token the layer's own client fetches.

#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/SignatureDescriptor.h"
#include "peltoapiext/timestamp/TimestampService.h"
#include "peltoapiext/timestamp/URL.h"

#include "Binding.h"
#include "Loggers.h"
#include "hash/MD5.h"
#include "hash/RIPEMD.h"
#include "hash/SHA.h"

#include <zvplatform/files.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace peltoapi::core {

namespace {

const binding::Table& lib() { return binding::table(); }

// Codes of the whole-file time stamp in the signing library's range; the
// catalogue resolves them like the library's own.
constexpr int kSameFile = -35;
constexpr int kCannotCreate = -36;
constexpr int kNoMemory = -58;
constexpr int kCannotRead = -1012;

// Whether `output` names the file `input` names: the same file, however it
// is reached (a symbolic or hard link, "dir/../", another spelling). Names
// that differ only in case are two files here.
bool sameFile(const std::string& input, const std::string& output)
{
    struct stat in {};
    struct stat out {};
    if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// The digest object of a descriptor's hash number for a file above the
// limit, and the length of its digest.
std::unique_ptr<IMessageDigest> digestForFile(int hash, int& length)
{
    using hash::CMD5;
    using hash::CRIPEMD;
    using hash::CSHA;
    switch (hash) {
    case 0: length = 20; return std::make_unique<CSHA>(CSHA::SHA1);
    case 2: length = 48; return std::make_unique<CSHA>(CSHA::SHA384);
    case 3: length = 64; return std::make_unique<CSHA>(CSHA::SHA512);
    case 4: length = 20; return std::make_unique<CRIPEMD>(CRIPEMD::RIPEMD160);
    case 5: length = CMD5::kDigestSize; return std::make_unique<CMD5>();
    default: length = 32; return std::make_unique<CSHA>(CSHA::SHA256);
    }
}

// Reads exactly `size` bytes of the open file `fd`; a file that turns out
// shorter or longer than its size said (it changed meanwhile) is a failure:
// the stamp would not be of the file.
int readWhole(int fd, std::uint64_t size, std::vector<unsigned char>& content)
{
    try {
        content.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return kCannotRead;
        done += static_cast<std::size_t>(n);
    }
    unsigned char extra = 0;
    ssize_t more = 0;
    do {
        more = ::read(fd, &extra, 1);
    } while (more < 0 && errno == EINTR);
    return more == 0 ? 0 : kCannotRead;
}

// Replaces `output` with the reply; nothing is left there on failure.
int writeReply(const std::string& output, const unsigned char* reply, int length)
{
    zv::platform::AtomicWriter writer;
    if (!writer.open(output, zv::platform::FileMode::usual()) ||
        !writer.append(std::span(reply, static_cast<std::size_t>(length))) || !writer.commit()) {
        ZV_TRACE_ERROR(loggers::SignatureProvider(), "the reply cannot be written to " << output << ": "
                                                                                      << writer.error());
        return kCannotCreate;
    }
    return 0;
}

} // namespace

CSignatureStatus CSignatureProvider::TimestampDocument(const std::string& input, const std::string& output,
                                                       const CSignatureDescriptor* descriptor)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(),
                 "entering CSignatureProvider::TimestampDocument(strInput" << input << ", strOutput=" << output);
    int code = 0;
    try {
        code = [&]() -> int {
            if (descriptor == nullptr) return PELTO_E_INVALID_ARGUMENT;
            if (sameFile(input, output)) return kSameFile;

            struct stat status {};
            std::string why;
            zv::platform::UniqueFd fd = zv::platform::openRegularFile(input, &why, &status);
            if (!fd.valid()) {
                ZV_TRACE_ERROR(loggers::SignatureProvider(), "the input cannot be opened: " << why);
                return kCannotRead;
            }
            const auto size = static_cast<std::uint64_t>(status.st_size);
            const std::string url = descriptor->getTimestampURL();
            const int hash = descriptor->getSignatureHashAlgo();
            std::vector<unsigned char> reply(PELTO_TSR_REPLY_CAPACITY);
            int replyLength = 0;
            int result = 0;

            if (size <= static_cast<std::uint64_t>(PELTO_TSR_MAX_DATA)) {
                std::vector<unsigned char> content;
                if (const int read = readWhole(fd.get(), size, content); read != 0) return read;
                fd.reset();
                const int length = static_cast<int>(content.size());
                if (sslActive_) {
                    if (lib().GetTimestampRFC3161SSL == nullptr) {
                        ZV_TRACE_INFO(loggers::SignatureProvider(), "peltoApiResult=Globals::HALVORN_CSP_ERROR");
                        return ZV_STATUS_READER_FUNCTION;
                    }
                    result = lib().GetTimestampRFC3161SSL(content.data(), length, url.c_str(), hash, reply.data(),
                                                          &replyLength);
                } else {
                    result = lib().GetTimestampRFC3161(content.data(), length, url.c_str(), hash, reply.data(),
                                                       &replyLength);
                }
            } else {
                fd.reset();
                int digestLength = 0;
                unsigned char digest[64] = {};
                try {
                    digestForFile(hash, digestLength)->DigestFile(input, digest);
                } catch (const std::exception& e) {
                    ZV_TRACE_ERROR(loggers::SignatureProvider(), "the input cannot be digested: " << e.what());
                    return kCannotRead;
                }
                if (sslActive_ && lib().GetTimestampRFC3161SSL == nullptr) {
                    ZV_TRACE_INFO(loggers::SignatureProvider(), "peltoApiResult=Globals::HALVORN_CSP_ERROR");
                    return ZV_STATUS_READER_FUNCTION;
                }
                // The reader side takes no digest, and a time stamp needs no
                // key: in card-reader mode too the main library sends it.
                result = lib().GetTimestampRFC3161FromHash(digest, digestLength, url.c_str(), hash, reply.data(),
                                                           &replyLength);
            }
            if (result != 0) return result;
            if (replyLength <= 0 || replyLength > PELTO_TSR_REPLY_CAPACITY) {
                ZV_TRACE_ERROR(loggers::SignatureProvider(), "the library reports a reply of " << replyLength
                                                                                             << " bytes");
                return PELTO_E_TSA_REPLY;
            }
            return writeReply(output, reply.data(), replyLength);
        }();
    } catch (const std::bad_alloc&) {
        code = kNoMemory;
    } catch (const std::exception& e) {
        ZV_TRACE_FATAL(loggers::SignatureProvider(),
                      "fatal execution error occured on time-stamping document " << input << ": " << e.what());
        code = ZV_STATUS_EXCEPTION;
    }
    CSignatureStatus status = makeStatus(code);
    ZV_TRACE_INFO(loggers::SignatureProvider(),
                 "leaving CSignatureProvider::TimestampDocument, result=" << status.getErrorDescription());
    return status;
}

namespace {

constexpr std::size_t kDateCapacity = 128;

// The digest size of a hash number the PDF time stamp takes; 0 for one it
// refuses (SHA-384 among them: the signing library's two steps take 0, 1, 3
// and 4 only).
std::size_t pdfTimestampDigestSize(int hash)
{
    switch (hash) {
    case 0: return 20;
    case 1: return 32;
    case 3: return 64;
    case 4: return 20;
    default: return 0;
    }
}

} // namespace

void CSignatureProvider::PDFnow(char* buffer)
{
    std::memset(buffer, 0, kDateCapacity);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return;
    const std::size_t written = std::strftime(buffer, kDateCapacity, "D:%Y%m%d%H%M%S", &local);
    // The zone's offset in force at that moment (daylight saving time
    // included), to the minute: zones of half and quarter hours come out
    // right, as do those west of UTC.
    const long offset = local.tm_gmtoff;
    const long magnitude = std::labs(offset) / 60;
    std::snprintf(buffer + written, kDateCapacity - written, "%c%02ld'%02ld'", offset < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
}

CSignatureStatus CSignatureProvider::TimestampDocument(const std::string& input, const std::string& output,
                                                       const CSignatureDescriptor* descriptor,
                                                       const CCertificate* certificate, const CSignSession* session)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(),
                 "entering CSignatureProvider::TimestampDocument(strInput" << input << ", strOutput=" << output);
    auto leave = [this](int code) {
        CSignatureStatus status = makeStatus(code);
        ZV_TRACE_INFO(loggers::SignatureProvider(),
                     "leaving CSignatureProvider::TimestampDocument, result=" << status.getErrorDescription());
        return status;
    };
    if (descriptor == nullptr) return leave(PELTO_E_INVALID_ARGUMENT);
    if (certificate == nullptr) return leave(PELTO_E_CERT_NOT_FOUND);
    int code = 0;
    try {
        const std::string reason = descriptor->getReason();
        const std::string location = descriptor->getLocation();
        const std::string signer = certificate->getDisplayname();
        std::array<char, kDateCapacity> date{};
        PDFnow(date.data());
        std::vector<unsigned char> signature(PELTO_PDF_SIGNATURE_CAPACITY);

        const int hash = descriptor->getSignatureHashAlgo();
        const std::size_t digestSize = pdfTimestampDigestSize(hash);
        if (digestSize == 0) {
            ZV_TRACE_ERROR(loggers::SignatureProvider(), "Unsupported digest algo used");
            return leave(ZV_STATUS_DIGEST);
        }
        std::vector<unsigned char> digest(PELTO_DIGEST_CAPACITY);

        unsigned long* handle = nullptr;
        if (session != nullptr && session->isSessionOpen()) {
            ZV_TRACE_DEBUG(loggers::SignatureProvider(), "using existing sign session");
            handle = session->getSessionHandle();
        }
        void* card = certificate->getSSLx509Cert();
        const int index = certificate->getID();

        code = [&]() -> int {
            // The address is looked at before the key signs anything: a
            // signature for which no token can be asked is not made.
            const timestamp::entities::URL address(descriptor->getTimestampURL());
            if (address.isError()) return ZV_STATUS_TSA_URL;

            int result = 0;
            if (sslActive_) {
                if (lib().GetPDFSignatureSSL == nullptr || lib().MergeTimestampSSL == nullptr) {
                    ZV_TRACE_INFO(loggers::SignatureProvider(), "peltoApiResult=Globals::HALVORN_CSP_ERROR");
                    return ZV_STATUS_READER_FUNCTION;
                }
                result = lib().GetPDFSignatureSSL(input.c_str(), card, handle, reason.c_str(), location.c_str(),
                                                  signer.c_str(), date.data(), signature.data(),
                                                  PELTO_PDF_SIGNATURE_CAPACITY, digest.data(), hash);
            } else {
                result = lib().GetPDFSignature(input.c_str(), index, reason.c_str(), location.c_str(),
                                               signer.c_str(), date.data(), signature.data(),
                                               PELTO_PDF_SIGNATURE_CAPACITY, digest.data(), hash);
            }
            if (result != 0) return result;

            const timestamp::CTimestampService service(&address, digest.data(), hash);
            if (service.isFailed() || service.getStatus() != 0) {
                ZV_TRACE_ERROR(loggers::SignatureProvider(),
                              "no time-stamp token from " << descriptor->getTimestampURL() << ": "
                                                          << service.getErrorText());
                return ZV_STATUS_TSA_FAILED;
            }
            try {
                if (sslActive_) {
                    return lib().MergeTimestampSSL(input.c_str(), output.c_str(), card, handle, reason.c_str(),
                                                   location.c_str(), signer.c_str(), date.data(), signature.data(),
                                                   PELTO_PDF_SIGNATURE_CAPACITY, service.getToken(),
                                                   service.getTokenLength());
                }
                return lib().MergeTimestamp(input.c_str(), output.c_str(), index, reason.c_str(), location.c_str(),
                                            signer.c_str(), date.data(), signature.data(),
                                            PELTO_PDF_SIGNATURE_CAPACITY, service.getToken(),
                                            service.getTokenLength());
            } catch (const std::exception& e) {
                ZV_TRACE_FATAL(loggers::SignatureProvider(), "the merge broke off: " << e.what());
                return ZV_STATUS_EXCEPTION;
            }
        }();
    } catch (const std::bad_alloc&) {
        code = kNoMemory;
    } catch (const std::exception& e) {
        ZV_TRACE_FATAL(loggers::SignatureProvider(),
                      "fatal execution error occured on time-stamping document " << input << ": " << e.what());
        code = ZV_STATUS_EXCEPTION;
    }
    return leave(code);
}

} // namespace peltoapi::core
