/*
 * Turns the path of one document into the names the engines work with: file name, extension,
 * offset below the source folder, the destination, error and backup paths, and a file kind. The
 * folders have to be set before processFilename(path), since the derived paths are computed there
 * and a later setter does not refresh them.
 */
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include "core/Loggers.h"

#include <algorithm>
#include <cctype>

#define ZV_DOC_ENTRY(name) \
    ZV_TRACE_DEBUG(Zorvalis::Loggers::TaskDocumentDescriptor(), "entering TaskDocumentDescriptor::" name)

namespace {

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               // toupper is undefined for negative values, so each char passes through unsigned
               // char first.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

TaskDocumentDescriptor::TaskDocumentDescriptor() { ZV_DOC_ENTRY("ctor()"); }

TaskDocumentDescriptor::TaskDocumentDescriptor(const TaskDocumentDescriptor* other)
{
    ZV_DOC_ENTRY("ctor(copy)");
    if (other != nullptr) {
        *this = *other;
    }
}

TaskDocumentDescriptor::~TaskDocumentDescriptor() = default;

void TaskDocumentDescriptor::setSourcedir(const std::string& dir)
{
    ZV_DOC_ENTRY("setSourcedir");
    sourceDir_ = dir;
}

void TaskDocumentDescriptor::setDestdir(const std::string& dir)
{
    ZV_DOC_ENTRY("setDestdir");
    destDir_ = dir;
}

void TaskDocumentDescriptor::setBackupdir(const std::string& dir)
{
    ZV_DOC_ENTRY("setBackupdir");
    backupDir_ = dir;
}

void TaskDocumentDescriptor::setErrordir(const std::string& dir)
{
    ZV_DOC_ENTRY("setErrordir");
    errorDir_ = dir;
}

void TaskDocumentDescriptor::setDetachedSigfileExt(const std::string& ext)
{
    ZV_DOC_ENTRY("setDetachedSigfileExt");
    detachedExt_ = ext;
}

void TaskDocumentDescriptor::setEnvelopedSigfileExt(const std::string& ext)
{
    ZV_DOC_ENTRY("setEnvelopedSigfileExt");
    envelopedExt_ = ext;
}

void TaskDocumentDescriptor::setOriginfile(const std::string& file)
{
    ZV_DOC_ENTRY("setOriginfile");
    originFile_ = file;
}

void TaskDocumentDescriptor::processFilename(const std::string& path)
{
    ZV_DOC_ENTRY("processFilename(path)");
    // The open file belongs to the old path; setting the same path again keeps it.
    if (path != sourceFile_) {
        opened_.reset();
    }
    sourceFile_ = path;
    processFilename();
    determineFiletype();
}

void TaskDocumentDescriptor::processFilename()
{
    ZV_DOC_ENTRY("processFilename()");
    const auto slash = sourceFile_.rfind('/');
    if (slash == std::string::npos) {
        fileName_ = sourceFile_;
        documentDir_.clear();
    } else {
        fileName_ = sourceFile_.substr(slash + 1);
        documentDir_ = sourceFile_.substr(0, slash);
    }
    const auto dot = fileName_.rfind('.');
    // A leading dot does not start an extension: ".params" gives an empty one, "a.tar.gz" gives
    // "gz".
    extension_ = dot == std::string::npos || dot == 0 ? std::string() : fileName_.substr(dot + 1);
    // The text between the source folder and the file name. A document that
    // does not lie below the source folder has no offset, rather than a
    // piece of its own path cut at the folder's length.
    const std::size_t prefix = sourceDir_.size();
    // The size test keeps the unsigned subtraction below from wrapping. With source folder "/in"
    // and "/in/a/b.pdf" the offset is 11 - 5 - 3 = 3 characters from position 3, "/a/", so
    // destination folder "/out" gives "/out/a/b.pdf".
    if (sourceFile_.size() >= prefix + fileName_.size() && sourceFile_.compare(0, prefix, sourceDir_) == 0) {
        pathOffset_ = sourceFile_.substr(prefix, sourceFile_.size() - fileName_.size() - prefix);
    } else {
        pathOffset_.clear();
    }
    destFile_ = destDir_ + pathOffset_ + fileName_;
    errorFile_ = errorDir_ + pathOffset_ + fileName_;
    backupFile_ = backupDir_ + pathOffset_ + fileName_;
}

void TaskDocumentDescriptor::determineFiletype()
{
    ZV_DOC_ENTRY("determineFiletype");
    // Tested before the extension, so ".scan.pdf" counts as dot-named and not as a PDF.
    if (!fileName_.empty() && fileName_.front() == '.') {
        fileType_ = kFileDotNamed;
    } else if (EqualsIgnoringCase(extension_, "PDF")) {
        fileType_ = kFilePdf;
    } else if (EqualsIgnoringCase(extension_, "TIF") || EqualsIgnoringCase(extension_, "TIFF") ||
               EqualsIgnoringCase(extension_, "JPG") || EqualsIgnoringCase(extension_, "JPEG")) {
        fileType_ = kFileImage;
    } else if (EqualsIgnoringCase(extension_, "XML")) {
        fileType_ = kFileXml;
    } else {
        fileType_ = kFileOther;
    }
}
