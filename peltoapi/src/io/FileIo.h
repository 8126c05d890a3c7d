#pragma once
// The output file shared by the components that write files: zvplatform's
// writer, with each component's error type. Each component reports failures
// through the Raise function it hands over.

#include <zvplatform/errno_text.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "zvplatform/files.h"
#include "zvplatform/unique_fd.h"

namespace peltoapi::io {

using zv::platform::errnoText;

using zv::platform::UniqueFd;

// A file written beside `target` without a name and put in place by
// commit() (see zv::platform::AtomicWriter). Until then the target is
// untouched; destroyed without commit(), it removes what it wrote. Neither
// the contents nor the name are fsynced: callers move the output on and
// make it durable where it lands, for several documents at once where they
// can, so an fsync here would only cost every document its time. Every
// failure is handed to `raise` as a message; `raise` must throw. A new file
// gets the usual mode (0666 less the umask); a replaced one keeps the mode
// of the file it replaces.
class OutputFile {
public:
    using Raise = void (*)(const std::string& message);

    OutputFile(std::filesystem::path target, Raise raise);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void append(std::span<const unsigned char> bytes) { writeAt(size(), bytes); }
    // Writes at `offset`, over bytes already written or past them.
    void writeAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    std::uint64_t size() const noexcept { return writer_.size(); }
    // The name, replacing the target.
    void commit();

private:
    [[noreturn]] void fail() const;

    Raise raise_;
    zv::platform::AtomicWriter writer_;
};

} // namespace peltoapi::io
