/*
 * Finds the folder of the certificate store, lists the certificates in it that come with a key
 * container, and reads one certificate file as DER bytes. The folder is settled by the first
 * source that names one: environment, configuration file, then the user's data folder. Listing
 * goes by file names and types alone; contents are looked at only when a certificate is read,
 * where both binary and PEM files are accepted.
 */
#include "zvplatform/certstore.h"

#include "zvplatform/base64.h"
#include "zvplatform/files.h"
#include "zvplatform/ini.h"
#include "zvplatform/layout.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace zv::platform {

namespace {

// A variable set to the empty string counts as unset, so callers need only test for an empty path.
std::filesystem::path fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    return value;
}

bool isRegularFile(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The Base64 body between "-----BEGIN <label>-----" and its END line.
std::optional<std::string> pemBody(std::string_view text, std::string_view label)
{
    // The dashes are part of the search text, so the label "CERTIFICATE" does not match a "TRUSTED
    // CERTIFICATE" line.
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    const auto b = text.find(begin);
    if (b == std::string_view::npos) return std::nullopt;
    const auto bodyStart = b + begin.size();
    const auto e = text.find(end, bodyStart);
    if (e == std::string_view::npos) return std::nullopt;
    std::string body;
    for (char c : text.substr(bodyStart, e - bodyStart)) {
        // base64Decode refuses white space, so line breaks and blanks must go first.
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body += c;
    }
    return body;
}

} // namespace

std::filesystem::path peltoapiConfFile()
{
    if (auto env = fromEnvironment("PELTOAPI_CONF"); !env.empty()) return env;
    const auto dir = makerConfigDir();
    return dir.empty() ? std::filesystem::path() : dir / "peltoapi.conf";
}

// A configuration file that does not load, or has no folder value or an empty one, is no error:
// the default below the data home applies. The result is empty when that is unknown too.
std::filesystem::path certStoreFolder()
{
    if (auto env = fromEnvironment("PELTOAPI_STORE"); !env.empty()) return env;
    const auto conf = peltoapiConfFile();
    if (!conf.empty()) {
        if (auto ini = IniFile::load(conf)) {
            if (auto folder = ini->getString("store", "folder"); folder && !folder->empty()) {
                return *folder;
            }
        }
    }
    const auto data = xdgDataHome();
    return data.empty() ? std::filesystem::path() : data / "halvorn" / "certstore";
}

std::vector<StoreCertificate> listCertStore(const std::filesystem::path& folder)
{
    std::vector<StoreCertificate> result;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened gives an empty list, the same as an empty
    // store.
    if (ec) return result;
    for (const auto& entry : it) {
        const auto& path = entry.path();
        const std::string file = path.filename().string();
        if (file.empty() || file[0] == '.' || path.extension() != ".crt") continue;
        if (!isRegularFile(path)) continue;
        StoreCertificate cert;
        cert.name = path.stem().string();
        cert.crt = path;
        cert.p12 = folder / (cert.name + ".p12");
        cert.pinFile = folder / (cert.name + ".p12.pin");
        // Only pairs are listed: "a.crt" without "a.p12" beside it is skipped. The PIN file's path
        // is filled in without checking that the file exists.
        if (!isRegularFile(cert.p12)) continue;
        result.push_back(std::move(cert));
    }
    // Directory order is unspecified; sorting by name makes the result repeatable.
    std::sort(result.begin(), result.end(),
              [](const StoreCertificate& a, const StoreCertificate& b) { return a.name < b.name; });
    return result;
}

std::optional<std::vector<std::uint8_t>> readCertificateDer(const std::filesystem::path& file,
                                                            std::string* error)
{
    // A certificate is a few KiB; a chain in one PEM file some more.
    constexpr std::size_t kMaxCertificateFile = 1u << 20;
    std::string content;
    if (!readFile(file, kMaxCertificateFile, content, error)) return std::nullopt;
    // DER: a SEQUENCE with a long-form length.
    if (content.size() > 4 && static_cast<unsigned char>(content[0]) == 0x30 &&
        static_cast<unsigned char>(content[1]) >= 0x81) {
        // The second byte matters because 0x30 is also the character '0': ASCII text after it
        // stays below 0x80 and goes on to the PEM search.
        return std::vector<std::uint8_t>(content.begin(), content.end());
    }
    for (std::string_view label : {"CERTIFICATE", "TRUSTED CERTIFICATE", "X509 CERTIFICATE"}) {
        // The order of the labels decides, not the position in the file; of several blocks with
        // one label, the first is taken.
        const auto begin = content.find("-----BEGIN " + std::string(label) + "-----");
        if (begin == std::string::npos) continue;
        if (auto body = pemBody(content, label)) {
            if (auto der = base64Decode(*body)) return der;
        }
        if (error != nullptr) *error = "'" + file.string() + "' holds a damaged PEM block";
        // A block that was begun but lacks its END line or does not decode ends the search; later
        // labels are not tried.
        return std::nullopt;
    }
    if (error != nullptr) *error = "'" + file.string() + "' holds no certificate";
    return std::nullopt;
}

} // namespace zv::platform
