// The layer's own digest classes and their streaming reader.

#include "hash/DoubleBuffering.h"
#include "hash/MD5.h"
#include "hash/RIPEMD.h"
#include "hash/SHA.h"

#include "digest_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

using peltoapi::hash::CMD5;
using peltoapi::hash::CRIPEMD;
using peltoapi::hash::CSHA;
using peltoapi::test::opensslDigest;
using peltoapi::test::patternData;
using peltoapi::test::toHex;

// `name` is OpenSSL's; `engine` tells the two SHA codes apart in messages.
struct Algorithm {
    const char* name;
    const char* engine;
    std::function<std::unique_ptr<IMessageDigest>()> make;
    int size;
};

// Every SHA digest twice: on the fastest code this processor runs (its SHA
// instructions where it has them) and on the portable code.
const std::vector<Algorithm>& algorithms()
{
    using Engine = CSHA::Engine;
    static const std::vector<Algorithm> all = {
        {"MD5", "", [] { return std::make_unique<CMD5>(); }, 16},
        {"SHA1", "fastest", [] { return std::make_unique<CSHA>(CSHA::SHA1); }, 20},
        {"SHA1", "portable", [] { return std::make_unique<CSHA>(CSHA::SHA1, Engine::Portable); }, 20},
        {"SHA256", "fastest", [] { return std::make_unique<CSHA>(CSHA::SHA256); }, 32},
        {"SHA256", "portable", [] { return std::make_unique<CSHA>(CSHA::SHA256, Engine::Portable); }, 32},
        {"SHA384", "fastest", [] { return std::make_unique<CSHA>(CSHA::SHA384); }, 48},
        {"SHA384", "portable", [] { return std::make_unique<CSHA>(CSHA::SHA384, Engine::Portable); }, 48},
        {"SHA512", "fastest", [] { return std::make_unique<CSHA>(CSHA::SHA512); }, 64},
        {"SHA512", "portable", [] { return std::make_unique<CSHA>(CSHA::SHA512, Engine::Portable); }, 64},
        {"RIPEMD128", "", [] { return std::make_unique<CRIPEMD>(CRIPEMD::RIPEMD128); }, 16},
        {"RIPEMD160", "", [] { return std::make_unique<CRIPEMD>(CRIPEMD::RIPEMD160); }, 20},
    };
    return all;
}

std::string label(const Algorithm& alg) { return std::string(alg.name) + " " + alg.engine; }

std::string digestInPieces(IMessageDigest& digest, const std::string& data, std::size_t piece, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (std::size_t at = 0; at < data.size(); at += piece) {
        digest.AddData(bytes + at, static_cast<int>(std::min(piece, data.size() - at)));
    }
    if (data.empty()) digest.AddData(bytes, 0);
    unsigned char out[64] = {};
    digest.FinalDigest(out);
    return toHex(out, static_cast<std::size_t>(size));
}

std::string expectThrows(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

// Every length across the block and padding boundaries, fed in pieces that
// split the blocks in every way: OpenSSL is the judge. The same objects are
// reused, so a FinalDigest that does not reset shows too.
TEST(Digests, EqualOpenSslForEveryLengthAndPieceSize)
{
    for (const auto& alg : algorithms()) {
        if (std::string(alg.name) == "RIPEMD128") continue;  // OpenSSL has none; see below
        auto digest = alg.make();
        for (std::size_t length = 0; length <= 300; ++length) {
            const std::string data = patternData(length);
            const std::string expected = opensslDigest(alg.name, data);
            for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 111u, 112u, 127u, 128u, 129u, 300u}) {
                ASSERT_EQ(digestInPieces(*digest, data, piece, alg.size), expected)
                    << label(alg) << " length " << length << " piece " << piece;
            }
        }
    }
}

// Messages of random length up to 10,000 bytes, fed in pieces of random
// length (zero included) that fall anywhere against the block boundaries,
// so that whole blocks are compressed straight from the input as well as
// from the buffer, and a message may end in any position of its last block.
TEST(Digests, RandomLengthsInRandomPiecesEqualOpenSsl)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> lengths(0, 10000);
    std::uniform_int_distribution<int> bytes(0, 255);
    std::uniform_int_distribution<std::size_t> pieces(0, 700);
    for (int message = 0; message < 150; ++message) {
        std::string data(lengths(random), '\0');
        for (auto& c : data) c = static_cast<char>(bytes(random));
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < data.size();) {
            cuts.push_back(std::min(pieces(random), data.size() - at));
            at += cuts.back();
        }
        for (const auto& alg : algorithms()) {
            if (std::string(alg.name) == "RIPEMD128") continue;
            auto digest = alg.make();
            const auto* p = reinterpret_cast<const unsigned char*>(data.data());
            for (std::size_t cut : cuts) {
                digest->AddData(p, static_cast<int>(cut));
                p += cut;
            }
            unsigned char out[64] = {};
            digest->FinalDigest(out);
            ASSERT_EQ(toHex(out, static_cast<std::size_t>(alg.size)), opensslDigest(alg.name, data))
                << label(alg) << " length " << data.size() << " in " << cuts.size() << " pieces";
        }
    }
}

// The flags the kernel reports for this processor.
std::string cpuFlags()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags", 0) == 0) return line + " ";
    }
    return {};
}

// A processor with the SHA extensions gets them for SHA-1 and SHA-256, unless
// ZV_DIGEST_PORTABLE=1 keeps the process on the portable code (ctest runs
// these tests once more with it); the portable engine and the 64-bit SHA-2
// digests never use them. The kernel's flags are the judge, so a detection
// that fails quietly does not pass as a slow processor.
TEST(ShaEngine, FastestRunsOnTheShaInstructionsWhereTheProcessorHasThem)
{
    const char* forced = std::getenv("ZV_DIGEST_PORTABLE");
    const bool portableForced = forced != nullptr && std::string(forced) == "1";
    for (int method : {CSHA::SHA1, CSHA::SHA256, CSHA::SHA384, CSHA::SHA512}) {
        EXPECT_FALSE(CSHA(method, CSHA::Engine::Portable).accelerated()) << method;
        if (method >= CSHA::SHA384 || portableForced) {
            EXPECT_FALSE(CSHA(method).accelerated()) << method;
        }
    }
#if defined(__x86_64__)
    const std::string flags = cpuFlags();
    const bool hasSha = flags.find(" sha_ni ") != std::string::npos && flags.find(" sse4_1 ") != std::string::npos;
    EXPECT_EQ(CSHA(CSHA::SHA1).accelerated(), hasSha && !portableForced);
    EXPECT_EQ(CSHA(CSHA::SHA256).accelerated(), hasSha && !portableForced);
    if (!hasSha) GTEST_SKIP() << "this processor has no SHA extensions: both engines ran the portable code";
#endif
}

// The published test vectors of RIPEMD-128, whole and in pieces.
TEST(Digests, Ripemd128GivesThePublishedVectors)
{
    struct Vector {
        std::string message;
        const char* digest;
    };
    const std::vector<Vector> vectors = {
        {"", "CDF26213A150DC3ECB610F18F6B38B46"},
        {"a", "86BE7AFA339D0FC7CFC785E72F578D33"},
        {"abc", "C14A12199C66E4BA84636B0F69144C77"},
        {"message digest", "9E327B3D6E523062AFC1132D7DF9D1B8"},
        {"abcdefghijklmnopqrstuvwxyz", "FD2AA607F71DC8F510714922B371834E"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "A1AA0689D0FAFA2DDC22E88B49133A06"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D1E959EB179C911FAEA4624C60C5C702"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "3F45EF194732C2DBB2C4A2C769795FA3"},
        {std::string(1000000, 'a'), "4A7F5723F954EBA1216C9D8F6320431F"},
    };
    CRIPEMD digest(CRIPEMD::RIPEMD128);
    for (const auto& v : vectors) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000000}}) {
            if (piece == 1 && v.message.size() > 1000) continue;
            EXPECT_EQ(digestInPieces(digest, v.message, piece, 16), v.digest)
                << "'" << v.message.substr(0, 20) << "' piece " << piece;
        }
    }
}

// MD5 and RIPEMD refuse to finalise without input, unless zero bytes were
// added; SHA gives the digest of the empty message either way.
TEST(Digests, EmptyInput)
{
    const std::string mustHaveData[] = {"MD5", "RIPEMD128", "RIPEMD160"};
    for (const auto& alg : algorithms()) {
        auto digest = alg.make();
        unsigned char out[64] = {};
        const bool refuses = std::find(std::begin(mustHaveData), std::end(mustHaveData), alg.name) !=
                             std::end(mustHaveData);
        if (refuses) {
            EXPECT_NE(expectThrows([&] { digest->FinalDigest(out); }).find("No data Added before call!"),
                      std::string::npos)
                << label(alg);
        } else {
            digest->FinalDigest(out);
            EXPECT_EQ(toHex(out, static_cast<std::size_t>(alg.size)), opensslDigest(alg.name, "")) << label(alg);
        }
        digest->AddData(nullptr, 0);
        digest->FinalDigest(out);
        const std::string expected =
            std::string(alg.name) == "RIPEMD128" ? "CDF26213A150DC3ECB610F18F6B38B46" : opensslDigest(alg.name, "");
        EXPECT_EQ(toHex(out, static_cast<std::size_t>(alg.size)), expected) << label(alg);
    }
}

TEST(Digests, IllegalArgumentsRaise)
{
    EXPECT_EQ(expectThrows([] { CSHA(4); }), "FileDigest ERROR: in CSHA() Constructor, Illegal Method 4!");
    EXPECT_EQ(expectThrows([] { CSHA(-1); }), "FileDigest ERROR: in CSHA() Constructor, Illegal Method -1!");
    EXPECT_EQ(expectThrows([] { CRIPEMD(2); }), "FileDigest ERROR: in CRIPEMD() Constructor, Illegal Method 2!");
    const unsigned char byte = 0;
    EXPECT_EQ(expectThrows([&] { CMD5().AddData(&byte, -1); }),
              "FileDigest ERROR: in CMD5::AddData(), Data Length should be >= 0!");
    EXPECT_EQ(expectThrows([&] { CSHA(CSHA::SHA1).AddData(&byte, -1); }),
              "FileDigest ERROR: in CSHA::AddData(), Data Length should be >= 0!");
    EXPECT_EQ(expectThrows([&] { CRIPEMD(CRIPEMD::RIPEMD160).AddData(&byte, -1); }),
              "FileDigest ERROR: in CRIPEMD::AddData(), Data Length should be >= 0!");
}

// A stream buffer that serves `good` bytes of data and then fails the way a
// file buffer fails on a read error: its underflow throws.
class FailingBuffer : public std::streambuf {
public:
    FailingBuffer(std::string data, std::size_t good) : data_(std::move(data)), good_(good) {}

protected:
    int_type underflow() override
    {
        if (served_ >= good_) throw std::ios_base::failure("read error");
        // Small pieces, so that a failure can come in the middle of a read.
        const std::size_t n = std::min<std::size_t>(100, good_ - served_);
        setg(data_.data() + served_, data_.data() + served_, data_.data() + served_ + n);
        served_ += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string data_;
    std::size_t good_;
    std::size_t served_ = 0;
};

// A read that fails part-way gives no digest: the failure is raised rather
// than the digest of what was read before it, and the object is left ready
// for the next message.
TEST(Digests, StreamFailingAfterNBytesGivesNoDigest)
{
    const std::string data = patternData(5000);
    for (const auto& alg : algorithms()) {
        auto digest = alg.make();
        for (std::size_t good : {0u, 1u, 100u, 384u, 511u, 512u, 513u, 1000u, 1024u, 1500u, 4999u}) {
            FailingBuffer buffer(data, good);
            std::istream stream(&buffer);
            unsigned char out[64] = {};
            EXPECT_THROW(digest->DigestStream(stream, out), std::runtime_error) << label(alg) << " after " << good;
        }
        std::istringstream whole(data);
        unsigned char out[64] = {};
        digest->DigestStream(whole, out);
        auto fresh = alg.make();
        EXPECT_EQ(toHex(out, static_cast<std::size_t>(alg.size)), digestInPieces(*fresh, data, 5000, alg.size))
            << label(alg);
    }
}

TEST(Digests, DigestFileNamesAFileThatCannotBeOpenedOrRead)
{
    zv::test::TempDir dir;
    unsigned char out[64] = {};
    CSHA digest(CSHA::SHA256);
    EXPECT_EQ(expectThrows([&] { digest.DigestFile((dir / "missing").string(), out); }),
              "FileDigest ERROR: in IMessageDigest::DigestFile(): Cannot open File " + (dir / "missing").string() +
                  "!");
    // A folder is no regular file.
    EXPECT_THROW(digest.DigestFile(dir.path().string(), out), std::runtime_error);
}

// The reader hands on every byte once, in order, whatever the piece
// lengths, and then 0 on every further call.
TEST(DoubleBuffering, ReassemblesTheStreamForEveryPieceLength)
{
    const std::vector<std::vector<int>> pieceCycles = {{384}, {1}, {512}, {100}, {1, 512, 7, 384, 511}};
    for (std::size_t size : {0u, 1u, 383u, 384u, 385u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 1536u, 5000u}) {
        const std::string data = patternData(size);
        for (const auto& cycle : pieceCycles) {
            std::istringstream stream(data);
            unsigned char ring[1024] = {};
            CDoubleBuffering reader(stream, ring, 1024, 384);
            std::string got;
            unsigned char piece[512];
            for (std::size_t i = 0;; ++i) {
                const int n = reader.GetData(piece, cycle[i % cycle.size()]);
                if (n == 0) break;
                got.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(n));
                ASSERT_LE(got.size(), data.size());
            }
            EXPECT_EQ(got, data) << "size " << size << " first piece " << cycle[0];
            EXPECT_EQ(reader.GetData(piece), 0);
            EXPECT_EQ(reader.GetData(piece, 1), 0);
        }
    }
}

TEST(DoubleBuffering, IllegalConstructionAndPieceLengths)
{
    std::istringstream stream(patternData(2000));
    unsigned char ring[1024] = {};
    unsigned char piece[1024] = {};
    EXPECT_EQ(expectThrows([&] { CDoubleBuffering(stream, ring, 1023, 384); }),
              "CDoubleBuffering: m_iSize should be Even Number!");
    EXPECT_EQ(expectThrows([&] { CDoubleBuffering(stream, ring, 1024, 0); }),
              "CDoubleBuffering: Illegal Construction Data!");
    EXPECT_EQ(expectThrows([&] { CDoubleBuffering(stream, ring, 1024, 513); }),
              "CDoubleBuffering: Illegal Construction Data!");
    std::ifstream notOpen;
    EXPECT_EQ(expectThrows([&] { CDoubleBuffering(notOpen, ring, 1024, 384); }),
              "CDoubleBuffering: Referenced File not Opened or in Bad State!");

    CDoubleBuffering reader(stream, ring, 1024, 384);
    EXPECT_EQ(expectThrows([&] { reader.GetData(piece, 0); }), "CDoubleBuffering::GetData(): Illegal iDataLen!");
    EXPECT_EQ(expectThrows([&] { reader.GetData(piece, 513); }), "CDoubleBuffering::GetData(): Illegal iDataLen!");
    EXPECT_EQ(reader.GetData(piece, 512), 512);
}

} // namespace
