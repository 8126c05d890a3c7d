/*
 * Keeps in memory the settings that tell a folder scanner, the Kofax, Capture XML and Kodak
 * connectors, two database-backed spool nodes and a network connector where to work and how.
 * Values enter through setters and leave through getters; each setter defined here writes one
 * field and adjusts no other, so settings that belong together must be set together, in any order.
 * The connectors that offer review also own a document type list, which GetDoctype searches by
 * extension. Two non-creatable bases carry the shared parts: the batch fields and the database
 * login. The classes hold no lock, so changes made while another thread reads need outside
 * synchronisation.
 */
#pragma once
// The settings of each signing engine, one descriptor per engine, owned by
// the configuration. Plain value holders: nothing is validated. Polling
// intervals ("priority") are seconds, review probabilities percentages.
//
// Every descriptor copies deeply: a copy owns copies of the document types.
// The constructor from a pointer copies as well and gives the defaults for
// null.

#include "zorvalis/config/entities/CDocTypeDscr.h"
#include "zorvalis/config/entities/DatabaseLogin.h"

#include <string>
#include <string_view>
#include <utility>

namespace Zorvalis::Configuration {

// ErrorStrategy of the capture connectors.
constexpr int kRejectWholeBatch = 0;
// No descriptor starts with this value; it applies only after SetErrorStrategy. The strategy is a
// plain int, so the setter stores other numbers as well.
constexpr int kRejectFailedDocument = 1;

// Folder scanner.
class CFilestoreProperties {
public:
    CFilestoreProperties() = default;
    // Being explicit, this constructor keeps a bare pointer or nullptr from silently becoming a
    // descriptor where one is expected by const reference.
    explicit CFilestoreProperties(const CFilestoreProperties* source);
    // Declaring the copy operations and the destructor leaves the class without move operations,
    // so std::move on a descriptor still copies every string and document type and leaves the
    // source unchanged. The same holds for the other engine descriptors.
    CFilestoreProperties(const CFilestoreProperties&) = default;
    CFilestoreProperties& operator=(const CFilestoreProperties&) = default;
    virtual ~CFilestoreProperties();

    // Text getters return a copy, so changing the result does not change the descriptor; only the
    // setter does.
    std::string GetInputdir() const { return inputdir_; }
    void SetInputdir(std::string value) { inputdir_ = std::move(value); }
    std::string GetOutputdir() const { return outputdir_; }
    void SetOutputdir(std::string value) { outputdir_ = std::move(value); }
    std::string GetErrordir() const { return errordir_; }
    void SetErrordir(std::string value) { errordir_ = std::move(value); }
    std::string GetBackupdir() const { return backupdir_; }
    void SetBackupdir(std::string value) { backupdir_ = std::move(value); }
    std::string GetPKCS7DetachedExt() const { return pkcs7DetachedExt_; }
    void SetPKCS7DetachedExt(std::string value) { pkcs7DetachedExt_ = std::move(value); }
    std::string GetPKCS7EmbeddedExt() const { return pkcs7EmbeddedExt_; }
    void SetPKCS7EmbeddedExt(std::string value) { pkcs7EmbeddedExt_ = std::move(value); }
    // Not kept in the configuration file.
    std::string GetPKCS7TimestampExt() const { return pkcs7TimestampExt_; }
    void SetPKCS7TimestampExt(std::string value) { pkcs7TimestampExt_ = std::move(value); }
    int GetPriority() const { return priority_; }
    void SetPriority(int value) { priority_ = value; }
    bool IsReviewEnabled() const { return reviewEnabled_; }
    void SetReviewEnabled(bool value) { reviewEnabled_ = value; }
    bool IsOpenDocuments() const { return openDocuments_; }
    void SetOpenDocuments(bool value) { openDocuments_ = value; }
    int GetProbability() const { return probability_; }
    void SetProbability(int value) { probability_ = value; }
    int GetBatchsize() const { return batchsize_; }
    void SetBatchsize(int value) { batchsize_ = value; }
    // Gives the list itself, not a copy: edits through this reference change the descriptor at
    // once. A const descriptor gets the read-only overload below.
    DocTypeList& GetDoctypes() { return doctypes_; }
    const DocTypeList& GetDoctypes() const { return doctypes_; }
    // Returns null when no entry matches, so test the result before use. The last match wins: with
    // entries "pdf" and then "PDF", both "pdf" and "Pdf" find the second. The list keeps
    // ownership, so do not delete the result or use it after the descriptor is gone. The pointer
    // is not const, so an entry can be changed even through a const descriptor.
    CDocTypeDscr* GetDoctype(std::string_view extension) const { return FindDoctype(doctypes_, extension); }
    // Takes ownership; null is ignored.
    void AddDoctype(std::unique_ptr<CDocTypeDscr> doctype);
    bool IsBackupDocuments() const { return backupDocuments_; }
    void SetBackupDocuments(bool value) { backupDocuments_ = value; }
    bool IsRecursiveSearch() const { return recursiveSearch_; }
    void SetRecursiveSearch(bool value) { recursiveSearch_ = value; }
    bool IsUseMetafile() const { return useMetafile_; }
    void SetUseMetafile(bool value) { useMetafile_ = value; }
    std::string GetMetaFileExt() const { return metaFileExt_; }
    void SetMetaFileExt(std::string value) { metaFileExt_ = std::move(value); }
    int GetMetaFileFormat() const { return metaFileFormat_; }
    void SetMetaFileFormat(int value) { metaFileFormat_ = value; }
    std::string GetMetaFileOutdir() const { return metaFileOutdir_; }
    void SetMetaFileOutdir(std::string value) { metaFileOutdir_ = std::move(value); }
    bool IsUseMailer() const { return useMailer_; }
    void SetUseMailer(bool value) { useMailer_ = value; }

private:
    std::string inputdir_;
    std::string outputdir_;
    std::string errordir_;
    std::string backupdir_;
    // These extension defaults are written without a dot, and the setters neither add nor strip
    // one; a caller that builds a file name has to take that into account.
    std::string pkcs7DetachedExt_ = "p7s";
    std::string pkcs7EmbeddedExt_ = "p7m";
    // Since the configuration file does not hold this value, a change lasts only as long as this
    // object and the copies made from it.
    std::string pkcs7TimestampExt_ = "tsr";
    int priority_ = 2;
    bool reviewEnabled_ = false;
    bool openDocuments_ = false;
    // A percentage that starts at 0 here but at 2 in the capture connectors. Turning review on
    // does not raise it, so set the probability along with the flag.
    int probability_ = 0;
    int batchsize_ = 500;
    DocTypeList doctypes_;
    // Independent of the backup folder: naming a folder leaves this false, and setting it true
    // leaves an empty folder empty.
    bool backupDocuments_ = false;
    bool recursiveSearch_ = false;
    // Turning this on leaves the three fields below as they are. With nothing else set, that means
    // extension "task", format 1 and an empty output folder.
    bool useMetafile_ = false;
    std::string metaFileExt_ = "task";
    int metaFileFormat_ = 1;
    std::string metaFileOutdir_;
    bool useMailer_ = false;
};

// The fields of the Kofax text-index connector, which the Capture XML
// connector has as well, with their defaults. A base of the two connector
// classes only, never used on its own.
class KofaxBatchFields {
public:
    std::string GetIdxSrcDir() const { return idxSrcDir_; }
    void SetIdxSrcDir(std::string value) { idxSrcDir_ = std::move(value); }
    std::string GetIdxSpoolDir() const { return idxSpoolDir_; }
    void SetIdxSpoolDir(std::string value) { idxSpoolDir_ = std::move(value); }
    std::string GetIdxOutDir() const { return idxOutDir_; }
    void SetIdxOutDir(std::string value) { idxOutDir_ = std::move(value); }
    std::string GetIdxErrDir() const { return idxErrDir_; }
    void SetIdxErrDir(std::string value) { idxErrDir_ = std::move(value); }
    std::string GetIdxBkupDir() const { return idxBkupDir_; }
    void SetIdxBkupDir(std::string value) { idxBkupDir_ = std::move(value); }
    bool IsBackupIndex() const { return backupIndex_; }
    void SetBackupIndex(bool value) { backupIndex_ = value; }
    std::string GetDocSrcDir() const { return docSrcDir_; }
    void SetDocSrcDir(std::string value) { docSrcDir_ = std::move(value); }
    std::string GetDocErrDir() const { return docErrDir_; }
    void SetDocErrDir(std::string value) { docErrDir_ = std::move(value); }
    std::string GetDocOutDir() const { return docOutDir_; }
    void SetDocOutDir(std::string value) { docOutDir_ = std::move(value); }
    std::string GetDocBkupDir() const { return docBkupDir_; }
    void SetDocBkupDir(std::string value) { docBkupDir_ = std::move(value); }
    bool IsBackupEnabled() const { return backupEnabled_; }
    // The counterpart of IsBackupEnabled, despite the different word order. Index files have their
    // own flag, set by SetBackupIndex, and neither call affects the other.
    void SetEnableBackup(bool value) { backupEnabled_ = value; }
    int GetErrorStrategy() const { return errorStrategy_; }
    void SetErrorStrategy(int value) { errorStrategy_ = value; }
    bool IsReviewEnabled() const { return reviewEnabled_; }
    void SetReviewEnabled(bool value) { reviewEnabled_ = value; }
    bool IsOpenDocuments() const { return openDocuments_; }
    void SetOpenDocuments(bool value) { openDocuments_ = value; }
    int GetProbability() const { return probability_; }
    void SetProbability(int value) { probability_ = value; }
    int GetIdxPriority() const { return idxPriority_; }
    void SetIdxPriority(int value) { idxPriority_ = value; }
    int GetDocPriority() const { return docPriority_; }
    void SetDocPriority(int value) { docPriority_ = value; }
    bool IsCheckEveryBatch() const { return checkEveryBatch_; }
    void SetCheckEveryBatch(bool value) { checkEveryBatch_ = value; }
    DocTypeList& GetDoctypes() { return doctypes_; }
    const DocTypeList& GetDoctypes() const { return doctypes_; }
    CDocTypeDscr* GetDoctype(std::string_view extension) const { return FindDoctype(doctypes_, extension); }
    // Takes ownership; null is ignored.
    void AddDoctype(std::unique_ptr<CDocTypeDscr> doctype);

protected:
    // Protected construction, copying and destruction mean that only a derived class can create,
    // copy or destroy this part. Code that handles both connectors alike can still take a
    // KofaxBatchFields reference.
    KofaxBatchFields() = default;
    KofaxBatchFields(const KofaxBatchFields&) = default;
    KofaxBatchFields& operator=(const KofaxBatchFields&) = default;
    // Need not be virtual: being protected, it makes outside code that deletes through a
    // KofaxBatchFields pointer fail to compile. Delete through the connector class, whose
    // destructor is virtual.
    ~KofaxBatchFields();

private:
    std::string idxSrcDir_;
    std::string idxSpoolDir_;
    std::string idxOutDir_;
    std::string idxErrDir_;
    std::string idxBkupDir_;
    bool backupIndex_ = true;
    std::string docSrcDir_;
    std::string docErrDir_;
    std::string docOutDir_;
    std::string docBkupDir_;
    bool backupEnabled_ = true;
    int errorStrategy_ = kRejectWholeBatch;
    bool reviewEnabled_ = false;
    bool openDocuments_ = false;
    int probability_ = 2;
    // Index and document polling have separate intervals, 15 and 5 seconds by default; changing
    // one leaves the other alone.
    int idxPriority_ = 15;
    int docPriority_ = 5;
    bool checkEveryBatch_ = true;
    DocTypeList doctypes_;
};

// Kofax text-index connector.
class CKofaxEngineDescriptor : public KofaxBatchFields {
public:
    // Adds no field to the base; it supplies the public construction, copying and destruction that
    // the base withholds.
    CKofaxEngineDescriptor() = default;
    explicit CKofaxEngineDescriptor(const CKofaxEngineDescriptor* source);
    CKofaxEngineDescriptor(const CKofaxEngineDescriptor&) = default;
    CKofaxEngineDescriptor& operator=(const CKofaxEngineDescriptor&) = default;
    virtual ~CKofaxEngineDescriptor();
};

// Capture XML connector: the fields of the Kofax text-index connector, then
// its own. A class of its own, not derived from that one.
class CKofaxXmlEngineDescriptor : public KofaxBatchFields {
public:
    CKofaxXmlEngineDescriptor() = default;
    // Accepts only this class: a CKofaxEngineDescriptor pointer does not convert, although both
    // share a base, so settings pass between the two connectors field by field.
    explicit CKofaxXmlEngineDescriptor(const CKofaxXmlEngineDescriptor* source);
    CKofaxXmlEngineDescriptor(const CKofaxXmlEngineDescriptor&) = default;
    CKofaxXmlEngineDescriptor& operator=(const CKofaxXmlEngineDescriptor&) = default;
    virtual ~CKofaxXmlEngineDescriptor();

    std::string GetXpathBatch() const { return xpathBatch_; }
    // Keeps the path as plain text, neither split nor checked here; CXpathDescriptor does the
    // splitting.
    void SetXpathBatch(std::string value) { xpathBatch_ = std::move(value); }
    std::string GetXpathDoc() const { return xpathDoc_; }
    void SetXpathDoc(std::string value) { xpathDoc_ = std::move(value); }
    bool IsReviewFirstDocEnabled() const { return reviewFirst_; }
    void SetReviewFirstEnabled(bool value) { reviewFirst_ = value; }
    bool IsReviewLastDocEnabled() const { return reviewLast_; }
    void SetReviewLastEnabled(bool value) { reviewLast_ = value; }
    bool IsStopAfterIndex() const { return stopAfterIndex_; }
    void SetStopAfterIndex(bool value) { stopAfterIndex_ = value; }
    bool IsUseInternalPDFViewer() const { return useInternalPDFViewer_; }
    void SetUseInternalPDFViewer(bool value) { useInternalPDFViewer_ = value; }

private:
    std::string xpathBatch_ = "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/@ID";
    // CXpathDescriptor splits this into five steps, ending in "kfx:DOCUMENT", with the attribute
    // flag clear. The batch path above gives four steps and sets the flag, because its last step
    // is "@ID".
    std::string xpathDoc_ = "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/kfx:DOCUMENTS/kfx:DOCUMENT";
    // This flag and the next start true while the base's review flag starts false; the three are
    // stored independently.
    bool reviewFirst_ = true;
    bool reviewLast_ = true;
    bool stopAfterIndex_ = false;
    bool useInternalPDFViewer_ = false;
};

// Kodak Capture Pro connector.
class CKodakEngineDescriptor {
public:
    // Many fields match those of KofaxBatchFields, but this class does not derive from it, so a
    // change to a common field or default there has to be repeated here by hand.
    CKodakEngineDescriptor() = default;
    explicit CKodakEngineDescriptor(const CKodakEngineDescriptor* source);
    CKodakEngineDescriptor(const CKodakEngineDescriptor&) = default;
    CKodakEngineDescriptor& operator=(const CKodakEngineDescriptor&) = default;
    virtual ~CKodakEngineDescriptor();

    std::string GetDocInDir() const { return docInDir_; }
    void SetDocInDir(std::string value) { docInDir_ = std::move(value); }
    std::string GetDocErrorDir() const { return docErrorDir_; }
    void SetDocErrorDir(std::string value) { docErrorDir_ = std::move(value); }
    std::string GetDocOutDir() const { return docOutDir_; }
    void SetDocOutDir(std::string value) { docOutDir_ = std::move(value); }
    std::string GetDocBackupDir() const { return docBackupDir_; }
    void SetDocBackupDir(std::string value) { docBackupDir_ = std::move(value); }
    bool IsBackupEnabled() const { return backupEnabled_; }
    void SetEnableBackup(bool value) { backupEnabled_ = value; }
    int GetErrorStrategy() const { return errorStrategy_; }
    void SetErrorStrategy(int value) { errorStrategy_ = value; }
    int GetPriority() const { return priority_; }
    void SetPriority(int value) { priority_ = value; }
    bool IsReviewEnabled() const { return reviewEnabled_; }
    void SetReviewEnabled(bool value) { reviewEnabled_ = value; }
    bool IsOpenDocuments() const { return openDocuments_; }
    void SetOpenDocuments(bool value) { openDocuments_ = value; }
    int GetProbability() const { return probability_; }
    void SetProbability(int value) { probability_ = value; }
    bool IsCheckEveryBatch() const { return checkEveryBatch_; }
    void SetCheckEveryBatch(bool value) { checkEveryBatch_ = value; }
    DocTypeList& GetDoctypes() { return doctypes_; }
    const DocTypeList& GetDoctypes() const { return doctypes_; }
    CDocTypeDscr* GetDoctype(std::string_view extension) const { return FindDoctype(doctypes_, extension); }
    // The caller hands the entry over with std::move, and its own pointer is null afterwards.
    void AddDoctype(std::unique_ptr<CDocTypeDscr> doctype);

private:
    std::string docInDir_;
    std::string docErrorDir_;
    std::string docOutDir_;
    std::string docBackupDir_;
    bool backupEnabled_ = true;
    int errorStrategy_ = kRejectWholeBatch;
    int priority_ = 5;
    bool reviewEnabled_ = false;
    bool openDocuments_ = false;
    int probability_ = 2;
    bool checkEveryBatch_ = true;
    DocTypeList doctypes_;
};

// Web-service spool node (also serves the e-mail proxy mode); its queue
// database login is a DatabaseLogin.
class CSOAPNodeDescriptor : public DatabaseLogin {
public:
    CSOAPNodeDescriptor() = default;
    // The copy includes the inherited login, so each copy holds the password for itself and wipes
    // it only when that copy is destroyed.
    explicit CSOAPNodeDescriptor(const CSOAPNodeDescriptor* source);
    CSOAPNodeDescriptor(const CSOAPNodeDescriptor&) = default;
    CSOAPNodeDescriptor& operator=(const CSOAPNodeDescriptor&) = default;
    virtual ~CSOAPNodeDescriptor();

    int GetEngineId() const { return engineId_; }
    void SetEngineId(int value) { engineId_ = value; }

private:
    // Stays -1 until SetEngineId is called, also when the descriptor is built from a null pointer.
    int engineId_ = -1;
};

// Server-edition spool node; its queue database login is a DatabaseLogin.
class CZVProNodeDescriptor : public DatabaseLogin {
public:
    CZVProNodeDescriptor() = default;
    explicit CZVProNodeDescriptor(const CZVProNodeDescriptor* source);
    CZVProNodeDescriptor(const CZVProNodeDescriptor&) = default;
    CZVProNodeDescriptor& operator=(const CZVProNodeDescriptor&) = default;
    virtual ~CZVProNodeDescriptor();

    int GetSiteId() const { return siteId_; }
    void SetSiteId(int value) { siteId_ = value; }
    int GetNodeId() const { return nodeId_; }
    void SetNodeId(int value) { nodeId_ = value; }

private:
    // The two ids are set separately: after SetSiteId(4) alone, the site is 4 and the node still
    // -1.
    int siteId_ = -1;
    int nodeId_ = -1;
};

// Network connector.
class NetworkConnectorEngineProperties {
public:
    NetworkConnectorEngineProperties() = default;
    explicit NetworkConnectorEngineProperties(const NetworkConnectorEngineProperties* source);
    NetworkConnectorEngineProperties(const NetworkConnectorEngineProperties&) = default;
    NetworkConnectorEngineProperties& operator=(const NetworkConnectorEngineProperties&) = default;
    virtual ~NetworkConnectorEngineProperties();

    // The folder below which remote users may have files signed.
    std::string GetInputdir() const { return inputdir_; }
    // Stores the text as given: it is not made absolute, and the folder is not checked for
    // existence. It is empty until set.
    void SetInputdir(std::string value) { inputdir_ = std::move(value); }
    std::string GetBackupdir() const { return backupdir_; }
    void SetBackupdir(std::string value) { backupdir_ = std::move(value); }
    bool IsBackupDocuments() const { return backupDocuments_; }
    void SetBackupDocuments(bool value) { backupDocuments_ = value; }
    // Not kept in the configuration file.
    std::string GetPKCS7Ext() const { return pkcs7Ext_; }
    void SetPKCS7Ext(std::string value) { pkcs7Ext_ = std::move(value); }

private:
    std::string inputdir_;
    std::string backupdir_;
    bool backupDocuments_ = false;
    std::string pkcs7Ext_ = "p7s";
};

// Node id and item id that the settings pages of the spool engines attach
// to list entries; never stored in a file.
class CDatabaseNodeId {
public:
    // The item id comes first, and swapped arguments still compile because both are int.
    // CDatabaseNodeId(7, 3) gives getItemId() 7 and getNodeId() 3. There is no default constructor
    // and no setter, so both ids must be known at creation.
    CDatabaseNodeId(int itemId, int nodeId) : nodeId_(nodeId), itemId_(itemId) {}
    virtual ~CDatabaseNodeId();

    int getNodeId() const { return nodeId_; }
    int getItemId() const { return itemId_; }

private:
    int nodeId_;
    int itemId_;
};

} // namespace Zorvalis::Configuration
