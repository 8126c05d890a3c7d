/*
 * Builds PDF files, certificates and signatures for tests, and asks pdfsig and the library what
 * they make of the results. Most documents are put together as text with their offsets counted
 * along the way, so object numbers follow from the order of the list. One certificate set, made on
 * first use, is shared by the CMS builder, the size reserved for a signature and the pdfsig call.
 * Signing reaches that CMS builder in two ways: signPdf goes through the library's own steps,
 * while certifiedPdf and fieldLockedPdf have a finished object list patched in place.
 */
#include "PdfTestKit.h"

#include "Digest.h"
#include "pdf/PdfDocument.h"
#include "pdf/RevisionCompare.h"

#include <peltoapi/ossl/Ossl.h>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace pdftest {

// Creates a fresh directory below ZV_TEST_TMP, or below the system's temporary directory when that
// variable is unset. The root is created first, as mkdtemp makes only the last component.
TempDir::TempDir()
{
    const char* base = std::getenv("ZV_TEST_TMP");
    fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "pdf-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards
    // and must be writable memory.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Makes a path one shell word. Within single quotes only the quote itself is special, so it closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const fs::path& path)
{
    std::string quoted = "'";
    for (char c : path.string()) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs a shell command and collects its output. In a pipeline both the redirection of stderr and
// the exit status belong to the last command.
CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    // pclose waits for the command, so the status is known only after the output has been read to
    // its end.
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit code and is reported as -1, which no normal exit can
    // give.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Binary mode keeps the bytes as they are, which matters for PDF offsets. A file that cannot be
// opened gives an empty string, not an exception.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces any earlier content. A path that cannot be opened leaves the stream in a failed state,
// which ends in the exception below.
void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// For setup steps that later ones build on: a non-zero status stops with the command and its
// output in the message.
void mustRun(const std::string& command)
{
    const CommandResult result = run(command);
    if (result.status != 0) throw std::runtime_error(command + " failed:\n" + result.output);
}

// Converts the PEM certificate to DER and lets wc count the bytes, since DER is the form embedded
// in a CMS value.
std::size_t derSize(const fs::path& pem)
{
    const CommandResult result = run("openssl x509 -in " + quote(pem) + " -outform DER | wc -c");
    return static_cast<std::size_t>(std::stoul(result.output));
}

// Makes a self-signed root, a signer certificate issued by it and an NSS database that trusts the
// root. The order matters: the root must exist before it can issue, and the database before the
// import.
Pki makePki(const fs::path& dir)
{
    Pki pki;
    pki.rootCert = dir / "root.pem";
    pki.signerCert = dir / "signer.pem";
    pki.signerKey = dir / "signer.key";
    pki.nssDir = dir / "nss";
    const fs::path rootKey = dir / "root.key";
    const fs::path csr = dir / "signer.csr";
    const fs::path ext = dir / "signer.ext";
    writeFile(ext, "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    // With -nodes the keys are written without a passphrase, so loadKey can read them without a
    // prompt.
    mustRun("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + quote(rootKey) + " -out " +
            quote(pki.rootCert) + " -days 30 -subj '/CN=PDF Test Root/O=Zorvalis Test'" +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    mustRun("openssl req -newkey rsa:2048 -nodes -keyout " + quote(pki.signerKey) + " -out " + quote(csr) +
            " -subj '/CN=Test Signer/O=Zorvalis Test'");
    mustRun("openssl x509 -req -in " + quote(csr) + " -CA " + quote(pki.rootCert) + " -CAkey " + quote(rootKey) +
            " -set_serial 4711 -days 30 -sha256 -extfile " + quote(ext) + " -out " + quote(pki.signerCert));
    fs::create_directories(pki.nssDir);
    mustRun("certutil -N --empty-password -d sql:" + quote(pki.nssDir));
    // The C flags trust the root as an issuer, which lets pdfsig, pointed at this database, build
    // a trusted chain for the signer.
    mustRun("certutil -A -n root -t CT,C,C -i " + quote(pki.rootCert) + " -d sql:" + quote(pki.nssDir));
    // Both certificates count because padesCms embeds both. The space reserved for signatures is
    // computed from this sum.
    pki.chainBytes = derSize(pki.rootCert) + derSize(pki.signerCert);
    return pki;
}

// Objects 1..n in order, a cross-reference table and a trailer.
std::string assemble(const std::vector<std::string>& objects, const std::string& version = "1.4")
{
    // This header takes 15 bytes with version 1.4, so object 1 starts at offset 15 and its table
    // entry reads 0000000015. The trailer names object 1 as /Root, so the catalog must come first
    // in the list.
    std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The count includes the free entry for object 0: two objects give "0 3", and /Size 3 in the
    // trailer.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (std::size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, as readers find entry n by multiplication: 10
        // digits, a space, 5 digits, a space, the letter and CR LF.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// /Length counts the data alone. The line break before endstream is not part of it.
std::string stream(const std::string& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Selects the font /F1, so a page that uses this content needs that name in its /Resources.
std::string pageText(int n) { return "BT /F1 18 Tf 72 720 Td (Page " + std::to_string(n) + " of the test) Tj ET"; }

using BioPtr = peltoapi::ossl::Ptr<BIO>;
using X509Ptr = peltoapi::ossl::Ptr<X509>;
using KeyPtr = peltoapi::ossl::Ptr<EVP_PKEY>;
using CmsPtr = peltoapi::ossl::Ptr<CMS_ContentInfo>;

X509Ptr loadCert(const fs::path& path)
{
    BioPtr bio(BIO_new_file(path.c_str(), "r"));
    // A file that could not be opened and one without a readable certificate both end as a null
    // pointer, so one check covers them.
    X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) throw std::runtime_error("cannot read " + path.string());
    return cert;
}

KeyPtr loadKey(const fs::path& path)
{
    BioPtr bio(BIO_new_file(path.c_str(), "r"));
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) throw std::runtime_error("cannot read " + path.string());
    return key;
}

// Encodes a DER length. Below 128 it is a single byte; above, the first byte is 0x80 plus the
// number of length bytes, which follow with the highest first. So 127 gives 7F and 300 gives 82 01
// 2C.
std::string derLength(std::size_t n)
{
    if (n < 0x80) return std::string(1, static_cast<char>(n));
    std::string octets;
    while (n > 0) {
        octets.insert(octets.begin(), static_cast<char>(n & 0xFF));
        n >>= 8;
    }
    return std::string(1, static_cast<char>(0x80 | octets.size())) + octets;
}

} // namespace

// Made once per process, as generating RSA keys is slow. The directory is declared before the set
// that points into it, so it is destroyed later, at the end of the process.
const Pki& testPki()
{
    static TempDir dir;
    static const Pki pki = makePki(dir.path());
    return pki;
}

std::string plainPdf(int pages)
{
    // Three shared objects plus a page and a content stream per page. The list is sized up front
    // because the pages are filled in before objects 1 to 3.
    std::vector<std::string> objects(3 + 2 * static_cast<std::size_t>(pages));
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        // Object numbers start at 1 and list positions at 0. The second page (i = 1) is object 6
        // at position 5, and its content is object 7 at position 6.
        const int page = 4 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        objects[static_cast<std::size_t>(page - 1)] =
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
            " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
        objects[static_cast<std::size_t>(page)] = stream(pageText(i + 1));
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return assemble(objects);
}

// One page with two filled text fields. The field named Signature1 is of type /Tx with typed text
// as its value, so it carries a signature's name without being one. Both fields must be listed in
// the page's /Annots and in the form's /Fields.
std::string formPdf()
{
    return assemble({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R"
        " /Resources << /Font << /F1 3 0 R >> >> /Annots [5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Signature1) /V (typed in) /Rect [72 600 272 620] /P 4 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Erika) /Rect [72 560 272 580] /P 4 0 R >>",
        stream(pageText(1)),
        "<< /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>",
    });
}

// The entries are inserted as raw PDF text. Five objects come first, so more[0] is object 6, and
// that is the number the entries must use to refer to it.
std::string onePagePdf(const std::string& catalogEntries, const std::string& pageEntries,
                       const std::vector<std::string>& more)
{
    // The default is left out when the caller brings its own /Resources, as a dictionary must not
    // hold the same key twice.
    const std::string resources =
        pageEntries.find("/Resources") == std::string::npos ? " /Resources << /Font << /F1 5 0 R >> >>" : "";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R" + resources + " " + pageEntries +
            " >>",
        stream(pageText(1)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return assemble(objects);
}

// A file with both kinds of cross-reference: the page, object 3, lies in an object stream and is
// missing from the classic table. A reader must follow /XRefStm to find it, while the other
// objects are in the table.
std::string hybridPdf()
{
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    // Indexed by object number. Slot 0 and slot 3 stay unused, as object 3 has no offset of its
    // own.
    std::vector<std::size_t> offsets(8, 0);
    const auto object = [&](int n, const std::string& body) {
        offsets[static_cast<std::size_t>(n)] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(4, stream(pageText(1)));
    object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The object stream's index: object 3 at offset 0, counted from /First. /First is the length
    // of this prefix, here 4.
    const std::string prefix = "3 0\n";
    const std::string packed = prefix +
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                               " /Resources << /Font << /F1 5 0 R >> >> >>";
    object(6, "<< /Type /ObjStm /N 1 /First " + std::to_string(prefix.size()) + " /Length " +
                  std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    const std::string entries("\x02\x00\x06\x00", 4); // object 3: in stream 6 at index 0
    // /W [1 2 1] makes an entry of 4 bytes and /Index [3 1] says that it describes one object,
    // number 3.
    object(7, "<< /Type /XRef /Size 8 /W [1 2 1] /Index [3 1] /Length 4 >>\nstream\n" + entries + "\nendstream");
    const std::size_t xref = out.size();
    out += "xref\n0 3\n0000000000 65535 f\r\n";
    for (int n : {1, 2}) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[static_cast<std::size_t>(n)]);
        out += line;
    }
    // The table continues at object 4 with four entries. The gap between the two sections is
    // object 3.
    out += "4 4\n";
    for (int n : {4, 5, 6, 7}) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[static_cast<std::size_t>(n)]);
        out += line;
    }
    // /XRefStm takes the offset of object 7, whereas startxref below points to the classic table.
    out += "trailer\n<< /Size 8 /Root 1 0 R /XRefStm " + std::to_string(offsets[7]) + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Builds a detached CMS signature over a SHA-256 digest computed by the caller. The document
// itself is never seen here; the digest enters as the message digest attribute, and the signature
// covers the encoded attributes.
std::vector<unsigned char> padesCms(const std::vector<unsigned char>& digest)
{
    const Pki& pki = testPki();
    X509Ptr signer = loadCert(pki.signerCert);
    X509Ptr root = loadCert(pki.rootCert);
    KeyPtr key = loadKey(pki.signerKey);
    const EVP_MD* md = EVP_sha256();

    // CMS_PARTIAL leaves the structure open, so that certificates, a signer and attributes can
    // still be added. The root is added here, and the signer's certificate comes in with
    // CMS_add1_signer.
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_PARTIAL | CMS_DETACHED | CMS_BINARY));
    if (!cms || CMS_add1_cert(cms.get(), root.get()) != 1) throw std::runtime_error("CMS_sign failed");
    // CMS_CADES adds signing-certificate-v2; signing is done below by hand,
    // as OpenSSL's own signing step would add a signing time.
    CMS_SignerInfo* si = CMS_add1_signer(cms.get(), signer.get(), key.get(), md,
                                         CMS_PARTIAL | CMS_BINARY | CMS_NOSMIMECAP | CMS_CADES);
    if (si == nullptr) throw std::runtime_error("CMS_add1_signer failed");
    // A negative index means that the attribute is absent. Adding it under this condition avoids a
    // second content type attribute.
    if (CMS_signed_get_attr_by_NID(si, NID_pkcs9_contentType, -1) < 0 &&
        CMS_signed_add1_attr_by_NID(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data), -1) != 1) {
        throw std::runtime_error("content type attribute");
    }
    if (CMS_signed_add1_attr_by_NID(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest.data(),
                                    static_cast<int>(digest.size())) != 1) {
        throw std::runtime_error("message digest attribute");
    }
    // The signed attributes as DER SET OF: elements sorted by their encoding.
    std::vector<std::string> encoded;
    // The attributes must be complete by now, as one added later would not be covered by the
    // signature.
    for (int i = 0; i < CMS_signed_get_attr_count(si); ++i) {
        const std::vector<unsigned char> der = peltoapi::ossl::encode(i2d_X509_ATTRIBUTE, CMS_signed_get_attr(si, i));
        if (der.empty()) throw std::runtime_error("attribute encoding");
        encoded.emplace_back(der.begin(), der.end());
    }
    // std::string compares its characters as unsigned bytes, which is the order DER asks for.
    std::sort(encoded.begin(), encoded.end());
    std::string content;
    for (const std::string& e : encoded) content += e;
    // Signed under the SET OF tag 0x31, although the CMS value stores the same attributes under a
    // context tag. A verifier makes the same swap before it checks the signature.
    const std::string attributes = "\x31" + derLength(content.size()) + content;

    peltoapi::ossl::Ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    std::size_t size = 0;
    // The call without an output buffer asks for the largest signature size. The second call below
    // writes the signature and sets size to the length used.
    if (EVP_DigestSignInit(context.get(), nullptr, md, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(attributes.data()),
                       attributes.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(context.get(), signature.data(), &size,
                       reinterpret_cast<const unsigned char*>(attributes.data()), attributes.size()) != 1 ||
        ASN1_STRING_set(CMS_SignerInfo_get0_signature(si), signature.data(), static_cast<int>(size)) != 1) {
        throw std::runtime_error("signing failed");
    }
    std::vector<unsigned char> value = peltoapi::ossl::encode(i2d_CMS_ContentInfo, cms.get());
    if (value.empty()) throw std::runtime_error("CMS encoding failed");
    return value;
}

namespace {

// Must be as long as the text signedByHand writes over it. Ten digits per number keep the length
// fixed, so no offset in the cross-reference table moves.
constexpr const char* kRangePlaceholder = "/ByteRange [0 0000000000 0000000000 0000000000]";

// The entries of a signature dictionary before its own: a /ByteRange to
// fill in and /Contents reserved for the test signer's value.
std::string signatureEntries()
{
    // signedByHand computes the same capacity to find the end of /Contents, so the two must stay
    // in step.
    const std::size_t capacity = peltoapi::pdf::reservedContentsSize(testPki().chainBytes);
    return std::string("/Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached ") + kRangePlaceholder +
           " /Contents <" + std::string(2 * capacity, '0') + ">";
}

// The document of `objects`, one of which holds signatureEntries(), signed
// by the test signer over all of it.
std::string signedByHand(const std::vector<std::string>& objects)
{
    const std::size_t capacity = peltoapi::pdf::reservedContentsSize(testPki().chainBytes);
    const std::string placeholder = kRangePlaceholder;
    std::string pdf = assemble(objects);
    // The search text is 11 characters long, so adding 10 lands on the angle bracket. The page's
    // own /Contents is a reference and does not match.
    const std::size_t open = pdf.find("/Contents <") + 10;
    // Skips both brackets and two hex digits per reserved byte. With open at 1000 and a capacity
    // of 2000, after is 5002; in a file of 9000 bytes the last range number is 3998.
    const std::size_t after = open + 2 * capacity + 2;
    char range[64];
    std::snprintf(range, sizeof range, "/ByteRange [0 %010zu %010zu %010zu]", open, after, pdf.size() - after);
    // The range has to be filled in before hashing, because it lies within the bytes that are
    // signed.
    pdf.replace(pdf.find(placeholder), placeholder.size(), range);
    peltoapi::Digest digest("SHA256");
    digest.update(std::string_view(pdf).substr(0, open));
    digest.update(std::string_view(pdf).substr(after));
    const std::vector<unsigned char> value = padesCms(digest.finish());
    static const char* const hex = "0123456789ABCDEF";
    // Writes two digits per byte after the bracket: a first byte 3A puts 3 at open + 1 and A at
    // open + 2. Reserved digits beyond the value stay zero.
    for (std::size_t i = 0; i < value.size(); ++i) {
        pdf[open + 1 + 2 * i] = hex[value[i] >> 4];
        pdf[open + 2 + 2 * i] = hex[value[i] & 0xF];
    }
    return pdf;
}

} // namespace

// A document whose author signature certifies it through /DocMDP. The catalog's /Perms and the
// field's /V both refer to object 7, so the signature dictionary must stay seventh in the list.
std::string certifiedPdf(int permission)
{
    // Zero leaves /P out, so the reader's default applies; 2 gives "/P 2".
    const std::string p = permission != 0 ? "/P " + std::to_string(permission) + " " : "";
    return signedByHand({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Perms << /DocMDP 7 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>"
        " /Annots [6 0 R] >>",
        stream(pageText(1)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Author) /F 132 /Rect [0 0 0 0] /P 3 0 R /V 7 0 R >>",
        "<< " + signatureEntries() + " /M (D:20240131120000+01'00') /Reference [<< /Type /SigRef" +
            " /TransformMethod /DocMDP /TransformParams << /Type /TransformParams " + p + "/V /1.2 >> >>] >>",
    });
}

// The signature here locks all form fields through /FieldMDP and does not certify: the catalog has
// no /Perms. The form is an object of its own, number 8, so a later revision can replace it
// without touching the catalog.
std::string fieldLockedPdf()
{
    return signedByHand({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>"
        " /Annots [6 0 R] >>",
        stream(pageText(1)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Author) /F 132 /Rect [0 0 0 0] /P 3 0 R /V 7 0 R"
        " /Lock << /Type /SigFieldLock /Action /All >> >>",
        "<< " + signatureEntries() + " /M (D:20240131120000+01'00') /Reference [<< /Type /SigRef" +
            " /TransformMethod /FieldMDP /TransformParams << /Type /TransformParams /Action /All /V /1.2 >>" +
            " /Data 1 0 R >>] >>",
        "<< /Fields [6 0 R] /SigFlags 3 >>",
    });
}

// Signs through the library and returns the name of the field used. The digest is fed through the
// sink while the output is written, so it can be finished only after writeOutput returns; complete
// then receives the CMS value made from it.
std::string signPdf(const fs::path& in, const fs::path& out, const SignOptions& options)
{
    using namespace peltoapi::pdf;
    auto document = PdfDocument::open(in, PdfDocument::Options{options.rewriteFolder, false, options.quickPage});
    SignatureRequest request;
    request.signerName = options.signer;
    request.reason = options.reason;
    request.location = options.location;
    request.signingTime = options.date;
    request.contentsSize = reservedContentsSize(testPki().chainBytes);
    auto prepared = PreparedSignature::prepare(*document, request);
    peltoapi::Digest digest("SHA256");
    auto output = prepared->writeOutput(out, digest.sink());
    output->complete(padesCms(digest.finish()));
    return prepared->fieldName();
}

// Returns the report alone. The exit status is dropped, so a caller judges by the text.
std::string pdfsig(const fs::path& file)
{
    return run("pdfsig -nssdir sql:" + quote(testPki().nssDir) + " " + quote(file)).output;
}

// Counts how often pdfsig reports a valid signature; a report without that phrase gives 0. The
// phrase is about the signature itself, and certificate trust is reported separately.
int validSignatures(const std::string& report)
{
    int count = 0;
    for (std::size_t at = report.find("Signature is Valid."); at != std::string::npos;
         at = report.find("Signature is Valid.", at + 1)) {
        ++count;
    }
    return count;
}

// Asks the same question with both ways of reading and expects one answer, so a test that uses
// this also checks that they agree.
std::optional<std::string> forbiddenChange(const fs::path& file, std::uintmax_t revisionEnd,
                                           std::optional<int> certification)
{
    using peltoapi::pdf::PdfDocument;
    namespace detail = peltoapi::pdf::detail;
    std::optional<std::string> answers[2];
    const detail::Reading readings[] = {detail::Reading::Quick, detail::Reading::Full};
    for (int i = 0; i < 2; ++i) {
        // Opened again for each reading, so the second does not work on document objects the first
        // has already used.
        auto current = PdfDocument::open(file);
        auto revision = current->revision(revisionEnd);
        answers[i] = detail::findForbiddenChange(*revision, *current, certification, readings[i], nullptr);
    }
    // EXPECT_EQ records a difference and carries on, so the caller still gets an answer, the one
    // from the quick reading.
    EXPECT_EQ(answers[0], answers[1]) << "read from the bytes and parsed by qpdf: " << file;
    return answers[0];
}

} // namespace pdftest
