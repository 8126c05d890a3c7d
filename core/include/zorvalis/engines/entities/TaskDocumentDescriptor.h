#pragma once
// The path record of a signing task's document. From the document's path
// and four folders (source, destination, backup, error) it derives the
// document's folder, name, extension, its sub-folder below the source folder
// (the path offset) and the destination, backup and error names, which
// mirror that sub-folder below the other folders.
//
// Paths use "/" as the separator. Folders are joined as they are given,
// without adding or removing separators, so they are given without a
// trailing "/". The folders must be set before the path: names are derived
// only when the path is set.

#include "zorvalis/engines/entities/OpenedDocument.h"

#include <memory>
#include <string>

// DocumentFileType
constexpr int kFileDotNamed = 1;
constexpr int kFilePdf = 2;
constexpr int kFileOther = 3;
constexpr int kFileImage = 4;
constexpr int kFileXml = 6;

class TaskDocumentDescriptor {
public:
    TaskDocumentDescriptor();
    // Copies every field of `other` (the defaults for null).
    explicit TaskDocumentDescriptor(const TaskDocumentDescriptor* other);
    TaskDocumentDescriptor(const TaskDocumentDescriptor&) = default;
    TaskDocumentDescriptor& operator=(const TaskDocumentDescriptor&) = default;
    ~TaskDocumentDescriptor();

    void setSourcedir(const std::string& dir);
    void setDestdir(const std::string& dir);
    void setBackupdir(const std::string& dir);
    void setErrordir(const std::string& dir);
    void setDetachedSigfileExt(const std::string& ext);
    void setEnvelopedSigfileExt(const std::string& ext);
    void setOriginfile(const std::string& file);

    // Stores the path as the source file, derives the names and the file
    // type from it. The document opened for the former path is let go.
    void processFilename(const std::string& path);

    // The source file as the engine opened and checked it; a copied record
    // shares it. Null until the engine (or the signing procedure) opened it.
    void setOpened(std::shared_ptr<const OpenedDocument> opened) { opened_ = std::move(opened); }
    const std::shared_ptr<const OpenedDocument>& getOpened() const { return opened_; }

    std::string getSourcefile() const { return sourceFile_; }
    std::string getDocumentdir() const { return documentDir_; }
    std::string getPathoffset() const { return pathOffset_; }
    std::string getFilename() const { return fileName_; }
    std::string getExtension() const { return extension_; }
    std::string getDestfile() const { return destFile_; }
    std::string getBackupfile() const { return backupFile_; }
    std::string getErrorfile() const { return errorFile_; }
    std::string getSourcedir() const { return sourceDir_; }
    std::string getDestdir() const { return destDir_; }
    std::string getBackupdir() const { return backupDir_; }
    std::string getErrordir() const { return errorDir_; }
    std::string getOriginfile() const { return originFile_; }
    std::string getDetachedSigfileExt() const { return detachedExt_; }
    std::string getEnvelopedSigfileExt() const { return envelopedExt_; }
    std::string getTimestampExt() const { return timestampExt_; }
    int getFiletype() const { return fileType_; }

private:
    void processFilename();
    void determineFiletype();

    std::string sourceFile_;
    std::string documentDir_;
    std::string pathOffset_;
    std::string fileName_;
    std::string extension_;
    std::string detachedExt_ = "p7s";
    std::string envelopedExt_ = "p7m";
    std::string timestampExt_ = "tsr";
    std::string destFile_;
    std::string backupFile_;
    std::string errorFile_;
    std::string sourceDir_;
    std::string destDir_;
    std::string backupDir_;
    std::string errorDir_;
    std::string originFile_;
    int fileType_ = kFileDotNamed;
    std::shared_ptr<const OpenedDocument> opened_;
};
