#include "io/FileIo.h"

#include <cstring>
#include <exception>

namespace peltoapi::io {

OutputFile::OutputFile(std::filesystem::path target, Raise raise) : raise_(raise)
{
    writer_.setSync(zv::platform::AtomicWriter::Sync::none);
    if (!writer_.open(target, zv::platform::FileMode::usual())) fail();
}

void OutputFile::fail() const
{
    raise_(writer_.error());
    // A Raise that returns breaks its contract; going on would report a
    // failed write as done.
    std::terminate();
}

void OutputFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!writer_.writeAt(offset, bytes)) fail();
}

void OutputFile::commit()
{
    if (!writer_.commit()) fail();
}

} // namespace peltoapi::io
