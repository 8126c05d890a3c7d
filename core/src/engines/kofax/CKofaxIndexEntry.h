#pragma once
// One document line of a text index file, parsed.

#include <cstdint>
#include <string>

struct CKofaxIndexEntry {
    std::string batchClassName;
    std::string batchName;
    std::string creationDate;
    std::string creationTime;
    std::int32_t declaredSize = 0;
    std::string documentId;
    std::string documentClassName;
    std::string filePath;
    std::string operatorName;
};
