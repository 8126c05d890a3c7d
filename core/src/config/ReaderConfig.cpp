/*
 * Holds the list of card readers in memory and ties it to a file. The constructor takes the list
 * from the file if that parses; otherwise it asks for the attached readers through refresh() and
 * stores them, once a damaged file has been copied aside. After that, memory and file meet only
 * when readCfgFile() or storeCfgFile() is called. The list owns its entries, so a pointer from one
 * of the getters is dead after refresh(), clearReaderList() or a successful readCfgFile().
 */
#include "zorvalis/config/ReaderConfig.h"

#include "config/DamagedFile.h"
#include "config/reader/ReaderConfigParser.h"
#include "config/writer/ReaderConfigWriter.h"

#include <peltoapiext/SignatureProvider.h>

#include <zvtrace/trace.h>

#include <cstddef>
#include <utility>

namespace Zorvalis::Configuration {

namespace {

const zv::trace::LoggerPtr& logger()
{
    // Never destroyed: a list may still be deleted while the process ends.
    static const zv::trace::LoggerPtr* const instance =
        new zv::trace::LoggerPtr(zv::trace::getLogger("Zorvalis.ReaderConfig"));
    return *instance;
}

// Far beyond any list of attached readers; a larger file is not copied, and
// so not replaced either.
constexpr std::size_t kMaxListFile = 16u << 20;

} // namespace

ReaderEntry::~ReaderEntry() = default;

ReaderConfig::ReaderConfig(peltoapi::core::CSignatureProvider* provider, std::string file)
    : provider_(provider), file_(std::move(file))
{
    const ReaderConfigParser parser(file_);
    if (parser.WasSuccesful()) {
        // Even an empty list is kept as it is: it is filled only on request.
        readers_ = parser.copyReaderList();
        return;
    }
    // Done before the attempt to copy, so that the attached readers are in use even when the
    // constructor returns early below.
    refresh();
    // A missing file has nothing to preserve and goes straight on to storeCfgFile(). One that
    // exists but does not parse must be copied first, as storing puts the new list in its place.
    if (!parser.FileMissing()) {
        std::string copy;
        std::string error;
        if (!KeepDamagedFile(file_, kMaxListFile, copy, error)) {
            ZV_TRACE_ERROR(logger(), "the card-reader list " << file_ << " cannot be read, and no copy of it can be "
                                                            << "made (" << error
                                                            << "); the attached readers are used and nothing is "
                                                               "written");
            return;
        }
        ZV_TRACE_WARN(logger(), "the card-reader list " << file_ << " cannot be read; it is kept as " << copy
                                                       << " and the attached readers are written in its place");
    }
    storeCfgFile();
}

ReaderConfig::~ReaderConfig() = default;

bool ReaderConfig::readCfgFile()
{
    const ReaderConfigParser parser(file_);
    // On failure the list in memory stays as it was; it is replaced only after a successful parse.
    if (!parser.WasSuccesful()) {
        return false;
    }
    readers_ = parser.copyReaderList();
    return true;
}

void ReaderConfig::refresh()
{
    clearReaderList();
    // The reader functions answer only in card-reader mode; the caller's
    // mode is given back afterwards.
    const bool wasActive = provider_ != nullptr && provider_->getSSLActive();
    // The reader functions are static and are called even without a provider; only the switch of
    // mode is then left out.
    if (provider_ != nullptr) {
        provider_->setSSLActive(true);
    }
    const int count = peltoapi::core::CSignatureProvider::getNumReaders();
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<ReaderEntry>();
        // The id is the reader's position in this enumeration, counted from 0, so it can differ
        // after the next refresh.
        entry->setId(i);
        // The alias starts out equal to the name, so a new entry can be found by
        // getReaderForAlias() under the reader's own name.
        entry->setAlias(peltoapi::core::CSignatureProvider::getReaderName(i));
        entry->setName(peltoapi::core::CSignatureProvider::getReaderName(i));
        readers_.add(std::move(entry));
    }
    if (provider_ != nullptr) {
        provider_->setSSLActive(wasActive);
    }
}

bool ReaderConfig::storeCfgFile()
{
    ReaderConfigWriter writer(file_);
    return writer.writeReaderList(readers_);
}

int ReaderConfig::getReaderCount() const
{
    return static_cast<int>(readers_.size());
}

// The search runs on after a match, so of several entries with the same alias the last one is
// returned; null if there is none. The entry still belongs to the list.
ReaderEntry* ReaderConfig::getReaderForAlias(const std::string& alias)
{
    ReaderEntry* found = nullptr;
    for (const auto& entry : readers_) {
        if (entry && entry->getAlias() == alias) {
            found = entry.get();
        }
    }
    return found;
}

ReaderEntry* ReaderConfig::getReaderForIdx(int index)
{
    // Valid indexes run from 0 to getReaderCount() - 1; any other gives null. The sign is tested
    // before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= readers_.size()) {
        return nullptr;
    }
    return readers_[static_cast<std::size_t>(index)].get();
}

void ReaderConfig::clearReaderList()
{
    readers_.clear();
}

} // namespace Zorvalis::Configuration
