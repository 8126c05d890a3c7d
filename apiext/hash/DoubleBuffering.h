#pragma once
// The streaming reader of the file digests: a ring of `size` bytes that is
// refilled half by half from the stream and handed out in pieces that may
// straddle the halves and wrap at the ring's end. The stream and the buffer
// belong to the caller and must outlive the reader.

#include <fstream>
#include <istream>

class CDoubleBuffering {
public:
    // `size` must be even and `defaultLength` between 1 and size / 2; the
    // stream must be usable (a file stream must be open). Reads the first
    // half at once. Raises std::runtime_error otherwise, or when that read
    // fails.
    CDoubleBuffering(std::ifstream& stream, unsigned char* buffer, int size, int defaultLength);
    CDoubleBuffering(std::istream& stream, unsigned char* buffer, int size, int defaultLength);
    CDoubleBuffering(const CDoubleBuffering&) = delete;
    CDoubleBuffering& operator=(const CDoubleBuffering&) = delete;

    // Copies the next piece of `length` bytes (-1: the default length) to
    // `out` and returns the number of bytes copied: `length` until the data
    // ends, then what is left, then 0 on every further call. A failing read
    // of the stream raises std::runtime_error: the data does not end there.
    int GetData(unsigned char* out, int length = -1);

private:
    void start(bool usable);
    // Reads up to half the ring at `at`; returns the number of bytes read.
    int readHalf(int at);

    std::istream& m_stream;
    int m_iSize;
    int m_iHalf;
    int m_iDefaultLength;
    int m_iPos = 0;
    int m_iEnd = 0;
    // 0: the second half is still to be loaded; 1: both halves hold data
    // and the first half is refilled next.
    int m_iRefill = 0;
    unsigned char* m_pBuffer;
    bool m_bEndOfData = false;
};
