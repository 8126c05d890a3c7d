#pragma once
// The batch and document types of the text index connector: a batch built
// from index entries.

#include "engines/batch/CBatch.h"
#include "engines/kofax/CKofaxIndexEntry.h"
#include "engines/kofax/CKofaxIndexReader.h"

class CKofaxBatchDocument : public CBatchDocument {
public:
    CKofaxBatchDocument() = default;
    explicit CKofaxBatchDocument(const CKofaxIndexEntry& entry)
    {
        documentClassName = entry.documentClassName;
        documentId = entry.documentId;
        operatorName = entry.operatorName;
        filePath = entry.filePath;
    }
};

class CKofaxBatch : public CBatch {
public:
    // Takes the header values of the batch's first entry.
    void TakeHeader(const CKofaxIndexEntry& entry)
    {
        batchClassName = entry.batchClassName;
        batchName = entry.batchName;
        creationDate = entry.creationDate;
        creationTime = entry.creationTime;
        operatorName = entry.operatorName;
        declaredSize = entry.declaredSize;
    }
    CBatchDocument& AddEntry(const CKofaxIndexEntry& entry)
    {
        return AddDocument(std::make_unique<CKofaxBatchDocument>(entry));
    }
    CKofaxIndexReader::LineHeader LineHeader() const
    {
        return {batchClassName, creationTime, creationDate, batchName, operatorName, declaredSize};
    }
    // The written lines of every document, in batch order.
    std::string WrittenLines() const
    {
        std::string out;
        for (std::size_t i = 0; i < DocumentCount(); ++i) {
            const auto& d = Document(i);
            out += CKofaxIndexReader::WriteLine(LineHeader(), d.documentId, d.documentClassName, d.filePath);
        }
        return out;
    }
};
