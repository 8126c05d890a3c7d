// The De-Mail message parser over any bytes: a message read as the middle
// range of junk + message + junk gives what it gives read alone, and below
// the header limit turning every bare LF into CR LF changes neither the
// header fields, nor the header data, nor the body's digest input. The
// list of all fields agrees with the map (the first field of a name is the
// map's), and the check of the fields gives the same verdict in a range.
//
// Input: a part of junk before, a part of junk after, then the message.

#include "FuzzSupport.h"

#include <peltodemail/DeMail.h>
#include <peltodemail/DeMailVerifier.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Recorder : public IMessageDigest {
public:
    void AddData(const unsigned char* data, int length) override
    {
        ZV_FUZZ_CHECK(length >= 0, "negative length given to the digest");
        input.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    void FinalDigest(unsigned char*) override { ZV_FUZZ_CHECK(false, "the caller's digest was finalised"); }
    void Reset() override { input.clear(); }
    void Transform() override {}
    std::string input;
};

struct Reading {
    std::map<std::string, std::string> headers;
    std::string headerData;
    std::string body;
    std::string fields;
    std::vector<std::string> allFields;
    std::string fieldVerdict;
};

Reading read(const std::string& bytes, long start, long end)
{
    DeMail mail(new std::istringstream(bytes, std::ios::in | std::ios::binary), start, end);
    Reading r;
    r.headers = mail.getHeaderMap();
    r.headerData = mail.getHeaderDataToHash();
    Recorder digest;
    mail.populateHeaderHash(&digest);
    ZV_FUZZ_CHECK(digest.input == r.headerData, "populateHeaderHash differs from the header data");
    mail.populateBodyHash(&digest);
    r.body = digest.input;
    ZV_FUZZ_CHECK(r.body.size() >= 2 && r.body.compare(r.body.size() - 2, 2, "\r\n") == 0,
                  "the body input does not end in CR LF");
    for (const auto& [key, raw] : r.headers) {
        // A field is cut at the header limit; only inserted CRs add to it.
        ZV_FUZZ_CHECK(raw.size() <= 2 * (DeMail::MAX_SUPPORTED_HEADER_LENGTH + 1), "a field longer than the limit");
        ZV_FUZZ_CHECK(mail.getHeader(key) == raw, "getHeader differs from the map");
    }
    r.allFields = mail.getHeaderFields();
    std::map<std::string, std::string> firsts;
    for (const auto& raw : r.allFields) firsts.emplace(DeMail::toLower(raw.substr(0, raw.find(':'))), raw);
    ZV_FUZZ_CHECK(firsts == r.headers, "the list of fields disagrees with the map");
    std::vector<std::string> errors;
    r.fieldVerdict = DeMailVerifier::validateHeaderFields(&mail, errors) ? "valid" : "invalid";
    ZV_FUZZ_CHECK((r.fieldVerdict == "valid") == errors.empty(), "a verdict without reasons, or reasons without one");
    for (const auto& error : errors) r.fieldVerdict += "\n" + error;
    r.fields = mail.getBodyHash() + '\n' + mail.getHashAlgorithm() + '\n' + mail.getSignerCertificate() + '\n' +
               mail.getSignatureOrHeaderHash() + '\n' + mail.getDeMailVersion() + '\n' + mail.getDeMailDate() +
               '\n' + (mail.getIsDeMail() ? "1" : "0") + (mail.getIsSigned() ? "1" : "0");
    return r;
}

std::string bareLfToCrLf(const std::string& text)
{
    std::string out;
    char previous = '\0';
    for (const char c : text) {
        if (c == '\n' && previous != '\r') out.push_back('\r');
        out.push_back(c);
        previous = c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zv::fuzz::InputReader input(data, size);
    const std::string before(input.part());
    const std::string after(input.part());
    const std::string message(input.rest());

    const Reading alone = read(message, -1, -1);
    const auto start = static_cast<long>(before.size());
    const Reading boxed = read(before + message + after, start, start + static_cast<long>(message.size()));
    ZV_FUZZ_CHECK(boxed.headers == alone.headers, "the header fields differ in a range");
    ZV_FUZZ_CHECK(boxed.headerData == alone.headerData, "the header data differs in a range");
    ZV_FUZZ_CHECK(boxed.body == alone.body, "the body differs in a range");
    ZV_FUZZ_CHECK(boxed.fields == alone.fields, "the integrity values differ in a range");
    ZV_FUZZ_CHECK(boxed.allFields == alone.allFields, "the list of fields differs in a range");
    ZV_FUZZ_CHECK(boxed.fieldVerdict == alone.fieldVerdict, "the check of the fields differs in a range");

    const std::string twin = bareLfToCrLf(message);
    if (static_cast<long>(twin.size()) <= DeMail::MAX_SUPPORTED_HEADER_LENGTH) {
        const Reading crlf = read(twin, -1, -1);
        ZV_FUZZ_CHECK(crlf.headers == alone.headers, "the header fields change with CR LF");
        ZV_FUZZ_CHECK(crlf.headerData == alone.headerData, "the header data changes with CR LF");
        ZV_FUZZ_CHECK(crlf.body == alone.body, "the body changes with CR LF");
    }
    return 0;
}
