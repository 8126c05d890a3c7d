#pragma once
// The card-reader list ("readers.xml" in the settings home): it translates
// the reader name the configuration uses (an alias) into the index under
// which the signing library addresses the reader.
//
//   <readers>
//     <reader> <id>0</id> <alias>Desk reader</alias> <name>...</name> </reader>
//   </readers>
//
// When the file cannot be read, the list is built from the readers the
// signature provider reports, each with its reported name as alias, and
// written back. A file that is there but cannot be parsed is first kept as
// "<file>.damaged-YYYYMMDDhhmmss" (mode 0600), so that hand-made aliases are
// never lost; when that copy cannot be made, nothing is written and the
// rebuilt list is used in memory only. A file that parses but holds no entry
// is kept, and the list stays empty until refresh and storeCfgFile.

#include "zorvalis/config/entities/OwnedList.h"

#include <string>
#include <utility>

namespace peltoapi::core {
class CSignatureProvider;
}

namespace Zorvalis::Configuration {

// One reader of the list.
class ReaderEntry {
public:
    ReaderEntry() = default;
    ReaderEntry(const ReaderEntry&) = default;
    ReaderEntry& operator=(const ReaderEntry&) = default;
    virtual ~ReaderEntry();

    // The reader's index in the signing library's list; -1 until set.
    int getId() const { return id_; }
    void setId(int id) { id_ = id; }
    // The text by which the configuration names the reader.
    std::string getAlias() const { return alias_; }
    void setAlias(std::string alias) { alias_ = std::move(alias); }
    // The name the signing library reports.
    std::string getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Free text kept in memory only; never read from or written to the file.
    std::string getModel() const { return model_; }
    void setModel(std::string model) { model_ = std::move(model); }

private:
    int id_ = -1;
    std::string alias_;
    std::string name_;
    std::string model_;
};

using ReaderEntryList = OwnedList<ReaderEntry>;

class ReaderConfig {
public:
    // Reads `file`; when it cannot be read, builds the list from the
    // provider's readers and writes the file. `provider` is not owned and
    // must outlive this object.
    ReaderConfig(peltoapi::core::CSignatureProvider* provider, std::string file);
    virtual ~ReaderConfig();
    ReaderConfig(const ReaderConfig&) = delete;
    ReaderConfig& operator=(const ReaderConfig&) = delete;

    // Parses the file again; on success replaces the list and returns true,
    // otherwise leaves the list as it was.
    bool readCfgFile();
    // Rebuilds the list from the provider's readers (the file is not
    // written); the provider's card-reader mode is left as it was.
    void refresh();
    // Writes the list to the file (folders created as needed, the file
    // replaced atomically with mode 0600); true when it was written. A
    // failure is traced and leaves the old file as it was.
    bool storeCfgFile();

    int getReaderCount() const;
    // The last entry whose alias equals `alias` exactly; null when none.
    ReaderEntry* getReaderForAlias(const std::string& alias);
    // The entry at a 0-based position; null when out of range.
    ReaderEntry* getReaderForIdx(int index);
    // The list itself, in list order. Entries returned by the lookups and
    // the list stay owned by this object and are valid until the next
    // refresh, readCfgFile or the destructor.
    ReaderEntryList* getReaderList() { return &readers_; }

private:
    void clearReaderList();

    peltoapi::core::CSignatureProvider* provider_;
    ReaderEntryList readers_;
    std::string file_;
};

} // namespace Zorvalis::Configuration
