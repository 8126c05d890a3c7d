/*
 * Presents a file, read through an owned descriptor with pread(), as a seekable std::istream. One
 * window of the file is held in memory, and m_bufferStart gives the file offset of its first byte.
 * Reading past the window slides it forward; a seek moves inside it or empties it at the target,
 * so that the next read fetches from there.
 */
#include "FileStream.h"

#include <cerrno>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace demail {

namespace {

constexpr std::size_t kBufferSize = 65536;

} // namespace

FileReadBuffer::FileReadBuffer(zv::platform::UniqueFd fd) : m_fd(std::move(fd)), m_buffer(kBufferSize)
{
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
}

FileReadBuffer::off_type FileReadBuffer::position() const
{
    return m_bufferStart + (gptr() - eback());
}

FileReadBuffer::int_type FileReadBuffer::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    // Moves the window to its old end before reading: after 65536 bytes from offset 0, next is
    // 65536. The get area is emptied as well, so position() stays right when pread() gives
    // nothing.
    const off_type next = m_bufferStart + (egptr() - eback());
    m_bufferStart = next;
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    ssize_t got = 0;
    do {
        got = ::pread(m_fd.get(), m_buffer.data(), m_buffer.size(), next);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return traits_type::eof();
    }
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
    return traits_type::to_int_type(*gptr());
}

FileReadBuffer::pos_type FileReadBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which)
{
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        base = position();
    } else if (dir == std::ios_base::end) {
        struct stat status {};
        if (::fstat(m_fd.get(), &status) != 0) {
            return pos_type(off_type(-1));
        }
        base = status.st_size;
    }
    return seekpos(pos_type(base + offset), which);
}

FileReadBuffer::pos_type FileReadBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    const off_type target = position;
    if ((which & std::ios_base::in) == 0 || target < 0) {
        return pos_type(off_type(-1));
    }
    const off_type buffered = egptr() - eback();
    // A target right at the window's end counts as inside; the next read then finds the get area
    // used up and calls underflow().
    if (target >= m_bufferStart && target <= m_bufferStart + buffered) {
        setg(eback(), eback() + (target - m_bufferStart), egptr());
    } else {
        m_bufferStart = target;
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    }
    return position;
}

FileStream::FileStream(zv::platform::UniqueFd fd) : std::istream(nullptr), m_buffer(std::move(fd))
{
    // The istream base is built before m_buffer, so it starts with a null buffer; rdbuf() installs
    // the real one and clears the badbit that the null one set.
    rdbuf(&m_buffer);
}

} // namespace demail
