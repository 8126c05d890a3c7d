/*
 * Keeps one input file open together with the status taken at its opening, so that later steps
 * work on that file whatever happens to its name.
 */
#include "zorvalis/engines/entities/OpenedDocument.h"

#include <zvplatform/handoff.h>
#include <zvplatform/unique_fd.h>

#include <utility>

OpenedDocument::OpenedDocument(zv::platform::UniqueFd&& fd, const struct stat& status)
    : fd_(fd.release()), status_(status)
{
}

// The descriptor goes back to the platform's owner, which closes it.
OpenedDocument::~OpenedDocument() { zv::platform::UniqueFd(fd_).reset(); }

// On failure errno has to survive the return: SignDocument reads it to tell a leased file from a
// vanished one.
std::shared_ptr<const OpenedDocument> OpenedDocument::Open(const std::string& folder, const std::string& path,
                                                           std::string* error)
{
    zv::platform::ConfinedFile file;
    if (!zv::platform::openConfinedFile(folder, path, file, error)) {
        return nullptr;
    }
    const struct stat status = file.status;
    return std::make_shared<const OpenedDocument>(std::move(file.fd), status);
}
