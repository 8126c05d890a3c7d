// The file-digest front end and the file facts it relies on.

#include "hash/RIPEMD.h"

#include <peltoapiext/FileHash.h>
#include <peltoapiext/Tools.h>

#include "digest_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <zvplatform/unique_fd.h>
#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using peltoapi::core::CFileStatus;
using peltoapi::core::CTools;
using peltoapi::hash::CFileHash;
using peltoapi::test::opensslDigest;
using peltoapi::test::patternData;
using zv::test::TempDir;
using zv::test::writeText;

// OpenSSL's name for each file-digest number; RIPEMD-128 (5) is checked
// against the layer's own one-shot digest, which its vectors pin down.
std::string reference(int algorithm, const std::string& data)
{
    static const char* const names[] = {"MD5", "SHA1", "SHA256", "SHA384", "SHA512", nullptr, "RIPEMD160"};
    if (algorithm != 5) return opensslDigest(names[algorithm], data);
    peltoapi::hash::CRIPEMD digest(peltoapi::hash::CRIPEMD::RIPEMD128);
    digest.AddData(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    unsigned char out[16];
    digest.FinalDigest(out);
    return peltoapi::test::toHex(out, 16);
}

// Files whose sizes sit on either side of the reader's pieces (384), its
// reads (512) and its ring (1024).
TEST(FileHash, StreamedDigestEqualsTheStandardForEverySizeAndAlgorithm)
{
    TempDir dir;
    const CFileHash hash;
    for (std::size_t size : {1u, 383u, 384u, 385u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 100000u}) {
        const std::string data = patternData(size);
        const auto file = dir / ("f" + std::to_string(size));
        writeText(file, data);
        for (int algorithm = 0; algorithm <= 6; ++algorithm) {
            const std::string expected = reference(algorithm, data);
            EXPECT_EQ(hash.getHashString(file.string(), algorithm), expected)
                << "size " << size << " algorithm " << algorithm;
            int length = -5;
            const auto raw = hash.getRawHash(file.string(), algorithm, length);
            ASSERT_NE(raw, nullptr);
            EXPECT_EQ(2 * static_cast<std::size_t>(length), expected.size());
        }
    }
}

// Every case without a digest: null, length 0, empty text. A named pipe
// must not be opened at all: with no writer the open would never return.
TEST(FileHash, NoDigestWithoutARegularNonEmptyFileAndAKnownAlgorithm)
{
    TempDir dir;
    writeText(dir / "empty", "");
    writeText(dir / "data", "data");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string tooLong = dir.path().string() + "/" + std::string(PATH_MAX, 'x');

    struct Case {
        std::string path;
        int algorithm;
    };
    std::vector<Case> cases;
    for (int algorithm = 0; algorithm <= 6; ++algorithm) cases.push_back({(dir / "empty").string(), algorithm});
    cases.push_back({dir.path().string(), 1});
    cases.push_back({(dir / "missing").string(), 1});
    cases.push_back({(dir / "pipe").string(), 1});
    cases.push_back({tooLong, 1});
    cases.push_back({(dir / "data").string(), 7});
    cases.push_back({(dir / "data").string(), -1});

    auto outcome = std::async(std::launch::async, [&] {
        const CFileHash hash;
        for (const auto& c : cases) {
            int length = -5;
            EXPECT_EQ(hash.getRawHash(c.path, c.algorithm, length), nullptr) << c.path.substr(0, 80);
            EXPECT_EQ(length, 0) << c.path.substr(0, 80);
            EXPECT_EQ(hash.getHashString(c.path, c.algorithm), "") << c.path.substr(0, 80);
        }
    });
    const bool finished = outcome.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!finished) {
        // Unblock the open of the pipe, so that the test program can end.
        const zv::platform::UniqueFd unblock(::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(finished) << "a digest call hangs";
}

// The limit is the system's, not 260 characters: a file deep in folders
// with a path of some 1000 characters gets its digest.
TEST(FileHash, LongPathsBelowTheSystemLimitAreDigested)
{
    TempDir dir;
    std::filesystem::path deep = dir.path();
    for (int i = 0; i < 4; ++i) deep /= std::string(240, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const auto file = deep / "document.pdf";
    writeText(file, "content");
    ASSERT_GT(file.string().size(), 960u);
    EXPECT_EQ(CFileHash().getHashString(file.string(), 2), opensslDigest("SHA256", "content"));
}

// Collects the events of one logger.
class Capture : public log4cxx::AppenderSkeleton {
public:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        log4cxx::helpers::Transcoder::encode(event->getMessage(), text);
        lines_.push_back({event->getLevel()->toInt(), text});
    }
    void close() override {}
    bool requiresLayout() const override { return false; }

    std::vector<std::pair<int, std::string>> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};

// A regular, non-empty file that cannot be opened for reading: an owner-less
// mode for others, and for root (who reads every such file) a write-only
// attribute of the kernel's sysfs, which refuses every reader.
std::string unreadableFile(const TempDir& dir)
{
    if (::geteuid() != 0) {
        const auto file = dir / "locked";
        writeText(file, "secret");
        return ::chmod(file.c_str(), 0) == 0 ? file.string() : std::string();
    }
    const char* const writeOnly = "/sys/bus/pci/rescan";
    if (zv::platform::UniqueFd(::open(writeOnly, O_RDONLY)).valid()) return {};
    return errno == EACCES ? writeOnly : std::string();
}

TEST(FileHash, UnreadableFileLeavesOneErrorLine)
{
    TempDir dir;
    const std::string file = unreadableFile(dir);
    if (file.empty()) GTEST_SKIP() << "no unreadable regular file on this system";

    auto logger = log4cxx::Logger::getLogger("peltoapi.core.FileHash");
    auto capture = std::make_shared<Capture>();
    logger->addAppender(capture);
    int length = -5;
    EXPECT_EQ(CFileHash().getRawHash(file, 1, length), nullptr);
    EXPECT_EQ(length, 0);
    logger->removeAppender(capture);

    int errors = 0;
    for (const auto& [level, text] : capture->lines()) {
        if (level != log4cxx::Level::ERROR_INT) continue;
        ++errors;
        EXPECT_EQ(text.rfind("critical error while hashing " + file + " msg=", 0), 0u) << text;
    }
    EXPECT_EQ(errors, 1);
}

TEST(Tools, GetStatusReportsTheFileFacts)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    writeText(dir / ".hidden", "12345");
    ASSERT_EQ(::chmod((dir / ".hidden").c_str(), 0444), 0);

    CFileStatus status;
    ASSERT_EQ(CTools::GetStatus((dir / "sub/../.hidden").c_str(), status), 1);
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_EQ(status.m_szFullName, (dir / ".hidden").string());
    EXPECT_EQ(status.m_attribute, CFileStatus::readOnly | CFileStatus::hidden);
    struct stat st {};
    ASSERT_EQ(::stat((dir / ".hidden").c_str(), &st), 0);
    EXPECT_EQ(status.m_mtime, st.st_mtime);
    EXPECT_GT(status.m_ctime, 0);
    EXPECT_GT(status.m_atime, 0);

    ASSERT_EQ(CTools::GetStatus(dir.path().c_str(), status), 1);
    EXPECT_NE(status.m_attribute & CFileStatus::directory, 0);

    EXPECT_EQ(CTools::GetStatus(nullptr, status), 0);
    EXPECT_EQ(CTools::GetStatus((dir / "missing").c_str(), status), 0);
    EXPECT_EQ(CTools::GetStatus(std::string(PATH_MAX, 'x').c_str(), status), 0);
}

} // namespace
