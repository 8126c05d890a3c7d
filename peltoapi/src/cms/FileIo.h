#pragma once
// The files of a CMS signature: an input read in chunks that refuses
// anything but a regular file (a FIFO or a device would block the call or
// never end), and an output written beside its target and renamed over it
// once complete, so that a failed call leaves nothing at the output path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>
#include <sys/types.h>

#include "io/FileIo.h"

namespace peltoapi::cms {

// Where the content to sign comes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to buffer.size() bytes into buffer; 0 only at the end. Throws
    // CmsError (PELTO_E_INPUT_OPEN) when the source cannot be read.
    virtual std::size_t read(std::span<unsigned char> buffer) = 0;
    // How many bytes the source holds, as far as it can tell in advance;
    // 0 when it cannot.
    virtual std::uint64_t sizeHint() const { return 0; }
};

class InputFile final : public ByteSource {
public:
    // Opens `path` without ever blocking (a FIFO without a writer is
    // refused at once). Throws CmsError (PELTO_E_INPUT_OPEN) when it cannot
    // be opened or is no regular file.
    explicit InputFile(const std::filesystem::path& path);

    std::size_t read(std::span<unsigned char> buffer) override;
    std::uint64_t sizeHint() const override { return size_; }
    // True when `other` names this very file (through links too).
    bool isSameFile(const std::filesystem::path& other) const;

private:
    std::filesystem::path path_;
    io::UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t size_ = 0;
};

// A file written under a hidden name beside `target` and renamed over it
// by commit(). Until then the target is untouched; destroyed without
// commit(), it removes what it wrote. Every failure throws CmsError
// (PELTO_E_OUTPUT_WRITE). A new file gets the usual mode (0666 less the
// umask); a replaced one keeps the mode of the file it replaces.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);

    void append(std::span<const unsigned char> bytes);
    // Writes what is buffered and puts the file in place over the target,
    // without fsync (io::OutputFile).
    void commit();

private:
    void flush();

    io::OutputFile file_;
    std::vector<unsigned char> buffer_;
};

} // namespace peltoapi::cms
