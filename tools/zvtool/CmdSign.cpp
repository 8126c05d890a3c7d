// Signing through the layer with the descriptor an engine prepares for a
// signature mode, and the layer's PDF signature with a time stamp in three
// steps.

#include "Commands.h"
#include "Source.h"
#include "Support.h"

#include <peltoapiext/SignatureDescriptor.h>
#include <peltoapiext/SignatureFormField.h>
#include <peltoapiext/SignatureProvider.h>
#include <peltoapiext/XMLErrorCodeResolver.h>
#include <zorvalis/config/entities/LogoConfiguration.h>

#include <zvplatform/layout.h>
#include <zvplatform/protection.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zvtool {

namespace {

// A signature mode as the engines act on it: the properties of the PDF
// descriptor, whether it is time-stamped, and whether the input is an
// image converted to PDF first and then signed as `--pdf-mode` says.
struct Mode {
    int mode;
    int properties;
    bool timestamped;
    bool convertsImage;
};

constexpr Mode kModes[] = {{10, 0, false, false}, {11, 8, false, false}, {20, 1, false, false},
                           {21, 5, true, false},  {22, 3, false, false}, {23, 7, true, false},
                           {40, 0, false, true},  {50, 16, true, false}, {70, 64, false, false},
                           {71, 68, true, false}};

// The PDF mode an image is signed with when `--pdf-mode` is not given.
constexpr int kDefaultPdfMode = 20;

// The entry of `mode`; null for a mode this driver cannot sign with.
const Mode* findMode(int mode)
{
    for (const Mode& m : kModes) {
        if (m.mode == mode) return &m;
    }
    return nullptr;
}

// What the signing and time-stamp commands print of a status; the exit code.
int report(const peltoapi::core::CSignatureStatus& status)
{
    std::printf("code: %d\nseverity: %d\nmessage: %s\n", status.getErrorCode(), status.getSeverity(),
                status.getErrorDescription().c_str());
    return status.wasSuccesful() ? kOk : kFailed;
}

// The error-code catalogue the station attaches; false (said on stderr)
// when it cannot be read.
bool loadCatalogue(peltoapi::core::XMLErrorCodeResolver& catalogue, const char* command)
{
    const auto file = catalogueFile();
    if (file.empty() || !catalogue.Initialize(file.string())) {
        std::fprintf(stderr, "zvtool %s: the error-code catalogue cannot be read\n", command);
        return false;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: zvtool sign [--reader N --pin-stdin] --cert SERIAL --mode MODE [--digest N] "
                         "[--reason R] [--location L] [--tsa URL] [--layout FILE] [--page N|last] [--anchor 0-4] "
                         "[--x X] [--y Y] IN OUT\n"
                         "       zvtool sign --mode 40 [--pdf-mode 20|21|22|23] ... IN OUT\n"
                         "       zvtool sign [--reader N] --mode 50 --tsa URL [--digest N] IN OUT\n");
    return kUsage;
}

// Where a visible signature goes: the page (from 1; 0 for the last one)
// and the anchor with its x and y.
struct Position {
    int page = 1;
    int anchor = 1;
    int x = 50;
    int y = 50;
};

// Gives a visible descriptor its layout from the appearance file, as the
// engines do; without a usable file the signature stays invisible.
void addLayout(peltoapi::core::CSignatureDescriptor& descriptor, const std::string& layoutFile,
               const Position& position)
{
    Zorvalis::Configuration::CLogoConfiguration appearance;
    if (!appearance.loadConfig(layoutFile)) {
        std::fprintf(stderr, "zvtool sign: the appearance file %s cannot be used: signing invisibly\n",
                     layoutFile.c_str());
        return;
    }
    auto layout = std::make_unique<peltoapi::core::CSignatureFormField>();
    appearance.buildSignatureFormField(layout.get());
    descriptor.setFormfields(std::move(layout));
    descriptor.setFormfieldOrigin(position.anchor, position.x, position.y, appearance.getWidth(),
                                  appearance.getHeight());
    if (position.page == 0) {
        descriptor.setFormfieldPage(peltoapi::core::LastPage, 0);
    } else {
        descriptor.setFormfieldPage(peltoapi::core::PageInPageNumber, position.page);
    }
}

// The certificate of a signing command and its session: a store
// certificate, or with --reader a card certificate whose PIN is the first
// line of standard input.
struct Signer {
    std::unique_ptr<peltoapi::core::CCertificate> cert;
    std::unique_ptr<peltoapi::core::CSignSession> session;
};

// False (said on stderr) when the certificate is not found or, on a card,
// its session does not open.
bool openSigner(peltoapi::core::CSignatureProvider& provider, const std::string& serial, bool card,
                const char* command, Signer& signer)
{
    std::string pin = card ? readPinLine() : std::string();
    signer.cert = provider.GetCertificate(serial);
    if (!signer.cert) {
        zv::platform::wipe(pin);
        std::fprintf(stderr, "%s\n", notFoundText(command, serial, card ? provider.getSSLReaderID() : -1).c_str());
        return false;
    }
    signer.session = provider.OpenSignSession(signer.cert.get(), pin);
    zv::platform::wipe(pin);
    if (card && !signer.session->isSessionOpen()) {
        std::fprintf(stderr, "zvtool %s: no session opens on the card certificate %s\n", command, serial.c_str());
        return false;
    }
    return true;
}

} // namespace

int cmdSign(const Args& arguments)
{
    Args args = arguments;
    int reader = -1;
    if (!takeReader(args, &reader)) return usage();
    bool pinFromStdin = false;
    std::string serial, reason, location, tsa, layoutFile;
    Position position;
    int mode = -1;
    int pdfMode = kDefaultPdfMode;
    int digest = 1;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--pin-stdin") {
            pinFromStdin = true;
        } else if (a == "--cert" && hasValue) {
            serial = args[++i];
        } else if (a == "--mode" && hasValue) {
            if (!parseInt(args[++i], mode)) return usage();
        } else if (a == "--pdf-mode" && hasValue) {
            if (!parseInt(args[++i], pdfMode) || pdfMode < 20 || pdfMode > 23) return usage();
        } else if (a == "--digest" && hasValue) {
            if (!parseInt(args[++i], digest) || digest < 0 || digest > 4) return usage();
        } else if (a == "--reason" && hasValue) {
            reason = args[++i];
        } else if (a == "--location" && hasValue) {
            location = args[++i];
        } else if (a == "--tsa" && hasValue) {
            tsa = args[++i];
        } else if (a == "--layout" && hasValue) {
            layoutFile = args[++i];
        } else if (a == "--page" && hasValue) {
            const std::string& page = args[++i];
            if (page == "last") {
                position.page = 0;
            } else if (!parseInt(page, position.page) || position.page < 1) {
                return usage();
            }
        } else if (a == "--anchor" && hasValue) {
            if (!parseInt(args[++i], position.anchor)) return usage();
        } else if (a == "--x" && hasValue) {
            if (!parseInt(args[++i], position.x)) return usage();
        } else if (a == "--y" && hasValue) {
            if (!parseInt(args[++i], position.y)) return usage();
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage();
        } else {
            files.push_back(a);
        }
    }
    const Mode* chosen = findMode(mode);
    if (files.size() != 2 || chosen == nullptr) return usage();
    // An image converted to PDF is signed as its PDF mode says.
    const bool image = chosen->convertsImage;
    if (image) {
        chosen = findMode(pdfMode);
        mode = pdfMode;
        if (chosen == nullptr || chosen->convertsImage) return usage();
    }
    const int properties = chosen->properties;
    bool timestamped = chosen->timestamped;
    const bool timestampOnly = properties == peltoapi::core::CSignatureDescriptor::kTimestampOnly;
    // A time stamp of a file needs the service, no certificate (and no
    // PIN); a card signature needs a PIN.
    if (timestampOnly ? tsa.empty() || pinFromStdin : serial.empty()) return usage();
    if (!timestampOnly && (reader >= 0) != pinFromStdin) return usage();

    peltoapi::core::XMLErrorCodeResolver catalogue;
    if (!loadCatalogue(catalogue, "sign")) return kFailed;
    peltoapi::core::CSignatureProvider provider;
    provider.AttachErrorCodeResolver(&catalogue);
    provider.setSignHashAlgo(digest);
    if (!useSource(provider, reader, "sign")) return kFailed;
    if (timestampOnly) {
        // As the engines hand every time-stamp-only request on.
        peltoapi::core::CSignatureDescriptor descriptor;
        descriptor.setProperties(properties);
        descriptor.setSignatureHashAlgo(digest);
        descriptor.setTimestampURL(tsa);
        return report(provider.TimestampDocument(files[0], files[1], &descriptor));
    }

    Signer signer;
    if (!openSigner(provider, serial, reader >= 0, "sign", signer)) return kFailed;
    peltoapi::core::CSignatureDescriptor descriptor;
    descriptor.setProperties(properties);
    descriptor.setSignatureHashAlgo(digest);
    descriptor.setReason(reason);
    descriptor.setLocation(location);
    // The CMS signatures carry a signature time stamp when an address is
    // given: the time-stamped bit on the engines' descriptor of the mode.
    if ((mode == 10 || mode == 11) && !tsa.empty()) {
        timestamped = true;
        descriptor.setProperties(properties | peltoapi::core::CSignatureDescriptor::kTimestamped);
    }
    if (timestamped) descriptor.setTimestampURL(tsa);
    if (descriptor.isVisibleSignature()) {
        if (layoutFile.empty()) {
            const auto home = zv::platform::applicationHome(reinterpret_cast<const void*>(&cmdSign));
            if (!home.empty()) layoutFile = (home / "zvlogo.xml").string();
        }
        addLayout(descriptor, layoutFile, position);
    }

    // The converted image lives beside the output, under a hidden name, until
    // it is signed.
    struct Scratch {
        std::string path;
        ~Scratch()
        {
            if (!path.empty()) std::remove(path.c_str());
        }
    } converted;
    std::string input = files[0];
    if (image) {
        const std::filesystem::path out(files[1]);
        converted.path = (out.parent_path() / ("." + out.filename().string() + ".image.pdf")).string();
        if (!provider.ConvertImage(input, converted.path)) {
            std::fprintf(stderr, "zvtool sign: %s cannot be converted to PDF\n", input.c_str());
            return kFailed;
        }
        input = converted.path;
    }
    const auto status = provider.SignDocument(input, files[1], &descriptor, signer.cert.get(), signer.session.get());
    provider.CloseSignSession(std::move(signer.session));
    return report(status);
}

int cmdTimestampPdf(const Args& arguments)
{
    const auto usageText = [] {
        std::fprintf(stderr, "usage: zvtool timestamp-pdf [--reader N --pin-stdin] --cert SERIAL --tsa URL "
                             "[--digest N] [--reason R] [--location L] IN OUT\n");
        return kUsage;
    };
    Args args = arguments;
    int reader = -1;
    if (!takeReader(args, &reader)) return usageText();
    bool pinFromStdin = false;
    std::string serial, tsa, reason, location;
    int digest = 1;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--pin-stdin") {
            pinFromStdin = true;
        } else if (a == "--cert" && hasValue) {
            serial = args[++i];
        } else if (a == "--tsa" && hasValue) {
            tsa = args[++i];
        } else if (a == "--digest" && hasValue) {
            // Any number: the layer itself refuses those it cannot stamp.
            if (!parseInt(args[++i], digest)) return usageText();
        } else if (a == "--reason" && hasValue) {
            reason = args[++i];
        } else if (a == "--location" && hasValue) {
            location = args[++i];
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usageText();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2 || serial.empty() || tsa.empty() || (reader >= 0) != pinFromStdin) return usageText();

    peltoapi::core::XMLErrorCodeResolver catalogue;
    if (!loadCatalogue(catalogue, "timestamp-pdf")) return kFailed;
    peltoapi::core::CSignatureProvider provider;
    provider.AttachErrorCodeResolver(&catalogue);
    if (!useSource(provider, reader, "timestamp-pdf")) return kFailed;
    // The store key is unlocked by the call itself; a card key needs its
    // session.
    Signer signer;
    if (reader >= 0) {
        if (!openSigner(provider, serial, true, "timestamp-pdf", signer)) return kFailed;
    } else {
        signer.cert = provider.GetCertificate(serial);
        if (!signer.cert) {
            std::fprintf(stderr, "zvtool timestamp-pdf: no certificate with serial %s\n", serial.c_str());
            return kFailed;
        }
    }
    peltoapi::core::CSignatureDescriptor descriptor;
    descriptor.setProperties(peltoapi::core::CSignatureDescriptor::kPdfEmbedded |
                             peltoapi::core::CSignatureDescriptor::kTimestamped);
    descriptor.setSignatureHashAlgo(digest);
    descriptor.setReason(reason);
    descriptor.setLocation(location);
    descriptor.setTimestampURL(tsa);
    const auto status =
        provider.TimestampDocument(files[0], files[1], &descriptor, signer.cert.get(), signer.session.get());
    if (signer.session) provider.CloseSignSession(std::move(signer.session));
    return report(status);
}

} // namespace zvtool

namespace zvtool {

// The conversion that the engines run before they sign an image as a PDF,
// through the layer as they call it.
int cmdImage2Pdf(const Args& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zvtool image2pdf IN OUT\n");
        return kUsage;
    }
    peltoapi::core::CSignatureProvider provider;
    if (!provider.ConvertImage(args[0], args[1])) {
        std::fprintf(stderr, "zvtool image2pdf: %s cannot be converted into %s\n", args[0].c_str(), args[1].c_str());
        return kFailed;
    }
    return kOk;
}

} // namespace zvtool
