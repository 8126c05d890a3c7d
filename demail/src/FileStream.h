#pragma once
// A seekable input stream over an open file descriptor, which it owns: what
// a loaded DeMail keeps of its file. Reads go through pread() at 64-bit
// offsets, so a message far into a large mailbox is reached directly; a
// seek within the bytes already buffered keeps them.

#include <zvplatform/unique_fd.h>

#include <istream>
#include <streambuf>
#include <vector>

namespace demail {

class FileReadBuffer : public std::streambuf {
public:
    explicit FileReadBuffer(zv::platform::UniqueFd fd);
    FileReadBuffer(const FileReadBuffer&) = delete;
    FileReadBuffer& operator=(const FileReadBuffer&) = delete;

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // The file offset of the next byte to read.
    off_type position() const;

    zv::platform::UniqueFd m_fd;
    std::vector<char> m_buffer;
    // The file offset of the first buffered byte.
    off_type m_bufferStart = 0;
};

class FileStream : public std::istream {
public:
    explicit FileStream(zv::platform::UniqueFd fd);

private:
    FileReadBuffer m_buffer;
};

} // namespace demail
