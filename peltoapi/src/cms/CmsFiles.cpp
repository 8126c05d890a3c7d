#include "cms/CmsFiles.h"

#include "Digest.h"
#include "cms/CmsError.h"

#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/der.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace peltoapi::cms {

namespace der = zv::platform::der;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// ContentInfo, [0] and SignedData, each of indefinite length, the
// ContentInfo's type id-signedData between the first two.
constexpr std::array<unsigned char, 17> kOpening = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                    0x0D, 0x01, 0x07, 0x02, 0xA0, 0x80, 0x30, 0x80};
// encapContentInfo: eContentType id-data, [0] holding a constructed OCTET
// STRING, all of indefinite length.
constexpr std::array<unsigned char, 17> kContentOpening = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                           0x0D, 0x01, 0x07, 0x01, 0xA0, 0x80, 0x24, 0x80};
// End-of-contents octets for three indefinite lengths.
constexpr std::array<unsigned char, 6> kThreeEnds = {0, 0, 0, 0, 0, 0};

} // namespace

namespace {

// From this size on, a content is read on a second thread while the caller
// digests it: the copy out of the page cache then costs no time of the
// digest's. Smaller ones are over before a thread would be started.
constexpr std::uint64_t kReadAheadFrom = 8u << 20;
constexpr std::size_t kReadAheadBlock = 256u << 10;
constexpr std::size_t kReadAheadBlocks = 4;

// Everything `source` gives, into `digest`, read ahead on a second thread
// in a few blocks (the memory stays bounded whatever the size). A failure
// of the reader is thrown here once the digest has taken what came before.
void digestReadingAhead(ByteSource& source, Digest& digest)
{
    struct Block {
        std::vector<unsigned char> bytes = std::vector<unsigned char>(kReadAheadBlock);
        std::size_t used = 0;
    };
    std::vector<Block> blocks(kReadAheadBlocks);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block*> empty;
    std::deque<Block*> full; // nullptr: the end, or the reader's failure
    bool stop = false;
    std::exception_ptr failure;
    for (Block& b : blocks) empty.push_back(&b);

    std::thread reader([&] {
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || !empty.empty(); });
                if (stop) return;
                block = empty.front();
                empty.pop_front();
            }
            block->used = 0;
            bool end = false;
            try {
                while (block->used < block->bytes.size()) {
                    const std::size_t got = source.read(std::span(block->bytes).subspan(block->used));
                    if (got == 0) {
                        end = true;
                        break;
                    }
                    block->used += got;
                }
            } catch (...) {
                std::lock_guard lock(mutex);
                failure = std::current_exception();
                full.push_back(nullptr);
                changed.notify_all();
                return;
            }
            std::lock_guard lock(mutex);
            if (block->used > 0) full.push_back(block);
            if (end) full.push_back(nullptr);
            changed.notify_all();
            if (end) return;
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        reader.join();
    };
    try {
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !full.empty(); });
                block = full.front();
                full.pop_front();
            }
            if (block == nullptr) break;
            digest.update(std::span(block->bytes).first(block->used));
            {
                std::lock_guard lock(mutex);
                empty.push_back(block);
            }
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

void writeDetached(ByteSource& source, OutputFile& out, SignedDataBuilder& builder)
{
    Digest digest(builder.digest());
    if (source.sizeHint() >= kReadAheadFrom) {
        digestReadingAhead(source, digest);
    } else {
        std::vector<unsigned char> chunk(kChunk);
        for (std::size_t got = source.read(chunk); got > 0; got = source.read(chunk)) {
            digest.update(std::span(chunk).first(got));
        }
    }
    out.append(builder.finish(digest.finish()));
}

void writeEnveloping(ByteSource& source, OutputFile& out, SignedDataBuilder& builder)
{
    const std::vector<unsigned char> leading = builder.leadingFields();
    out.append(kOpening);
    out.append(leading);
    out.append(kContentOpening);

    Digest digest(builder.digest());
    std::vector<unsigned char> chunk(kChunk);
    for (std::size_t got = source.read(chunk); got > 0; got = source.read(chunk)) {
        const auto piece = std::span(chunk).first(got);
        digest.update(piece);
        out.append(der::header(0x04, got));
        out.append(piece);
    }
    out.append(kThreeEnds); // the OCTET STRING, its [0], the encapContentInfo

    const std::vector<unsigned char> signedData = builder.finish(digest.finish());
    const SignedDataFields fields = splitSignedData(signedData);
    if (fields.version.size() + fields.digestAlgorithms.size() != leading.size() ||
        !std::equal(fields.version.begin(), fields.version.end(), leading.begin()) ||
        !std::equal(fields.digestAlgorithms.begin(), fields.digestAlgorithms.end(),
                    leading.begin() + static_cast<std::ptrdiff_t>(fields.version.size()))) {
        throw CmsError(PELTO_E_INTERNAL, "signing changed the fields in front of the content; this is a bug");
    }
    out.append(fields.certificates);
    out.append(fields.crls);
    out.append(fields.signerInfos);
    out.append(kThreeEnds); // the SignedData, its [0], the ContentInfo
}

void signFile(const std::filesystem::path& in, const std::filesystem::path& out, CmsFileKind kind,
              SignatureKey& key, const EVP_MD* md, const SignedDataOptions& options)
{
    InputFile input(in);
    if (input.isSameFile(out)) {
        throw CmsError(PELTO_E_SAME_FILE, "'" + out.string() + "' is the input '" + in.string() + "'");
    }
    SignedDataBuilder builder(key, md, options);
    OutputFile output(out);
    if (kind == CmsFileKind::Detached) {
        writeDetached(input, output, builder);
    } else {
        writeEnveloping(input, output, builder);
    }
    output.commit();
}

} // namespace peltoapi::cms
