#include <messagedigest/IMessageDigest.h>

#include "DoubleBuffering.h"

#include <zvplatform/files.h>

#include <array>
#include <cerrno>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <unistd.h>

namespace {

// The file is read half a ring at a time and handed on in pieces that do not
// divide the ring, so consecutive pieces straddle the halves.
constexpr int kRingSize = 1024;
constexpr int kPieceLength = 384;

// A stream buffer that reads a descriptor the caller keeps open. A failing
// read raises, which the reading stream turns into badbit, as a file
// stream's buffer does.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    int_type underflow() override
    {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error("read error");
            if (got == 0) return traits_type::eof();
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(buffer_[0]);
        }
    }

private:
    int fd_;
    std::array<char, 1 << 16> buffer_{};
};

} // namespace

void IMessageDigest::DigestFile(const std::string& fileName, unsigned char* digest)
{
    // Opened for reading only: other programs may go on reading and writing
    // the file meanwhile.
    // Only a regular file is taken, so that a FIFO fails at once rather than
    // wait for a writer.
    const zv::platform::UniqueFd fd = zv::platform::openRegularFile(fileName);
    if (!fd.valid()) {
        throw std::runtime_error("FileDigest ERROR: in IMessageDigest::DigestFile(): Cannot open File " +
                                 fileName + "!");
    }
    DescriptorBuffer buffer(fd.get());
    std::istream file(&buffer);
    DigestStream(file, digest);
}

void IMessageDigest::DigestStream(std::istream& stream, unsigned char* digest)
{
    Reset();
    std::array<unsigned char, kRingSize> ring{};
    std::array<unsigned char, kPieceLength> piece{};
    try {
        CDoubleBuffering reader(stream, ring.data(), kRingSize, kPieceLength);
        for (int n = reader.GetData(piece.data()); n > 0; n = reader.GetData(piece.data())) {
            AddData(piece.data(), n);
        }
    } catch (...) {
        Reset();
        throw;
    }
    FinalDigest(digest);
}
