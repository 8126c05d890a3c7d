/*
 * Supplies signature reason, location and three further fields, starting from the configuration
 * and letting a small text file override them. Initialize has to come before Read, since it would
 * otherwise overwrite what the file set. The CSV reader collects the whole file first and parses
 * it only then, so a failed read leaves the fields untouched.
 */
#include "engines/filestore/MetaFile.h"

#include "zorvalis/config/CConfiguration.h"

#include <zvplatform/files.h>

#include <cerrno>
#include <sstream>
#include <unistd.h>

namespace {

constexpr std::size_t kMetaFileLimit = 64 * 1024;

// Strips the ends of a whole line, including the carriage return of a CRLF ending; blanks around
// an inner bar stay. " a | b " becomes "a | b" and later yields "a " and " b".
std::string Trimmed(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = line.find_last_not_of(" \t\r\n\f\v");
    return line.substr(first, last - first + 1);
}

} // namespace

IMetaFile::~IMetaFile() = default;

bool BaseMetaFile::Initialize(const Zorvalis::Configuration::CConfiguration* configuration)
{
    if (configuration == nullptr) {
        return false;
    }
    // Without signature attributes the fields stay as they are, and the call still succeeds.
    if (const auto* attributes = configuration->GetPDFSignatureAttributes(); attributes != nullptr) {
        fields_[0] = attributes->GetReason();
        fields_[1] = attributes->GetLocation();
    }
    return true;
}

bool BaseMetaFile::Read(const std::string&) { return true; }

bool CSVMetaFile::Read(const std::string& path)
{
    struct stat status {};
    const auto fd = zv::platform::openRegularFile(path, nullptr, &status, zv::platform::LastLink::refuse);
    if (!fd.valid()) {
        return false;
    }
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > kMetaFileLimit) {
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked again while reading, because the file may have grown since its size was taken.
        if (text.size() > kMetaFileLimit) {
            return false;
        }
    }
    Parse(text);
    return true;
}

void CSVMetaFile::Parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string line = Trimmed(raw);
        if (line.empty() || line.front() == ';' || line.find('|') == std::string::npos) {
            continue;
        }
        std::size_t start = 0;
        // A line sets only the fields it has tokens for: "Approved|Berlin" leaves fields 3 to 5
        // alone, while "|Berlin" sets the reason to empty. Text after a fifth bar is dropped.
        for (int field = 0; field < kFields; ++field) {
            const auto bar = line.find('|', start);
            fields_[field] = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
    }
}
