/*
 * Reads what the review dialogs display about a file and decides whether the file may be opened
 * from there. Both functions query the file system anew on each call and keep nothing, so an
 * answer holds only for the moment it was given.
 */
#include "DocumentFacts.h"

#include <peltoapiext/FileHash.h>

#include <QFileInfo>

#include <array>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace {

bool EndsWithDesktop(const std::filesystem::path& path)
{
    return QString::fromStdString(path.filename().string()).endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
}

} // namespace

DocumentFacts DocumentFacts::Read(const std::string& path)
{
    DocumentFacts facts;
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return facts;
    }
    facts.statusRead = true;
    facts.size = QStringLiteral("%1 bytes").arg(static_cast<long long>(status.st_size));
    std::tm local{};
    std::array<char, 64> buffer{};
    // If the time cannot be converted, only this text stays empty. `statusRead` remains true.
    if (localtime_r(&status.st_mtime, &local) != nullptr &&
        std::strftime(buffer.data(), buffer.size(), "%d.%m.%Y, %H:%M:%S", &local) > 0) {
        facts.modified = QString::fromLocal8Bit(buffer.data());
    }
    facts.digest = QString::fromStdString(peltoapi::hash::CFileHash().getHashString(path, 1));
    return facts;
}

bool MayHandToOpener(const std::string& path)
{
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        return false;
    }
    std::error_code error;
    const auto target = std::filesystem::canonical(path, error);
    // Both names count: a link "a.pdf" that points to "b.desktop" passes the first test and fails
    // the second.
    return !EndsWithDesktop(path) && (error || !EndsWithDesktop(target));
}
