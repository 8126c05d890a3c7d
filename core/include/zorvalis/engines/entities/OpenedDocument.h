#pragma once
// A document as its engine checked it: open once, below the folder it came
// from and through no symbolic link, with the status of the open file.
// Whoever can write that folder can put another file or a link at the
// document's name at any moment; everything the station then makes of the
// document (its digest, signature, copy, backup) is read from this
// descriptor, never from the name again.

#include <memory>
#include <string>
#include <sys/stat.h>

namespace zv::platform {
class UniqueFd;
}

class OpenedDocument {
public:
    // Takes over `fd` (the platform's descriptor owner), open for reading,
    // whose status is `status`; the descriptor is closed with this object.
    OpenedDocument(zv::platform::UniqueFd&& fd, const struct stat& status);
    ~OpenedDocument();
    OpenedDocument(const OpenedDocument&) = delete;
    OpenedDocument& operator=(const OpenedDocument&) = delete;

    int Descriptor() const { return fd_; }
    const struct stat& Status() const { return status_; }

    // Opens `path` below `folder` as the platform's confined open does (no
    // link below the folder, a regular file). Null (and `error`, errno) on
    // failure: a link, a file outside, anything but a regular file, or a
    // missing one.
    static std::shared_ptr<const OpenedDocument> Open(const std::string& folder, const std::string& path,
                                                      std::string* error = nullptr);

private:
    int fd_;
    struct stat status_;
};
