#pragma once
// One document node of a release file, and the batch and document types of
// the release-file connector: a batch built from a release file's document
// nodes (batch name = the release file's batch id, index file name = the
// release file's name, declared size = the number of document nodes).

#include "engines/batch/CBatch.h"

#include <memory>
#include <string>

class CCaptureXmlIndexEntry {
public:
    virtual ~CCaptureXmlIndexEntry() = default;

    std::string batchClassName;
    std::string batchName;
    std::string creationDate;
    std::string creationTime;
    int declaredSize = 0;
    // DOCID: a plain file name.
    std::string documentId;
    // DOCUMENTCLASSNAME, "unknown" when it is empty or absent.
    std::string documentClassName;
    // DOCID + ".pdf", made a full path in the document input folder by the
    // reader of the release file.
    std::string file;
    std::string operatorName;
};

class CCaptureXmlBatchDocument : public CBatchDocument {
public:
    CCaptureXmlBatchDocument() = default;
    explicit CCaptureXmlBatchDocument(const CCaptureXmlIndexEntry& entry)
    {
        documentClassName = entry.documentClassName;
        documentId = entry.documentId;
        operatorName = entry.operatorName;
        filePath = entry.file;
    }
};

class CCaptureXmlBatch : public CBatch {
public:
    CBatchDocument& AddEntry(const CCaptureXmlIndexEntry& entry)
    {
        return AddDocument(std::make_unique<CCaptureXmlBatchDocument>(entry));
    }
};
