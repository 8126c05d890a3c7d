#include "Commands.h"
#include "Support.h"

#include <OpenSslDigest.h>
#include <peltodemail/CBase64.h>
#include <peltodemail/DeMail.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zvtool {

namespace {

bool writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zvtool demail: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string sha256Base64(const std::string& bytes)
{
    OpenSslDigest digest("SHA256");
    digest.AddData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    std::vector<unsigned char> value(static_cast<std::size_t>(digest.size()));
    digest.FinalDigest(value.data());
    return CBase64::encode(value.data(), static_cast<int>(value.size()));
}

// Keeps what the reader feeds it, so that the digest input can be written
// out as well as hashed.
class Recorder : public IMessageDigest {
public:
    void AddData(const unsigned char* data, int length) override
    {
        bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    void FinalDigest(unsigned char*) override {}
    void Reset() override { bytes.clear(); }
    void Transform() override {}
    std::string bytes;
};

} // namespace

int cmdDemail(const Args& args)
{
    int start = -1;
    int end = -1;
    if ((args.size() != 2 && args.size() != 4) ||
        (args.size() == 4 && (!parseInt(args[2], start) || !parseInt(args[3], end)))) {
        std::fprintf(stderr, "usage: zvtool demail FILE OUTDIR [START END]\n");
        return kUsage;
    }
    auto stream = std::make_unique<std::ifstream>(args[0], std::ios::in | std::ios::binary);
    if (!stream->is_open()) {
        std::fprintf(stderr, "zvtool demail: cannot open %s\n", args[0].c_str());
        return kFailed;
    }
    DeMail mail(stream.release(), start, end);
    const std::filesystem::path out = args[1];

    Recorder header;
    mail.populateHeaderHash(&header);
    Recorder body;
    mail.populateBodyHash(&body);
    OpenSslDigest bodyDigest("SHA256");
    mail.populateBodyHash(&bodyDigest);
    std::vector<unsigned char> bodyValue(static_cast<std::size_t>(bodyDigest.size()));
    bodyDigest.FinalDigest(bodyValue.data());

    if (!writeBytes(out / "header-data", header.bytes) || !writeBytes(out / "body-input", body.bytes) ||
        !writeBytes(out / "cert.der", CBase64::decode(mail.getSignerCertificate())) ||
        !writeBytes(out / "b.bin", CBase64::decode(mail.getSignatureOrHeaderHash()))) {
        return kFailed;
    }
    std::printf("de-mail: %s\nsigned: %s\nalgorithm: %s\nversion: %s\nbh: %s\nbody-sha256: %s\n"
                "header-sha256: %s\n",
                mail.getIsDeMail() ? "yes" : "no", mail.getIsSigned() ? "yes" : "no",
                mail.getHashAlgorithm().c_str(), mail.getDeMailVersion().c_str(), mail.getBodyHash().c_str(),
                CBase64::encode(bodyValue.data(), static_cast<int>(bodyValue.size())).c_str(),
                sha256Base64(header.bytes).c_str());
    return kOk;
}

} // namespace zvtool
