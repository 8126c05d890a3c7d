/*
 * Turns a configuration into a flat, ordered list of name and value texts. ListConfiguration calls
 * one function per group of settings, and each writes through a shared Lister, which puts the
 * current prefix before the name. Scopes lengthen that prefix for nested groups and list elements
 * and restore it when they end, so names read like "FilestoreProperties.Doctypes[0].Name".
 * Passwords and PINs appear masked. The configuration is only read.
 */
#include "zorvalis/config/ConfigurationListing.h"

#include "zorvalis/config/CConfiguration.h"

namespace Zorvalis::Configuration {

namespace {

// Appends entries to a listing owned by the caller, which has to outlive this object. Numbers,
// flags and secrets are turned into text and pass through text(), the one place where the prefix
// is added.
class Lister {
public:
    explicit Lister(SettingsListing& out) : out_(out) {}

    void text(const std::string& name, const std::string& value) { out_.emplace_back(prefix_ + name, value); }
    void number(const std::string& name, int value) { text(name, std::to_string(value)); }
    void flag(const std::string& name, bool value) { text(name, value ? "true" : "false"); }
    // The mask has eight characters whatever the length of the secret, so it shows that one is set
    // but not how long it is. An empty secret stays empty.
    void secret(const std::string& name, const std::string& value) { text(name, value.empty() ? "" : "********"); }

    // Lists under "prefix." for the life of the object.
    class Scope {
    public:
        // Saves the whole prefix before adding to it. Inside "RemoteConnDescriptor.", a scope
        // "Users[0]" makes it "RemoteConnDescriptor.Users[0].", and the destructor puts the former
        // text back. Scopes therefore have to end in the reverse order of their start, as local
        // variables do.
        Scope(Lister& lister, const std::string& name) : lister_(lister), old_(lister.prefix_)
        {
            lister_.prefix_ += name + ".";
        }
        ~Scope() { lister_.prefix_ = old_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Lister& lister_;
        std::string old_;
    };

    // Writes the number of elements first and then each element under its index. Two users give
    // "Users.Count" with 2, then names starting with "Users[0]." and "Users[1].". An empty list
    // gives the count alone.
    template <class List, class Each>
    void list(const std::string& name, const List& elements, Each each)
    {
        number(name + ".Count", static_cast<int>(elements.size()));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // The scope needs a name: an unnamed temporary would end within this statement, and
            // the element's fields would lose their index.
            const Scope scope(*this, name + "[" + std::to_string(i) + "]");
            // A null element is counted and uses up its index, but writes no fields, so the
            // indexes match the positions in the list.
            if (elements[i]) {
                each(*elements[i]);
            }
        }
    }

private:
    SettingsListing& out_;
    std::string prefix_;
};

// Opens no scope for the owner; the caller's scope tells the lists of the several engines apart,
// as in "KodakEngineDescriptor.Doctypes[0].Extension".
void listDoctypes(Lister& l, const DocTypeList& doctypes)
{
    l.list("Doctypes", doctypes, [&](const CDocTypeDscr& d) {
        l.text("Name", d.GetName());
        l.text("Extension", d.GetExtension());
        l.number("OpenMode", d.GetOpenMode());
    });
}

// The fields shared by the two Kofax connectors, in their order.
void listKofaxFields(Lister& l, const KofaxBatchFields& k)
{
    l.text("IdxSrcDir", k.GetIdxSrcDir());
    l.text("IdxSpoolDir", k.GetIdxSpoolDir());
    l.text("IdxOutDir", k.GetIdxOutDir());
    l.text("IdxErrDir", k.GetIdxErrDir());
    l.text("IdxBkupDir", k.GetIdxBkupDir());
    l.flag("BackupIndex", k.IsBackupIndex());
    l.text("DocSrcDir", k.GetDocSrcDir());
    l.text("DocErrDir", k.GetDocErrDir());
    l.text("DocOutDir", k.GetDocOutDir());
    l.text("DocBkupDir", k.GetDocBkupDir());
    l.flag("BackupEnabled", k.IsBackupEnabled());
    l.number("ErrorStrategy", k.GetErrorStrategy());
    l.flag("ReviewEnabled", k.IsReviewEnabled());
    l.flag("OpenDocuments", k.IsOpenDocuments());
    l.number("Probability", k.GetProbability());
    l.number("IdxPriority", k.GetIdxPriority());
    l.number("DocPriority", k.GetDocPriority());
    l.flag("CheckEveryBatch", k.IsCheckEveryBatch());
}

// Writes the login under the prefix in force, so callers open their scope first; otherwise the DSN
// entries of log, SOAP and ZVPro would bear the same name.
void listLogin(Lister& l, const DatabaseLogin& login)
{
    l.text("DSN", login.GetDSN());
    l.text("User", login.GetUser());
    l.secret("Password", login.GetPassword());
}

// These names carry no prefix. "Language" here is the program's own setting, and the smart-card
// one appears as "ConfigSC.Language".
void listApplication(Lister& l, const CConfiguration& c)
{
    l.text("Appname", c.GetAppname());
    l.text("ConfigFileName", c.GetConfigFileName());
    l.flag("MinimizeToTray", c.IsMinimizeToTray());
    l.flag("ShowSplash", c.IsShowSplash());
    l.flag("ShowToolBar", c.IsShowToolBar());
    l.flag("ShowStatusBar", c.IsShowStatusBar());
    l.number("OperationMode", c.GetOperationMode());
    l.number("CSPMode", c.GetCSPMode());
    l.number("DigestAlgo", c.GetDigestAlgo());
    l.number("Language", c.GetLanguage());
    l.flag("AdvancedMode", c.GetAdvancedMode());
}

// The e-mail account has a block of its own so that its scope ends before LogLocation, which would
// otherwise be listed as "EmailAccount.LogLocation". The LogDSN scope can last to the end of the
// function because nothing follows it.
void listLogging(Lister& l, const CConfiguration& c)
{
    l.number("EvtViewThreshold", c.GetEvtViewThreshold());
    l.number("EmailThreshold", c.GetEmailThreshold());
    {
        const Lister::Scope scope(l, "EmailAccount");
        const CEmailAccountDescriptor& e = *c.GetEmailAccount();
        l.text("Recipient", e.GetRecipient());
        l.text("Replyto", e.GetReplyto());
        l.text("Server", e.GetServer());
        l.text("User", e.GetUser());
        l.secret("Passwd", e.GetPasswd());
    }
    l.text("LogLocation", c.GetLogLocation());
    l.number("LoggerTypeId", c.GetLoggerTypeId());
    const Lister::Scope scope(l, "LogDSN");
    listLogin(l, *c.GetLogDSN());
}

void listSession(Lister& l, const CConfiguration& c)
{
    l.flag("Autostart", c.IsAutostart());
    l.flag("AutostartHint", c.IsAutostartHint());
    l.text("AutostartCertificate", c.GetAutostartCertificate());
    // Opened after the autostart entries, which are to stay without a prefix.
    const Lister::Scope scope(l, "SignatureSessionConstraint");
    l.number("Mode", c.GetSignatureSessionConstraint()->GetMode());
    l.number("Limit", c.GetSignatureSessionConstraint()->GetLimit());
}

// Two blocks keep the mode and the PDF attributes side by side; without the braces the second
// group would be nested in the first, and the positions in both.
void listSignature(Lister& l, const CConfiguration& c)
{
    {
        const Lister::Scope scope(l, "SignatureMode");
        const CSignatureModeDescriptor& m = *c.GetSignatureMode();
        l.number("PDFMode", m.GetPDFMode());
        l.number("ImageMode", m.GetImageMode());
        l.number("XMLMode", m.GetXMLMode());
        l.number("BinaryMode", m.GetBinaryMode());
        l.flag("CheckSignature", m.IsCheckSignature());
    }
    {
        const Lister::Scope scope(l, "PDFSignatureAttributes");
        const CPDFSignatureAttributes& a = *c.GetPDFSignatureAttributes();
        l.text("Reason", a.GetReason());
        l.text("Location", a.GetLocation());
        l.text("Contact", a.GetContact());
        l.text("TimestampURL", a.GetTimestampURL());
    }
    // The callback captures the lister by reference and runs while the element's scope is open, so
    // the plain names here come out as "Positions[0].Name" and so on.
    l.list("Positions", *c.GetPositions(), [&](const CSignaturePosition& p) {
        l.text("Name", p.getName());
        l.text("Definition", p.getDefinition());
        l.number("Anchor", p.getAnchor());
        l.number("XPosition", p.getXPosition());
        l.number("YPosition", p.getYPosition());
        l.flag("Default", p.getDefault());
        l.number("Page", p.getPage());
        l.number("PagePosition", p.getPagePosition());
    });
}

// The scope covers the whole function, including the document types in the middle, whose own
// scopes have ended when BackupDocuments is written.
void listFilestore(Lister& l, const CFilestoreProperties& f)
{
    const Lister::Scope scope(l, "FilestoreProperties");
    l.text("Inputdir", f.GetInputdir());
    l.text("Outputdir", f.GetOutputdir());
    l.text("Errordir", f.GetErrordir());
    l.text("Backupdir", f.GetBackupdir());
    l.text("PKCS7DetachedExt", f.GetPKCS7DetachedExt());
    l.text("PKCS7EmbeddedExt", f.GetPKCS7EmbeddedExt());
    l.text("PKCS7TimestampExt", f.GetPKCS7TimestampExt());
    l.number("Priority", f.GetPriority());
    l.flag("ReviewEnabled", f.IsReviewEnabled());
    l.flag("OpenDocuments", f.IsOpenDocuments());
    l.number("Probability", f.GetProbability());
    l.number("Batchsize", f.GetBatchsize());
    listDoctypes(l, f.GetDoctypes());
    l.flag("BackupDocuments", f.IsBackupDocuments());
    l.flag("RecursiveSearch", f.IsRecursiveSearch());
    l.flag("UseMetafile", f.IsUseMetafile());
    l.text("MetaFileExt", f.GetMetaFileExt());
    l.number("MetaFileFormat", f.GetMetaFileFormat());
    l.text("MetaFileOutdir", f.GetMetaFileOutdir());
    l.flag("UseMailer", f.IsUseMailer());
}

// The descriptor is passed on as a DatabaseLogin, which lists its DSN, user and masked password
// ahead of the engine number.
void listSoap(Lister& l, const CSOAPNodeDescriptor& s)
{
    const Lister::Scope scope(l, "SOAPDescriptor");
    listLogin(l, s);
    l.number("EngineId", s.GetEngineId());
}

void listZvPro(Lister& l, const CZVProNodeDescriptor& z)
{
    const Lister::Scope scope(l, "ZVProDescriptor");
    listLogin(l, z);
    l.number("SiteId", z.GetSiteId());
    l.number("NodeId", z.GetNodeId());
}

// The shared fields come first and what is particular to this connector after them, so both Kofax
// groups start with the same names in the same order.
void listKofax(Lister& l, const CKofaxEngineDescriptor& k)
{
    const Lister::Scope scope(l, "KofaxEngineDescriptor");
    listKofaxFields(l, k);
    listDoctypes(l, k.GetDoctypes());
}

// Differs from the other Kofax group by the XPath texts and the review and viewer flags around the
// document types.
void listKofaxXml(Lister& l, const CKofaxXmlEngineDescriptor& k)
{
    const Lister::Scope scope(l, "KofaxXmlEngineDescriptor");
    listKofaxFields(l, k);
    l.text("XpathBatch", k.GetXpathBatch());
    l.text("XpathDoc", k.GetXpathDoc());
    l.flag("ReviewFirstDocEnabled", k.IsReviewFirstDocEnabled());
    l.flag("ReviewLastDocEnabled", k.IsReviewLastDocEnabled());
    listDoctypes(l, k.GetDoctypes());
    l.flag("StopAfterIndex", k.IsStopAfterIndex());
    l.flag("UseInternalPDFViewer", k.IsUseInternalPDFViewer());
}

void listNetwork(Lister& l, const NetworkConnectorEngineProperties& n)
{
    const Lister::Scope scope(l, "NetworkConnectorEngineProperties");
    l.text("Inputdir", n.GetInputdir());
    l.text("Backupdir", n.GetBackupdir());
    l.flag("BackupDocuments", n.IsBackupDocuments());
    l.text("PKCS7Ext", n.GetPKCS7Ext());
}

// Lists its fields itself and not through listKofaxFields: the folders have other names, and there
// is one priority where Kofax has two.
void listKodak(Lister& l, const CKodakEngineDescriptor& k)
{
    const Lister::Scope scope(l, "KodakEngineDescriptor");
    l.text("DocInDir", k.GetDocInDir());
    l.text("DocErrorDir", k.GetDocErrorDir());
    l.text("DocOutDir", k.GetDocOutDir());
    l.text("DocBackupDir", k.GetDocBackupDir());
    l.flag("BackupEnabled", k.IsBackupEnabled());
    l.number("ErrorStrategy", k.GetErrorStrategy());
    l.number("Priority", k.GetPriority());
    l.flag("ReviewEnabled", k.IsReviewEnabled());
    l.flag("OpenDocuments", k.IsOpenDocuments());
    l.number("Probability", k.GetProbability());
    l.flag("CheckEveryBatch", k.IsCheckEveryBatch());
    listDoctypes(l, k.GetDoctypes());
}

void listSmartCard(Lister& l, const CCSPModuleDescriptor& m)
{
    const Lister::Scope scope(l, "CSPModuleDescriptor");
    l.text("Name", m.GetName());
    l.number("ReaderId", m.GetReaderId());
    l.number("SlotId", m.GetSlotId());
    l.number("CertId", m.GetCertId());
    // The PIN is masked like a password; listing it with text() would expose it to whoever reads
    // the listing.
    l.secret("AdvancedPin", m.GetAdvancedPin());
    l.number("AdvancedPinAutoRestart", m.GetAdvancedPinAutoRestart());
    l.text("Logfile", m.GetLogfile());
    l.number("Logdetail", m.GetLogdetail());
}

// Each account is listed with its name and masked password. A configuration with the default
// account alone gives "RemoteConnDescriptor.Users.Count" as 1 and
// "RemoteConnDescriptor.Users[0].Name" as "administrator".
void listRemoteConnector(Lister& l, const CRemoteConnDescriptor& r)
{
    const Lister::Scope scope(l, "RemoteConnDescriptor");
    l.number("Port", r.GetPort());
    l.flag("Activated", r.IsActivated());
    l.text("ListenAddress", r.GetListenAddress());
    l.number("LogonDeadline", r.GetLogonDeadline());
    l.number("IdleTimeout", r.GetIdleTimeout());
    l.list("Users", r.GetUsers(), [&](const RemoteConnUser& u) {
        l.text("Name", u.getName());
        l.secret("Password", u.getPassword());
    });
}

// Shows the values held by the object; the registry is not read again, so changes made there since
// the last read do not appear.
void listSmartCardRegistry(Lister& l, const ConfigSC& s)
{
    const Lister::Scope scope(l, "ConfigSC");
    l.number("Language", s.getLanguage());
    l.flag("LogEnabled", s.isLogEnabled());
    l.number("LogLevel", s.getLogLevel());
    l.number("BlockSize", s.getBlockSize());
    l.text("LogFileName", s.getLogFileName());
    l.flag("HideUnusedCerts", s.isHideUnusedCerts());
    l.flag("WbnProfile", s.isWbnProfile());
    l.flag("KeyboardPIN", s.isKeyboardPIN());
    l.flag("PinDialogEnabled", s.isPinDialogEnabled());
}

// Called last and without a scope, so these names stand at the top level like those of
// listApplication, though they come at the end.
void listCertificateSelection(Lister& l, const CConfiguration& c)
{
    l.text("SignCertInfoFile", c.GetSignCertInfoFile());
    l.flag("DisplayQualifiedCertsOnly", c.IsDisplayQualifiedCertsOnly());
    l.flag("EnableTimestampFunction", c.IsEnableTimestampFunction());
    l.flag("AutoSelectSingleCert", c.IsAutoSelectSingleCert());
}

} // namespace

// Builds the listing in a fixed order, so the listings of two configurations can be compared entry
// by entry as long as their lists have the same lengths. Every descriptor must exist, because the
// getters' results are dereferenced without a check; a new group of settings needs its own call
// here.
SettingsListing ListConfiguration(const CConfiguration& c)
{
    SettingsListing out;
    // Holds a reference to `out`, which therefore has to be declared first.
    Lister l(out);
    listApplication(l, c);
    listLogging(l, c);
    listSession(l, c);
    listSignature(l, c);
    listFilestore(l, *c.GetFilestoreProperties());
    listSoap(l, *c.GetSOAPDescriptor());
    listZvPro(l, *c.GetZVProDescriptor());
    listKofax(l, *c.GetKofaxEngineDescriptor());
    listKofaxXml(l, *c.GetKofaxXmlEngineDescriptor());
    listNetwork(l, *c.GetNetworkConnectorEngineProperties());
    listKodak(l, *c.GetKodakEngineDescriptor());
    listSmartCard(l, *c.GetCSPModuleDescriptor());
    listRemoteConnector(l, *c.GetRemoteConnDescriptor());
    listSmartCardRegistry(l, *c.GetConfigSC());
    listCertificateSelection(l, c);
    return out;
}

} // namespace Zorvalis::Configuration
