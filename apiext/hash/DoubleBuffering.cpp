/*
 * Hands out stream data in pieces from a ring whose halves are loaded in turn. start validates the
 * arguments and loads the first half; GetData then copies from m_iPos and calls readHalf when a
 * piece reaches m_iEnd, the end of the loaded data. m_iRefill decides which half comes next, and
 * m_bEndOfData makes later calls return 0.
 */
#include "DoubleBuffering.h"

#include <cstring>
#include <stdexcept>

CDoubleBuffering::CDoubleBuffering(std::ifstream& stream, unsigned char* buffer, int size, int defaultLength)
    : m_stream(stream), m_iSize(size), m_iHalf(size / 2), m_iDefaultLength(defaultLength), m_pBuffer(buffer)
{
    start(stream.is_open() && !stream.fail());
}

CDoubleBuffering::CDoubleBuffering(std::istream& stream, unsigned char* buffer, int size, int defaultLength)
    : m_stream(stream), m_iSize(size), m_iHalf(size / 2), m_iDefaultLength(defaultLength), m_pBuffer(buffer)
{
    start(stream.rdbuf() != nullptr && !stream.fail());
}

void CDoubleBuffering::start(bool usable)
{
    if (m_iSize % 2 != 0) throw std::runtime_error("CDoubleBuffering: m_iSize should be Even Number!");
    if (!usable || m_pBuffer == nullptr) {
        throw std::runtime_error("CDoubleBuffering: Referenced File not Opened or in Bad State!");
    }
    // This also rules out a ring of size 0, since half the size must be at least 1.
    if (m_iDefaultLength < 1 || m_iDefaultLength > m_iHalf) {
        throw std::runtime_error("CDoubleBuffering: Illegal Construction Data!");
    }
    m_iEnd = readHalf(0);
}

int CDoubleBuffering::readHalf(int at)
{
    m_stream.read(reinterpret_cast<char*>(m_pBuffer + at), m_iHalf);
    // A failing read sets badbit (a file buffer's read error included); a
    // short read at the end of the data sets only eof and fail.
    if (m_stream.bad()) throw std::runtime_error("CDoubleBuffering: Read Error, the data is incomplete!");
    return static_cast<int>(m_stream.gcount());
}

int CDoubleBuffering::GetData(unsigned char* out, int length)
{
    if (length == -1) length = m_iDefaultLength;
    // The upper limit keeps refilling correct: a piece that reaches the ring's end then starts in
    // the second half, so the first half has been handed out and may be overwritten.
    if (length < 1 || length > m_iHalf) throw std::runtime_error("CDoubleBuffering::GetData(): Illegal iDataLen!");
    if (m_bEndOfData) return 0;

    const int newPos = m_iPos + length;
    if (newPos < m_iEnd) {
        std::memcpy(out, m_pBuffer + m_iPos, static_cast<std::size_t>(length));
        m_iPos = newPos;
        return length;
    }

    // Nothing more can be loaded. As newPos is at least m_iEnd here, the rest is no longer than
    // the requested length.
    if (m_stream.eof()) {
        const int rest = m_iEnd - m_iPos;
        std::memcpy(out, m_pBuffer + m_iPos, static_cast<std::size_t>(rest));
        m_iPos = m_iEnd;
        m_bEndOfData = true;
        return rest;
    }

    if (m_iRefill == 0) {
        m_iEnd += readHalf(m_iEnd);
        if (newPos <= m_iEnd) {
            std::memcpy(out, m_pBuffer + m_iPos, static_cast<std::size_t>(length));
            m_iPos = newPos;
            m_iRefill = 1;
            return length;
        }
        const int rest = m_iEnd - m_iPos;
        std::memcpy(out, m_pBuffer + m_iPos, static_cast<std::size_t>(rest));
        m_iPos = m_iEnd;
        m_bEndOfData = true;
        return rest;
    }

    // Both halves hold data: the first half is refilled and the piece wraps.
    const int read = readHalf(0);
    // With a ring of 1024, a length of 384 and m_iPos at 768, tail is 256 and wrapped is 1152 %
    // 1024 = 128.
    const int tail = m_iSize - m_iPos;
    const int wrapped = newPos % m_iSize;
    m_iEnd = read;
    std::memcpy(out, m_pBuffer + m_iPos, static_cast<std::size_t>(tail));
    if (wrapped <= m_iEnd) {
        std::memcpy(out + tail, m_pBuffer, static_cast<std::size_t>(length - tail));
        m_iPos = wrapped;
        // m_iEnd now marks the end of the first half, which is where the next refill puts the
        // second.
        m_iRefill = 0;
        return length;
    }
    std::memcpy(out + tail, m_pBuffer, static_cast<std::size_t>(read));
    m_iPos = m_iEnd;
    m_bEndOfData = true;
    return tail + read;
}
