// A main signing library for the tests of the signature checks. It exports
// every name of the main library; the check, count and field functions
// answer what the checked file itself scripts, everything else answers
// PELTO_E_NOT_SUPPORTED.
//
// Script lines start with '@' anywhere in the file (the rest of the file is
// ignored, so a script can follow a "%PDF-" header):
//   @count N                number of signatures (both count functions)
//   @S status CODE          status of the check of signature S (decimal or
//                           0x hex; S = -1 for the single-signature checks)
//   @S desc TEXT            its description, the rest of the line verbatim;
//                           "$ARGS" becomes "object=.. method=.. model=..
//                           url=.." as the call received them
//   @S NAME|REASON|LOCATION|DATE TEXT      a field of PDF signature S
//   @S cert.KEY TEXT        a field of the signer's certificate
//   @S untouched KEY        the field call for KEY (or cert.KEY) writes
//                           nothing at all into the caller's buffer
//   @S throw check|cert.KEY the call throws
// A signature without a status line answers PELTO_E_INDEX_RANGE; a file that
// cannot be read answers PELTO_E_INPUT_OPEN.

#include "peltoapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Answers signature checks, counts and field queries from script lines in the very file being
// checked. Each such call parses the file anew through readScript, finds the entry for its
// signature number and lets check, field or count turn it into a return code and text. Nothing is
// kept between calls, so a test can rewrite the file and the next call sees the change. The
// exported functions only choose the file, number and key; the remaining ones give fixed answers
// and mostly empty their outputs.
struct Signature {
    // Optional so that a missing status line differs from a scripted status of 0.
    std::optional<int> status;
    std::string desc;
    // A repeated line for the same key replaces the earlier text.
    std::map<std::string, std::string> fields; // "NAME", "cert.USER", ...
    // Used as a set, like throws: only the presence of a key is tested, its bool is not read.
    std::map<std::string, bool> untouched;
    std::map<std::string, bool> throws; // "check", "cert.KEY"
};

// readable separates a file that could not be opened from one without script lines; the two lead
// to different error codes.
struct Script {
    bool readable = false;
    // Independent of the signatures below: "@count 3" may stand next to lines for signature 1
    // alone.
    std::optional<int> count;
    std::map<int, Signature> signatures;
};

// Lenient by design of its loop: lines that do not fit are skipped and no error is reported, so a
// NULL or unopenable file is the one case that leaves readable false.
Script readScript(const char* file)
{
    Script script;
    if (file == nullptr) return script;
    std::ifstream in(file, std::ios::binary);
    if (!in) return script;
    script.readable = true;
    std::string line;
    while (std::getline(in, line)) {
        // The first '@' is the marker, so text before it is dropped and a later one, as in "@1
        // desc a@b", stays in the value.
        const auto at = line.find('@');
        if (at == std::string::npos) continue;
        line = line.substr(at + 1);
        // Binary mode can leave the '\r' of a CRLF line, which would otherwise end up in the last
        // value. The empty test is needed because back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto sp1 = line.find(' ');
        if (sp1 == std::string::npos) continue;
        const std::string first = line.substr(0, sp1);
        if (first == "count") {
            // Base 0 accepts decimal and 0x hex, but also reads a leading 0 as octal: "010" is 8.
            script.count = static_cast<int>(std::strtol(line.c_str() + sp1 + 1, nullptr, 0));
            // Without this the word "count" would go on to be parsed as a signature number and
            // create an entry 0.
            continue;
        }
        // Text that is not a number gives 0, so a stray '@' followed by words lands under
        // signature 0.
        const int number = static_cast<int>(std::strtol(first.c_str(), nullptr, 10));
        const auto sp2 = line.find(' ', sp1 + 1);
        // For "1 desc Two words" sp1 is 1 and sp2 is 6, which gives the key "desc" and the value
        // "Two words". Without a second space the value is empty, so "@1 NAME" scripts an empty
        // name.
        const std::string key = line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
        const std::string value = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
        // Creates the entry on first use, so a line of any kind makes the signature exist for
        // field, even without a status.
        Signature& s = script.signatures[number];
        if (key == "status") {
            // Goes through unsigned so that hex codes above INT_MAX keep their bits: 0xFFFFFFFF
            // becomes -1. A status line without a value stores 0 and counts as having a status.
            s.status = static_cast<int>(static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 0)));
            if (!value.empty() && value[0] == '-') s.status = static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
        } else if (key == "desc") {
            s.desc = value;
        } else if (key == "untouched") {
            s.untouched[value] = true;
        } else if (key == "throw") {
            s.throws[value] = true;
        } else {
            // A misspelt command ends up here as a field: "@1 stat 0" sets no status, and the
            // check then answers PELTO_E_INDEX_RANGE.
            s.fields[key] = value;
        }
    }
    return script;
}

// Cuts the text to fit and always terminates it when there is a buffer; capacity must be at least
// 1, since capacity - 1 would wrap. With a NULL buffer it returns early and leaves *len alone.
void writeText(char* buf, std::size_t capacity, const std::string& text, int* len)
{
    if (buf == nullptr) return;
    // With capacity 8 a text of 7 characters fits whole, and one of 8 is cut to 7 to leave room
    // for the terminator.
    const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    if (len != nullptr) *len = static_cast<int>(n);
}

// Decides in a fixed order: unreadable file, then unknown signature or no status, then scripted
// throw, then the scripted answer.
int check(const char* file, int n, int object, int method, const char* url, char* desc, int model)
{
    const Script script = readScript(file);
    if (!script.readable) {
        // The description is a fixed literal, not built from the code returned below it.
        writeText(desc, PELTO_DESCRIPTION_CAPACITY, "-3020: Datei kann nicht gelesen werden", nullptr);
        return PELTO_E_INPUT_OPEN;
    }
    const auto it = script.signatures.find(n);
    // An entry with fields only, such as "@2 NAME Ann", fails the check here although field still
    // answers for it.
    if (it == script.signatures.end() || !it->second.status) {
        writeText(desc, PELTO_DESCRIPTION_CAPACITY, "-3032: Unterschrift " + std::to_string(n) + " gibt es nicht",
                  nullptr);
        return PELTO_E_INDEX_RANGE;
    }
    const Signature& s = it->second;
    // Reached only when the signature also has a status line. The exception leaves desc unwritten.
    if (s.throws.count("check") != 0) throw std::runtime_error("scripted failure of the check");
    std::string text = s.desc;
    const auto args = text.find("$ARGS");
    // Only the first "$ARGS" is replaced; 5 is its length.
    if (args != std::string::npos) {
        // A long url is cut by this buffer, so the echoed arguments take up at most 511
        // characters.
        char echo[512];
        std::snprintf(echo, sizeof echo, "object=%d method=%d model=%d url=%s", object, method, model,
                      url != nullptr ? url : "(null)");
        text.replace(args, 5, echo);
    }
    writeText(desc, PELTO_DESCRIPTION_CAPACITY, text, nullptr);
    return *s.status;
}

// Needs no status line. A key that is not scripted gives an empty text and PELTO_OK, so a misspelt
// key in a script does not show up as an error.
int field(const char* file, int n, const std::string& key, char* buf, int* len)
{
    const Script script = readScript(file);
    if (!script.readable) {
        writeText(buf, PELTO_SIGFIELD_CAPACITY, "", len);
        return PELTO_E_INPUT_OPEN;
    }
    const auto it = script.signatures.find(n);
    if (it == script.signatures.end()) {
        writeText(buf, PELTO_SIGFIELD_CAPACITY, "", len);
        return PELTO_E_INDEX_RANGE;
    }
    const Signature& s = it->second;
    // Tested before untouched, so a key with both lines throws. It works for plain keys such as
    // NAME too.
    if (s.throws.count(key) != 0) throw std::runtime_error("scripted failure of " + key);
    // Reports success while the buffer and *len keep the caller's values, which shows whether the
    // caller had initialised them.
    if (s.untouched.count(key) != 0) return PELTO_OK;
    const auto value = s.fields.find(key);
    writeText(buf, PELTO_SIGFIELD_CAPACITY, value != s.fields.end() ? value->second : std::string(), len);
    return PELTO_OK;
}

// Without a count line the answer is 0, even if the script describes signatures; their entries are
// not counted.
int count(const char* file)
{
    const Script script = readScript(file);
    if (!script.readable) return PELTO_E_INPUT_OPEN;
    return script.count.value_or(0);
}

int notSupported() { return PELTO_E_NOT_SUPPORTED; }

// Unlike writeText it sets *len even when buf is NULL, which the functions with binary output
// below rely on.
void empty(char* buf, int* len)
{
    if (buf != nullptr) buf[0] = '\0';
    if (len != nullptr) *len = 0;
}

} // namespace

extern "C" {

// --- scripted ------------------------------------------------------------------

int CheckDetachedSignatureExt(const char*, const char* sigFile, int object, int method, const char* url,
                              char* desc, int model)
{
    // The script is read from the signature file; the first path, for the signed content, is
    // ignored.
    return check(sigFile, -1, object, method, url, desc, model);
}

int CheckEnvelopedSignatureExt(const char* file, int object, int method, const char* url, char* desc, int model)
{
    return check(file, -1, object, method, url, desc, model);
}

int CheckTsrExt(const char*, const char* replyFile, int object, int method, const char* url, char* desc,
                int model)
{
    // As with detached signatures, the reply file carries the script and its entry is number -1.
    return check(replyFile, -1, object, method, url, desc, model);
}

int CheckSignatureExt(const char* file, int n, int object, int method, const char* url, char* desc, int model)
{
    return check(file, n, object, method, url, desc, model);
}

int CheckTiffSignature(const char* file, int n, int object, int method, const char* url, char* desc, int model)
{
    // Uses the same entries as the PDF check, so one script cannot give different answers for the
    // two.
    return check(file, n, object, method, url, desc, model);
}

int GetNumSignature(const char* file) { return count(file); }
int GetTiffSignatureCount(const char* file) { return count(file); }

int GetSignatureField(const char* file, int n, const char* key, char* buf, int* len)
{
    // The key becomes a std::string and so must not be NULL.
    return field(file, n, key, buf, len);
}

int GetSignatureCertField(const char* file, int n, const char* key, char* buf, int* len)
{
    // The prefix keeps certificate fields apart from signature fields: "USER" looks up
    // "cert.USER".
    return field(file, n, std::string("cert.") + key, buf, len);
}

int GetTsrCertField(const char* replyFile, int n, const char* key, char* buf, int* len)
{
    // Uses the number the caller passes, whereas CheckTsrExt always reads entry -1; the script
    // needs its cert lines under the caller's number.
    return field(replyFile, n, std::string("cert.") + key, buf, len);
}

char* GetPeltoAPIVersion(char* buf)
{
    writeText(buf, PELTO_VERSION_CAPACITY, "scripted fake peltoapi", nullptr);
    return buf;
}

// --- not supported ---------------------------------------------------------------

int GetAPIFeatures(void) { return 0; }
// The session openers signal failure with a null handle, as their return type has no room for an
// error code.
PELTO_SESSION OpenSignSession(int) { return nullptr; }
PELTO_SESSION OpenSignSessionWithPIN(int, const char*) { return nullptr; }
PELTO_SESSION OpenSignSessionWithPINEx(int, int) { return nullptr; }
PELTO_SESSION OpenSignSessionEx(int, int, void*) { return nullptr; }
int CloseSignSession(PELTO_SESSION) { return PELTO_E_NO_SESSION; }
int SignPDFDocument(const char*, const char*, int, const char*, const char*, const char*, PELTO_SESSION)
{
    return notSupported();
}
int SignDocumentDetached(const char*, const char*, int, void*) { return notSupported(); }
int SignPDFDocumentVisible(const char*, const char*, int, int, int, int, int, int, int, const char*, const char*,
                           const char*, PELTO_SESSION)
{
    return notSupported();
}
int SignPDFDocumentVisible2008(const char*, const char*, int, int, int, int, int, int, int, void*, const char*,
                               const char*, const char*, void*, PELTO_SESSION, int, int, const char*,
                               const PeltoFormFieldRecord*, int, int)
{
    return notSupported();
}
int SignDocumentDetached2008(const char*, const char*, int, PELTO_SESSION, int) { return notSupported(); }
int SignPDFDocument2008(const char*, const char*, int, const char*, const char*, const char*, void*,
                        PELTO_SESSION, int)
{
    return notSupported();
}
int SignDocumentEnveloped2008(const char*, const char*, int, PELTO_SESSION, int) { return notSupported(); }
int SignTIFFDocument(const char*, const char*, int, void*, PELTO_SESSION, int) { return notSupported(); }
int GetTiffPageCount(const char*) { return PELTO_E_TIFF_OPEN; }
int SearchSigPos_PDFDocument(const char*, int* count, PeltoSigPosStruct*, const char*)
{
    // Reports no positions, so a caller that loops over the count does not read the array, which
    // is left unwritten.
    if (count != nullptr) *count = 0;
    return notSupported();
}
int SignDocumentEnveloped(const char*, const char*, int, PELTO_SESSION) { return notSupported(); }
int GetNumCert(void) { return 0; }
int GetCertField(int, const char*, char* buf, int* len)
{
    empty(buf, len);
    return notSupported();
}
int CheckDetachedSignature(const char*, const char*, char* desc)
{
    // Clears the description so that text from an earlier call cannot pass for this one's.
    empty(desc, nullptr);
    return notSupported();
}
int CheckSignature(const char*, int, char* desc)
{
    empty(desc, nullptr);
    return notSupported();
}
int CheckSignatures(const char*, char* desc)
{
    empty(desc, nullptr);
    return notSupported();
}
int DeleteSignature(const char*, const char*, int) { return notSupported(); }
int Image2Pdf(const char*, const char*) { return notSupported(); }
int GetCertKeyUsage(int) { return notSupported(); }
int GetSignaturePKCS7(const char*, int, unsigned char*, int* len)
{
    // Only the length is zeroed; the byte buffer is not written.
    empty(nullptr, len);
    return notSupported();
}
int GetSignatureBlob(const char*, int, unsigned char*, int* len)
{
    empty(nullptr, len);
    return notSupported();
}
int AttachFileToPDF(const char*, const char*, void*) { return notSupported(); }
int GetNewPDFHashValue(const char*, int, unsigned char*, int* len)
{
    empty(nullptr, len);
    return notSupported();
}
int GetPKCS7Size(const char*, int) { return notSupported(); }
int SignPDF_TimeStamp(const char*, const char*, int, const char*, const char*, const char*, PELTO_SESSION,
                      const char*)
{
    return notSupported();
}
int AddFormFields(const char*, const PeltoFormFieldRecord*, int, int, int, int, int, int) { return notSupported(); }
int GetPDFSignature(const char*, int, const char*, const char*, const char*, const char*, unsigned char*, int,
                    unsigned char*, int)
{
    return notSupported();
}
int MergeTimestamp(const char*, const char*, int, const char*, const char*, const char*, const char*,
                   const unsigned char*, int, const unsigned char*, int)
{
    return notSupported();
}
const char* CERT_getExtensionOID(const unsigned char*, int, int) { return nullptr; }
int CERT_getExtensionNum(const unsigned char*, int) { return notSupported(); }
int PKCS7_isPkcs7mFile(const char*) { return notSupported(); }
int PKCS7_GetData(const unsigned char*, int, unsigned char*, int* contentLen)
{
    empty(nullptr, contentLen);
    return notSupported();
}
const char* GetCspName(int) { return nullptr; }
int PKCS7_isTimestampFile(const char*) { return notSupported(); }
int PKCS7_Verify(const unsigned char*, int) { return notSupported(); }
int setTsServerUrl(const char*) { return notSupported(); }
int getTsServerUrl(char* buf, int size)
{
    // The size test keeps the terminator out of a buffer declared as having no room.
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return notSupported();
}
int GetTimestampRFC3161(const unsigned char*, int, const char*, int, unsigned char*, int* replyLen)
{
    empty(nullptr, replyLen);
    return notSupported();
}
int GetTimestampRFC3161FromHash(const unsigned char*, int, const char*, int, unsigned char*, int* replyLen)
{
    empty(nullptr, replyLen);
    return notSupported();
}
int CRL_SetTimeOut(int) { return notSupported(); }

} // extern "C"
