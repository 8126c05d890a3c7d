#pragma once
// The batch and document types of the Kodak Capture Pro connector: a batch
// is one index file with the files of its batch location. The document
// count stands in the batch pipeline's declared size, and the output user
// ID in the operator's place of the review.

#include "engines/batch/CBatch.h"

#include "util/AsciiCase.h"

#include <string>

class CKodakBatchDocument : public CBatchDocument {
public:
    explicit CKodakBatchDocument(std::string path)
    {
        filePath = std::move(path);
        const auto dot = filePath.rfind('.');
        if (dot != std::string::npos)
            extension = filePath.substr(dot + 1);
    }

    // The text after the last "." of the path (also when that "." lies in
    // a folder name), empty without one.
    std::string extension;

    bool IsPdf() const { return Zorvalis::Util::equalsIgnoringAsciiCase(extension, "pdf"); }
    bool IsReviewSelected() const { return selectedForReview; }
};

class CKodakBatch : public CBatch {
public:
    // The output user ID is the batch's operator for the review.
    const std::string& OutputUserId() const { return operatorName; }

    // The "Batch Location" entry as the index file writes it.
    std::string batchLocation;
    // The location really lies below the document input folder (not that
    // folder itself). A batch whose location does not is never processed.
    bool locationInside = false;
    // The location as a path below the configured document input folder:
    // every document's path begins with it. Empty when not inside.
    std::string locationPath;
    // The batch ended without anything done because of its location.
    bool aborted = false;

    CKodakBatchDocument& AddFile(std::string path)
    {
        return static_cast<CKodakBatchDocument&>(AddDocument(std::make_unique<CKodakBatchDocument>(std::move(path))));
    }
};
