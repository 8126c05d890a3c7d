#pragma once
// The settings of the concerns that cut across the engines: remote console,
// signature modes, PDF signature texts, session limit, visible-signature
// positions, card-reader module, e-mail account and log database. Plain
// value holders owned by the configuration; every class copies deeply, and
// the constructor from a pointer copies as well (the defaults for null).
// Passwords and the stored PIN are wiped when their holder is destroyed.
// Each secret may carry a sealed form (SealedSecret.h): setting a value
// different from the held one drops it.

#include "zorvalis/config/entities/DatabaseLogin.h"
#include "zorvalis/config/entities/OwnedList.h"
#include "zorvalis/config/entities/SealedSecret.h"
#include "zorvalis/remoteconn/RemoteConnUser.h"

#include <string>
#include <utility>

namespace Zorvalis::Configuration {

// SignatureMode: what is produced for a kind of file.
constexpr int kSignatureIgnore = 0;
constexpr int kSignaturePkcs7Detached = 10;
constexpr int kSignaturePkcs7Enveloping = 11;
constexpr int kSignaturePdf = 20;
constexpr int kSignaturePdfTimestamp = 21;
constexpr int kSignaturePdfVisible = 22;
constexpr int kSignaturePdfVisibleTimestamp = 23;
constexpr int kSignatureXmlDetached = 30;
constexpr int kSignatureXmlEnveloped = 31;
constexpr int kSignatureXmlEnveloping = 32;
constexpr int kSignatureImageToPdf = 40;
constexpr int kSignatureXmlConversion = 41;
constexpr int kSignatureTimestamp = 50;
constexpr int kSignatureMove = 60;
constexpr int kSignatureCopy = 61;
constexpr int kSignatureTiff = 70;
constexpr int kSignatureTiffTimestamp = 71;

// SessionConstraintMode
constexpr int kSessionUnlimited = 1;
constexpr int kSessionDocumentCount = 2; // limit: number of signed documents
constexpr int kSessionTimeSpan = 3;      // limit: minutes from the session start
constexpr int kSessionEndDate = 4;
constexpr int kSessionAskAtStart = 5;

using RemoteUserList = OwnedList<RemoteConnUser>;

// Remote console.
class CRemoteConnDescriptor {
public:
    CRemoteConnDescriptor() = default;
    explicit CRemoteConnDescriptor(const CRemoteConnDescriptor* source);
    CRemoteConnDescriptor(const CRemoteConnDescriptor&) = default;
    CRemoteConnDescriptor& operator=(const CRemoteConnDescriptor&) = default;
    virtual ~CRemoteConnDescriptor();

    int GetPort() const { return port_; }
    void SetPort(int value) { port_ = value; }
    bool IsActivated() const { return activated_; }
    void SetActivated(bool value) { activated_ = value; }
    // The local address the console listens on (an IPv4 or IPv6 address);
    // "0.0.0.0", every IPv4 address, by default. "127.0.0.1" keeps it to
    // this machine (reached from elsewhere through an SSH tunnel).
    const std::string& GetListenAddress() const { return listenAddress_; }
    void SetListenAddress(std::string value) { listenAddress_ = std::move(value); }
    // Seconds from connecting within which a client must have logged on,
    // whatever it sends meanwhile; and seconds a client may send no command
    // line at all. A value below 1 counts as the default.
    int GetLogonDeadline() const { return logonDeadline_; }
    void SetLogonDeadline(int seconds) { logonDeadline_ = seconds; }
    int GetIdleTimeout() const { return idleTimeout_; }
    void SetIdleTimeout(int seconds) { idleTimeout_ = seconds; }
    static constexpr int kDefaultLogonDeadline = 30;
    static constexpr int kDefaultIdleTimeout = 300;
    // The list itself: the settings page edits it, the console reads it.
    RemoteUserList& GetUsers() { return users_; }
    const RemoteUserList& GetUsers() const { return users_; }
    // Takes ownership; null is ignored.
    void AddUser(std::unique_ptr<RemoteConnUser> user) { users_.add(std::move(user)); }

private:
    int port_ = 7890;
    bool activated_ = false;
    std::string listenAddress_ = "0.0.0.0";
    int logonDeadline_ = kDefaultLogonDeadline;
    int idleTimeout_ = kDefaultIdleTimeout;
    RemoteUserList users_;
};

class CSignatureModeDescriptor {
public:
    CSignatureModeDescriptor() = default;
    explicit CSignatureModeDescriptor(const CSignatureModeDescriptor* source);
    CSignatureModeDescriptor(const CSignatureModeDescriptor&) = default;
    CSignatureModeDescriptor& operator=(const CSignatureModeDescriptor&) = default;
    virtual ~CSignatureModeDescriptor();

    int GetPDFMode() const { return pdfMode_; }
    void SetPDFMode(int value) { pdfMode_ = value; }
    int GetImageMode() const { return imageMode_; }
    void SetImageMode(int value) { imageMode_ = value; }
    int GetXMLMode() const { return xmlMode_; }
    void SetXMLMode(int value) { xmlMode_ = value; }
    int GetBinaryMode() const { return binaryMode_; }
    void SetBinaryMode(int value) { binaryMode_ = value; }
    bool IsCheckSignature() const { return checkSignature_; }
    void SetCheckSignature(bool value) { checkSignature_ = value; }

private:
    int pdfMode_ = kSignatureIgnore;
    int imageMode_ = kSignatureIgnore;
    int xmlMode_ = kSignatureIgnore;
    int binaryMode_ = kSignatureIgnore;
    bool checkSignature_ = true;
};

class CPDFSignatureAttributes {
public:
    CPDFSignatureAttributes() = default;
    explicit CPDFSignatureAttributes(const CPDFSignatureAttributes* source);
    CPDFSignatureAttributes(const CPDFSignatureAttributes&) = default;
    CPDFSignatureAttributes& operator=(const CPDFSignatureAttributes&) = default;
    virtual ~CPDFSignatureAttributes();

    std::string GetReason() const { return reason_; }
    void SetReason(std::string value) { reason_ = std::move(value); }
    std::string GetLocation() const { return location_; }
    void SetLocation(std::string value) { location_ = std::move(value); }
    std::string GetContact() const { return contact_; }
    void SetContact(std::string value) { contact_ = std::move(value); }
    std::string GetTimestampURL() const { return timestampURL_; }
    void SetTimestampURL(std::string value) { timestampURL_ = std::move(value); }

private:
    std::string reason_;
    std::string location_;
    std::string contact_;
    std::string timestampURL_;
};

class CSignatureSessionConstraint {
public:
    CSignatureSessionConstraint() = default;
    explicit CSignatureSessionConstraint(const CSignatureSessionConstraint* source);
    CSignatureSessionConstraint(const CSignatureSessionConstraint&) = default;
    CSignatureSessionConstraint& operator=(const CSignatureSessionConstraint&) = default;
    virtual ~CSignatureSessionConstraint();

    int GetMode() const { return mode_; }
    void SetMode(int value) { mode_ = value; }
    int GetLimit() const { return limit_; }
    void SetLimit(int value) { limit_ = value; }

private:
    int mode_ = kSessionUnlimited;
    int limit_ = 0;
};

// SignatureAnchor
constexpr int kAnchorRelativeBottomLeft = 0;
constexpr int kAnchorBottomLeft = 1;
constexpr int kAnchorTopLeft = 2;
constexpr int kAnchorBottomRight = 3;
constexpr int kAnchorTopRight = 4;
// SignaturePageId
constexpr int kPageFirst = 0;
constexpr int kPageLast = 1;
constexpr int kPageNumbered = 2; // the page given by the page number

// One place for a visible signature. Every creator sets all fields.
class CSignaturePosition {
public:
    CSignaturePosition() = default;
    CSignaturePosition(const CSignaturePosition&) = default;
    CSignaturePosition& operator=(const CSignaturePosition&) = default;
    virtual ~CSignaturePosition();

    std::string getName() const { return name_; }
    void setName(std::string value) { name_ = std::move(value); }
    // Path of the signature-appearance file.
    std::string getDefinition() const { return definition_; }
    void setDefinition(std::string value) { definition_ = std::move(value); }
    int getAnchor() const { return anchor_; }
    void setAnchor(int value) { anchor_ = value; }
    int getXPosition() const { return x_; }
    void setXPosition(int value) { x_ = value; }
    int getYPosition() const { return y_; }
    void setYPosition(int value) { y_ = value; }
    bool getDefault() const { return default_; }
    void setDefault(bool value) { default_ = value; }
    int getPage() const { return page_; }
    void setPage(int value) { page_ = value; }
    int getPagePosition() const { return pagePosition_; }
    void setPagePosition(int value) { pagePosition_ = value; }

private:
    std::string name_;
    std::string definition_;
    int anchor_ = kAnchorRelativeBottomLeft;
    int x_ = 0;
    int y_ = 0;
    bool default_ = false;
    int page_ = 0;
    int pagePosition_ = kPageFirst;
};

using PositionList = OwnedList<CSignaturePosition>;

// Card-reader module.
class CCSPModuleDescriptor {
public:
    CCSPModuleDescriptor() = default;
    explicit CCSPModuleDescriptor(const CCSPModuleDescriptor* source);
    CCSPModuleDescriptor(const CCSPModuleDescriptor&) = default;
    CCSPModuleDescriptor& operator=(const CCSPModuleDescriptor&) = default;
    virtual ~CCSPModuleDescriptor();

    std::string GetName() const { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }
    int GetReaderId() const { return readerId_; }
    void SetReaderId(int value) { readerId_ = value; }
    int GetSlotId() const { return slotId_; }
    void SetSlotId(int value) { slotId_ = value; }
    int GetCertId() const { return certId_; }
    void SetCertId(int value) { certId_ = value; }
    // The PIN stored for an unattended start.
    const std::string& GetAdvancedPin() const { return advancedPin_; }
    void SetAdvancedPin(std::string value);
    const SealedSecret& GetSealedAdvancedPin() const { return sealedAdvancedPin_; }
    // Empties the PIN and keeps its stored form.
    void SealAdvancedPin(SealedSecret sealed);
    // Seconds to wait before a failed signature is tried again (0: the
    // engines wait 2 seconds).
    int GetAdvancedPinAutoRestart() const { return advancedPinAutoRestart_; }
    void SetAdvancedPinAutoRestart(int value) { advancedPinAutoRestart_ = value; }
    std::string GetLogfile() const { return logfile_; }
    void SetLogfile(std::string value) { logfile_ = std::move(value); }
    int GetLogdetail() const { return logdetail_; }
    void SetLogdetail(int value) { logdetail_ = value; }

private:
    std::string name_;
    int readerId_ = 0;
    int slotId_ = 0;
    int certId_ = 0;
    std::string advancedPin_;
    SealedSecret sealedAdvancedPin_;
    int advancedPinAutoRestart_ = 0;
    std::string logfile_;
    int logdetail_ = 0;
};

// Account of the e-mail log target.
class CEmailAccountDescriptor {
public:
    CEmailAccountDescriptor() = default;
    explicit CEmailAccountDescriptor(const CEmailAccountDescriptor* source);
    CEmailAccountDescriptor(const CEmailAccountDescriptor&) = default;
    CEmailAccountDescriptor& operator=(const CEmailAccountDescriptor&) = default;
    virtual ~CEmailAccountDescriptor();

    std::string GetRecipient() const { return recipient_; }
    void SetRecipient(std::string value) { recipient_ = std::move(value); }
    std::string GetReplyto() const { return replyto_; }
    void SetReplyto(std::string value) { replyto_ = std::move(value); }
    std::string GetServer() const { return server_; }
    void SetServer(std::string value) { server_ = std::move(value); }
    std::string GetUser() const { return user_; }
    void SetUser(std::string value) { user_ = std::move(value); }
    const std::string& GetPasswd() const { return passwd_; }
    void SetPasswd(std::string value);
    const SealedSecret& GetSealedPasswd() const { return sealedPasswd_; }
    // Empties the password and keeps its stored form.
    void SealPasswd(SealedSecret sealed);

private:
    std::string recipient_;
    std::string replyto_;
    std::string server_;
    std::string user_;
    std::string passwd_;
    SealedSecret sealedPasswd_;
};

// Connection of the database log target.
class CLogDSN : public DatabaseLogin {
public:
    CLogDSN() = default;
    explicit CLogDSN(const CLogDSN* source);
    CLogDSN(const CLogDSN&) = default;
    CLogDSN& operator=(const CLogDSN&) = default;
    virtual ~CLogDSN();
};

} // namespace Zorvalis::Configuration
