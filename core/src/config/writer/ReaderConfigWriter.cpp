/*
 * Turns the list of card readers into XML text and puts it in the file named at construction. The
 * folder is created first, then the whole text is built in memory, and the old file is replaced
 * only at the end, so a failure in an earlier step does not touch it. Failures in these steps are
 * traced and returned as false.
 */
#include "config/writer/ReaderConfigWriter.h"

#include "config/writer/XMLConfigWriter.h"

#include <zvplatform/files.h>

#include <zvtrace/trace.h>

#include <filesystem>
#include <utility>

namespace Zorvalis::Configuration {

namespace {

namespace fs = std::filesystem;

const zv::trace::LoggerPtr& logger()
{
    // Never destroyed: a writer may still be used while the process ends.
    static const zv::trace::LoggerPtr* const instance =
        new zv::trace::LoggerPtr(zv::trace::getLogger("Zorvalis.ReaderConfigWriter"));
    return *instance;
}

constexpr mode_t kFileMode = 0600;
// The settings home and its folders belong to the account alone.
constexpr mode_t kFolderMode = 0700;

} // namespace

ReaderConfigWriter::ReaderConfigWriter(std::string file) : file_(std::move(file)) {}

ReaderConfigWriter::~ReaderConfigWriter() = default;

std::string ReaderConfigWriter::render(const ReaderEntryList& readers)
{
    std::string out = XMLConfigWriter::BuildDeclaration();
    // The opening tag waits for the first non-null entry, so a list of nothing but null elements
    // ends as the empty element, just as an empty list does.
    bool any = false;
    for (const auto& entry : readers) {
        if (!entry) {
            continue;
        }
        if (!any) {
            out += XMLConfigWriter::BuildOpenTag("readers", 0);
            any = true;
        }
        out += XMLConfigWriter::BuildOpenTag("reader", 1);
        out += XMLConfigWriter::BuildIntElement("id", entry->getId(), 2);
        // An empty alias or name still gets its line, as an empty element, so each reader has the
        // same three children.
        out += XMLConfigWriter::BuildElement("alias", entry->getAlias(), 2);
        out += XMLConfigWriter::BuildElement("name", entry->getName(), 2);
        out += XMLConfigWriter::BuildCloseTag("reader", 1);
    }
    out += any ? XMLConfigWriter::BuildCloseTag("readers", 0) : XMLConfigWriter::BuildElement("readers", "", 0);
    return out;
}

bool ReaderConfigWriter::writeReaderList(const ReaderEntryList& readers)
{
    if (file_.empty()) {
        ZV_TRACE_ERROR(logger(), "unable to write the card-reader list: no file");
        return false;
    }
    // A path without a folder is written in the current folder.
    const std::size_t slash = file_.rfind('/');
    // For "conf/readers.xml" the folder is "conf". A slash at position 0, as in "/readers.xml",
    // means the root folder, which needs no creating.
    if (slash != std::string::npos && slash > 0 && !CheckAndCreatePath(file_.substr(0, slash))) {
        return false;
    }
    std::string content;
    try {
        content = render(readers);
    } catch (const std::exception& e) {
        // A text that XML cannot carry (UnwritableText), or no memory.
        ZV_TRACE_ERROR(logger(), "unable to write the card-reader list " << file_ << ": " << e.what());
        return false;
    }
    std::string error;
    // ReplaceFile follows a symbolic link, so a list file reached through a link is written where
    // the link points.
    if (!XMLConfigWriter::ReplaceFile(file_, content, kFileMode, &error)) {
        ZV_TRACE_ERROR(logger(), "unable to write the card-reader list " << file_ << ": " << error);
        return false;
    }
    return true;
}

bool ReaderConfigWriter::CheckAndCreatePath(const std::string& folder)
{
    std::string error;
    if (!zv::platform::makeDirectories(fs::path(folder), kFolderMode, &error)) {
        ZV_TRACE_ERROR(logger(), "unable to write the card-reader list " << file_ << ": cannot create the folder "
                                                                          << folder << ": " << error);
        return false;
    }
    return true;
}

} // namespace Zorvalis::Configuration
