// The certificate source, the selection of the signing certificate, the
// automatic start, the PIN callbacks and the signer-certificate file.

#include "zorvalis/core/ZorvalisCore.h"

#include "Loggers.h"
#include "MessageText.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/ReaderConfig.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IBaseView.h"

#include <zvplatform/files.h>

#include <ctime>

using Zorvalis::MsgText;
using Zorvalis::Configuration::CConfiguration;

// The argument must be a string literal, because it is joined to the prefix by literal
// concatenation: "InitCSP" is traced as "entering ZorvalisCore::InitCSP".
#define ZV_CORE_ENTRY(name) ZV_TRACE_DEBUG(Zorvalis::Loggers::Core(), "entering ZorvalisCore::" name)

namespace {

// Both members point to string literals, so a value can be copied freely and nothing has to be
// released.
struct DigestSuitability {
    const char* name;
    const char* until;
};

// Maps the configured digest number to the name and end date shown in message 10376. Every number
// outside 1 to 4 falls to SHA-1, including the 0 that SelectCertificate passes when there is no
// configuration.
DigestSuitability SuitabilityOf(int digest)
{
    switch (digest) {
    case 1:
        return {"SHA-256", "31.12.2021"};
    case 2:
        return {"SHA-384", "31.12.2021"};
    case 3:
        return {"SHA-512", "31.12.2021"};
    case 4:
        return {"RIPEMD-160", "31.12.2010"};
    default:
        return {"SHA-1", "30.6.2008"};
    }
}

} // namespace

// Settles whether the session works in store mode (cspMode_ 0) or card-reader mode (cspMode_ 1),
// then hands the provider its reader, slot and certificate ids. The provider is switched first and
// cspMode_ is set to 1 only once the switch is confirmed.
void ZorvalisCore::InitCSP()
{
    ZV_CORE_ENTRY("InitCSP");
    using Zorvalis::Configuration::kCspCardReader;
    const auto configuration = GetConfigShared();
    // Core and provider always end in the same mode: a card-reader mode the
    // provider cannot enter, or one without reader settings, is store mode
    // for both.
    const auto useStore = [this] {
        cspMode_ = 0;
        if (provider_) {
            provider_->setSSLActive(false);
        }
        Raise(kSeveritySuccess, kModuleSession, CMsg(10382));
    };
    // The null checks must stay in front, since the later operands and the code below dereference
    // both pointers.
    if (!configuration || !provider_ || configuration->GetCSPMode() != kCspCardReader ||
        !CSignatureProvider::SSLSupport()) {
        useStore();
        return;
    }
    provider_->setSSLActive(true);
    const auto* settings = configuration->GetCSPModuleDescriptor();
    // The switch is only a request, so the provider's state is read back. If it took effect but
    // the settings are missing, useStore also turns it off again.
    if (!provider_->getSSLActive() || settings == nullptr) {
        useStore();
        return;
    }
    cspMode_ = 1;
    const std::string readerName = settings->GetName();
    Raise(kSeveritySuccess, kModuleSession, CMsg(10378));
    Raise(kSeveritySuccess, kModuleSession, MsgText(10107, {readerName}));
    const std::string listPath = context_->GetReaderConfigLocation();
    Raise(kSeveritySuccess, kModuleSession, MsgText(10381, {listPath}), listPath);

    Zorvalis::Configuration::ReaderConfig readers(provider_.get(), listPath);
    // An empty configured name takes the first entry of the reader list, index 0; any other name
    // must match an entry's alias.
    const Zorvalis::Configuration::ReaderEntry* entry =
        readerName.empty() ? readers.getReaderForIdx(0) : readers.getReaderForAlias(readerName);
    // An unknown alias is reported but does not fall back to store mode: cspMode_ stays 1, and
    // none of the three ids below is set.
    if (entry == nullptr) {
        Raise(kSeverityError, kModuleSession, MsgText(10276, {readerName}), listPath);
        return;
    }
    Raise(kSeveritySuccess, kModuleSession, MsgText(10380, {entry->getAlias(), entry->getId(), entry->getName()}),
          listPath);
    provider_->setSSLReaderID(entry->getId());
    provider_->setSSLSlotID(settings->GetSlotId());
    provider_->setSSLCertID(settings->GetCertId());
}

// Replaces the session's certificate with a copy of the given one and reports how it suits the
// configuration. Null clears the selection without a message. The caller keeps ownership of its
// object.
void ZorvalisCore::SelectCertificate(const CCertificate* certificate)
{
    ZV_CORE_ENTRY("SelectCertificate");
    std::shared_ptr<CCertificate> copy;
    if (certificate != nullptr) {
        copy = std::make_shared<CCertificate>(certificate);
    }
    {
        // The lock covers just the pointer assignment. The messages below are raised after its
        // release and read the local copy, so another selection in the meantime cannot change what
        // they report.
        std::lock_guard lock(mutex_);
        certificate_ = copy;
    }
    if (!copy) {
        return;
    }
    Raise(kSeveritySuccess, kModuleSession,
          MsgText(10372, {copy->getUser()->getCommonName(), copy->getSerialNumber()}));
    const auto configuration = GetConfigShared();
    const int digest = configuration ? configuration->GetDigestAlgo() : 0;
    // Advanced mode is tested first, so in that mode the certificate is not asked whether it is
    // qualified.
    if (configuration && configuration->GetAdvancedMode()) {
        Raise(kSeverityInformation, kModuleSession, CMsg(11033));
    } else if (copy->isQualified()) {
        Raise(kSeverityInformation, kModuleSession, CMsg(10279));
        // A qualified certificate with digest 0 raises an error message, but the certificate
        // remains selected. A missing configuration also counts as 0.
        if (digest == 0) {
            Raise(kSeverityError, kModuleSession, CMsg(10277));
        }
    } else {
        Raise(kSeveritySuccess, kModuleSession, CMsg(10278));
    }
    const DigestSuitability suitability = SuitabilityOf(digest);
    Raise(kSeveritySuccess, kModuleSession, MsgText(10376, {suitability.name, suitability.until}));
}

// Starts the session without a user's choice: either as a pure timestamp instance, which needs no
// certificate, or with the certificate whose serial number is configured. A certificate that is
// not found, or a hint that is not confirmed, ends the attempt with an error message.
void ZorvalisCore::DoAutostart()
{
    ZV_CORE_ENTRY("DoAutostart");
    const auto configuration = GetConfigShared();
    if (!configuration) {
        return;
    }
    const std::string serial = configuration->GetAutostartCertificate();
    std::unique_ptr<CCertificate> found;
    const auto* modes = configuration->GetSignatureMode();
    // Missing signature modes count as not timestamp-only, so a certificate is then required.
    if (modes == nullptr || !IsTimestampOnly(*modes)) {
        if (provider_) {
            found = provider_->GetCertificate(serial);
        }
        timestampInstance_ = false;
        timestampModes_ = false;
    } else {
        timestampInstance_ = true;
    }
    if (!timestampInstance_.load() && !found) {
        Raise(kSeverityError, kModuleSession, MsgText(10085, {serial}));
        // Adds a message if the other source holds the certificate; the start is given up in
        // either case.
        RaiseOtherCertificateSource(serial);
        return;
    }
    if (timestampInstance_.load()) {
        Start();
        return;
    }
    Raise(kSeveritySuccess, kModuleSession, MsgText(10084, {found->getDisplayname(), found->getSerialNumber()}));
    if (configuration->IsAutostartHint()) {
        if (const auto view = ViewRef()) {
            // A session being cancelled counts as a refusal, and the dialog is then not shown.
            // Without a view the hint is skipped and the start goes on.
            const bool confirmed = !Cancelling() && view->DisplayAutostartInfo(found.get());
            if (!confirmed) {
                Raise(kSeverityError, kModuleSession, CMsg(10083));
                return;
            }
        }
    }
    // The session signs with the very certificate checked above.
    SelectCertificate(found.get());
    // This may be released only after SelectCertificate, which has made its own copy by then.
    found.reset();
    std::string pin = StoredPin();
    // Without a stored PIN the engine asks for one as at any other start.
    Start(!pin.empty(), pin);
    std::fill(pin.begin(), pin.end(), '\0');
}

// Looks for the serial number in the source the session does not use, so that the user learns of a
// wrong mode setting. In card-reader mode it asks a provider not switched to readers; in store
// mode it goes through the readers.
void ZorvalisCore::RaiseOtherCertificateSource(const std::string& serial)
{
    if (serial.empty()) {
        return;
    }
    // A provider of its own, so that the instance's stays in its mode.
    CSignatureProvider other;
    if (cspMode_.load() == 1) {
        if (other.GetCertificate(serial)) {
            Raise(kSeverityError, kModuleSession, MsgText(11045, {serial}));
        }
        return;
    }
    if (!CSignatureProvider::SSLSupport()) {
        return;
    }
    other.setSSLActive(true);
    if (!other.getSSLActive()) {
        return;
    }
    const int readers = CSignatureProvider::getNumReaders();
    // Stops at the first hit, so the message appears at most once. With three readers and the
    // certificate in reader 1, readers 0 and 1 are asked and 2 is not.
    for (int reader = 0; reader < readers; ++reader) {
        other.setSSLReaderID(reader);
        if (other.GetCertificate(serial)) {
            Raise(kSeverityError, kModuleSession, MsgText(11046, {serial}));
            return;
        }
    }
}

// Returns an empty string when configuration or module settings are missing, which DoAutostart
// treats as no stored PIN.
std::string ZorvalisCore::StoredPin() const
{
    const auto configuration = GetConfigShared();
    const auto* settings = configuration ? configuration->GetCSPModuleDescriptor() : nullptr;
    return settings != nullptr ? settings->GetAdvancedPin() : std::string();
}

// Asks the view for the PIN and returns its answer. The result is empty without settings, without
// a view or during cancelling; message 10337 is raised before the last two are checked.
std::string ZorvalisCore::StartPINInput()
{
    ZV_CORE_ENTRY("StartPINInput");
    const auto configuration = GetConfigShared();
    const auto* settings = configuration ? configuration->GetCSPModuleDescriptor() : nullptr;
    if (settings == nullptr) {
        return {};
    }
    Raise(kSeverityInformation, kModuleSession, CMsg(10337));
    const auto view = ViewRef();
    if (!view || Cancelling()) {
        return {};
    }
    return view->RequestPIN(settings->GetReaderId(), settings->GetName());
}

// Opens the view's PIN dialog in card-reader mode only; the message is raised in either mode.
// EndPINInputOnReader closes the dialog under the same condition.
void ZorvalisCore::StartPINInputOnReader()
{
    ZV_CORE_ENTRY("StartPINInputOnReader");
    Raise(kSeverityInformation, kModuleSession, CMsg(10338));
    const auto view = ViewRef();
    if (!view || cspMode_.load() != 1) {
        return;
    }
    const auto configuration = GetConfigShared();
    const auto* settings = configuration ? configuration->GetCSPModuleDescriptor() : nullptr;
    view->OpenPINDialog(settings != nullptr ? settings->GetName() : std::string("unknown"));
}

void ZorvalisCore::EndPINInputOnReader()
{
    ZV_CORE_ENTRY("EndPINInputOnReader");
    Raise(kSeverityInformation, kModuleSession, CMsg(10126));
    const auto view = ViewRef();
    if (view && cspMode_.load() == 1) {
        view->ClosePINDialog();
    }
}

void ZorvalisCore::StartPINInputOnCSP()
{
    ZV_CORE_ENTRY("StartPINInputOnCSP");
    Raise(kSeverityInformation, kModuleSession, CMsg(10339));
}

void ZorvalisCore::EndPINInputOnCSP()
{
    ZV_CORE_ENTRY("EndPINInputOnCSP");
    Raise(kSeverityInformation, kModuleSession, CMsg(10127));
}

// Writes the end of the selected certificate's validity to the configured file, as a bare date
// without a line break. Nothing is written unless a certificate is selected and the option is on.
void ZorvalisCore::writeSignCertInfoFile()
{
    ZV_CORE_ENTRY("writeSignCertInfoFile");
    const auto configuration = GetConfigShared();
    const auto certificate = GetCertificateShared();
    if (!configuration || !certificate || !configuration->UseSignCertInfoFile()) {
        return;
    }
    // The question mark is what the file holds if the certificate has no end date or the date
    // cannot be converted.
    std::string text = "?";
    if (const std::time_t* validTo = certificate->getValidTo()) {
        std::tm local{};
        char buffer[32];
        // The date is in local time, so it can differ by a day from the UTC date. A result such as
        // "31.12.2021" takes 11 bytes with its terminator; strftime returns 0 if the text does not
        // fit.
        if (localtime_r(validTo, &local) != nullptr && std::strftime(buffer, sizeof buffer, "%d.%m.%Y", &local) > 0) {
            text = buffer;
        }
    }
    // Readers of the file never see it half written; a failure leaves the
    // old file and is not reported.
    zv::platform::AtomicWriter writer;
    if (writer.open(configuration->GetSignCertInfoFile(), zv::platform::FileMode::usual()) && writer.append(text)) {
        writer.commit();
    }
}
