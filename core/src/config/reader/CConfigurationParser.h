#pragma once
// The SAX reader of the XML configuration file (format: XMLConfigWriter.h).
//
// Elements are recognised by name within the current section, subsection
// and group; a start tag that is not recognised changes nothing, and end
// tags restore no earlier context except where the file's structure needs
// it. Every engine section and every descriptor container yields a freshly
// constructed descriptor that collects its values and is handed to the
// configuration at its end tag; what a parse error interrupts stays
// unapplied, what was handed over before it stays applied. Every parse,
// successful or not, ends by refreshing the smart-card settings from the
// registry and setting the advanced mode from their keyboard-PIN flag.
//
// Secrets marked "protected" are decrypted with the key the mark names
// ("true" the user's, "machine" the machine's); unmarked ones are clear
// text of older files. A secret that cannot be decrypted leaves its field
// empty and is kept sealed for writing back (SealedSecret.h); the warning
// about it names the element, never a value.
//
// The file is untrusted input: no external entity, external DTD or network
// resource is fetched, the path is never taken for a URL, a document type
// that declares entities fails the parse, and so does a value longer than
// zv::xml::kMaxElementText characters; the parse counts as successful only
// when the end of the document was reached. A failed parse makes the
// configuration keep the file as a damaged copy (CConfiguration).

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/writer/ConfigSerializers.h"

#include <zvplatform/protection.h>

#include <zvxml/Reader.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <tuple>

namespace Zorvalis::Configuration {

struct ParserRules;

class CConfigurationParser : public IConfigReader {
public:
    CConfigurationParser();
    ~CConfigurationParser() override;
    CConfigurationParser(const CConfigurationParser&) = delete;
    CConfigurationParser& operator=(const CConfigurationParser&) = delete;

    void SetSource(std::string path) override;
    // Status: "File does not exist" (false; nothing read, the smart-card
    // settings not refreshed), "XML parse error" (false), "Initialization
    // OK" (true).
    bool Read(CConfiguration* configuration, std::string& status) override;

    // The events of the parse (zvxml/Reader.h).
    void startElement(const std::string& element, const zv::xml::Attributes& attributes);
    void endElement(const std::string& element);
    void characters(std::string_view text);

    // "true" in any letter case; anything else (also "1") is false.
    static bool DecodeBool(const std::string& text);
    // Leading white space, an optional sign, then digits up to the first
    // other character; no digit gives 0. Values beyond int are clamped.
    static int DecodeInt(const std::string& text);

private:
    friend struct ParserRules;

    enum class Section { None, Core, Filestore, Soap, ZvPro, Kofax, KofaxXml, Kodak, Network, SmartCard };
    enum class Subsection {
        None,
        RemoteConnector,
        Logging,
        Session,
        Signature,
        CertificateSelection,
        Folders,
        Extensions,
        Behaviour,
        Review,
        Metafiles,
        QueueDatabase,
        Reader,
        Index,
        Documents,
    };
    enum class Group { None, UserAccount, Threshold, EmailSettings, Logger, Autostart, Constraint, Mapping,
                       PdfSignature, Doctypes };
    struct ValueRule;

    void parseConfig();
    void resetContext();
    bool startSection(const std::string& name);
    bool startSubsection(const std::string& name);
    bool startGroup(const std::string& name);
    bool startListEntry(const std::string& name);
    void endSection(const std::string& name);
    void applyValue();
    void wipeText();
    void refreshSmartCardSettings();

    template <class T>
    std::unique_ptr<T>& open()
    {
        return std::get<std::unique_ptr<T>>(open_);
    }

    std::string source_;
    CConfiguration* configuration_ = nullptr;

    Section section_ = Section::None;
    Subsection subsection_ = Subsection::None;
    Group group_ = Group::None;
    const ValueRule* value_ = nullptr;
    std::string valueName_;
    // The open elements from the root, and the current value element's path
    // below the root ("core/remoteconnector/users/user-account/password"):
    // a protected value is bound to it.
    std::vector<std::string> path_;
    std::string valuePath_;
    // The value of the current value element's "protected" attribute.
    std::optional<std::string> protectedMark_;
    // The current value element's text as the parser delivers it, joined.
    // It may be a secret: the buffers it grows out of are wiped, and so is
    // the text whenever it is dropped (wipeText()).
    std::basic_string<char, std::char_traits<char>, zv::platform::WipingAllocator<char>> text_;

    // The descriptors opened by this parse and not yet handed over, at most
    // one of each kind.
    std::tuple<std::unique_ptr<CEmailAccountDescriptor>, std::unique_ptr<CLogDSN>,
               std::unique_ptr<CSignatureSessionConstraint>, std::unique_ptr<CSignatureModeDescriptor>,
               std::unique_ptr<CPDFSignatureAttributes>, std::unique_ptr<CSignaturePosition>,
               std::unique_ptr<CFilestoreProperties>, std::unique_ptr<CDocTypeDscr>,
               std::unique_ptr<CZVProNodeDescriptor>, std::unique_ptr<CSOAPNodeDescriptor>,
               std::unique_ptr<CCSPModuleDescriptor>, std::unique_ptr<CKofaxEngineDescriptor>,
               std::unique_ptr<CKofaxXmlEngineDescriptor>, std::unique_ptr<NetworkConnectorEngineProperties>,
               std::unique_ptr<CRemoteConnDescriptor>, std::unique_ptr<RemoteConnUser>,
               std::unique_ptr<CKodakEngineDescriptor>>
        open_;

    bool success_ = false;
};

} // namespace Zorvalis::Configuration
