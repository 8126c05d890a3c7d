// Signature checks through the signing layer, printing the XML report.

#include "Commands.h"
#include "Support.h"

#include <peltoapiext/InputDescriptor.h>
#include <peltoapiext/SignatureProvider.h>
#include <peltoapiext/VerificationDescriptor.h>
#include <peltoapiext/VerificationResult.h>
#include <peltoapiext/XMLErrorCodeResolver.h>
#include <zvplatform/files.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zvtool {
namespace {

constexpr const char* kUsageText = "usage: zvtool verify [--method N] [--model N] [--url URL] DOC [SIGFILE]\n"
                                   "       zvtool verify [--method N] [--model N] --tsr DOC REPLY\n";

enum class Kind { Pdf, Tiff, Other };

// What the document is, by its first bytes; nothing when it cannot be read.
std::optional<Kind> documentKind(const std::string& path)
{
    std::string head;
    if (!zv::platform::readLeading(path, 5, head)) return std::nullopt;
    if (head.starts_with("%PDF-")) return Kind::Pdf;
    // Classic TIFF ("II*\0", "MM\0*") and BigTIFF ("II+\0", "MM\0+").
    if (head.size() >= 4) {
        const std::string magic = head.substr(0, 4);
        if (magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4) ||
            magic == std::string("II+\0", 4) || magic == std::string("MM\0+", 4)) {
            return Kind::Tiff;
        }
    }
    return Kind::Other;
}

// The German catalogue of the application home, when it can be read: it
// gives fatal codes their message. It is read when the first code is looked
// up; a check whose signatures all hold looks up none.
class Catalogue final : public peltoapi::core::IErrorCodeResolver {
public:
    std::string getLanguage() const override { return read() ? catalogue_.getLanguage() : std::string(); }
    // Without the catalogue, what the signature provider gives without one.
    std::string getMessage(int code) const override { return read() ? catalogue_.getMessage(code) : std::string(); }
    int getSeverity(int code) const override { return read() ? catalogue_.getSeverity(code) : 3; }

private:
    bool read() const
    {
        if (!tried_) {
            tried_ = true;
            const std::filesystem::path file = catalogueFile();
            readable_ = !file.empty() && catalogue_.Initialize(file.string());
            if (!readable_) {
                std::fprintf(stderr, "zvtool verify: no error-code catalogue; messages come from the library\n");
            }
        }
        return readable_;
    }

    mutable peltoapi::core::XMLErrorCodeResolver catalogue_;
    mutable bool tried_ = false;
    mutable bool readable_ = false;
};

// The report's bytes as they are (ISO-8859-1), ending in a line feed.
void printReport(const std::string& report)
{
    std::fwrite(report.data(), 1, report.size(), stdout);
    if (report.empty() || report.back() != '\n') std::fputc('\n', stdout);
}

} // namespace

int cmdVerify(const Args& args)
{
    peltoapi::core::CVerificationDescriptor options;
    std::vector<std::string> files;
    bool timestampReply = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        int number = 0;
        if (a == "--tsr") {
            timestampReply = true;
        } else if (a == "--method" && hasValue && parseInt(args[i + 1], number)) {
            // A method with the CRL check asks for the revocation check
            // too, so that the report says the CRLs were consulted.
            using Options = peltoapi::core::CVerificationDescriptor;
            options.setVerificationMethod(number);
            if ((number & Options::kMethodCrl) != 0) {
                options.setVerificationObject(options.getVerificationObject() | Options::kObjectRevocation);
            }
            ++i;
        } else if (a == "--model" && hasValue && parseInt(args[i + 1], number)) {
            options.setVerificationModel(number);
            ++i;
        } else if (a == "--url" && hasValue) {
            options.setURL(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            std::fputs(kUsageText, stderr);
            return kUsage;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty() || files.size() > 2 || (timestampReply && files.size() != 2)) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }

    const std::string& doc = files[0];
    const auto kind = documentKind(doc);
    if (!kind) {
        std::fprintf(stderr, "zvtool verify: cannot read %s\n", doc.c_str());
        return kFailed;
    }

    Catalogue catalogue;
    peltoapi::core::CSignatureProvider provider;
    provider.AttachErrorCodeResolver(&catalogue);

    if (files.size() == 2) {
        const peltoapi::core::CInputDescriptor input(doc, files[1]);
        auto result = timestampReply ? provider.CheckTSR(&input, &options)
                                     : provider.CheckDetachedSignature(&input, &options);
        printReport(result->toXML());
        return result->getResult() != peltoapi::core::kOutcomeInvalid ? kOk : kFailed;
    }

    if (*kind == Kind::Other) {
        const peltoapi::core::CInputDescriptor input(doc);
        auto result = provider.CheckEnvelopedSignature(&input, &options);
        printReport(result->toXML());
        return result->getResult() != peltoapi::core::kOutcomeInvalid ? kOk : kFailed;
    }

    peltoapi::core::CInputDescriptor input(doc);
    if (*kind == Kind::Tiff) input.setFileType(peltoapi::core::CInputDescriptor::kTiff);
    auto result = *kind == Kind::Tiff ? provider.CheckEmbeddedTiffSignatures(&input, &options, -1, nullptr)
                                      : provider.CheckEmbeddedSignatures(&input, &options, -1, nullptr);
    printReport(result->toXML());
    if (result->getSignatureCount() == 0) {
        // A document without a checked signature is not a valid one.
        const int count = provider.GetSignatureCount(&input);
        if (count < 0) {
            std::fprintf(stderr, "zvtool verify: the signatures of %s cannot be counted: %d %s\n", doc.c_str(), count,
                         provider.getErrorMessage(count).c_str());
        } else {
            std::fprintf(stderr, "zvtool verify: %s holds no signature\n", doc.c_str());
        }
        return kFailed;
    }
    return result->isValid() ? kOk : kFailed;
}

} // namespace zvtool
