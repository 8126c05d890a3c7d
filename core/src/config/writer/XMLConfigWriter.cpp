/*
 * Writes a CConfiguration as an XML file in ISO-8859-1. Serialize creates the target's folder,
 * renders the whole text in memory and then replaces the file. Rendering goes through a Document,
 * which the write functions fill section by section in a fixed order. The Document gathers the
 * lines of the static Build helpers and keeps the path of the open elements, because SecretWriter
 * binds a protected value to that path. SetTarget has to come before Serialize, which refuses an
 * empty target. The Build helpers use no object state, so other writers can share the line format.
 */
#include "config/writer/XMLConfigWriter.h"

#include "config/writer/ConfigKeywords.h"
#include "core/Loggers.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"

#include <zvplatform/encoding.h>
#include <zvplatform/files.h>
#include <zvplatform/layout.h>
#include <zvplatform/protection.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration {

namespace {

namespace fs = std::filesystem;

const zv::trace::LoggerPtr& logger()
{
    return Zorvalis::Loggers::XMLConfigWriter();
}

// Ends each line that this code builds. Line feeds inside a value are not changed to it: element
// text keeps them as they are.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>)";
// Used for the opening and the closing tag alike, which keeps the two in step.
constexpr std::string_view kRoot = "configuration";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

// Four blanks per level, so depth 2 gives 8. The test for a positive depth matters because a
// negative one, cast to size_t, would ask for an enormous string.
std::string indent(int depth)
{
    return depth > 0 ? std::string(static_cast<std::size_t>(depth) * 4, ' ') : std::string{};
}

// Escapes markup and the characters that reading would not give back, and
// refuses those that XML 1.0 cannot carry even as references. Works on
// UTF-8: every byte below 0x80 is a character of its own there.
std::string escape(std::string_view utf8, bool attribute)
{
    std::string out;
    // The 16 extra bytes leave room for a few references; the string grows by itself when more are
    // needed.
    out.reserve(utf8.size() + 16);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        // The continue in these cases belongs to the for loop, so the checks below see only
        // characters without a case of their own. Tab, line feed and carriage return are thus not
        // refused as control characters.
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        // An XML parser turns a literal carriage return into a line feed, so it goes out as a
        // reference in element text as well as in attributes.
        case '\r': out += "&#13;"; continue;
        case '"':
            out += attribute ? "&quot;" : "\"";
            continue;
        case '\n':
            // In an attribute a parser would read a literal line feed or tab as a blank; in
            // element text both survive as they are.
            out += attribute ? "&#10;" : "\n";
            continue;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            continue;
        default: break;
        }
        if (byte < 0x20) {
            // Byte 7, for example, gives "the control character 7". The wording is a fragment that
            // BuildElement completes with the element's name.
            throw UnwritableText("the control character " + std::to_string(byte));
        }
        // U+FFFE and U+FFFF are no characters of XML either.
        if (byte == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            // In UTF-8 the two are EF BF BE and EF BF BF. Clearing the lowest bit of the third
            // byte makes both BE, so one comparison finds either. The neighbour EF BF BD becomes
            // BC and passes.
            throw UnwritableText("a non-character (U+FFFE or U+FFFF)");
        }
        out.push_back(c);
    }
    return out;
}

// True when `inner` is `outer` or lies below it (both already canonical).
bool isWithin(const fs::path& inner, const fs::path& outer)
{
    // Compares whole path components, not characters: "/home/ab" is not within "/home/a", though
    // the text starts alike. For "/home/a/conf" the outer path is used up first, which means it is
    // within.
    const auto [innerEnd, outerEnd] = std::mismatch(inner.begin(), inner.end(), outer.begin(), outer.end());
    (void)innerEnd;
    return outerEnd == outer.end();
}

// Several accounts may share a configuration file outside the user's own
// settings home; one without any home to compare with counts as shared too
// (there is no user key for it either).
bool isSharedLocation(const std::string& target)
{
    const fs::path home = zv::platform::settingsHome();
    if (home.empty()) {
        return true;
    }
    std::error_code ec;
    // The file may not exist yet, so its folder is what gets compared. The path is made absolute
    // first, since a relative target has to be measured against an absolute home.
    fs::path folder = fs::absolute(fs::path(target), ec).parent_path();
    // Resolves symbolic links in the part of the path that exists, so a folder that is linked into
    // the home but lies elsewhere counts as shared.
    folder = fs::weakly_canonical(folder, ec);
    if (ec) {
        return true;
    }
    const fs::path ownHome = fs::weakly_canonical(home, ec);
    // A home that cannot be resolved counts as shared too, in line with the other failures above.
    return ec || !isWithin(folder, ownHome);
}

// A type of its own, so that Serialize can trace a failed protection as an error instead of as a
// fatal exception.
class ProtectionFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the secrets of one file, all with the same key.
class SecretWriter {
public:
    // Starts with the user's key and changes to the machine key only for a shared location where
    // that key is available; otherwise the user's key stays. The protector and the mark change
    // together, because the mark is written beside each value and has to fit the key that
    // protected it.
    explicit SecretWriter(const std::string& target)
        : protector_(zv::platform::DataProtector::forUser()), mark_("true")
    {
        if (isSharedLocation(target)) {
            zv::platform::DataProtector machine = zv::platform::DataProtector::forMachine();
            if (machine.keyAvailable()) {
                protector_ = std::move(machine);
                mark_ = "machine";
            }
        }
    }

    // A set secret protected for `element` (its path below the root); else
    // its sealed form as stored; else the empty element. `secret` is wiped.
    std::string line(std::string_view name, std::string_view element, std::string secret, const SealedSecret& sealed,
                     int depth) const
    {
        // A plain secret takes precedence over a sealed one, so a newly set value replaces the
        // stored form.
        if (!secret.empty()) {
            std::string error;
            auto protectedText = protector_.protect(secret, element, &error);
            // Wiped before the result is looked at, so that the failure path below leaves with the
            // text wiped as well.
            zv::platform::wipe(secret);
            if (!protectedText) {
                throw ProtectionFailed("the value of " + std::string(name) + " cannot be protected: " + error);
            }
            return tagged(name, mark_, *protectedText, depth);
        }
        // The sealed text goes out with its own mark, not with mark_: it was not protected here,
        // and its key may differ from the one chosen for this file.
        if (!sealed.empty()) {
            return tagged(name, sealed.mark, sealed.text, depth);
        }
        // With neither form present the element is written without a "protected" attribute, so it
        // looks like any other empty element.
        return XMLConfigWriter::BuildElement(name, {}, depth);
    }

private:
    // Builds its line by hand because BuildElement has no place for an attribute. The mark goes
    // through attribute encoding and the value through text encoding, as their positions in the
    // line require.
    static std::string tagged(std::string_view name, std::string_view mark, std::string_view text, int depth)
    {
        std::string line = indent(depth);
        line.append("<").append(name).append(" protected=\"").append(XMLConfigWriter::EncodeAttribute(mark));
        line.append("\">").append(XMLConfigWriter::EncodeText(text));
        line.append("</").append(name).append(">").append(kLineEnd);
        return line;
    }

    zv::platform::DataProtector protector_;
    std::string mark_;
};

// The file's text, built line by line in writing order.
class Document {
public:
    // Keeps a reference only, so the SecretWriter has to outlive the Document. Serialize passes a
    // temporary, which lives until render has returned.
    explicit Document(const SecretWriter& secrets) : secrets_(secrets) {}

    // Every open needs a close with the same name, in reverse order. The depth only sets the
    // indentation; the nesting comes from the order of the calls.
    void open(std::string_view name, int depth)
    {
        out_ += XMLConfigWriter::BuildOpenTag(name, depth);
        path_.emplace_back(name);
    }
    void close(std::string_view name, int depth)
    {
        // The name is not compared with the last opened one. A mismatched pair would give
        // malformed XML and also a wrong path for the secrets that follow.
        out_ += XMLConfigWriter::BuildCloseTag(name, depth);
        // The root element is written with raw and so is not in path_. When render closes it the
        // path is already empty, and pop_back on an empty vector is undefined.
        if (!path_.empty()) {
            path_.pop_back();
        }
    }
    void text(std::string_view name, std::string_view value, int depth)
    {
        out_ += XMLConfigWriter::BuildElement(name, value, depth);
    }
    void integer(std::string_view name, int value, int depth)
    {
        out_ += XMLConfigWriter::BuildIntElement(name, value, depth);
    }
    void boolean(std::string_view name, bool value, int depth)
    {
        out_ += XMLConfigWriter::BuildBoolElement(name, value, depth);
    }
    void keyword(std::string_view name, const keywords::Table& table, int code, int depth)
    {
        // A code outside the table still gives a line, with the table's fallback word as its
        // value.
        text(name, keywords::wordOf(table, code), depth);
    }
    // Protected values are bound to their element's path below the root.
    void secret(std::string_view name, std::string value, const SealedSecret& sealed, int depth)
    {
        // For the mail password the path holds core, logging and emailsettings, which gives
        // "core/logging/emailsettings/passwd". Renaming or moving an element on the way changes
        // the string handed to the protector, so the names are more than layout.
        std::string element;
        for (const auto& open : path_) {
            element.append(open).append("/");
        }
        element.append(name);
        out_ += secrets_.line(name, element, std::move(value), sealed, depth);
    }
    // Adds the line as it stands, without indentation or escaping, and leaves path_ alone. Values
    // in it have to be encoded by the caller.
    void raw(std::string_view line) { out_.append(line).append(kLineEnd); }

    // Moves the text out, so this has to be the last call on the Document.
    std::string take() { return std::move(out_); }

private:
    const SecretWriter& secrets_;
    std::string out_;
    // The elements opened below the root and not yet closed.
    std::vector<std::string> path_;
};

// The depths are fixed, so callers have to be inside an element of depth 2; the engine sections
// call this within their "review" element. An empty list still gives the opening and the closing
// line.
void writeDoctypes(Document& d, const DocTypeList& doctypes)
{
    d.open("doctypes", 3);
    for (const auto& doctype : doctypes) {
        if (!doctype) {
            continue;
        }
        d.open("filetype", 4);
        d.text("name", doctype->GetName(), 5);
        d.text("extension", doctype->GetExtension(), 5);
        d.keyword("mode", keywords::kOpenMode, doctype->GetOpenMode(), 5);
        d.close("filetype", 4);
    }
    d.close("doctypes", 3);
}

// The login elements of a database connection; the log target names its
// password "passwd", the spool nodes "password".
void writeLogin(Document& d, const DatabaseLogin& login, std::string_view passwordName, int depth)
{
    d.text("dsn", login.GetDSN(), depth);
    d.text("user", login.GetUser(), depth);
    // Both forms of the password are handed on, and SecretWriter picks the one to write. The
    // element name is part of the protected value's path, so the two spellings cannot be exchanged
    // freely.
    d.secret(passwordName, login.GetPassword(), login.GetSealedPassword(), depth);
}

void writeRemoteConnector(Document& d, const CRemoteConnDescriptor& remote)
{
    d.open("remoteconnector", 2);
    d.boolean("activated", remote.IsActivated(), 3);
    d.integer("port", remote.GetPort(), 3);
    d.text("listenaddress", remote.GetListenAddress(), 3);
    d.integer("logondeadline", remote.GetLogonDeadline(), 3);
    d.integer("idletimeout", remote.GetIdleTimeout(), 3);
    d.open("users", 3);
    for (const auto& user : remote.GetUsers()) {
        if (!user) {
            continue;
        }
        d.open("user-account", 4);
        d.text("name", user->getName(), 5);
        // The path holds no index or user name, so all accounts share
        // "core/remoteconnector/users/user-account/password".
        d.secret("password", user->getPassword(), user->getSealedPassword(), 5);
        d.close("user-account", 4);
    }
    d.close("users", 3);
    d.close("remoteconnector", 2);
}

void writeLogging(Document& d, const CConfiguration& c)
{
    d.open("logging", 2);
    d.open("threshold", 3);
    d.keyword("eventview", keywords::kThreshold, c.GetEvtViewThreshold(), 4);
    d.keyword("email", keywords::kThreshold, c.GetEmailThreshold(), 4);
    d.close("threshold", 3);
    // The descriptor is dereferenced without a check, as are those of the other sections, so a
    // configuration has to hold them all before it is written.
    const CEmailAccountDescriptor& email = *c.GetEmailAccount();
    d.open("emailsettings", 3);
    d.text("recipient", email.GetRecipient(), 4);
    d.text("replyto", email.GetReplyto(), 4);
    d.text("server", email.GetServer(), 4);
    d.text("user", email.GetUser(), 4);
    d.secret("passwd", email.GetPasswd(), email.GetSealedPasswd(), 4);
    d.close("emailsettings", 3);
    d.open("logger", 3);
    d.keyword("type", keywords::kLoggerType, c.GetLoggerTypeId(), 4);
    // Only the chosen logger's own settings are written. After a change from the database to the
    // event log, for example, the next file holds the type alone and no longer the database login.
    if (c.GetLoggerTypeId() == kLoggerFile) {
        d.text("location", c.GetLogLocation(), 4);
    } else if (c.GetLoggerTypeId() == kLoggerDatabase) {
        writeLogin(d, *c.GetLogDSN(), "passwd", 4);
    }
    d.close("logger", 3);
    d.close("logging", 2);
}

void writeSession(Document& d, const CConfiguration& c)
{
    const CSignatureSessionConstraint& constraint = *c.GetSignatureSessionConstraint();
    d.open("session", 2);
    d.open("autostart", 3);
    d.boolean("active", c.IsAutostart(), 4);
    d.boolean("hint", c.IsAutostartHint(), 4);
    d.text("certificate", c.GetAutostartCertificate(), 4);
    d.close("autostart", 3);
    d.open("constraint", 3);
    // The fallback here is a regular entry: a mode of 0 is not in the table, goes out as "NONE"
    // and comes back from codeOf as 1.
    d.keyword("mode", keywords::kConstraintMode, constraint.GetMode(), 4);
    // Written whatever the mode, so the limit stays in the file even while the mode is "NONE".
    d.integer("limit", constraint.GetLimit(), 4);
    d.close("constraint", 3);
    d.close("session", 2);
}

void writePositions(Document& d, const PositionList& positions)
{
    d.open("appearances", 5);
    for (const auto& position : positions) {
        if (!position) {
            continue;
        }
        d.open("signaturefield", 6);
        d.text("name", position->getName(), 7);
        d.text("definition", position->getDefinition(), 7);
        // An anchor of 5 is outside the table and is written as "UNKNOWN", which codeOf turns into
        // 4, the code of "ABS_TOP_RIGHT".
        d.keyword("anchor", keywords::kAnchor, position->getAnchor(), 7);
        d.open("pagenumber", 7);
        // The number is written beside the page position in every case, so it is kept while
        // "FIRST_PAGE" or "LAST_PAGE" is chosen.
        d.integer("page", position->getPage(), 8);
        d.keyword("pageposition", keywords::kPagePosition, position->getPagePosition(), 8);
        d.close("pagenumber", 7);
        d.open("coordinates", 7);
        d.integer("x-origin", position->getXPosition(), 8);
        d.integer("y-origin", position->getYPosition(), 8);
        d.close("coordinates", 7);
        d.boolean("default", position->getDefault(), 7);
        d.close("signaturefield", 6);
    }
    d.close("appearances", 5);
}

void writeSignature(Document& d, const CConfiguration& c)
{
    const CSignatureModeDescriptor& modes = *c.GetSignatureMode();
    const CPDFSignatureAttributes& pdf = *c.GetPDFSignatureAttributes();
    d.open("signature", 2);
    d.boolean("checksignatures", modes.IsCheckSignature(), 3);
    d.open("mapping", 3);
    // The four document kinds share one table, which does not check whether a mode suits the kind.
    // The codes have gaps: 12, for example, is written as "UNKNOWN" and read by codeOf as 0,
    // "IGNORED".
    d.keyword("pdf", keywords::kSignatureMode, modes.GetPDFMode(), 4);
    d.keyword("image", keywords::kSignatureMode, modes.GetImageMode(), 4);
    d.keyword("xml", keywords::kSignatureMode, modes.GetXMLMode(), 4);
    d.keyword("binary", keywords::kSignatureMode, modes.GetBinaryMode(), 4);
    d.close("mapping", 3);
    d.open("properties", 3);
    d.open("pdfsignature", 4);
    d.text("reason", pdf.GetReason(), 5);
    d.text("location", pdf.GetLocation(), 5);
    d.text("contact", pdf.GetContact(), 5);
    d.text("tsa", pdf.GetTimestampURL(), 5);
    // Called while "pdfsignature" is open at depth 4, which the fixed depths in writePositions
    // rely on.
    writePositions(d, *c.GetPositions());
    d.close("pdfsignature", 4);
    d.close("properties", 3);
    d.close("signature", 2);
}

void writeCore(Document& d, const CConfiguration& c)
{
    d.open("core", 1);
    // The table would put a word of its own in place of the operator's text, which would then be
    // lost with this write. Without a kept text the table decides after all.
    if (c.GetOperationMode() == kModeUnknown && !c.GetUnknownOperationMode().empty()) {
        // Written back as the operator wrote it, for the operator to mend.
        d.text("operationmode", c.GetUnknownOperationMode(), 2);
    } else {
        d.keyword("operationmode", keywords::kOperationMode, c.GetOperationMode(), 2);
    }
    d.keyword("cspmode", keywords::kCspMode, c.GetCSPMode(), 2);
    // The digest and the language fall back to regular entries, so a digest code of 9 goes out as
    // "SHA-1" and the file no longer shows that the code was unknown.
    d.keyword("digestalgo", keywords::kDigestAlgo, c.GetDigestAlgo(), 2);
    d.keyword("language", keywords::kLanguage, c.GetLanguage(), 2);
    d.boolean("minimizetotray", c.IsMinimizeToTray(), 2);
    d.boolean("showsplash", c.IsShowSplash(), 2);
    d.boolean("showtoolbar", c.IsShowToolBar(), 2);
    d.boolean("showstatusbar", c.IsShowStatusBar(), 2);
    d.text("signcertinfofile", c.GetSignCertInfoFile(), 2);
    writeRemoteConnector(d, *c.GetRemoteConnDescriptor());
    writeLogging(d, c);
    writeSession(d, c);
    writeSignature(d, c);
    d.open("certificateselection", 2);
    d.boolean("displayqualifiedcertsonly", c.IsDisplayQualifiedCertsOnly(), 3);
    d.boolean("enbaletimestampfunction", c.IsEnableTimestampFunction(), 3);
    d.boolean("autoselectsinglecert", c.IsAutoSelectSingleCert(), 3);
    d.close("certificateselection", 2);
    d.close("core", 1);
}

// Writes the settings of features that are switched off too, such as the meta file's extension and
// folder, so they are still in the file when the feature is turned on again.
void writeFilestore(Document& d, const CFilestoreProperties& f)
{
    d.open("filestoreengine", 1);
    d.open("folders", 2);
    d.text("in", f.GetInputdir(), 3);
    d.text("out", f.GetOutputdir(), 3);
    d.text("backup", f.GetBackupdir(), 3);
    d.text("error", f.GetErrordir(), 3);
    d.close("folders", 2);
    d.open("extensions", 2);
    d.text("smime-detached", f.GetPKCS7DetachedExt(), 3);
    d.text("smime-embedded", f.GetPKCS7EmbeddedExt(), 3);
    d.close("extensions", 2);
    d.open("behaviour", 2);
    d.boolean("createbackup", f.IsBackupDocuments(), 3);
    d.boolean("scansubfolders", f.IsRecursiveSearch(), 3);
    d.close("behaviour", 2);
    d.open("review", 2);
    d.boolean("reviewdocuments", f.IsReviewEnabled(), 3);
    d.boolean("opendocuments", f.IsOpenDocuments(), 3);
    d.integer("probability", f.GetProbability(), 3);
    writeDoctypes(d, f.GetDoctypes());
    d.close("review", 2);
    d.integer("priority", f.GetPriority(), 2);
    d.integer("batchsize", f.GetBatchsize(), 2);
    d.open("metafiles", 2);
    d.boolean("enabled", f.IsUseMetafile(), 3);
    d.text("extension", f.GetMetaFileExt(), 3);
    d.integer("format", f.GetMetaFileFormat(), 3);
    d.text("outdir", f.GetMetaFileOutdir(), 3);
    d.boolean("mailer", f.IsUseMailer(), 3);
    d.close("metafiles", 2);
    d.close("filestoreengine", 1);
}

// The two Kofax connectors share every element but the Capture XML ones,
// which `extra*` add at their places.
template <class IndexExtra, class BehaviourExtra, class ReviewExtra>
void writeKofax(Document& d, std::string_view section, const KofaxBatchFields& k, IndexExtra indexExtra,
                BehaviourExtra behaviourExtra, ReviewExtra reviewExtra)
{
    // The section name is both the element's tag and the start of its path; the same variable
    // closes it at the end.
    d.open(section, 1);
    d.open("index", 2);
    d.text("in", k.GetIdxSrcDir(), 3);
    d.text("out", k.GetIdxOutDir(), 3);
    d.text("error", k.GetIdxErrDir(), 3);
    d.text("spool", k.GetIdxSpoolDir(), 3);
    d.text("backup", k.GetIdxBkupDir(), 3);
    // Runs while "index" is open, so the callable writes at depth 3 and has to close whatever it
    // opens. The same holds for the other two callables in their elements.
    indexExtra();
    d.close("index", 2);
    d.open("documents", 2);
    d.text("in", k.GetDocSrcDir(), 3);
    d.text("out", k.GetDocOutDir(), 3);
    d.text("error", k.GetDocErrDir(), 3);
    d.text("backup", k.GetDocBkupDir(), 3);
    d.close("documents", 2);
    d.open("behaviour", 2);
    d.keyword("errorstrategy", keywords::kErrorStrategy, k.GetErrorStrategy(), 3);
    d.boolean("backupdoc", k.IsBackupEnabled(), 3);
    d.boolean("backupidx", k.IsBackupIndex(), 3);
    d.integer("idxpriority", k.GetIdxPriority(), 3);
    d.integer("docpriority", k.GetDocPriority(), 3);
    behaviourExtra();
    d.close("behaviour", 2);
    d.open("review", 2);
    d.boolean("reviewdocuments", k.IsReviewEnabled(), 3);
    d.boolean("opendocuments", k.IsOpenDocuments(), 3);
    d.integer("probability", k.GetProbability(), 3);
    d.boolean("checkeverybatch", k.IsCheckEveryBatch(), 3);
    // Comes before the document types, so the additional switches stand next to the shared review
    // switches.
    reviewExtra();
    writeDoctypes(d, k.GetDoctypes());
    d.close("review", 2);
    d.close(section, 1);
}

void writeKofaxEngines(Document& d, const CConfiguration& c)
{
    // Stands in for the three callables of the plain Kofax section, which therefore holds the
    // shared elements alone.
    const auto nothing = [] {};
    writeKofax(d, "kofax", *c.GetKofaxEngineDescriptor(), nothing, nothing, nothing);
    const CKofaxXmlEngineDescriptor& x = *c.GetKofaxXmlEngineDescriptor();
    // The lambdas capture by reference, which is enough because writeKofax calls them before it
    // returns and does not keep them.
    writeKofax(
        d, "kofax_xml", x,
        [&] {
            d.text("xpath_batchid", x.GetXpathBatch(), 3);
            d.text("xpath_docid", x.GetXpathDoc(), 3);
        },
        [&] { d.boolean("stopafterindex", x.IsStopAfterIndex(), 3); },
        [&] {
            d.boolean("reviewfirst", x.IsReviewFirstDocEnabled(), 3);
            d.boolean("reviewlast", x.IsReviewLastDocEnabled(), 3);
            d.boolean("useinternalpdfviewer", x.IsUseInternalPDFViewer(), 3);
        });
}

void writeKodak(Document& d, const CKodakEngineDescriptor& k)
{
    d.open("kodak", 1);
    d.open("documents", 2);
    d.text("in", k.GetDocInDir(), 3);
    d.text("out", k.GetDocOutDir(), 3);
    d.text("error", k.GetDocErrorDir(), 3);
    d.text("backup", k.GetDocBackupDir(), 3);
    d.close("documents", 2);
    d.open("behaviour", 2);
    // Shares the Kofax table of error strategies; a code other than 0 and 1 is written as
    // "REJECT_BATCH".
    d.keyword("errorstrategy", keywords::kErrorStrategy, k.GetErrorStrategy(), 3);
    d.boolean("backupdoc", k.IsBackupEnabled(), 3);
    d.integer("priority", k.GetPriority(), 3);
    d.close("behaviour", 2);
    d.open("review", 2);
    d.boolean("reviewdocuments", k.IsReviewEnabled(), 3);
    d.boolean("opendocuments", k.IsOpenDocuments(), 3);
    d.integer("probability", k.GetProbability(), 3);
    d.boolean("checkeverybatch", k.IsCheckEveryBatch(), 3);
    writeDoctypes(d, k.GetDoctypes());
    d.close("review", 2);
    d.close("kodak", 1);
}

void writeNetwork(Document& d, const NetworkConnectorEngineProperties& network)
{
    d.open("networkengine", 1);
    d.text("basedir", network.GetInputdir(), 2);
    d.text("backupdir", network.GetBackupdir(), 2);
    d.boolean("backupdoc", network.IsBackupDocuments(), 2);
    d.close("networkengine", 1);
}

// The spool nodes' login of their queue database.
void writeQueueDatabase(Document& d, const DatabaseLogin& login)
{
    // The enclosing engine element is part of the password's path:
    // "soapengine/queuedatabase/password" for one node and "zorvalispro/queuedatabase/password"
    // for the other. A protected value therefore belongs to one of the two sections.
    d.open("queuedatabase", 2);
    writeLogin(d, login, "password", 3);
    d.close("queuedatabase", 2);
}

void writeSoap(Document& d, const CSOAPNodeDescriptor& soap)
{
    d.open("soapengine", 1);
    d.integer("engine-id", soap.GetEngineId(), 2);
    // The node descriptor itself serves as the DatabaseLogin.
    writeQueueDatabase(d, soap);
    d.close("soapengine", 1);
}

void writeZvPro(Document& d, const CZVProNodeDescriptor& zvpro)
{
    d.open("zorvalispro", 1);
    d.integer("site-id", zvpro.GetSiteId(), 2);
    d.integer("node-id", zvpro.GetNodeId(), 2);
    writeQueueDatabase(d, zvpro);
    d.close("zorvalispro", 1);
}

void writeSmartCard(Document& d, const CCSPModuleDescriptor& card)
{
    d.open("smartcardsupport", 1);
    d.open("reader", 2);
    d.integer("id", card.GetReaderId(), 3);
    d.text("name", card.GetName(), 3);
    d.integer("slot", card.GetSlotId(), 3);
    d.integer("cert", card.GetCertId(), 3);
    // The PIN takes the same route as the passwords, under the path
    // "smartcardsupport/reader/advancedpin".
    d.secret("advancedpin", card.GetAdvancedPin(), card.GetSealedAdvancedPin(), 3);
    d.integer("restart", card.GetAdvancedPinAutoRestart(), 3);
    d.text("logfile", card.GetLogfile(), 3);
    d.integer("logdetail", card.GetLogdetail(), 3);
    d.close("reader", 2);
    d.close("smartcardsupport", 1);
}

// The operation mode is not consulted: each engine section is written even when another engine is
// the active one, so a change of mode finds the earlier settings in the file.
void writeEngines(Document& d, const CConfiguration& c)
{
    writeFilestore(d, *c.GetFilestoreProperties());
    writeKofaxEngines(d, c);
    writeKodak(d, *c.GetKodakEngineDescriptor());
    writeNetwork(d, *c.GetNetworkConnectorEngineProperties());
    writeSoap(d, *c.GetSOAPDescriptor());
    writeZvPro(d, *c.GetZVProDescriptor());
    writeSmartCard(d, *c.GetCSPModuleDescriptor());
}

std::string render(const CConfiguration& c, const SecretWriter& secrets)
{
    // A configuration without a context is still written, with empty product and version
    // attributes.
    const ApplicationContext* context = c.GetAppContext();
    const std::string product = context != nullptr ? context->GetAppname() : std::string{};
    const std::string version = context != nullptr ? context->GetVersion() : std::string{};

    Document d(secrets);
    // Has to be the first thing in the Document, since XML allows an XML declaration only at the
    // very start.
    d.raw(kDeclaration);
    // Written raw because open has no attributes, and because the root must stay out of path_:
    // secret paths begin below it. Both values are encoded here, as raw does not do it.
    d.raw("<" + std::string(kRoot) + " product=\"" + XMLConfigWriter::EncodeAttribute(product) + "\" version=\"" +
          XMLConfigWriter::EncodeAttribute(version) + "\">");
    writeCore(d, c);
    writeEngines(d, c);
    d.close(kRoot, 0);
    return d.take();
}

} // namespace

XMLConfigWriter::XMLConfigWriter()
{
    ZV_TRACE_DEBUG(logger(), "XMLConfigWriter initialized");
}

XMLConfigWriter::~XMLConfigWriter()
{
    ZV_TRACE_DEBUG(logger(), "XMLConfigWriter destroyed");
}

// Checks nothing and returns true for any path; an unusable one comes to light in Serialize.
bool XMLConfigWriter::SetTarget(std::string path)
{
    target_ = std::move(path);
    return true;
}

bool XMLConfigWriter::Serialize(CConfiguration* configuration)
{
    ZV_TRACE_DEBUG(logger(), "XMLConfigWriter::Serialize()");
    if (configuration == nullptr || target_.empty()) {
        ZV_TRACE_ERROR(logger(), "unable to write config file " << target_);
        return false;
    }

    // A bare file name has no slash and needs no folder, and a slash at position 0 means the root
    // folder. "conf/station.xml" gives "conf".
    const std::size_t slash = target_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CheckAndCreatePath(target_.substr(0, slash))) {
        ZV_TRACE_ERROR(logger(), "unable to create config file at " << target_);
        return false;
    }

    std::string content;
    try {
        // The folder exists by now, so the SecretWriter can resolve the real location when it
        // chooses the key. It is made anew on each call, so a changed target gets its own choice.
        content = render(*configuration, SecretWriter(target_));
    } catch (const UnwritableText& e) {
        ZV_TRACE_ERROR(logger(), "unable to write config file " << target_ << ": " << e.what());
        return false;
    } catch (const ProtectionFailed& e) {
        ZV_TRACE_ERROR(logger(), "unable to write config file " << target_ << ": " << e.what());
        return false;
    } catch (const std::exception& e) {
        // This handler has to stay last: it would also take ProtectionFailed, which derives from
        // std::runtime_error, and trace it as fatal.
        ZV_TRACE_FATAL(logger(), "fatal exception while creating config file " << target_ << ": " << e.what());
        return false;
    }

    std::string error;
    // The target file itself is not touched before this point, so the earlier returns leave its
    // old content in place.
    if (!ReplaceFile(target_, content, kFileMode, &error)) {
        ZV_TRACE_ERROR(logger(), "unable to write config file " << target_ << ": " << error);
        return false;
    }
    ZV_TRACE_DEBUG(logger(), "leaving XMLConfigWriter::store");
    return true;
}

bool XMLConfigWriter::ReplaceFile(const std::string& path, const std::string& content, mode_t mode,
                                  std::string* error)
{
    fs::path file(path);
    std::error_code ec;
    // The write goes to the file behind a symbolic link, so that the link itself is not the thing
    // replaced. When the link cannot be resolved, the path is used as given.
    if (fs::is_symlink(file, ec)) {
        const fs::path resolved = fs::weakly_canonical(file, ec);
        if (!ec) {
            file = resolved;
        }
    }
    return zv::platform::atomicWriteFile(file, content, mode, error);
}

bool XMLConfigWriter::CheckAndCreatePath(const std::string& folder)
{
    ZV_TRACE_DEBUG(logger(), "entering XMLConfigWriter::CheckPath()");
    // The common case: with the folder in place there is nothing to create.
    if (ExistsDir(folder)) {
        return true;
    }
    // Relative folders stay relative to the current folder, absolute ones
    // absolute; missing parents are created outer first, each for the
    // owner only, as the file in them holds the station's secrets.
    fs::path prefix;
    for (const auto& part : fs::path(folder)) {
        // Grows by one component per round: "conf/a/b" gives "conf", then "conf/a", then
        // "conf/a/b". An absolute path starts with the root folder.
        prefix /= part;
        std::error_code ec;
        // Folders that exist are passed over, so their access mode stays as it is; kFolderMode
        // applies to newly created ones.
        if (fs::is_directory(prefix, ec)) {
            continue;
        }
        std::string error;
        if (!zv::platform::makeDirectories(prefix, kFolderMode, &error)) {
            ZV_TRACE_ERROR(logger(), "cannot create the folder " << folder << ": " << error);
            return false;
        }
    }
    // Asks the file system once more, so the result rests on the folder being there and not on the
    // creating calls alone.
    return ExistsDir(folder);
}

bool XMLConfigWriter::ExistsDir(const std::string& path)
{
    ZV_TRACE_DEBUG(logger(), "entering XMLConfigWriter::ExistsDir()");
    std::error_code ec;
    // Follows symbolic links, so a link to a folder counts as one. A missing path, a plain file or
    // a failed query gives false instead of an exception.
    return fs::is_directory(fs::path(path), ec);
}

std::string XMLConfigWriter::EncodeText(std::string_view utf8)
{
    // Escaping has to come before the conversion, because escape tests for UTF-8 sequences. In
    // ISO-8859-1 the bytes EF BF BE are three ordinary characters and would be refused wrongly.
    return zv::platform::utf8ToLatin1(escape(utf8, false));
}

// For values between double quotes: the double quote is escaped, the apostrophe is not.
std::string XMLConfigWriter::EncodeAttribute(std::string_view utf8)
{
    return zv::platform::utf8ToLatin1(escape(utf8, true));
}

std::string XMLConfigWriter::BuildElement(std::string_view name, std::string_view value, int depth)
{
    std::string line = indent(depth);
    // An empty value becomes a self-closing element, so the line is present even when nothing is
    // set.
    if (value.empty()) {
        line.append("<").append(name).append("/>");
    } else {
        std::string text;
        try {
            text = EncodeText(value);
        } catch (const UnwritableText& e) {
            // Adds the element's name, as in "the value of alias holds the control character 7".
            // The value itself is left out, so it does not reach the trace through this message.
            throw UnwritableText("the value of " + std::string(name) + " holds " + e.what());
        }
        line.append("<").append(name).append(">").append(text).append("</").append(name).append(">");
    }
    return line.append(kLineEnd);
}

std::string XMLConfigWriter::BuildDeclaration()
{
    return std::string(kDeclaration).append(kLineEnd);
}

std::string XMLConfigWriter::BuildIntElement(std::string_view name, int value, int depth)
{
    // The number always has at least one digit, so a zero is written as "0" and not as an empty
    // element.
    return BuildElement(name, std::to_string(value), depth);
}

std::string XMLConfigWriter::BuildBoolElement(std::string_view name, bool value, int depth)
{
    return BuildElement(name, value ? "true" : "false", depth);
}

std::string XMLConfigWriter::BuildOpenTag(std::string_view name, int depth)
{
    // The name goes in unescaped, here as in the other Build helpers, so it has to be a valid XML
    // element name already.
    return indent(depth).append("<").append(name).append(">").append(kLineEnd);
}

std::string XMLConfigWriter::BuildCloseTag(std::string_view name, int depth)
{
    return indent(depth).append("</").append(name).append(">").append(kLineEnd);
}

} // namespace Zorvalis::Configuration
