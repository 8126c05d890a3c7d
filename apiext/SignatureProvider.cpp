/*
 * Puts the signing library, reached through a table of function pointers, behind C++ objects and
 * strings. The provider works in one of two modes: with sslActive_ off it reads certificates from
 * the library's store by index, with it on from a card reader. Sessions follow the kind of their
 * certificate instead of the current mode. Table entries that are compared with nullptr are
 * optional, and a missing one gives a fallback result; the others are taken as present. Result
 * codes become status objects through the attached resolver.
 */
#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/IErrorCodeResolver.h"
#include "peltoapiext/InputDescriptor.h"

#include "Binding.h"
#include "Loggers.h"

#include <zvplatform/protection.h>

#include <array>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace peltoapi::core {

namespace {

const binding::Table& lib() { return binding::table(); }

constexpr int kFieldCapacity = PELTO_CERTFIELD_CAPACITY;
// Kept in the order of FieldIndex, which indexes this array and the buffers filled from it:
// kSerial is 5 and kFieldKeys[5] is "SERIALNUMBER". A key added or moved here has to be added or
// moved there as well.
constexpr std::array<const char*, 8> kFieldKeys = {"DISPLAYNAME", "USER",         "ISSUER",      "VALIDFROM",
                                                   "VALIDUNTIL",  "SERIALNUMBER", "FINGERPRINT", "KEYUSAGE"};
enum FieldIndex { kDisplayName, kUser, kIssuer, kValidFrom, kValidUntil, kSerial, kFingerprint, kKeyUsage };

using Fields = std::array<std::array<char, kFieldCapacity>, kFieldKeys.size()>;

// A PIN copied for one library call, wiped when it goes.
class PinBuffer {
public:
    // Copies the PIN into a string of its own, so that the wipe in the destructor leaves the
    // caller's string alone.
    explicit PinBuffer(const std::string& pin) : text_(pin) {}
    ~PinBuffer() { zv::platform::wipe(text_); }
    // Not copyable, so the PIN is not duplicated by passing the buffer by value.
    PinBuffer(const PinBuffer&) = delete;
    PinBuffer& operator=(const PinBuffer&) = delete;
    // nullptr for an empty PIN: the reader's PIN pad asks for it.
    const char* get() const { return text_.empty() ? nullptr : text_.c_str(); }

private:
    std::string text_;
};

} // namespace

CSignatureProvider::CSignatureProvider()
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "Creating a SignatureProvider object");
}

CSignatureProvider::~CSignatureProvider() = default;

// Keeps just the pointer, so the resolver has to outlive its use here or be replaced. Attaching
// nullptr is allowed: messages are then empty and the severity is 3.
bool CSignatureProvider::AttachErrorCodeResolver(IErrorCodeResolver* resolver)
{
    resolver_ = resolver;
    return true;
}

void CSignatureProvider::setSSLActive(bool on)
{
    // Reader mode stays off when the library cannot count the certificates of a reader, so a
    // request to switch it on may have no effect.
    sslActive_ = on && lib().GetNumCertSSL != nullptr;
}

// --- certificates -------------------------------------------------------------

CertificateList CSignatureProvider::GetCertificates()
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::GetCertificates");
    CertificateList list;
    const bool fromReader = sslActive_ && lib().GetNumCertSSL != nullptr;
    // A count of zero or less skips the loop and gives an empty list.
    const int count = fromReader ? lib().GetNumCertSSL(readerIndex_) : lib().GetNumCert();
    for (int i = 0; i < count; ++i) {
        ZV_TRACE_INFO(loggers::SignatureProvider(), "reading cert " << i);
        // A certificate that cannot be read is left out, so a place in the list is not the
        // library's index. If index 1 of three fails, the list holds certificates 0 and 2.
        auto cert = sslActive_ ? GetCertificate(readerIndex_, i) : GetCertificate(i);
        if (cert) list.push_back(std::move(cert));
    }
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::GetCertificates");
    return list;
}

// Reads one certificate of the store, one library call for each key in kFieldKeys. Each buffer
// starts as an empty string and has its last byte set to zero afterwards, so a field the library
// does not write reads as empty and a full one still ends.
std::unique_ptr<CCertificate> CSignatureProvider::GetCertificate(int index)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::GetCertificate(" << index << ")");
    auto fields = std::make_unique<Fields>();
    int length = 0;
    for (std::size_t k = 0; k < kFieldKeys.size(); ++k) {
        (*fields)[k][0] = '\0';
        lib().GetCertField(index, kFieldKeys[k], (*fields)[k].data(), &length);
        (*fields)[k][kFieldCapacity - 1] = '\0';
    }
    auto cert = std::make_unique<CCertificate>(
        index, (*fields)[kUser].data(), (*fields)[kDisplayName].data(), (*fields)[kIssuer].data(),
        (*fields)[kValidFrom].data(), (*fields)[kValidUntil].data(), (*fields)[kFingerprint].data(),
        (*fields)[kSerial].data(), true);
    // atoi gives 0 for an empty field, so a certificate without the KEYUSAGE text has key usage 0.
    cert->setKeyusage(std::atoi((*fields)[kKeyUsage].data()));
    ZV_TRACE_INFO(loggers::SignatureProvider(), "keyusage= " << cert->getKeyusageId());
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::GetCertificate");
    return cert;
}

// Reads one certificate of a card reader. Here the library first hands out a certificate handle
// together with an id text, and the fields are then read by that handle. The result is nullptr
// when one of these two functions is missing or no handle comes back.
std::unique_ptr<CCertificate> CSignatureProvider::GetCertificate(int reader, int index)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(),
                 "entering CSignatureProvider::GetCertificate(" << reader << ", " << index << ")");
    if (lib().GetCertX509 == nullptr || lib().GetCertFieldX509 == nullptr) return nullptr;
    auto fields = std::make_unique<Fields>();
    std::array<char, kFieldCapacity> id{};
    // All bytes are cleared before the first library call, so a field that is not written stays an
    // empty string.
    for (auto& f : *fields) f.fill('\0');
    void* handle = lib().GetCertX509(reader, index, id.data());
    if (handle == nullptr) return nullptr;
    id.back() = '\0';
    int length = 0;
    for (std::size_t k = 0; k < kFieldKeys.size(); ++k) {
        lib().GetCertFieldX509(handle, kFieldKeys[k], (*fields)[k].data(), &length);
        (*fields)[k][kFieldCapacity - 1] = '\0';
    }
    auto cert = std::make_unique<CCertificate>(
        handle, reader, index, id.data(), (*fields)[kUser].data(), (*fields)[kDisplayName].data(),
        (*fields)[kIssuer].data(), (*fields)[kValidFrom].data(), (*fields)[kValidUntil].data(),
        (*fields)[kFingerprint].data(), (*fields)[kSerial].data(), true);
    cert->setKeyusage(std::atoi((*fields)[kKeyUsage].data()));
    if (lib().FreeCertX509 != nullptr) lib().FreeCertX509(handle);
    ZV_TRACE_INFO(loggers::SignatureProvider(), "keyusage= " << cert->getKeyusageId());
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::GetCertificate");
    return cert;
}

// Finds a certificate by serial number without regard to case, so "0a1f" finds "0A1F". The first
// match wins, and nullptr means there is none.
std::unique_ptr<CCertificate> CSignatureProvider::GetCertificate(const std::string& serial)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::GetCertificate(" << serial << ")");
    if (!sslActive_) {
        // Only the serial numbers of the store are read; the fields of the
        // certificate that has it, once it is found.
        const int count = lib().GetNumCert();
        std::array<char, kFieldCapacity> number{};
        for (int i = 0; i < count; ++i) {
            int length = 0;
            number[0] = '\0';
            lib().GetCertField(i, kFieldKeys[kSerial], number.data(), &length);
            number.back() = '\0';
            // Only now are all the fields read, for this one index.
            if (strcasecmp(number.data(), serial.c_str()) == 0) return GetCertificate(i);
        }
        return nullptr;
    }
    // In reader mode all the certificates of the current reader are read in full before the
    // comparison.
    for (const auto& cert : GetCertificates()) {
        if (strcasecmp(cert->getSerialNumber().c_str(), serial.c_str()) == 0) {
            // The list and its certificates go at the end of this statement, so the caller gets a
            // new object built from the match.
            return std::make_unique<CCertificate>(cert.get());
        }
    }
    return nullptr;
}

// --- sessions -------------------------------------------------------------------

std::unique_ptr<CSignSession> CSignatureProvider::OpenSignSession(CCertificate* certificate, const std::string& pin)
{
    return openSession(certificate, pin, false);
}

std::unique_ptr<CSignSession> CSignatureProvider::OpenSignSessionSilent(CCertificate* certificate,
                                                                        const std::string& pin)
{
    return openSession(certificate, pin, true);
}

// Does the work for both public ways to open a session. The result is never nullptr: with no
// certificate, a missing card function or a null handle from the library, the caller gets a
// session that holds no handle. The certificate is only referenced and has to outlive the session.
std::unique_ptr<CSignSession> CSignatureProvider::openSession(CCertificate* certificate, const std::string& pin,
                                                              bool silent)
{
    auto session = std::make_unique<CSignSession>();
    if (certificate == nullptr) return session;

    unsigned long* handle = nullptr;
    // The certificate's own kind chooses the call, not sslActive_, so a certificate read in reader
    // mode still opens correctly after the mode has changed.
    if (certificate->getSSLActive()) {
        ZV_TRACE_INFO(loggers::SignatureProvider(), "SSL-mode is activated");
        if (silent && !pin.empty()) ZV_TRACE_INFO(loggers::SignatureProvider(), "using pin");
        // Lives to the end of this block, past the library call that reads it, and is wiped there.
        PinBuffer pinCopy(pin);
        // Held in a local string so that the pointer from c_str() stays valid during the call.
        const std::string certId = certificate->getSSLCertID();
        auto open = silent ? lib().OpenSignSessionSSL : lib().OpenSignSessionWithPINSSL;
        const char* name = silent ? "OpenSignSessionSSL" : "OpenSignSessionWithPINSSL";
        // Without the function the handle stays null, and the session below is returned without
        // one.
        if (open != nullptr) {
            ZV_TRACE_INFO(loggers::SignatureProvider(), "calling " << name);
            handle = open(certificate->getSSLReaderID(), certificate->getSSLSlotID(), certId.c_str(), nullptr,
                          nullptr, pinCopy.get());
            ZV_TRACE_INFO(loggers::SignatureProvider(), name << " finished");
        }
    } else if (silent) {
        handle = lib().OpenSignSessionEx(certificate->getID(), signHashAlgo_, nullptr);
    } else {
        handle = lib().OpenSignSessionWithPINEx(certificate->getID(), signHashAlgo_);
    }
    session->openSession(certificate, handle);
    return session;
}

// Takes over the session, which is destroyed on return. Closing clears its handle first, so the
// destructor does not close it a second time. No session at all counts as closed and gives 0.
int CSignatureProvider::CloseSignSession(std::unique_ptr<CSignSession> session)
{
    if (!session) return 0;
    // A session closes with the function of its certificate's kind, whatever
    // mode the provider is in now.
    if (session->getCertificate() != nullptr) return session->closeSession();
    // Reached by a session without a certificate, as openSession returns for a null one or as
    // closing leaves behind. With no handle in it the result is 0 in store mode and -1 in reader
    // mode.
    return sslActive_ ? session->closeSessionSSL() : session->closeSession();
}

bool CSignatureProvider::hasPinpadSupport(int reader) const
{
    // The question matters only for card readers, so store mode answers true without asking the
    // library.
    if (!sslActive_) return true;
    return lib().SC_GetReaderPINPADSupport != nullptr && lib().SC_GetReaderPINPADSupport(reader) != 0;
}

// --- documents --------------------------------------------------------------------

int CSignatureProvider::GetPageCount(const CInputDescriptor* input)
{
    ZV_TRACE_DEBUG(loggers::SignatureProvider(), "entering CSignatureProvider::GetPageCount");
    if (input == nullptr) return 0;
    // Input with a signature name counts as one page, whatever its file type.
    if (!input->getSigname().empty()) return 1;
    // Only type 2 goes to the library's TIFF counter; each other type counts as one page.
    if (input->getFileType() != 2) return 1;
    const int pages = lib().GetTiffPageCount(input->getFilename().c_str());
    // The condition covers both comparisons: these two error codes become 0 pages, and each other
    // value is returned as it is.
    return pages == PELTO_E_TIFF_NOT_TIFF || pages == PELTO_E_TIFF_OPEN ? 0 : pages;
}

int CSignatureProvider::GetSignatureCount(const CInputDescriptor* input)
{
    ZV_TRACE_DEBUG(loggers::SignatureProvider(), "entering CSignatureProvider::GetSignatureCount");
    if (input == nullptr) return 0;
    // Input with a signature name stands for exactly one signature, so the file is not opened.
    if (!input->getSigname().empty()) return 1;
    const std::string file = input->getFilename();
    // The library's result is passed on unchanged, so a code it returns in place of a count
    // reaches the caller.
    return input->getFileType() == 2 ? lib().GetTiffSignatureCount(file.c_str())
                                     : lib().GetNumSignature(file.c_str());
}

bool CSignatureProvider::isPkcs7mFile(const std::string& file)
{
    // The library answers yes with 0, the reverse of the card checks below. A missing function
    // gives false.
    return lib().PKCS7_isPkcs7mFile != nullptr && lib().PKCS7_isPkcs7mFile(file.c_str()) == 0;
}

bool CSignatureProvider::isTimestampFile(const std::string& file)
{
    // Here too 0 means yes.
    return lib().PKCS7_isTimestampFile != nullptr && lib().PKCS7_isTimestampFile(file.c_str()) == 0;
}

// Returns the library's own code, or 3 when it has no such function.
int CSignatureProvider::VerifyPKCS7(const unsigned char* data, int length)
{
    return lib().PKCS7_Verify != nullptr ? lib().PKCS7_Verify(data, length) : 3;
}

bool CSignatureProvider::AttachFile(const std::string& pdf, const std::string& file)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "Entering CSignatureProvider::AttachFile");
    const int result = lib().AttachFileToPDF(pdf.c_str(), file.c_str(), nullptr);
    ZV_TRACE_DEBUG(loggers::SignatureProvider(), "AttachFileToPDF returns " << result);
    return result == 0;
}

// `count` and `positions` go to the library untouched, so the caller has to provide them as the
// library expects.
int CSignatureProvider::SearchSigPosInPDF(const std::string& file, int* count, SigPosStruct* positions,
                                          const std::string& text)
{
    return lib().SearchSigPos_PDFDocument(file.c_str(), count, positions, text.c_str());
}

std::string CSignatureProvider::getVersion()
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::getVersion()");
    std::array<char, PELTO_VERSION_CAPACITY> buffer{};
    const char* text = lib().GetPeltoAPIVersion(buffer.data());
    buffer.back() = '\0';
    // The returned pointer only tells whether there is a version; the text is taken from the
    // buffer, which is sure to end with a zero.
    std::string result = text != nullptr ? std::string(buffer.data()) : std::string();
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::getVersion, result=" << result);
    return result;
}

// --- error resolution -------------------------------------------------------------

std::string CSignatureProvider::getErrorMessage(int code) const
{
    return resolver_ != nullptr ? resolver_->getMessage(code) : std::string();
}

int CSignatureProvider::getErrorSeverity(int code) const
{
    // Without a resolver each code has severity 3, including the code for success.
    return resolver_ != nullptr ? resolver_->getSeverity(code) : 3;
}

// Turns a library code into the status that the signing procedures return, with the message and
// severity of the resolver attached at that moment.
CSignatureStatus CSignatureProvider::makeStatus(int code) const
{
    return CSignatureStatus(code, getErrorMessage(code), getErrorSeverity(code));
}

// Returns the text after the first colon without the white space around it. For "Error: 42 " the
// colon is at 5, begin is 7 and end is 8, which gives "42". Later colons stay in the result.
std::string CSignatureProvider::parseErrorCode(const std::string& text)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering parseErrorCode");
    const auto colon = text.find(':');
    // Text without a colon comes back as it is, untrimmed.
    if (colon == std::string::npos) return text;
    const char* white = " \t\r\n\f\v";
    const auto begin = text.find_first_not_of(white, colon + 1);
    // Nothing but white space follows the colon. Past this check `end` cannot lie before `begin`.
    if (begin == std::string::npos) return std::string();
    const auto end = text.find_last_not_of(white);
    return text.substr(begin, end - begin + 1);
}

// --- card readers -------------------------------------------------------------------

bool CSignatureProvider::SSLSupport() { return lib().GetCertX509 != nullptr; }

int CSignatureProvider::getNumReaders()
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::getNumReaders()");
    // 0 stands both for no readers and for a library without reader functions.
    const int count = lib().GetNumReadersSSL != nullptr ? lib().GetNumReadersSSL() : 0;
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::getNumReaders, result=" << count);
    return count;
}

int CSignatureProvider::getMaxReader()
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::getMaxReader()");
    const int count = lib().GetMaxReadersSSL != nullptr ? lib().GetMaxReadersSSL() : 0;
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::getMaxReader, result=" << count);
    return count;
}

std::string CSignatureProvider::getReaderName(int index)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::getReaderName( " << index << " )");
    const char* name = lib().GetReaderNameSSL != nullptr ? lib().GetReaderNameSSL(index) : nullptr;
    // A string must not be built from a null pointer, so a missing name becomes an empty one.
    std::string result = name != nullptr ? name : "";
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::getReaderName, result=" << result);
    return result;
}

// Asks about the given reader in either mode, where GetCertificates uses the current reader and
// only in reader mode.
int CSignatureProvider::getNumCertSSL(int reader)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::getNumCertSSL() iReader:" << reader);
    const int count = lib().GetNumCertSSL != nullptr ? lib().GetNumCertSSL(reader) : 0;
    ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving CSignatureProvider::getNumCertSSL, result=" << count);
    return count;
}

// Reads a single field of a certificate on a card without building a CCertificate. The handle is
// fetched and released within the call, so reading several fields this way repeats the access for
// each of them.
std::string CSignatureProvider::getCertFieldSSL(int reader, int index, const char* field)
{
    if (lib().GetCertX509 == nullptr || lib().GetCertFieldX509 == nullptr) return {};
    std::array<char, PELTO_CERTFIELD_CAPACITY> id{};
    void* handle = lib().GetCertX509(reader, index, id.data());
    if (handle == nullptr) return {};
    std::array<char, PELTO_SSL_CERTFIELD_CAPACITY> value{};
    int length = 0;
    lib().GetCertFieldX509(handle, field, value.data(), &length);
    value.back() = '\0';
    // Copied before the handle is released. A reported length of 0 counts as no value, whatever
    // the buffer holds.
    std::string result = length != 0 ? std::string(value.data()) : std::string();
    if (lib().FreeCertX509 != nullptr) lib().FreeCertX509(handle);
    return result;
}

// Gives nullptr when the library lacks the function; getCertSSLRawLength gives 0 in the same way,
// so check both before reading the bytes.
const void* CSignatureProvider::getCertSSLRaw(void* certificate)
{
    return lib().GetCertX509Raw != nullptr ? lib().GetCertX509Raw(certificate) : nullptr;
}

int CSignatureProvider::getCertSSLRawLength(void* certificate)
{
    return lib().GetCertX509RawLength != nullptr ? lib().GetCertX509RawLength(certificate) : 0;
}

int CSignatureProvider::getReaderPINPADSupport(int reader)
{
    return lib().SC_GetReaderPINPADSupport != nullptr ? lib().SC_GetReaderPINPADSupport(reader) : 0;
}

// Returns the library's code, where CSmartcardModule::ChangePIN turns the same call into true for
// 0.
int CSignatureProvider::SSLChangePIN(int reader, const char* pin1, const char* pin2)
{
    return lib().SC_ChangePIN != nullptr ? lib().SC_ChangePIN(reader, pin1, pin2) : ZV_STATUS_READER_FUNCTION;
}

int CSignatureProvider::Tmp()
{
    if (lib().GetCertX509 == nullptr) return 0;
    std::array<char, PELTO_CARD_CERTID_CAPACITY> buffer{};
    void* handle = lib().GetCertX509(0, 0, buffer.data());
    if (handle != nullptr && lib().FreeCertX509 != nullptr) lib().FreeCertX509(handle);
    return 0;
}

bool CSignatureProvider::InitSCMLogging(const std::string& file, int level)
{
    // Having nothing to set up counts as success. Logging is started only in reader mode, so call
    // setSSLActive first.
    if (!sslActive_ || lib().InitLogging == nullptr) return true;
    return lib().InitLogging(file.c_str(), level) != 0;
}

// --- card functions ---------------------------------------------------------------------

int CSmartcardModule::GetCardType(int reader)
{
    // -1 means that the library cannot ask for the card type.
    return lib().SC_GetCardType != nullptr ? lib().SC_GetCardType(reader) : -1;
}

bool CSmartcardModule::CheckTCOSIFDPubkey(int reader)
{
    return lib().SC_CheckTCOSIFDPubkey != nullptr && lib().SC_CheckTCOSIFDPubkey(reader) != 0;
}

bool CSmartcardModule::WriteTCOSIFDPubkey(int reader)
{
    return lib().SC_WriteTCOSIFDPubkey != nullptr && lib().SC_WriteTCOSIFDPubkey(reader) != 0;
}

bool CSmartcardModule::GetReaderPINPADSupport(int reader)
{
    // Only 1 counts as support here, while hasPinpadSupport in reader mode accepts each value
    // other than 0.
    return lib().SC_GetReaderPINPADSupport != nullptr && lib().SC_GetReaderPINPADSupport(reader) == 1;
}

bool CSmartcardModule::ChangePIN(int reader, const char* pin1, const char* pin2)
{
    return lib().SC_ChangePIN != nullptr && lib().SC_ChangePIN(reader, pin1, pin2) == 0;
}

bool CSmartcardModule::PermanentLogin(int reader, int second, bool flag, const std::string& text)
{
    // A missing function and a result of 0 both give false, so the caller cannot tell them apart.
    if (lib().SC_PermanentLogin == nullptr) return false;
    return lib().SC_PermanentLogin(reader, second, flag ? 1 : 0, text.c_str()) != 0;
}

bool CSmartcardModule::CheckPermanentLogin(int reader, int second)
{
    return lib().SC_CheckPermanentLogin != nullptr && lib().SC_CheckPermanentLogin(reader, second) != 0;
}

int CSmartcardModule::CheckTCOSStausPW(int reader, int second)
{
    // Only the low byte is returned, so results lie between 0 and 255 and -1 can only mean a
    // missing function. A library result of -1 becomes 255, and 0x1C3 becomes 0xC3.
    return lib().SC_CheckTCOSStausPW != nullptr ? (lib().SC_CheckTCOSStausPW(reader, second) & 0xFF) : -1;
}

int CSmartcardModule::CheckTCOSStausSigPW(int reader, int second)
{
    // The same masking as above keeps -1 free for the missing function.
    return lib().SC_CheckTCOSStausSigPW != nullptr ? (lib().SC_CheckTCOSStausSigPW(reader, second) & 0xFF) : -1;
}

int CSmartcardModule::InitTCOSCard(int reader, const char* first, const char* second)
{
    return lib().SC_InitTCOSCard != nullptr ? lib().SC_InitTCOSCard(reader, first, second) : 0;
}

int CSmartcardModule::InitTCOSCardSig(int reader, const char* first, const char* second)
{
    return lib().SC_InitTCOSCardSig != nullptr ? lib().SC_InitTCOSCardSig(reader, first, second) : 0;
}

namespace {

bool readCardObject(int (*read)(int, void**, int*), int reader)
{
    if (read == nullptr) return false;
    void* object = nullptr;
    int length = 0;
    read(reader, &object, &length);
    if (lib().SC_FreeTCOSCardObject != nullptr) lib().SC_FreeTCOSCardObject(object);
    return false;
}

} // namespace

bool CSmartcardModule::ReadTCOSCardCert(int reader) { return readCardObject(lib().SC_ReadTCOSCardCert, reader); }

bool CSmartcardModule::ReadTCOSCardPubkey(int reader)
{
    return readCardObject(lib().SC_ReadTCOSCardPubkey, reader);
}

} // namespace peltoapi::core
