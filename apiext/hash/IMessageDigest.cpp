#include <messagedigest/IMessageDigest.h>

#include "DoubleBuffering.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace {

// The file is read half a ring at a time and handed on in pieces that do not
// divide the ring, so consecutive pieces straddle the halves.
constexpr int kRingSize = 1024;
constexpr int kPieceLength = 384;

} // namespace

void IMessageDigest::DigestFile(const std::string& fileName, unsigned char* digest)
{
    // Opened for reading only: other programs may go on reading and writing
    // the file meanwhile.
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        throw std::runtime_error("FileDigest ERROR: in IMessageDigest::DigestFile(): Cannot open File " +
                                 fileName + "!");
    }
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
