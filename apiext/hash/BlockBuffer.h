#pragma once
// The block buffering that the hand-written digests share: input arrives in
// pieces of any length, the compression function takes whole blocks.

#include <cstddef>
#include <cstring>

namespace peltoapi::hash {

// Appends `length` bytes of `data` to `block` (`blockSize` bytes, of which
// the first `waiting` hold input not yet compressed) and calls `compress`
// each time the buffer is full; what is left over stays in the buffer. The
// caller counts the message length itself.
template <class Compress>
void feedBlocks(unsigned char* block, std::size_t blockSize, std::size_t waiting, const unsigned char* data,
                std::size_t length, Compress compress)
{
    std::size_t done = 0;
    if (waiting != 0) {
        const std::size_t fill = blockSize - waiting;
        if (length < fill) {
            std::memcpy(block + waiting, data, length);
            return;
        }
        std::memcpy(block + waiting, data, fill);
        compress();
        done = fill;
    }
    for (; length - done >= blockSize; done += blockSize) {
        std::memcpy(block, data + done, blockSize);
        compress();
    }
    if (length > done) std::memcpy(block, data + done, length - done);
}

} // namespace peltoapi::hash
