// The signing procedures of the provider: one signature request into calls
// of the signing library.

#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/SignatureDescriptor.h"

#include "Binding.h"
#include "Loggers.h"

#include <zvplatform/beneath.h>
#include <zvplatform/files.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <vector>

namespace peltoapi::core {

namespace {

const binding::Table& lib() { return binding::table(); }

// Counts the closing zero: the path itself may have PELTO_BACKGROUND_PATH_MAX bytes.
constexpr std::size_t kBackgroundPathCapacity = PELTO_BACKGROUND_PATH_MAX + 1;

// Copies `text` into a record field of 256 bytes, cut to 255 bytes at the
// start of a UTF-8 character, so that no character arrives in pieces.
template <std::size_t N>
void copyField(char (&field)[N], const std::string& text)
{
    // One byte is kept back for the closing zero. For 300 bytes of text and a field of 256, n
    // starts at 255. If a two-byte character fills bytes 254 and 255, text[255] is a continuation
    // byte, n drops to 254, and the character is left out whole.
    std::size_t n = std::min(text.size(), N - 1);
    // Text that fits is not shortened; text[n] is only looked at when there is a byte at n.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Builds the record for one layout element. Name, content, page and anchor come from the caller
// because the two users differ: signPdf leaves the name empty and uses fixed values,
// processFormFields passes its own.
PeltoFormFieldRecord elementRecord(const CSignatureFormFieldElement& element, const std::string& name,
                                   const std::string& content, int page, int anchor)
{
    // Starts with every member zero, so what is not set below has a defined value.
    PeltoFormFieldRecord record{};
    record.kind = PELTO_FIELD_ELEMENT;
    copyField(record.name, name);
    copyField(record.content, content);
    record.page = page;
    record.anchor = anchor;
    record.x = element.getXPosition();
    record.y = element.getYPosition();
    record.width = element.getWidth();
    record.height = element.getHeight();
    record.textPosition = element.getTextPos();
    record.textSize = element.getTextSize();
    record.font = element.getFontName();
    record.fontStyle = element.getFontStyle();
    record.border = element.getBorder();
    return record;
}

// Formats the current time in the local time zone. The result has to fit in 63 characters, since
// strftime leaves the buffer undefined when it does not; the two formats used here need 19 and 14.
std::string localTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[64] = {};
    std::strftime(buffer, sizeof buffer, format, &tm);
    return buffer;
}

// Tells whether the certificate is outside its validity period now. A missing limit does not
// refuse, and both limits are inclusive: a certificate that ends in this very second still passes.
bool validityRefuses(const CCertificate& certificate)
{
    const std::time_t now = std::time(nullptr);
    if (const std::time_t* to = certificate.getValidTo(); to != nullptr && *to < now) return true;
    if (const std::time_t* from = certificate.getValidFrom(); from != nullptr && *from > now) return true;
    return false;
}

} // namespace

// Checks the arguments and the certificate's validity, sets the time-stamp address if one is
// needed, and then makes one signing call chosen by the descriptor's kind and the provider's mode.
// The outcome is always returned as a status, also for a failure found before the library is
// asked. The session is optional.
CSignatureStatus CSignatureProvider::SignDocument(const std::string& input, const std::string& output,
                                                  const CSignatureDescriptor* descriptor,
                                                  const CCertificate* certificate, const CSignSession* session)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering SignDocument");
    // Each return below goes through this, so that the result is traced on every way out.
    auto leave = [](const CSignatureStatus& status) {
        ZV_TRACE_INFO(loggers::SignatureProvider(), "leaving SignDocument, result = " << status.getErrorDescription());
        return status;
    };
    if (certificate == nullptr) return leave(makeStatus(PELTO_E_CERT_NOT_FOUND));
    if (descriptor == nullptr) return leave(makeStatus(PELTO_E_INVALID_ARGUMENT));
    if (validityRefuses(*certificate)) return leave(makeStatus(ZV_STATUS_CERT_VALIDITY));

    // A time-stamped signature is made with a time stamp or not at all: an
    // address the library refuses (or none) ends the call before signing.
    // Once set, the address is the next signing call's; an exit that makes
    // no signing call clears it, so that no later document is stamped by it.
    bool tsaPending = false;
    if (descriptor->isTimestampedSignature()) {
        const std::string url = descriptor->getTimestampURL();
        // Tested before the address, so a library without this function gives ZV_STATUS_EXCEPTION
        // even if the address is empty too.
        if (sslActive_ && lib().setTsServerUrlSSL == nullptr) return leave(makeStatus(ZV_STATUS_EXCEPTION));
        if (url.empty()) {
            ZV_TRACE_ERROR(loggers::SignatureProvider(), "a time-stamped signature without a time-stamp address");
            return leave(makeStatus(PELTO_E_TSA_URL));
        }
        const int set = sslActive_ ? lib().setTsServerUrlSSL(url.c_str()) : lib().setTsServerUrl(url.c_str());
        if (set != 0) {
            ZV_TRACE_ERROR(loggers::SignatureProvider(),
                          "the signing library refuses the time-stamp address " << url << ": " << set);
            // The library's refusal code itself becomes the status. tsaPending is still false
            // here, as no address was accepted.
            return leave(makeStatus(set));
        }
        tsaPending = true;
    }
    // Set directly before each signing call and not after it, so that it is also true when the
    // call returns an error or throws.
    bool called = false;
    // Captures by reference and so sees `called` as the signing branches leave it. It has to clear
    // through the same function that set the address, which is why it looks at the mode again.
    const auto clearTsa = [&] {
        if (!tsaPending || called) return;
        if (sslActive_) {
            lib().setTsServerUrlSSL(nullptr);
        } else {
            lib().setTsServerUrl(nullptr);
        }
    };

    unsigned long* handle = nullptr;
    // Without an open session the handle stays null and is passed on like that.
    if (session != nullptr && session->isSessionOpen()) {
        ZV_TRACE_DEBUG(loggers::SignatureProvider(), "using existing sign session");
        handle = session->getSessionHandle();
    }

    // The store calls name the certificate by its index, the reader calls by its card handle. Both
    // are fetched here, and each branch uses the one that fits.
    const int hash = descriptor->getSignatureHashAlgo();
    const int index = certificate->getID();
    void* card = certificate->getSSLx509Cert();
    const char* in = input.c_str();
    const char* out = output.c_str();
    int code = PELTO_OK;

    try {
        // The order decides when several kinds are set: PDF comes before TIFF, and whatever is
        // neither becomes an enveloped or a detached signature.
        if (descriptor->isPdfEmbeddedSignature()) {
            code = signPdf(input, output, *descriptor, *certificate, handle, called);
        } else if (descriptor->isTiffEmbeddedSignature()) {
            ZV_TRACE_INFO(loggers::SignatureProvider(), "create a embedded tiff signature(s)");
            if (sslActive_) {
                if (lib().SignTIFFDocumentSSL == nullptr) {
                    ZV_TRACE_INFO(loggers::SignatureProvider(), "peltoApiResult=Globals::HALVORN_CSP_ERROR");
                    // `called` stays false on this path, so the time-stamp address is cleared
                    // below.
                    code = ZV_STATUS_READER_FUNCTION;
                } else {
                    ZV_TRACE_INFO(loggers::SignatureProvider(), "calling SignTIFFDocumentSSL");
                    called = true;
                    code = lib().SignTIFFDocumentSSL(in, out, nullptr, card, handle, hash);
                }
            } else {
                ZV_TRACE_INFO(loggers::SignatureProvider(), "calling SignTIFFDocument");
                called = true;
                code = lib().SignTIFFDocument(in, out, index, nullptr, handle, hash);
            }
        } else {
            const bool enveloped = descriptor->isEnvelopedSignature();
            ZV_TRACE_INFO(loggers::SignatureProvider(),
                         (enveloped ? "create an enveloped signature" : "create a detached signature"));
            // The enveloped and detached functions take the same arguments, so one pointer serves
            // for both. It may be null, which only matters in reader mode.
            auto cardCall = enveloped ? lib().SignDocumentEnvelopedSSL2008 : lib().SignDocumentDetachedSSL2008;
            if (sslActive_) {
                if (cardCall == nullptr) {
                    ZV_TRACE_INFO(loggers::SignatureProvider(), "peltoApiResult=Globals::HALVORN_CSP_ERROR");
                    code = ZV_STATUS_READER_FUNCTION;
                } else {
                    ZV_TRACE_INFO(loggers::SignatureProvider(),
                                 (enveloped ? "calling SignDocumentEnvelopedSSL2008" : "calling SignDocumentDetachedSSL2008"));
                    called = true;
                    // In reader mode the card handle takes the place that the index has in the
                    // store call below.
                    code = cardCall(in, out, card, handle, hash);
                }
            } else {
                auto storeCall = enveloped ? lib().SignDocumentEnveloped2008 : lib().SignDocumentDetached2008;
                ZV_TRACE_INFO(loggers::SignatureProvider(),
                             (enveloped ? "calling SignDocumentEnveloped2008" : "calling SignDocumentDetached2008"));
                called = true;
                code = storeCall(in, out, index, handle, hash);
            }
        }
    } catch (const std::exception& e) {
        ZV_TRACE_FATAL(loggers::SignatureProvider(),
                      "fatal execution error occured on processing document " << input << ": " << e.what());
        // An exception, for instance from a string that cannot be allocated, ends as a status and
        // does not reach the caller.
        code = ZV_STATUS_EXCEPTION;
    }
    // Stands after the try block so that it also runs when an exception was caught. It does
    // nothing if a signing call was made.
    clearTsa();
    return leave(makeStatus(code));
}

// Signs a document given as an open file descriptor. The signing library takes file names, so the
// descriptor is first given a path.
CSignatureStatus CSignatureProvider::SignDocument(int input, const std::string& output,
                                                  const CSignatureDescriptor* descriptor,
                                                  const CCertificate* certificate, const CSignSession* session)
{
    zv::platform::DescriptorName name;
    std::string why;
    if (!name.assign(input, &why)) {
        ZV_TRACE_ERROR(loggers::SignatureProvider(), "the open document has no name to sign by: " << why);
        return makeStatus(PELTO_E_INPUT_OPEN);
    }
    // `name` stays in scope until signing has ended, so the path is usable for the whole call.
    return SignDocument(name.path(), output, descriptor, certificate, session);
}

CSignatureStatus CSignatureProvider::TimestampDocument(int input, const std::string& output,
                                                       const CSignatureDescriptor* descriptor)
{
    zv::platform::DescriptorName name;
    std::string why;
    // A descriptor that gets no path counts as input that cannot be opened, as it does for
    // signing.
    if (!name.assign(input, &why)) {
        ZV_TRACE_ERROR(loggers::SignatureProvider(), "the open document has no name to stamp by: " << why);
        return makeStatus(PELTO_E_INPUT_OPEN);
    }
    return TimestampDocument(name.path(), output, descriptor);
}

// Signs a PDF with a visible or an invisible signature and returns the library's code. `called` is
// set just before each signing call; the returns before that leave it false, which tells
// SignDocument to clear a pending time-stamp address.
int CSignatureProvider::signPdf(const std::string& input, const std::string& output,
                                const CSignatureDescriptor& descriptor, const CCertificate& certificate,
                                unsigned long* handle, bool& called)
{
    const std::string reason = descriptor.getReason();
    const std::string location = descriptor.getLocation();
    const std::string signer = certificate.getDisplayname();
    const int hash = descriptor.getSignatureHashAlgo();
    const CSignatureFormField* layout = descriptor.getFormfields();

    // A visible signature needs the descriptor's flag, a layout and a signature element in that
    // layout. If one of them is missing, the document is still signed, only without a visible
    // field.
    if (!descriptor.isVisibleSignature() || layout == nullptr || layout->getSignature() == nullptr) {
        ZV_TRACE_DEBUG(loggers::SignatureProvider(), "creating an invisible signature object");
        if (sslActive_) {
            if (lib().SignPDFDocumentSSL2008 == nullptr) return ZV_STATUS_READER_FUNCTION;
            called = true;
            return lib().SignPDFDocumentSSL2008(input.c_str(), output.c_str(), reason.c_str(), location.c_str(),
                                                signer.c_str(), nullptr, certificate.getSSLx509Cert(), handle,
                                                hash);
        }
        called = true;
        return lib().SignPDFDocument2008(input.c_str(), output.c_str(), certificate.getID(), reason.c_str(),
                                         location.c_str(), signer.c_str(), nullptr, handle, hash);
    }

    int page = 0;
    // The library counts pages from 0 and the descriptor from 1, so page number 3 becomes 2. The
    // last page has a marker value of its own, which saves counting the pages.
    switch (descriptor.getPageID()) {
    case FirstPage: page = 0; break;
    case LastPage: page = PELTO_PAGE_LAST; break;
    default: page = descriptor.getPageNumber() - 1; break;
    }

    const CSignatureFormFieldElement* background = layout->getBackground();
    // Used for the reservation and to tell whether there is a layout to pass at all. The
    // background takes up a slot but gets no record: a background and three elements make 4 slots
    // and a count of 3.
    const int slots = layout->getElementCount() + (background != nullptr ? 1 : 0);
    std::vector<PeltoFormFieldRecord> records;
    std::string backgroundPath;
    int backgroundPresent = 0;
    if (slots > 0) {
        records.reserve(static_cast<std::size_t>(slots));
        if (background != nullptr) {
            // The background goes to the library as a file path beside the records, with
            // backgroundPresent to tell that there is one.
            backgroundPath = background->getContent().substr(0, kBackgroundPathCapacity - 1);
            backgroundPresent = 1;
        }
        int position = 0;
        // getFirstElement sets the position, so its starting value does not matter. The loop ends
        // at the null pointer that getNextElement returns after the last element.
        for (auto* element = layout->getFirstElement(position); element != nullptr;
             element = layout->getNextElement(position)) {
            // Placeholders are replaced here, once for each element; other text comes back as it
            // is.
            const std::string content =
                decodeFormFieldEntry(element->getContentId(), element->getContent(), &descriptor, &certificate);
            // Name, page and anchor are fixed values here, since the page and anchor of the whole
            // signature field are arguments of the signing call itself.
            records.push_back(elementRecord(*element, "", content, 0, PELTO_ANCHOR_BOTTOM_LEFT));
        }
    }
    // Taken after the last push_back, because adding a record could move the array and leave this
    // pointer behind.
    const PeltoFormFieldRecord* recs = slots > 0 ? records.data() : nullptr;
    const int count = static_cast<int>(records.size());
    const int showLayer = descriptor.isShowAdobeLayer() ? 1 : 0;

    if (sslActive_) {
        if (lib().SignPDFDocumentVisibleSSL2008 == nullptr) return ZV_STATUS_READER_FUNCTION;
        called = true;
        // The argument list differs from the store call below: the card handle stands after the
        // signer's name and a null pointer, while the store call has the certificate's index right
        // after the box height.
        return lib().SignPDFDocumentVisibleSSL2008(
            input.c_str(), output.c_str(), page, descriptor.getFormfieldAnchor(), descriptor.getFormfieldXOrigin(),
            descriptor.getFormfieldYOrigin(), descriptor.getFormfieldBoxWidth(), descriptor.getFormfieldBoxHeight(),
            nullptr, reason.c_str(), location.c_str(), signer.c_str(), nullptr, certificate.getSSLx509Cert(), handle,
            showLayer, backgroundPresent, backgroundPath.c_str(), recs, count, hash);
    }
    called = true;
    // The strings, the background path and the records are locals of this method, so the pointers
    // passed here hold only until it returns.
    return lib().SignPDFDocumentVisible2008(
        input.c_str(), output.c_str(), page, descriptor.getFormfieldAnchor(), descriptor.getFormfieldXOrigin(),
        descriptor.getFormfieldYOrigin(), descriptor.getFormfieldBoxWidth(), descriptor.getFormfieldBoxHeight(),
        certificate.getID(), nullptr, reason.c_str(), location.c_str(), signer.c_str(), nullptr, handle, showLayer,
        backgroundPresent, backgroundPath.c_str(), recs, count, hash);
}

// Writes a detached signature next to the input, so "a.pdf" gives "a.pdf.p7s". It uses the store
// call with the certificate's index and a null pointer in place of a session, and needs no
// descriptor.
CSignatureStatus CSignatureProvider::CreateDetachedSignature(const std::string& input,
                                                             const CCertificate* certificate)
{
    if (certificate == nullptr) return makeStatus(PELTO_E_CERT_NOT_FOUND);
    ZV_TRACE_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::CreateDetachedSignature("
                                                   << input << ", " << certificate->getUser()->getCommonName() << ")");
    const std::string output = input + ".p7s";
    const CSignatureStatus status =
        makeStatus(lib().SignDocumentDetached(input.c_str(), output.c_str(), certificate->getID(), nullptr));
    ZV_TRACE_INFO(loggers::SignatureProvider(),
                 "leaving CSignatureProvider::CreateDetachedSignature, result=" << status.getErrorDescription());
    return status;
}

bool CSignatureProvider::ConvertImage(const std::string& input, const std::string& output)
{
    ZV_TRACE_INFO(loggers::SignatureProvider(), "Entering CSignatureProvider::ConvertImage");
    const int code = lib().Image2Pdf(input.c_str(), output.c_str());
    ZV_TRACE_DEBUG(loggers::SignatureProvider(), "Image2Pdf returns " << code);
    // The library reports success with 0; its error code is only traced, and the caller just gets
    // false.
    return code == 0;
}

// Both the name and the content have to agree: the part after the last dot must be "pdf" and the
// file must begin with "%PDF", each in upper or lower case. "a.b.PDF" passes the name test, while
// a PDF called "scan.tmp" is refused.
bool CSignatureProvider::isPDFDocument(const std::string& file)
{
    const auto dot = file.rfind('.');
    const bool pdfName = dot != std::string::npos && strcasecmp(file.c_str() + dot + 1, "PDF") == 0;
    std::string head;
    if (!zv::platform::readLeading(file, 4, head)) return false;
    // A file shorter than four bytes gives a shorter head and is refused by the size check.
    return head.size() == 4 && strncasecmp(head.c_str(), "%PDF", 4) == 0 && pdfName;
}

bool CSignatureProvider::ConvertImage(int input, const std::string& output)
{
    zv::platform::DescriptorName name;
    std::string why;
    // Without a path for the open descriptor there is nothing the library could convert.
    if (!name.assign(input, &why)) {
        ZV_TRACE_ERROR(loggers::SignatureProvider(), "the open image has no name to convert by: " << why);
        return false;
    }
    return ConvertImage(name.path(), output);
}

// Gives the short name of a hash algorithm for its object identifier, for example "SHA256" for
// 2.16.840.1.101.3.4.2.1. The whole identifier has to match.
std::string CSignatureProvider::decodeHashAlgoOID(const std::string& oid)
{
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"1.3.14.3.2.26", "SHA1"},
        {"1.2.840.113549.2.5", "MD5"},
        {"1.3.36.3.2.1", "RIPEMD160"},
        {"2.16.840.1.101.3.4.2.1", "SHA256"},
        {"2.16.840.1.101.3.4.2.2", "SHA384"},
        {"2.16.840.1.101.3.4.2.3", "SHA512"},
    };
    for (const auto& [id, name] : kNames) {
        if (strcasecmp(oid.c_str(), id) == 0) return name;
    }
    // An unknown identifier is returned unchanged, so callers have to be ready for a dotted number
    // in place of a name.
    return oid;
}

// Turns the id from getContentId into the text to show. The case numbers have to stay equal to the
// ids of the placeholder table, as the compiler does not compare them.
std::string CSignatureProvider::decodeFormFieldEntry(int contentId, const std::string& content,
                                                     const CSignatureDescriptor* descriptor,
                                                     const CCertificate* certificate)
{
    // Without a certificate the ids 1 to 7 reach the default of the second switch, so the
    // placeholder text itself is returned. With one, ids that are not listed leave by the break
    // and are looked up below.
    if (certificate != nullptr) {
        switch (contentId) {
        case 1: return certificate->getUser()->getCommonName();
        case 2: return certificate->getSerialNumber();
        case 3: return certificate->getIssuer()->getCommonName();
        case 4: return certificate->getUser()->getOrganization();
        case 5: return certificate->getUser()->getOrganizationalUnit();
        case 6: return certificate->getUser()->getEmail();
        case 7: return certificate->getFingerprint();
        default: break;
        }
    }
    switch (contentId) {
    // The time of this call, not of the signature the library makes afterwards.
    case 10: return localTimeText("%d.%m.%Y %H:%M:%S");
    // Without a descriptor the reason and the location are empty, and the placeholder text is not
    // shown.
    case 11: return descriptor != nullptr ? descriptor->getReason() : std::string();
    case 12: return descriptor != nullptr ? descriptor->getLocation() : std::string();
    default: return content;
    }
}

// Adds the layout to the document as named form fields, without signing. Only the input path goes
// to the library; the output path and the session are not used. Returns 0 when there is nothing to
// add, otherwise the library's result.
int CSignatureProvider::processFormFields(const std::string& input, const std::string& /*output*/,
                                          const CSignatureDescriptor* descriptor, const CCertificate* certificate,
                                          const CSignSession* /*session*/, int page)
{
    if (descriptor == nullptr || descriptor->getFormfields() == nullptr) return 0;
    const CSignatureFormField& layout = *descriptor->getFormfields();
    const CSignatureFormFieldElement* background = layout.getBackground();
    // Past this line there is at least one record, so the library is not called with an empty
    // list.
    if (layout.getElementCount() == 0 && background == nullptr) return 0;

    // Taken once before the loops, so that all fields of this call share the same prefix even if
    // the clock moves on meanwhile. The field id added to it tells them apart.
    const std::string formName = "halvornform" + localTimeText("%Y%m%d%H%M%S");
    const int anchor = descriptor->getFormfieldAnchor();
    std::vector<PeltoFormFieldRecord> records;
    // Unlike in signPdf, the background is a record of its own here. It comes first in the list,
    // and its position stays 0.
    if (background != nullptr) {
        PeltoFormFieldRecord record{};
        record.kind = PELTO_FIELD_BACKGROUND;
        copyField(record.name, formName + background->getFieldId());
        copyField(record.content, background->getContent());
        record.page = page;
        record.anchor = anchor;
        record.width = background->getWidth();
        record.height = background->getHeight();
        record.textSize = 8;
        records.push_back(record);
    }
    int position = 0;
    for (auto* element = layout.getFirstElement(position); element != nullptr;
         element = layout.getNextElement(position)) {
        // Each element gets the caller's page and the descriptor's anchor, where signPdf uses
        // fixed values. The page is passed on as given, without the step from 1-based to 0-based
        // counting.
        records.push_back(elementRecord(*element, formName + element->getFieldId(),
                                        decodeFormFieldEntry(element->getContentId(), element->getContent(),
                                                             descriptor, certificate),
                                        page, anchor));
    }
    return lib().AddFormFields(input.c_str(), records.data(), static_cast<int>(records.size()), anchor,
                               descriptor->getFormfieldXOrigin(), descriptor->getFormfieldYOrigin(),
                               descriptor->getFormfieldBoxWidth(), descriptor->getFormfieldBoxHeight());
}

} // namespace peltoapi::core
