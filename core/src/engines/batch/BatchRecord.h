#pragma once
// The durable record of the batch a capture connector has in hand: what it
// placed in the output folder, what it decided for each document and which
// sources it removed, written (atomically, fsynced) before each step that
// cannot be taken back. The next start reads it before it runs the batch
// again and finishes what a kill interrupted:
//   signing    every output an attempt may have placed is removed and the
//              batch runs again from its start (its sources are all still
//              in place: nothing is removed before the store);
//   storing    the store is completed as decided, document by document,
//              whatever sources are gone by now;
//   rejecting  the reject is completed: every recorded output removed,
//              every source still there moved to the error folder.
// The record is a hidden file ".NAME.zv-batch" beside the connector's
// other working files (NAME: the batch's index, spool or release file),
// which no folder scan of the connectors takes up. It goes once the index
// file left its folder; a start that finds the index file gone and the
// record still there (a kill between the two) settles the record by its
// phase before any batch is taken up: a store or reject is finished as
// above, a signing run loses its outputs while its sources stay in place.
//
// Text, one item a line, fields apart by tabs (escaped as escapeLine does):
//   zv-batch 1
//   index NAME
//   name BATCHNAME
//   file DEVICE INODE      (the index file's identity, when known)
//   phase signing|storing|rejecting
//   document pending|store|error DETACHED REMOVED SOURCE DESTINATION
//   output PATH            (a file placed for the document line above)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::engines {

struct BatchRecord {
    enum class Phase { signing, storing, rejecting };
    enum class Disposition { pending, store, error };

    struct Document {
        std::string source;
        Disposition disposition = Disposition::pending;
        // Stored beside its signature file: the source is copied to the
        // destination before it is removed.
        bool detached = false;
        // The source was removed (recorded before the unlink).
        bool removed = false;
        std::string destination;
        // Every file an attempt may have placed for the document (recorded
        // before the signing call): the outputs a reject or a new run
        // removes.
        std::vector<std::string> outputs;
    };

    std::string index;
    std::string batchName;
    // The index file's identity ("DEVICE INODE"); empty when not known. A
    // file released later under the same name is another file: the one
    // recorded still lies wherever the batch moved it.
    std::string indexIdentity;
    Phase phase = Phase::signing;
    std::vector<Document> documents;

    std::string Serialize() const;
    // Nullopt for a text that is no whole record (a record is written by
    // replacing the file, so a torn one means another program's file).
    static std::optional<BatchRecord> Parse(std::string_view text);

    // Where the record of the batch read from `indexFileName` lives in
    // `folder`.
    static std::filesystem::path FileFor(const std::string& folder, const std::string& indexFileName);
    // Replaces the file with this record, durable when it returns true.
    bool Write(const std::filesystem::path& file, std::string* error) const;
    // The record at `file`; nullopt when there is none or it cannot be read.
    static std::optional<BatchRecord> Read(const std::filesystem::path& file);
    // Removes the record; true when none is left.
    static bool Remove(const std::filesystem::path& file);

    static const char* PhaseName(Phase phase);
    // The identity of the file at `path` as indexIdentity holds it; empty
    // when there is none.
    static std::string IdentityOf(const std::filesystem::path& path);
};

} // namespace zv::engines
