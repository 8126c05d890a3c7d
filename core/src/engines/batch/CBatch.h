#pragma once
// A capture batch as the batch pipeline handles it: its header values and
// its documents in index order. The connectors derive their own batch and
// document types and fill them from their index or release files.

#include "zorvalis/engines/entities/OpenedDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBatch;

class CBatchDocument {
public:
    virtual ~CBatchDocument() = default;

    std::string documentClassName;
    std::string documentId;
    std::string operatorName;
    // The document to sign, as the index names it.
    std::string filePath;
    // The PDF the signing procedure made from an image; empty otherwise.
    std::string convertedFilePath;
    // The signing procedure's result of the last attempt, 4 while none was
    // made (the file was held or missing).
    int signResult = 4;
    bool detached = false;
    bool converted = false;
    bool signAttempted = false;
    bool selectedForReview = false;
    // The owning batch; set when the document is added.
    CBatch* batch = nullptr;
    // Every file an attempt wrote beside the destination (signature files,
    // converted PDFs); removed when the batch is rejected or rolled back.
    std::vector<std::string> madeFiles;
    // The path lies outside the document input folder (or is no regular
    // file there, or is reached through a link): nothing of it is touched.
    bool outside = false;
    // The document as the batch checked it, open from then on: its backup,
    // signature and stored copy are made of this file, whatever is put at
    // its name meanwhile. Null for one outside or missing.
    std::shared_ptr<const OpenedDocument> opened;
    // The PDF made of it, as the signing procedure opened it.
    std::shared_ptr<const OpenedDocument> convertedOpened;
    // The backup copy this batch made; removed by a rollback.
    std::string backupFile;
    // The task's state and result status after the attempt.
    int taskState = 0;
    int resultStatus = 0;
    std::string destinationFile;
    // The document's entry in the batch record (its position in the batch).
    std::size_t recordEntry = 0;
};

class CBatch {
public:
    virtual ~CBatch() = default;
    CBatch() = default;
    CBatch(const CBatch&) = delete;
    CBatch& operator=(const CBatch&) = delete;

    // Name (no folder) of the file the batch was read from; the file of the
    // batch's own events.
    std::string indexFileName;
    std::string batchClassName;
    std::string batchName;
    std::string creationDate;
    std::string creationTime;
    std::string operatorName;
    std::int32_t declaredSize = 0;

    // Takes ownership and sets the document's back pointer.
    CBatchDocument& AddDocument(std::unique_ptr<CBatchDocument> document)
    {
        document->batch = this;
        documents_.push_back(std::move(document));
        return *documents_.back();
    }
    std::size_t DocumentCount() const { return documents_.size(); }
    CBatchDocument& Document(std::size_t i) { return *documents_[i]; }
    const CBatchDocument& Document(std::size_t i) const { return *documents_[i]; }

private:
    std::vector<std::unique_ptr<CBatchDocument>> documents_;
};
