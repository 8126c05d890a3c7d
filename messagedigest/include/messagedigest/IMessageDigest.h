#pragma once
// The digest interface of the layer's own file digests. A digest object takes
// any number of AddData calls; FinalDigest writes the digest and leaves the
// object ready for the next message. Failures are raised as
// std::runtime_error with a text that names the class and the operation.

#include <istream>
#include <string>

class IMessageDigest {
public:
    IMessageDigest() = default;
    IMessageDigest(const IMessageDigest&) = default;
    IMessageDigest& operator=(const IMessageDigest&) = default;
    virtual ~IMessageDigest() = default;

    // Appends `length` bytes; a negative length is an error.
    virtual void AddData(const unsigned char* data, int length) = 0;
    // Writes the digest to `digest` (at least the digest size of the
    // algorithm) and resets the object.
    virtual void FinalDigest(unsigned char* digest) = 0;
    // Returns to the initial state of the algorithm.
    virtual void Reset() = 0;
    // Compresses the block buffer into the chaining state.
    virtual void Transform() = 0;

    // The digest of the whole file at `fileName`, streamed in fixed pieces so
    // that memory use does not depend on the file's size. Input added before
    // the call is discarded. A file that cannot be opened, or whose reading
    // fails part-way, raises an error and gives no digest: a digest of the
    // bytes read so far would pass for the file's.
    void DigestFile(const std::string& fileName, unsigned char* digest);
    // As DigestFile, over a stream that is already open. On a failure the
    // object is reset before the error is raised.
    void DigestStream(std::istream& stream, unsigned char* digest);

protected:
    // Set by every AddData (zero bytes included), cleared by Reset.
    bool m_bAddData = false;
};
