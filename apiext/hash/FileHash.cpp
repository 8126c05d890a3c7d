/*
 * Computes a file's digest with an algorithm chosen by number, as raw bytes or as hexadecimal
 * text. getHashString builds on getRawHash, which checks the file, gets an IMessageDigest from
 * chooseDigest and lets DigestFile read the file through it. Failures do not leave as digest
 * exceptions: they become a null result or an empty string.
 */
#include "peltoapiext/FileHash.h"

#include "Loggers.h"
#include "MD5.h"
#include "RIPEMD.h"
#include "SHA.h"

#include "peltoapiext/Tools.h"

#include <zvplatform/hex.h>

#include <algorithm>

#include <exception>
#include <sys/stat.h>

namespace peltoapi::hash {
namespace {

// size is reported to callers as the result length, so it has to equal the number of bytes the
// digest writes. An unknown algorithm leaves digest null.
struct Chosen {
    std::unique_ptr<IMessageDigest> digest;
    int size = 0;
};

Chosen chooseDigest(int algorithm)
{
    const auto& log = loggers::FileHash();
    switch (algorithm) {
    case 0: ZV_TRACE_DEBUG(log, "using Algo MD5"); return {std::make_unique<CMD5>(), CMD5::kDigestSize};
    case 1: ZV_TRACE_DEBUG(log, "using Algo SHA1"); return {std::make_unique<CSHA>(CSHA::SHA1), 20};
    case 2: ZV_TRACE_DEBUG(log, "using Algo SHA256"); return {std::make_unique<CSHA>(CSHA::SHA256), 32};
    case 3: ZV_TRACE_DEBUG(log, "using Algo SHA 384"); return {std::make_unique<CSHA>(CSHA::SHA384), 48};
    case 4: ZV_TRACE_DEBUG(log, "using Algo SHA 512"); return {std::make_unique<CSHA>(CSHA::SHA512), 64};
    case 5:
        ZV_TRACE_DEBUG(log, "using Algo RIPEMD 128");
        return {std::make_unique<CRIPEMD>(CRIPEMD::RIPEMD128), 16};
    case 6:
        ZV_TRACE_DEBUG(log, "using Algo RIPEMD 160");
        return {std::make_unique<CRIPEMD>(CRIPEMD::RIPEMD160), 20};
    default: return {};
    }
}

// Only a regular file has an end: a folder opens as a stream that fails on
// the first read, a pipe or a device may never end.
bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// getHashString calls getRawHash and both log, so one request for text leaves this trace twice.
void logEntry(const std::string& file, int algorithm)
{
    ZV_TRACE_INFO(loggers::FileHash(), "entering CFileHash::hash(file=" << file << ", algo=" << algorithm << ")");
}

} // namespace

CFileHash::CFileHash() { ZV_TRACE_DEBUG(loggers::FileHash(), "creating CFileHash"); }

CFileHash::~CFileHash() { ZV_TRACE_DEBUG(loggers::FileHash(), "destroying CFileHash"); }

std::unique_ptr<unsigned char[]> CFileHash::getRawHash(const std::string& file, int algorithm, int& length) const
{
    logEntry(file, algorithm);
    length = 0;

    core::CFileStatus status;
    // An empty file counts as a failure, like a missing one. DigestStream would add no data for
    // it, and CMD5 and CRIPEMD raise in that case.
    if (core::CTools::GetStatus(file.c_str(), status) == 0 || status.m_size == 0) return nullptr;

    Chosen chosen = chooseDigest(algorithm);
    if (!chosen.digest) return nullptr;
    if (!isRegularFile(file)) return nullptr;

    // kResultSize has to cover the longest digest, the 64 bytes of SHA-512.
    auto result = std::make_unique<unsigned char[]>(kResultSize);
    try {
        chosen.digest->DigestFile(file, result.get());
    } catch (const std::exception& e) {
        ZV_TRACE_ERROR(loggers::FileHash(), "critical error while hashing " << file << " msg=" << e.what());
        return nullptr;
    }
    // Set after the digest has succeeded, so a null result goes with length 0.
    length = chosen.size;
    return result;
}

std::string CFileHash::getHashString(const std::string& file, int algorithm) const
{
    logEntry(file, algorithm);
    int length = 0;
    const auto raw = getRawHash(file, algorithm, length);
    if (!raw) return {};
    // Two characters per byte: an MD5 value of 16 bytes gives 32. A negative length would turn
    // into a huge size in the cast, hence the max.
    const std::string text = zv::platform::hexEncode({raw.get(), static_cast<std::size_t>(std::max(length, 0))},
                                                     zv::platform::HexCase::Upper);
    ZV_TRACE_DEBUG(loggers::FileHash(), "hash value = " << text);
    return text;
}

} // namespace peltoapi::hash
