#pragma once
// Test kit of the PDF component: scratch folders, outside programs, a test
// PKI made with the openssl CLI, hand-written PDFs, and PAdES CMS values
// made with OpenSSL, so that the outputs can be judged by pdfsig and qpdf.

#include "pdf/PdfSignature.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pdftest {

namespace fs = std::filesystem;

// A fresh folder below the test scratch area, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

struct CommandResult {
    int status = -1; // exit status, -1 when the program did not exit
    std::string output; // stdout and stderr
};
// Runs `command` with /bin/sh; the caller quotes its arguments.
CommandResult run(const std::string& command);
std::string quote(const fs::path& path);

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& content);

// A root CA and a signer it issued (RSA 2048, SHA-256), and an NSS database
// that trusts the root. Made once per test program.
struct Pki {
    fs::path rootCert;
    fs::path signerCert;
    fs::path signerKey;
    fs::path nssDir;
    std::size_t chainBytes = 0; // DER bytes of signer and root
};
const Pki& testPki();

// Hand-written PDFs (cross-reference table) with `pages` pages, each with a
// line of text.
std::string plainPdf(int pages);
// A PDF with a form of two text fields, one named "Signature1".
std::string formPdf();
// A one-page PDF (cross-reference table) for documents whose objects are
// listed in more than one place: object 1 is the catalog with
// `catalogEntries` added, 2 the page tree, 3 the page with `pageEntries`
// added (its /Resources among them, else the font's), 4 its content, 5 a
// font; `more` are objects 6 and on.
std::string onePagePdf(const std::string& catalogEntries, const std::string& pageEntries = "",
                       const std::vector<std::string>& more = {});
// A hybrid file: a cross-reference table whose trailer names a
// cross-reference stream (/XRefStm) for the page object, which lives in an
// object stream.
std::string hybridPdf();

// A one-page PDF certified by the test signer: its only signature (field
// "Author", invisible) carries a DocMDP transform with /P `permission`
// (left out when 0) and the catalog names it in /Perms /DocMDP. The form
// is held directly in the catalog, as some producers write it.
std::string certifiedPdf(int permission);

// A one-page PDF signed by the test signer with a field-locking signature:
// its dictionary carries a FieldMDP transform whose /Data names the
// catalog, as producers of such signatures write it; the form is an
// object of its own.
std::string fieldLockedPdf();

// A detached CMS (PAdES baseline B-B: content type, message digest and
// signing-certificate-v2 as signed attributes, no signing time) over the
// SHA-256 `digest`, with the signer and root certificates.
std::vector<unsigned char> padesCms(const std::vector<unsigned char>& digest);

// Signs `in` into `out` through the component the way the signing call
// does; returns the field name.
struct SignOptions {
    std::string signer = "Test Signer";
    std::string reason = "Approval";
    std::string location = "Köln";
    std::string date = "D:20240131120000+01'00'";
    fs::path rewriteFolder;
    // Opens the document the quick way for this page (see QuickOpen.h).
    std::optional<int> quickPage = std::nullopt;
};
std::string signPdf(const fs::path& in, const fs::path& out, const SignOptions& options = {});

// pdfsig's report with the test root trusted.
std::string pdfsig(const fs::path& file);
// How often pdfsig reports "Signature is Valid.".
int validSignatures(const std::string& report);

// The revision check of `file` against its revision of `revisionEnd` bytes
// (findForbiddenChange), once as it runs and once with qpdf parsing every
// object: a test failure when the two answers differ; the answer.
std::optional<std::string> forbiddenChange(const fs::path& file, std::uintmax_t revisionEnd,
                                           std::optional<int> certification = std::nullopt);

} // namespace pdftest
