#include "zorvalis/engines/entities/OpenedDocument.h"

#include <zvplatform/handoff.h>

#include <cerrno>
#include <unistd.h>

OpenedDocument::~OpenedDocument()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::shared_ptr<const OpenedDocument> OpenedDocument::Open(const std::string& folder, const std::string& path,
                                                           std::string* error)
{
    zv::platform::ConfinedFile file;
    if (!zv::platform::openConfinedFile(folder, path, file, error)) {
        return nullptr;
    }
    const struct stat status = file.status;
    return std::make_shared<const OpenedDocument>(file.fd.release(), status);
}
