/*
 * Turns the XML events of a configuration file into setter calls on a CConfiguration. A start tag
 * opens a section, subsection, group or list entry, often with a fresh descriptor, or selects a
 * value rule by its name and the open context, or is ignored. The text of a value collects in
 * text_ until the next end tag, when the rule's applier decodes it and passes it to the open
 * descriptor or the configuration. Other end tags hand finished descriptors to the configuration.
 * SetSource must come before Read, which resets the context around each parse.
 */
#include "config/reader/CConfigurationParser.h"

#include "config/writer/ConfigKeywords.h"
#include "core/Loggers.h"
#include "util/AsciiCase.h"

#include <zvplatform/protection.h>
#include <zvxml/Reader.h>
#include <zvxml/Values.h>


#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration {

namespace {

const zv::trace::LoggerPtr& logger()
{
    return Zorvalis::Loggers::ConfigurationParser();
}

// Wipes a string however the scope ends.
class WipeOnExit {
public:
    // Holds only a reference, so the guard must be declared after its string: locals are destroyed
    // in reverse order, and the wipe then runs while the string still exists.
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit() { zv::platform::wipe(secret_); }
    // A copied guard could outlive the string it refers to and wipe memory that is already gone.
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

// The SAX handler of one parse: it hands every event to the parser.
class ConfigurationHandler final : public zv::xml::FileHandler {
public:
    // The parser is only referred to and must outlive the handler. That holds in parseConfig,
    // where the handler is a local of the parser's own method.
    ConfigurationHandler(const std::string& path, CConfigurationParser& parser)
        : FileHandler(path, logger()), parser_(parser)
    {
    }
    void startElement(const std::string& name, const zv::xml::Attributes& attributes) override
    {
        parser_.startElement(name, attributes);
    }
    void characters(std::string_view text) override { parser_.characters(text); }
    void endElement(const std::string& name) override { parser_.endElement(name); }

private:
    CConfigurationParser& parser_;
};

} // namespace

// One value element: where it is recognised and how its text is applied.
struct CConfigurationParser::ValueRule {
    // None in one of these three fields means that find does not test it. A rule with a group is
    // matched by the group alone, one with a subsection by section and subsection, and one with
    // only a section wherever that section is open.
    Section section = Section::None;
    Subsection subsection = Subsection::None;
    Group group = Group::None;
    // A view, not a copy: the names are string literals, which last as long as the program. A name
    // built at run time would dangle, since the rules stay in a static table.
    std::string_view name;
    // The text comes by non-const reference so that an applier can move it out; applyValue owns
    // the string and wipes whatever is left in it.
    std::function<void(CConfigurationParser&, std::string&)> apply;
};

// The value elements of every context, and the decoding of their kinds.
struct ParserRules {
    using P = CConfigurationParser;
    using Rule = P::ValueRule;
    using Section = P::Section;
    using Subsection = P::Subsection;
    using Group = P::Group;
    using Apply = std::function<void(P&, std::string&)>;

    // The object a value goes to: the configuration itself, or the open
    // descriptor of its kind (null when none is open: the value is ignored).
    template <class T>
    static T* holder(P& p)
    {
        // The branch not taken is discarded at compile time, so open<T>() is never instantiated
        // for CConfiguration.
        if constexpr (std::is_same_v<T, CConfiguration>) {
            return p.configuration_;
        } else {
            return p.open<T>().get();
        }
    }

    // The appliers of each kind of value take the setter of the class `B`
    // that declares it. The holder is `B` itself unless it is given as `T`:
    // a holder that inherits its setter is always given
    // (text<CLogDSN>(&CLogDSN::SetDSN)), as no descriptor of a base is ever
    // open (naming one fails to compile).
    template <class T, class B>
    using Holder = std::conditional_t<std::is_void_v<T>, B, T>;

    // The open holder `H` seen as `B`; null when none is open.
    template <class H, class B>
    static B* target(P& p)
    {
        // Rejects a holder given with a foreign setter when the rule is compiled. In
        // text<CLogDSN>(&CLogDSN::SetDSN), H is CLogDSN and B is whichever class declares SetDSN,
        // CLogDSN or a base of it.
        static_assert(std::is_base_of_v<B, H>, "the setter belongs to another class");
        return holder<H>(p);
    }

    // B is deduced from the member pointer, T is given by hand or left void. A pointer to an
    // inherited member has the type of the base, so without T the lookup would ask for an open
    // object of that base instead of the descriptor.
    template <class T = void, class B>
    static Apply text(void (B::*set)(std::string))
    {
        return [set](P& p, std::string& value) {
            // With no open holder the text is dropped. This happens, for example, to a definition
            // element in pdfsignature before the first signaturefield, because only that list
            // entry opens a CSignaturePosition.
            if (B* h = target<Holder<T, B>, B>(p)) {
                (h->*set)(std::move(value));
            }
        };
    }
    template <class T = void, class B>
    static Apply integer(void (B::*set)(int))
    {
        return [set](P& p, std::string& value) {
            if (B* h = target<Holder<T, B>, B>(p)) {
                (h->*set)(P::DecodeInt(value));
            }
        };
    }
    template <class T = void, class B>
    static Apply boolean(void (B::*set)(bool))
    {
        return [set](P& p, std::string& value) {
            // Any text other than the word true is stored as false; it does not leave the default
            // in place. A value of yes or 1 therefore switches the setting off.
            if (B* h = target<Holder<T, B>, B>(p)) {
                (h->*set)(P::DecodeBool(value));
            }
        };
    }
    template <class T = void, class B>
    static Apply keyword(void (B::*set)(int), const keywords::Table& table)
    {
        // The table is captured by reference and the rules live until the program ends, so a table
        // passed here must have static storage. A temporary would leave later lookups with a
        // dangling reference.
        return [set, &table](P& p, std::string& value) {
            if (B* h = target<Holder<T, B>, B>(p)) {
                (h->*set)(keywords::codeOf(table, value));
            }
        };
    }
    // The operation mode: a word that names none is kept as it stands, so
    // that the start can name it instead of running some other engine.
    static Apply operationMode()
    {
        return [](P& p, std::string& value) {
            // Walks the table itself because it has to tell an unknown word from a known one,
            // which decides between the two setters below.
            for (const keywords::Keyword& entry : keywords::kOperationMode.entries) {
                if (Util::equalsIgnoringAsciiCase(entry.word, value)) {
                    // There is no null test here because applyValue runs no applier while
                    // configuration_ is null.
                    p.configuration_->SetOperationMode(entry.code);
                    return;
                }
            }
            p.configuration_->SetUnknownOperationMode(std::move(value));
        };
    }
    // A protected text goes to `set` decrypted, or to `seal` in its stored
    // form when it cannot be decrypted; an unmarked one is clear text.
    template <class T = void, class B>
    static Apply secret(void (B::*set)(std::string), void (B::*seal)(SealedSecret))
    {
        return [set, seal](P& p, std::string& value) {
            B* h = target<Holder<T, B>, B>(p);
            // Without a holder there is nowhere to put the secret, so it is neither decrypted nor
            // reported.
            if (h == nullptr) {
                return;
            }
            // The mark comes from the protected attribute of the element. When it is absent, the
            // text is stored as the secret itself, whatever it looks like.
            if (!p.protectedMark_) {
                (h->*set)(std::move(value));
                return;
            }
            const std::string& mark = *p.protectedMark_;
            // Filled before the branches, so that it is the reported reason when neither of them
            // runs. A mark of "user", for example, reaches the warning as unknown protection
            // "user".
            std::string error = "unknown protection \"" + mark + "\"";
            std::optional<std::string> clear;
            // A value of the older, unbound form opens wherever it stands;
            // the next store writes it bound to this element.
            if (mark == "true") {
                // The path goes in with the text, for instance
                // core/remoteconnector/user-account/password. A bound value opens only under the
                // path it was stored with, so renaming or moving an element makes its bound
                // secrets unreadable.
                clear = zv::platform::DataProtector::forUser().unprotect(value, p.valuePath_, &error);
            } else if (mark == "machine") {
                clear = zv::platform::DataProtector::forMachine().unprotect(value, p.valuePath_, &error);
            }
            if (clear) {
                // Needed although the string is moved on the next line: a short string moves by
                // copying its characters, so the decrypted text could otherwise stay behind in
                // this local.
                const WipeOnExit wipeClear(*clear);
                (h->*set)(std::move(*clear));
                return;
            }
            // The message names the element, the file and the reason, but not the stored text. The
            // mark is sealed together with that text, because the text alone does not tell which
            // protector it belongs to.
            ZV_TRACE_WARN(logger(), "the protected value of " << p.valuePath_ << " in " << p.source_
                                                             << " cannot be decrypted (" << error
                                                             << "); the setting keeps its default (empty), and "
                                                                "the stored text is kept as it stands");
            (h->*seal)(SealedSecret{mark, std::move(value)});
        };
    }

    static Rule inSection(Section section, std::string_view name, Apply apply)
    {
        // Leaving subsection and group at None makes the rule hold throughout the section.
        return Rule{section, Subsection::None, Group::None, name, std::move(apply)};
    }
    static Rule inSubsection(Section section, Subsection subsection, std::string_view name, Apply apply)
    {
        return Rule{section, subsection, Group::None, name, std::move(apply)};
    }
    static Rule inGroup(Group group, std::string_view name, Apply apply)
    {
        // No section is stored, as find compares only the group here. One set of rules thus serves
        // a group wherever it is opened: Doctypes is reached from the review element of
        // filestoreengine, kofax, kofax_xml and kodak alike.
        return Rule{Section::None, Subsection::None, group, name, std::move(apply)};
    }

    // The elements of the groups, whose names are the most specific.
    static void groupRules(std::vector<Rule>& r)
    {
        using C = CConfiguration;
        r.push_back(inGroup(Group::UserAccount, "name", text(&RemoteConnUser::setName)));
        r.push_back(inGroup(Group::UserAccount, "password",
                            secret(&RemoteConnUser::setPassword, &RemoteConnUser::sealPassword)));
        r.push_back(inGroup(Group::Threshold, "eventview", keyword(&C::SetEvtViewThreshold, keywords::kThreshold)));
        r.push_back(inGroup(Group::Threshold, "email", keyword(&C::SetEmailThreshold, keywords::kThreshold)));
        using E = CEmailAccountDescriptor;
        r.push_back(inGroup(Group::EmailSettings, "recipient", text(&E::SetRecipient)));
        r.push_back(inGroup(Group::EmailSettings, "replyto", text(&E::SetReplyto)));
        r.push_back(inGroup(Group::EmailSettings, "server", text(&E::SetServer)));
        // The Logger group has user and passwd too. The open group alone decides whether they
        // reach the CEmailAccountDescriptor or the CLogDSN.
        r.push_back(inGroup(Group::EmailSettings, "user", text(&E::SetUser)));
        r.push_back(inGroup(Group::EmailSettings, "passwd", secret(&E::SetPasswd, &E::SealPasswd)));
        // This group has two holders: type and location go straight to the configuration, while
        // dsn, user and passwd go to the CLogDSN opened with the group.
        r.push_back(inGroup(Group::Logger, "type", keyword(&C::SetLoggerTypeId, keywords::kLoggerType)));
        r.push_back(inGroup(Group::Logger, "location", text(&C::SetLogLocation)));
        r.push_back(inGroup(Group::Logger, "dsn", text<CLogDSN>(&CLogDSN::SetDSN)));
        r.push_back(inGroup(Group::Logger, "user", text<CLogDSN>(&CLogDSN::SetUser)));
        r.push_back(inGroup(Group::Logger, "passwd", secret<CLogDSN>(&CLogDSN::SetPassword, &CLogDSN::SealPassword)));
        r.push_back(inGroup(Group::Autostart, "active", boolean(&C::SetAutostart)));
        r.push_back(inGroup(Group::Autostart, "hint", boolean(&C::SetAutostartHint)));
        r.push_back(inGroup(Group::Autostart, "certificate", text(&C::SetAutostartCertificate)));
        using S = CSignatureSessionConstraint;
        r.push_back(inGroup(Group::Constraint, "mode", keyword(&S::SetMode, keywords::kConstraintMode)));
        r.push_back(inGroup(Group::Constraint, "limit", integer(&S::SetLimit)));
        using M = CSignatureModeDescriptor;
        r.push_back(inGroup(Group::Mapping, "pdf", keyword(&M::SetPDFMode, keywords::kSignatureMode)));
        r.push_back(inGroup(Group::Mapping, "image", keyword(&M::SetImageMode, keywords::kSignatureMode)));
        r.push_back(inGroup(Group::Mapping, "xml", keyword(&M::SetXMLMode, keywords::kSignatureMode)));
        r.push_back(inGroup(Group::Mapping, "binary", keyword(&M::SetBinaryMode, keywords::kSignatureMode)));
        using A = CPDFSignatureAttributes;
        using Pos = CSignaturePosition;
        // Two holders share this group as well. The first four elements go to the
        // CPDFSignatureAttributes opened by pdfsignature; the others, from name on, go to the
        // CSignaturePosition opened by each signaturefield.
        r.push_back(inGroup(Group::PdfSignature, "reason", text(&A::SetReason)));
        r.push_back(inGroup(Group::PdfSignature, "location", text(&A::SetLocation)));
        r.push_back(inGroup(Group::PdfSignature, "contact", text(&A::SetContact)));
        r.push_back(inGroup(Group::PdfSignature, "tsa", text(&A::SetTimestampURL)));
        r.push_back(inGroup(Group::PdfSignature, "name", text(&Pos::setName)));
        r.push_back(inGroup(Group::PdfSignature, "definition", text(&Pos::setDefinition)));
        r.push_back(inGroup(Group::PdfSignature, "anchor", keyword(&Pos::setAnchor, keywords::kAnchor)));
        r.push_back(inGroup(Group::PdfSignature, "page", integer(&Pos::setPage)));
        r.push_back(
            inGroup(Group::PdfSignature, "pageposition", keyword(&Pos::setPagePosition, keywords::kPagePosition)));
        r.push_back(inGroup(Group::PdfSignature, "x-origin", integer(&Pos::setXPosition)));
        r.push_back(inGroup(Group::PdfSignature, "y-origin", integer(&Pos::setYPosition)));
        r.push_back(inGroup(Group::PdfSignature, "default", boolean(&Pos::setDefault)));
        r.push_back(inGroup(Group::Doctypes, "name", text(&CDocTypeDscr::SetName)));
        r.push_back(inGroup(Group::Doctypes, "extension", text(&CDocTypeDscr::SetExtension)));
        r.push_back(inGroup(Group::Doctypes, "mode", keyword(&CDocTypeDscr::SetOpenMode, keywords::kOpenMode)));
    }

    static void coreSubsectionRules(std::vector<Rule>& r)
    {
        using C = CConfiguration;
        using R = CRemoteConnDescriptor;
        const Section core = Section::Core;
        r.push_back(inSubsection(core, Subsection::RemoteConnector, "activated", boolean(&R::SetActivated)));
        r.push_back(inSubsection(core, Subsection::RemoteConnector, "port", integer(&R::SetPort)));
        r.push_back(inSubsection(core, Subsection::RemoteConnector, "listenaddress", text(&R::SetListenAddress)));
        r.push_back(inSubsection(core, Subsection::RemoteConnector, "logondeadline", integer(&R::SetLogonDeadline)));
        r.push_back(inSubsection(core, Subsection::RemoteConnector, "idletimeout", integer(&R::SetIdleTimeout)));
        // Goes to the same CSignatureModeDescriptor that the mapping group fills. It is open for
        // the whole signature element, so checksignatures may come before or after mapping.
        r.push_back(inSubsection(core, Subsection::Signature, "checksignatures",
                                 boolean(&CSignatureModeDescriptor::SetCheckSignature)));
        r.push_back(inSubsection(core, Subsection::CertificateSelection, "displayqualifiedcertsonly",
                                 boolean(&C::SetDisplayQualifiedCertsOnly)));
        r.push_back(inSubsection(core, Subsection::CertificateSelection, "enbaletimestampfunction",
                                 boolean(&C::SetEnableTimestampFunction)));
        r.push_back(inSubsection(core, Subsection::CertificateSelection, "autoselectsinglecert",
                                 boolean(&C::SetAutoSelectSingleCert)));
    }

    static void filestoreSubsectionRules(std::vector<Rule>& r)
    {
        using F = CFilestoreProperties;
        const Section fs = Section::Filestore;
        r.push_back(inSubsection(fs, Subsection::Folders, "in", text(&F::SetInputdir)));
        r.push_back(inSubsection(fs, Subsection::Folders, "out", text(&F::SetOutputdir)));
        r.push_back(inSubsection(fs, Subsection::Folders, "backup", text(&F::SetBackupdir)));
        r.push_back(inSubsection(fs, Subsection::Folders, "error", text(&F::SetErrordir)));
        r.push_back(inSubsection(fs, Subsection::Extensions, "smime-detached", text(&F::SetPKCS7DetachedExt)));
        r.push_back(inSubsection(fs, Subsection::Extensions, "smime-embedded", text(&F::SetPKCS7EmbeddedExt)));
        r.push_back(inSubsection(fs, Subsection::Behaviour, "createbackup", boolean(&F::SetBackupDocuments)));
        r.push_back(inSubsection(fs, Subsection::Behaviour, "scansubfolders", boolean(&F::SetRecursiveSearch)));
        r.push_back(inSubsection(fs, Subsection::Review, "reviewdocuments", boolean(&F::SetReviewEnabled)));
        r.push_back(inSubsection(fs, Subsection::Review, "opendocuments", boolean(&F::SetOpenDocuments)));
        r.push_back(inSubsection(fs, Subsection::Review, "probability", integer(&F::SetProbability)));
        r.push_back(inSubsection(fs, Subsection::Metafiles, "enabled", boolean(&F::SetUseMetafile)));
        r.push_back(inSubsection(fs, Subsection::Metafiles, "extension", text(&F::SetMetaFileExt)));
        r.push_back(inSubsection(fs, Subsection::Metafiles, "format", integer(&F::SetMetaFileFormat)));
        r.push_back(inSubsection(fs, Subsection::Metafiles, "outdir", text(&F::SetMetaFileOutdir)));
        r.push_back(inSubsection(fs, Subsection::Metafiles, "mailer", boolean(&F::SetUseMailer)));
    }

    // The queue database of a spool node; `H` is the node's descriptor.
    template <class H>
    static void queueDatabaseRules(std::vector<Rule>& r, Section s)
    {
        // The holder is named explicitly so that the same lines work whether the setters are
        // declared in H or inherited from a base.
        r.push_back(inSubsection(s, Subsection::QueueDatabase, "dsn", text<H>(&H::SetDSN)));
        r.push_back(inSubsection(s, Subsection::QueueDatabase, "user", text<H>(&H::SetUser)));
        r.push_back(
            inSubsection(s, Subsection::QueueDatabase, "password", secret<H>(&H::SetPassword, &H::SealPassword)));
    }

    // The Kofax connectors share their elements; `K` is the connector.
    template <class K>
    static void kofaxRules(std::vector<Rule>& r, Section s)
    {
        // The rules are made anew for each connector, because every rule is tied to one section
        // and looks up one descriptor type. A rule made for CKofaxEngineDescriptor finds no holder
        // while only a CKofaxXmlEngineDescriptor is open.
        r.push_back(inSubsection(s, Subsection::Index, "in", text<K>(&K::SetIdxSrcDir)));
        r.push_back(inSubsection(s, Subsection::Index, "out", text<K>(&K::SetIdxOutDir)));
        r.push_back(inSubsection(s, Subsection::Index, "error", text<K>(&K::SetIdxErrDir)));
        r.push_back(inSubsection(s, Subsection::Index, "spool", text<K>(&K::SetIdxSpoolDir)));
        r.push_back(inSubsection(s, Subsection::Index, "backup", text<K>(&K::SetIdxBkupDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "in", text<K>(&K::SetDocSrcDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "out", text<K>(&K::SetDocOutDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "error", text<K>(&K::SetDocErrDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "backup", text<K>(&K::SetDocBkupDir)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "errorstrategy",
                                 keyword<K>(&K::SetErrorStrategy, keywords::kErrorStrategy)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "backupdoc", boolean<K>(&K::SetEnableBackup)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "backupidx", boolean<K>(&K::SetBackupIndex)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "idxpriority", integer<K>(&K::SetIdxPriority)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "docpriority", integer<K>(&K::SetDocPriority)));
        r.push_back(inSubsection(s, Subsection::Review, "reviewdocuments", boolean<K>(&K::SetReviewEnabled)));
        r.push_back(inSubsection(s, Subsection::Review, "opendocuments", boolean<K>(&K::SetOpenDocuments)));
        r.push_back(inSubsection(s, Subsection::Review, "probability", integer<K>(&K::SetProbability)));
        r.push_back(inSubsection(s, Subsection::Review, "checkeverybatch", boolean<K>(&K::SetCheckEveryBatch)));
    }

    // The Capture XML connector's own elements, after the shared ones.
    static void kofaxXmlRules(std::vector<Rule>& r)
    {
        using X = CKofaxXmlEngineDescriptor;
        const Section s = Section::KofaxXml;
        // None of the names added here repeats a shared one of the same subsection, so it does not
        // matter which of the two sets is added first. If one did, find would keep the rule added
        // first.
        r.push_back(inSubsection(s, Subsection::Index, "xpath_batchid", text(&X::SetXpathBatch)));
        r.push_back(inSubsection(s, Subsection::Index, "xpath_docid", text(&X::SetXpathDoc)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "stopafterindex", boolean(&X::SetStopAfterIndex)));
        r.push_back(inSubsection(s, Subsection::Review, "reviewfirst", boolean(&X::SetReviewFirstEnabled)));
        r.push_back(inSubsection(s, Subsection::Review, "reviewlast", boolean(&X::SetReviewLastEnabled)));
        r.push_back(inSubsection(s, Subsection::Review, "useinternalpdfviewer", boolean(&X::SetUseInternalPDFViewer)));
    }

    static void kodakRules(std::vector<Rule>& r)
    {
        using D = CKodakEngineDescriptor;
        const Section s = Section::Kodak;
        r.push_back(inSubsection(s, Subsection::Documents, "in", text(&D::SetDocInDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "out", text(&D::SetDocOutDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "error", text(&D::SetDocErrorDir)));
        r.push_back(inSubsection(s, Subsection::Documents, "backup", text(&D::SetDocBackupDir)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "errorstrategy",
                                 keyword(&D::SetErrorStrategy, keywords::kErrorStrategy)));
        r.push_back(inSubsection(s, Subsection::Behaviour, "backupdoc", boolean(&D::SetEnableBackup)));
        // There is a single priority here, where the Kofax connectors have one for the index and
        // one for the documents.
        r.push_back(inSubsection(s, Subsection::Behaviour, "priority", integer(&D::SetPriority)));
        r.push_back(inSubsection(s, Subsection::Review, "reviewdocuments", boolean(&D::SetReviewEnabled)));
        r.push_back(inSubsection(s, Subsection::Review, "opendocuments", boolean(&D::SetOpenDocuments)));
        r.push_back(inSubsection(s, Subsection::Review, "probability", integer(&D::SetProbability)));
        r.push_back(inSubsection(s, Subsection::Review, "checkeverybatch", boolean(&D::SetCheckEveryBatch)));
    }

    static void smartCardRules(std::vector<Rule>& r)
    {
        using Card = CCSPModuleDescriptor;
        const Section sc = Section::SmartCard;
        // The reader element opens no object of its own, so these values go to the
        // CCSPModuleDescriptor created when smartcardsupport began.
        r.push_back(inSubsection(sc, Subsection::Reader, "id", integer(&Card::SetReaderId)));
        r.push_back(inSubsection(sc, Subsection::Reader, "name", text(&Card::SetName)));
        r.push_back(inSubsection(sc, Subsection::Reader, "slot", integer(&Card::SetSlotId)));
        r.push_back(inSubsection(sc, Subsection::Reader, "cert", integer(&Card::SetCertId)));
        r.push_back(
            inSubsection(sc, Subsection::Reader, "advancedpin", secret(&Card::SetAdvancedPin, &Card::SealAdvancedPin)));
        r.push_back(inSubsection(sc, Subsection::Reader, "restart", integer(&Card::SetAdvancedPinAutoRestart)));
        r.push_back(inSubsection(sc, Subsection::Reader, "logfile", text(&Card::SetLogfile)));
        r.push_back(inSubsection(sc, Subsection::Reader, "logdetail", integer(&Card::SetLogdetail)));
    }

    // The elements recognised in any subsection and group of their section.
    static void sectionRules(std::vector<Rule>& r)
    {
        using C = CConfiguration;
        using F = CFilestoreProperties;
        using N = NetworkConnectorEngineProperties;
        r.push_back(inSection(Section::Core, "operationmode", operationMode()));
        r.push_back(inSection(Section::Core, "cspmode", keyword(&C::SetCSPMode, keywords::kCspMode)));
        r.push_back(inSection(Section::Core, "digestalgo", keyword(&C::SetDigestAlgo, keywords::kDigestAlgo)));
        r.push_back(inSection(Section::Core, "language", keyword(&C::SetLanguage, keywords::kLanguage)));
        r.push_back(inSection(Section::Core, "minimizetotray", boolean(&C::SetMinimizeToTray)));
        r.push_back(inSection(Section::Core, "signcertinfofile", text(&C::SetSignCertInfoFile)));
        r.push_back(inSection(Section::Core, "showsplash", boolean(&C::SetShowSplash)));
        r.push_back(inSection(Section::Core, "showtoolbar", boolean(&C::SetShowToolBar)));
        r.push_back(inSection(Section::Core, "showstatusbar", boolean(&C::SetShowStatusBar)));
        // The subsection usually stays set after its end tag: once folders has closed, subsection_
        // is still Folders. A priority element that follows is found all the same, because this
        // rule asks only for the section.
        r.push_back(inSection(Section::Filestore, "priority", integer(&F::SetPriority)));
        r.push_back(inSection(Section::Filestore, "batchsize", integer(&F::SetBatchsize)));
        r.push_back(inSection(Section::Soap, "engine-id", integer(&CSOAPNodeDescriptor::SetEngineId)));
        r.push_back(inSection(Section::ZvPro, "site-id", integer(&CZVProNodeDescriptor::SetSiteId)));
        r.push_back(inSection(Section::ZvPro, "node-id", integer(&CZVProNodeDescriptor::SetNodeId)));
        // The networkengine section has no subsections, so its elements can only be section rules.
        r.push_back(inSection(Section::Network, "basedir", text(&N::SetInputdir)));
        r.push_back(inSection(Section::Network, "backupdir", text(&N::SetBackupdir)));
        r.push_back(inSection(Section::Network, "backupdoc", boolean(&N::SetBackupDocuments)));
    }

    static std::vector<Rule> build()
    {
        std::vector<Rule> r;
        // The order of these calls gives no precedence between group, subsection and section
        // rules, as find ranks them itself. It counts only for two rules with the same name and
        // context, where the first one wins.
        groupRules(r);
        coreSubsectionRules(r);
        filestoreSubsectionRules(r);
        queueDatabaseRules<CSOAPNodeDescriptor>(r, Section::Soap);
        queueDatabaseRules<CZVProNodeDescriptor>(r, Section::ZvPro);
        kofaxRules<CKofaxEngineDescriptor>(r, Section::Kofax);
        kofaxRules<CKofaxXmlEngineDescriptor>(r, Section::KofaxXml);
        kofaxXmlRules(r);
        kodakRules(r);
        smartCardRules(r);
        sectionRules(r);
        return r;
    }

    static const std::vector<Rule>& all()
    {
        // Built once, on the first lookup, and not changed afterwards. The parser relies on this:
        // value_ points to an element of this vector between two events, and a growing vector
        // would move its elements.
        static const std::vector<Rule> rules = build();
        return rules;
    }

    // The rule of a value element in the current context: group rules
    // first, then those of the subsection, then those of the section.
    static const Rule* find(const P& p, std::string_view name)
    {
        // The best subsection and section matches so far. They are returned only after the whole
        // scan, so a matching group rule wins wherever it stands in the table.
        const Rule* inSub = nullptr;
        const Rule* inSec = nullptr;
        for (const Rule& rule : all()) {
            if (rule.name != name) {
                continue;
            }
            if (rule.group != Group::None) {
                // For a passwd element in the Logger group, the EmailSettings rule of that name is
                // passed over here and the CLogDSN rule is returned. A rule of another group does
                // not end the search, so subsection and section rules still get their turn.
                if (rule.group == p.group_) {
                    return &rule;
                }
            } else if (rule.subsection != Subsection::None) {
                if (inSub == nullptr && rule.section == p.section_ && rule.subsection == p.subsection_) {
                    inSub = &rule;
                }
            } else if (inSec == nullptr && rule.section == p.section_) {
                inSec = &rule;
            }
        }
        // Null when nothing fits, which makes startElement ignore the element.
        return inSub != nullptr ? inSub : inSec;
    }
};

CConfigurationParser::CConfigurationParser() = default;

CConfigurationParser::~CConfigurationParser()
{
    // Covers a parse that was left by an exception, after which the buffer may still hold part of
    // a secret.
    wipeText();
}

// Must be called before Read, which reports an empty path as a missing file.
void CConfigurationParser::SetSource(std::string path)
{
    source_ = std::move(path);
}

// Returns true only when the parse succeeds; status tells the failures apart. A missing file
// leaves the configuration untouched. A parse error does not: values that went straight to the
// configuration before the error stay there, while a descriptor still open at that point is
// dropped.
bool CConfigurationParser::Read(CConfiguration* configuration, std::string& status)
{
    ZV_TRACE_DEBUG(logger(), "entering CConfigurationParser::Read(" << source_ << ")");
    // Set before any work, so that an exception leaves the status at failed.
    status = kReadStatusFailed;
    // Only borrowed: the parser does not delete it, and the caller must keep it alive during the
    // call. With null the file is still parsed, but nothing is applied.
    configuration_ = configuration;
    success_ = true;
    resetContext();

    // The path is taken literally, never as a pattern: a file that is there
    // must never count as missing, as the defaults would then replace it.
    std::error_code ec;
    // This looks at the link itself and does not follow it, so a symbolic link whose target is
    // gone does not count as missing.
    const auto type = std::filesystem::symlink_status(std::filesystem::path(source_), ec).type();
    if (source_.empty() || type == std::filesystem::file_type::not_found || ec) {
        status = kReadStatusMissing;
        return false;
    }
    parseConfig();
    status = success_ ? kReadStatusOk : kReadStatusParseError;
    return success_;
}

void CConfigurationParser::resetContext()
{
    section_ = Section::None;
    subsection_ = Subsection::None;
    group_ = Group::None;
    // Points into the static rule table and is not owned, so there is nothing to free.
    value_ = nullptr;
    valueName_.clear();
    valuePath_.clear();
    path_.clear();
    protectedMark_.reset();
    wipeText();
    // Destroys every descriptor still open, so a section cut short in one file cannot reach the
    // configuration during the next parse.
    open_ = {};
}

void CConfigurationParser::parseConfig()
{
    ZV_TRACE_DEBUG(logger(), "entering CConfigurationParser::parseConfig()");
    ConfigurationHandler handler(source_, *this);
    // The handler calls back into startElement, characters and endElement before parse returns, so
    // all that the file sets is set during this call.
    success_ = handler.parse();
    // What the parse left open was never handed over: it is dropped.
    resetContext();
    // Runs after a failed parse too, because these settings come from the read methods of ConfigSC
    // and not from the XML events.
    refreshSmartCardSettings();
}

void CConfigurationParser::refreshSmartCardSettings()
{
    if (configuration_ == nullptr || configuration_->GetConfigSC() == nullptr) {
        return;
    }
    ConfigSC* settings = configuration_->GetConfigSC();
    // Both reads come before the query below, so SetAdvancedMode gets the state that the two
    // together leave.
    settings->readLMConfigSC();
    settings->readLUConfigSC();
    configuration_->SetAdvancedMode(settings->isKeyboardPIN());
}

// Matches the name alone, exactly as spelled, at any depth and whatever section is open. The names
// in this table therefore cannot serve as value elements, since startElement tries sections first.
bool CConfigurationParser::startSection(const std::string& name)
{
    static const std::pair<std::string_view, Section> kSections[] = {
        {"core", Section::Core},         {"filestoreengine", Section::Filestore}, {"soapengine", Section::Soap},
        {"zorvalispro", Section::ZvPro}, {"kofax", Section::Kofax},               {"kofax_xml", Section::KofaxXml},
        {"kodak", Section::Kodak},       {"networkengine", Section::Network},     {"smartcardsupport", Section::SmartCard},
    };
    for (const auto& [sectionName, section] : kSections) {
        if (name != sectionName) {
            continue;
        }
        section_ = section;
        // Both lower levels are closed because their end tags mostly leave them set. A
        // PdfSignature group left over from core would otherwise claim the name element of a smart
        // card reader, find no open CSignaturePosition and lose the value.
        subsection_ = Subsection::None;
        group_ = Group::None;
        switch (section) {
        // Each descriptor is new, so nothing carries over from an earlier section of the same
        // kind. A section opened again before it was handed over replaces its first object.
        case Section::Filestore: open<CFilestoreProperties>() = std::make_unique<CFilestoreProperties>(); break;
        case Section::Soap: open<CSOAPNodeDescriptor>() = std::make_unique<CSOAPNodeDescriptor>(); break;
        case Section::ZvPro: open<CZVProNodeDescriptor>() = std::make_unique<CZVProNodeDescriptor>(); break;
        case Section::Kofax: open<CKofaxEngineDescriptor>() = std::make_unique<CKofaxEngineDescriptor>(); break;
        case Section::KofaxXml:
            open<CKofaxXmlEngineDescriptor>() = std::make_unique<CKofaxXmlEngineDescriptor>();
            break;
        case Section::Kodak: open<CKodakEngineDescriptor>() = std::make_unique<CKodakEngineDescriptor>(); break;
        case Section::Network:
            open<NetworkConnectorEngineProperties>() = std::make_unique<NetworkConnectorEngineProperties>();
            break;
        case Section::SmartCard: open<CCSPModuleDescriptor>() = std::make_unique<CCSPModuleDescriptor>(); break;
        // No descriptor to open: the values of core go to the configuration or to descriptors
        // opened by its subsections and groups.
        case Section::Core:
        case Section::None: break;
        }
        return true;
    }
    return false;
}

// The section decides which names count: review is a subsection in filestoreengine, kofax,
// kofax_xml and kodak, but not in core. Descriptors and context change only on a match, so a false
// result leaves everything as it was for the next test in startElement.
bool CConfigurationParser::startSubsection(const std::string& name)
{
    Subsection found = Subsection::None;
    switch (section_) {
    case Section::Core:
        if (name == "remoteconnector") {
            open<CRemoteConnDescriptor>() = std::make_unique<CRemoteConnDescriptor>();
            found = Subsection::RemoteConnector;
        } else if (name == "logging") {
            found = Subsection::Logging;
        } else if (name == "session") {
            found = Subsection::Session;
        } else if (name == "signature") {
            open<CSignatureModeDescriptor>() = std::make_unique<CSignatureModeDescriptor>();
            found = Subsection::Signature;
        } else if (name == "certificateselection") {
            found = Subsection::CertificateSelection;
        }
        break;
    case Section::Filestore:
        if (name == "folders") {
            found = Subsection::Folders;
        } else if (name == "extensions") {
            found = Subsection::Extensions;
        } else if (name == "behaviour") {
            found = Subsection::Behaviour;
        } else if (name == "review") {
            found = Subsection::Review;
        } else if (name == "metafiles") {
            found = Subsection::Metafiles;
            // The doctypes element leaves its group open after its end tag. Without this line, an
            // extension element in metafiles that follows such a review would match the Doctypes
            // rule, find no open CDocTypeDscr and be lost.
            group_ = Group::None;
        }
        break;
    case Section::Soap:
    case Section::ZvPro:
        if (name == "queuedatabase") {
            found = Subsection::QueueDatabase;
        }
        break;
    case Section::SmartCard:
        if (name == "reader") {
            found = Subsection::Reader;
        }
        break;
    case Section::Kofax:
    case Section::KofaxXml:
    case Section::Kodak:
        if (name == "index") {
            found = Subsection::Index;
        } else if (name == "documents") {
            found = Subsection::Documents;
        } else if (name == "behaviour") {
            found = Subsection::Behaviour;
        } else if (name == "review") {
            found = Subsection::Review;
        }
        break;
    case Section::Network:
    case Section::None: break;
    }
    if (found == Subsection::None) {
        return false;
    }
    subsection_ = found;
    return true;
}

// Looks only at the subsection. Several sections share review, and doctypes opens the same group
// in each of them; which descriptor owns an entry is decided by the section when a filetype ends.
bool CConfigurationParser::startGroup(const std::string& name)
{
    Group found = Group::None;
    switch (subsection_) {
    case Subsection::RemoteConnector:
        if (name == "user-account") {
            open<RemoteConnUser>() = std::make_unique<RemoteConnUser>();
            found = Group::UserAccount;
        }
        break;
    case Subsection::Logging:
        if (name == "threshold") {
            found = Group::Threshold;
        } else if (name == "emailsettings") {
            open<CEmailAccountDescriptor>() = std::make_unique<CEmailAccountDescriptor>();
            found = Group::EmailSettings;
        } else if (name == "logger") {
            open<CLogDSN>() = std::make_unique<CLogDSN>();
            found = Group::Logger;
        }
        break;
    case Subsection::Session:
        if (name == "autostart") {
            found = Group::Autostart;
        } else if (name == "constraint") {
            open<CSignatureSessionConstraint>() = std::make_unique<CSignatureSessionConstraint>();
            found = Group::Constraint;
        }
        break;
    case Subsection::Signature:
        if (name == "mapping") {
            // Makes no object, because its values go to the CSignatureModeDescriptor opened with
            // signature.
            found = Group::Mapping;
        } else if (name == "pdfsignature") {
            open<CPDFSignatureAttributes>() = std::make_unique<CPDFSignatureAttributes>();
            found = Group::PdfSignature;
        }
        break;
    case Subsection::Review:
        if (name == "doctypes") {
            found = Group::Doctypes;
        }
        break;
    default: break;
    }
    if (found == Group::None) {
        return false;
    }
    group_ = found;
    return true;
}

// Opens an object but leaves the group as it is, so the rules of that group now find a holder.
// Every entry gets a new object, and nothing set in one signaturefield carries over to the next.
bool CConfigurationParser::startListEntry(const std::string& name)
{
    if (name == "signaturefield" && group_ == Group::PdfSignature) {
        open<CSignaturePosition>() = std::make_unique<CSignaturePosition>();
        return true;
    }
    if (name == "filetype" && group_ == Group::Doctypes) {
        open<CDocTypeDscr>() = std::make_unique<CDocTypeDscr>();
        return true;
    }
    return false;
}

void CConfigurationParser::startElement(const std::string& element, const zv::xml::Attributes& attributes)
{
    ZV_TRACE_DEBUG(logger(), "entering CConfigurationParser::startElement(" << element << ")");
    // Done for every element, known or not, to match the pop in endElement. If the two got out of
    // step, later value paths would be wrong and bound secrets could not be opened.
    path_.push_back(element);
    // The first test that accepts the name ends the chain. Containers come before values, so a
    // value rule whose name also opens a container in the same context would never be reached.
    if (startSection(element) || startSubsection(element) || startGroup(element) || startListEntry(element)) {
        return;
    }
    const ValueRule* rule = ParserRules::find(*this, element);
    // Only the unknown element itself is skipped. Its children are still looked up, in the context
    // that was open before it.
    if (rule == nullptr) {
        return;
    }
    value_ = rule;
    valueName_ = element;
    // Below the root element, as protected values are bound to it.
    valuePath_.clear();
    // Index 0 is the root and is left out. With core, remoteconnector, user-account and password
    // below it, the result is core/remoteconnector/user-account/password; the slash goes before
    // every name but the first.
    for (std::size_t i = 1; i < path_.size(); ++i) {
        valuePath_.append(i > 1 ? "/" : "").append(path_[i]);
    }
    // The value starts with an empty buffer even if it lies inside another value element whose
    // text had begun to collect.
    wipeText();
    // Kept until the end tag, because the attributes come only with the start event, while the
    // secret applier runs when the element closes.
    protectedMark_ = attributes.value("protected");
}

void CConfigurationParser::characters(std::string_view text)
{
    ZV_TRACE_DEBUG(logger(), "entering CConfigurationParser::characters()");
    // The text of one value may come in several pieces (at an entity
    // reference, at the end of the parser's buffer).
    if (value_ != nullptr) {
        // Text outside a value element, such as the line breaks between tags, is not collected.
        text_.append(text);
    }
}

// Runs at every end tag and does nothing unless a value is pending. An element without text
// applies nothing, so an empty port element leaves the port as it was.
void CConfigurationParser::applyValue()
{
    if (value_ == nullptr) {
        return;
    }
    if (!text_.empty() && configuration_ != nullptr) {
        // The text may be a secret: no copy of it outlives this block, also
        // when applying it throws.
        std::string text(text_.data(), text_.size());
        const WipeOnExit wipeCopy(text);
        // The secret applier reads protectedMark_ and valuePath_ from the parser, so both are
        // cleared only after this call.
        value_->apply(*this, text);
    }
    wipeText();
    value_ = nullptr;
    valueName_.clear();
    valuePath_.clear();
    protectedMark_.reset();
}

void CConfigurationParser::wipeText()
{
    // The whole buffer: a shorter text after a longer one leaves the end of
    // the longer one behind its own.
    text_.resize(text_.capacity());
    // Size now equals capacity. With room for 40 characters and a text of 5, all 40 are wiped and
    // not just the first 5.
    zv::platform::wipe(text_.data(), text_.size());
    // Without this, the next append would land behind a full capacity of wiped characters.
    text_.clear();
}

// Reached for end tags that endElement does not handle itself, which includes those of plain
// values. Name and open section must therefore both agree: the end of a documents element inside
// kofax hands over nothing.
void CConfigurationParser::endSection(const std::string& name)
{
    if (configuration_ == nullptr) {
        return;
    }
    CConfiguration& c = *configuration_;
    const auto handOver = [&](Section section, std::string_view sectionName, auto&& give) {
        if (section_ == section && name == sectionName) {
            give();
            // Once a section is handed over, no later call in this list can match, and values that
            // follow find no section or subsection rule until another section starts.
            section_ = Section::None;
        }
    };
    // There is no call for core, whose descriptors are handed over in endElement as their own
    // elements close.
    handOver(Section::Filestore, "filestoreengine",
             [&] { c.SetFilestoreProperties(std::move(open<CFilestoreProperties>())); });
    handOver(Section::Soap, "soapengine", [&] { c.SetSOAPDescriptor(std::move(open<CSOAPNodeDescriptor>())); });
    handOver(Section::ZvPro, "zorvalispro", [&] { c.SetZVProDescriptor(std::move(open<CZVProNodeDescriptor>())); });
    handOver(Section::Kofax, "kofax",
             [&] { c.SetKofaxEngineDescriptor(std::move(open<CKofaxEngineDescriptor>())); });
    handOver(Section::KofaxXml, "kofax_xml",
             [&] { c.SetKofaxXmlEngineDescriptor(std::move(open<CKofaxXmlEngineDescriptor>())); });
    handOver(Section::Kodak, "kodak",
             [&] { c.SetKodakEngineDescriptor(std::move(open<CKodakEngineDescriptor>())); });
    handOver(Section::Network, "networkengine", [&] {
        c.SetNetworkConnectorEngineProperties(std::move(open<NetworkConnectorEngineProperties>()));
    });
    handOver(Section::SmartCard, "smartcardsupport",
             [&] { c.SetCSPModuleDescriptor(std::move(open<CCSPModuleDescriptor>())); });
}

void CConfigurationParser::endElement(const std::string& element)
{
    ZV_TRACE_DEBUG(logger(), "entering CConfigurationParser::endElement(" << element << ")");
    // Comes before any hand-over, since an applier can no longer find a descriptor that has been
    // given away.
    applyValue();
    // Stands before the null test below, so the path stays in step even when there is no
    // configuration.
    if (!path_.empty()) {
        path_.pop_back();
    }
    if (configuration_ == nullptr) {
        return;
    }
    CConfiguration& c = *configuration_;

    // As in endSection, name and context must both fit before anything is handed over. A tag that
    // fits no branch falls through to endSection.
    if (element == "emailsettings" && subsection_ == Subsection::Logging) {
        c.SetEmailAccount(std::move(open<CEmailAccountDescriptor>()));
    } else if (element == "remoteconnector" && subsection_ == Subsection::RemoteConnector) {
        c.SetRemoteConnDescriptor(std::move(open<CRemoteConnDescriptor>()));
    } else if (element == "user-account" && group_ == Group::UserAccount) {
        // An account whose console settings are not open is dropped.
        if (CRemoteConnDescriptor* remote = open<CRemoteConnDescriptor>().get()) {
            remote->AddUser(std::move(open<RemoteConnUser>()));
        }
        // Frees the account when no CRemoteConnDescriptor was open to take it.
        open<RemoteConnUser>().reset();
        // Closes the group, so a name or password element that follows in the connector is not
        // looked up as part of an account.
        group_ = Group::None;
    } else if (element == "logger" && subsection_ == Subsection::Logging) {
        c.SetLogDSN(std::move(open<CLogDSN>()));
        subsection_ = Subsection::None;
    } else if (element == "constraint" && group_ == Group::Constraint) {
        c.SetSignatureSessionConstraint(std::move(open<CSignatureSessionConstraint>()));
    } else if (element == "signature" && subsection_ == Subsection::Signature) {
        c.SetSignatureMode(std::move(open<CSignatureModeDescriptor>()));
    } else if (element == "pdfsignature" && subsection_ == Subsection::Signature) {
        c.SetPDFSignatureAttributes(std::move(open<CPDFSignatureAttributes>()));
    } else if (element == "signaturefield" && group_ == Group::PdfSignature) {
        // Positions are added to the configuration directly and not to the CPDFSignatureAttributes
        // that is open around them.
        c.AddPosition(std::move(open<CSignaturePosition>()));
    } else if (element == "filetype" && group_ == Group::Doctypes) {
        // Taken out of the open set first. If no owner is open, or the section has no document
        // types, this local pointer frees the entry at the end of the branch.
        std::unique_ptr<CDocTypeDscr> doctype = std::move(open<CDocTypeDscr>());
        switch (section_) {
        case Section::Filestore:
            if (auto* owner = open<CFilestoreProperties>().get()) owner->AddDoctype(std::move(doctype));
            break;
        case Section::Kofax:
            if (auto* owner = open<CKofaxEngineDescriptor>().get()) owner->AddDoctype(std::move(doctype));
            break;
        case Section::KofaxXml:
            if (auto* owner = open<CKofaxXmlEngineDescriptor>().get()) owner->AddDoctype(std::move(doctype));
            break;
        case Section::Kodak:
            if (auto* owner = open<CKodakEngineDescriptor>().get()) owner->AddDoctype(std::move(doctype));
            break;
        default: break;
        }
    } else {
        endSection(element);
    }
}

// Accepts the word true in any letter case and nothing else. TRUE gives true, while 1 and the
// empty text give false.
bool CConfigurationParser::DecodeBool(const std::string& text)
{
    static constexpr std::string_view kTrue = "true";
    // Nothing is trimmed: true followed by a space has five characters and is false. Equal lengths
    // also keep the index below within kTrue.
    if (text.size() != kTrue.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast is needed because a plain char may be negative, and tolower is undefined for
        // negative arguments other than EOF.
        if (std::tolower(static_cast<unsigned char>(text[i])) != kTrue[i]) {
            return false;
        }
    }
    return true;
}

// Like DecodeBool, called by the appliers without a parser object.
int CConfigurationParser::DecodeInt(const std::string& text) { return zv::xml::decodeInt(text); }

} // namespace Zorvalis::Configuration
