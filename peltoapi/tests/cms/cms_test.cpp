// The CMS component on its own: the signed data the PDF and TIFF signatures
// will carry (PAdES profile without signing time, RSA and EC keys, a
// signature time stamp added afterwards), and signature files whose content
// source fails half-way. openssl cms and ts are the judges.

#include "cms/CmsError.h"
#include "cms/CmsFiles.h"
#include "cms/SignedData.h"

#include "peltoapi.h"

#include "TestPki.h"
#include <peltoapi/ossl/Ossl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

using namespace peltoapi::test;
namespace cms = peltoapi::cms;

// signatureKey is built from the raw pointers of the three members above it. Declared last, it is
// destroyed first, so those objects outlive it; keep that order when adding members.
struct Signer {
    peltoapi::ossl::Ptr<EVP_PKEY> key;
    peltoapi::ossl::Ptr<X509> certificate;
    peltoapi::ossl::Ptr<STACK_OF(X509)> chain;
    std::unique_ptr<cms::MemorySignatureKey> signatureKey;
};

// A file that is missing or unreadable does not stop the load: its member stays null, the
// expectation near the end records the failure, and the caller still gets a Signer. The chain file
// has to hold exactly two certificates.
Signer loadSigner(const fs::path& keyFile, const fs::path& certFile, const fs::path& chainFile)
{
    Signer s;
    // Yields null when the file cannot be opened, so the PEM reader is not called with a null
    // FILE.
    auto read = [](const fs::path& file, auto reader) {
        std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(file.c_str(), "r"), &std::fclose);
        return f ? reader(f.get()) : nullptr;
    };
    s.key.reset(read(keyFile, [](FILE* f) { return PEM_read_PrivateKey(f, nullptr, nullptr, nullptr); }));
    s.certificate.reset(read(certFile, [](FILE* f) { return PEM_read_X509(f, nullptr, nullptr, nullptr); }));
    s.chain.reset(sk_X509_new_null());
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(chainFile.c_str(), "r"), &std::fclose);
    // The condition only guards against a failed fopen, since f does not change in the loop. The
    // way out is the break, when PEM_read_X509 finds no further certificate. With no file the
    // stack stays empty and the count check below fails.
    while (f) {
        X509* c = PEM_read_X509(f.get(), nullptr, nullptr, nullptr);
        if (c == nullptr) break;
        // The push hands over the reference, so c is not freed here.
        sk_X509_push(s.chain.get(), c);
    }
    EXPECT_TRUE(s.key && s.certificate && sk_X509_num(s.chain.get()) == 2) << keyFile;
    s.signatureKey = std::make_unique<cms::MemorySignatureKey>(s.key.get(), s.certificate.get(), s.chain.get());
    return s;
}

// Returns the raw digest, not hex. The buffer starts at the largest size OpenSSL may write and is
// cut to what was written, 32 bytes for SHA-256; detachedSignedData checks that length.
std::vector<unsigned char> sha(const EVP_MD* md, const std::string& data)
{
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr), 1);
    out.resize(size);
    return out;
}

peltoapi::ossl::Ptr<CMS_ContentInfo> parse(const std::vector<unsigned char>& der)
{
    // d2i moves the pointer it is given past what it parsed, hence the separate p. Bytes that do
    // not parse give a null result, which the callers assert on before use.
    const unsigned char* p = der.data();
    return peltoapi::ossl::Ptr<CMS_ContentInfo>(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
}

void writeBytes(const fs::path& file, const std::vector<unsigned char>& bytes)
{
    writeFile(file, std::string(bytes.begin(), bytes.end()));
}

class Cms : public ::testing::Test {
protected:
    const TestPki& pki = TestPki::get();
    TempDir scratch;

    fs::path root() const { return pki.dir / "root" / "ca.crt"; }
    // qualified.crt is issued below the intermediate, so chain.pem supplies both the intermediate
    // and the root.
    Signer rsaSigner() const
    {
        return loadSigner(pki.dir / "signers" / "qualified.key", pki.dir / "signers" / "qualified.crt",
                          pki.dir / "chain.pem");
    }
    // An EC signer issued by the test PKI's intermediate CA.
    Signer ecSigner()
    {
        const std::string inter = (pki.dir / "inter").string();
        writeFile(scratch / "ec.cnf", "keyUsage = critical, digitalSignature\n");
        // The steps are joined with &&, so a failure in an early one shows in the status. -nodes
        // leaves the key unencrypted, which lets loadSigner read it without a passphrase prompt.
        const CommandResult made = run(
            "cd " + quote(scratch.path().string()) +
            " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key"
            " -subj /CN=EC-Unterzeichner -out ec.csr"
            " && openssl x509 -req -in ec.csr -CA " + quote(inter + "/ca.crt") + " -CAkey " + quote(inter + "/ca.key") +
            " -CAcreateserial -days 30 -extfile ec.cnf -out ec.crt");
        EXPECT_EQ(made.status, 0) << made.output;
        return loadSigner(scratch / "ec.key", scratch / "ec.crt", pki.dir / "chain.pem");
    }
    // Only the root is given to openssl, so the intermediate has to come out of the signature
    // itself. -binary keeps the content from being converted to CRLF line ends, which would change
    // its digest, and -purpose any lifts the check for an S/MIME signing certificate.
    CommandResult verifyDetached(const fs::path& signature, const fs::path& content)
    {
        return run("openssl cms -verify -binary -inform DER -in " + quote(signature.string()) + " -content " +
                   quote(content.string()) + " -CAfile " + quote(root().string()) + " -purpose any -out /dev/null");
    }
    // Only the text is returned. If openssl fails, the tests notice it by the attribute names they
    // do not find.
    std::string printed(const fs::path& signature)
    {
        return run("openssl cms -cmsout -print -inform DER -in " + quote(signature.string())).output;
    }
};

// The signing call gets just the digest, while openssl hashes the content file on its own; a
// successful verification therefore ties the two together.
TEST_F(Cms, DetachedSignedDataOverADigestForEveryProfile)
{
    const std::string content = "%PDF-1.7 the bytes a PDF signature's byte ranges cover";
    writeFile(scratch / "content", content);
    Signer rsa = rsaSigner();
    Signer ec = ecSigner();
    struct Case {
        const char* what;
        Signer* signer;
        const EVP_MD* md;
        bool signingTime;
    };
    for (const Case& c : {Case{"PAdES, RSA", &rsa, EVP_sha256(), false}, Case{"CAdES, RSA", &rsa, EVP_sha512(), true},
                          Case{"PAdES, EC", &ec, EVP_sha256(), false}, Case{"CAdES, EC", &ec, EVP_sha384(), true}}) {
        SCOPED_TRACE(c.what);
        cms::SignedDataOptions options;
        options.signingTime = c.signingTime;
        const auto der = cms::detachedSignedData(*c.signer->signatureKey, c.md, sha(c.md, content), options);
        writeBytes(scratch / "sig.der", der);
        const CommandResult verified = verifyDetached(scratch / "sig.der", scratch / "content");
        EXPECT_EQ(verified.status, 0) << verified.output;
        const std::string print = printed(scratch / "sig.der");
        EXPECT_NE(print.find("id-smime-aa-signingCertificateV2"), std::string::npos) << print;
        // Compares presence with the option in both directions: a PAdES case fails if the
        // attribute is there, a CAdES case if it is not.
        EXPECT_EQ(print.find("signingTime") != std::string::npos, c.signingTime) << print;
        // Signer, intermediate and root, each once.
        auto parsed = parse(der);
        ASSERT_TRUE(parsed);
        // CMS_get1_certs returns a stack the caller must free, hence the owning pointer.
        const peltoapi::ossl::Ptr<STACK_OF(X509)> certificates(CMS_get1_certs(parsed.get()));
        EXPECT_EQ(sk_X509_num(certificates.get()), 3);
    }
    // The digest of other content does not hold.
    const auto other = cms::detachedSignedData(*rsa.signatureKey, EVP_sha256(), sha(EVP_sha256(), "other"));
    writeBytes(scratch / "other.der", other);
    EXPECT_NE(verifyDetached(scratch / "other.der", scratch / "content").status, 0);
}

TEST_F(Cms, RefusesAKeyOfAnotherCertificateAndADigestOfTheWrongLength)
{
    Signer rsa = rsaSigner();
    Signer ec = ecSigner();
    // Built outside the try block: the mismatch is expected from the signing call, and an
    // exception from this constructor would not be caught here.
    cms::MemorySignatureKey mixed(ec.key.get(), rsa.certificate.get(), rsa.chain.get());
    try {
        cms::detachedSignedData(mixed, EVP_sha256(), sha(EVP_sha256(), "x"));
        ADD_FAILURE() << "a key of another certificate signed";
    } catch (const cms::CmsError& e) {
        EXPECT_EQ(e.code(), PELTO_E_KEY_MISMATCH) << e.what();
    }
    try {
        // 32 bytes are passed where SHA-384 needs 48.
        cms::detachedSignedData(*rsa.signatureKey, EVP_sha384(), sha(EVP_sha256(), "x"));
        ADD_FAILURE() << "a SHA-256 digest passed for SHA-384";
    } catch (const cms::CmsError& e) {
        EXPECT_EQ(e.code(), PELTO_E_INVALID_ARGUMENT) << e.what();
    }
}

TEST_F(Cms, SignatureTimeStampOverTheSignatureValue)
{
    // Configuration for a local time stamp authority run by openssl ts, so no server is needed.
    // The serial file is read for each reply and updated with the number used.
    writeFile(scratch / "tsa.cnf",
              "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + (scratch / "serial").string() +
                  "\ncrypto_device = builtin\nsigner_cert = " + (pki.dir / "tsa" / "tsa.crt").string() +
                  "\ncerts = " + (pki.dir / "chain.pem").string() + "\nsigner_key = " +
                  (pki.dir / "tsa" / "tsa.key").string() +
                  "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n");
    writeFile(scratch / "serial", "01\n");
    const std::string content = "signed bytes";
    writeFile(scratch / "content", content);
    Signer rsa = rsaSigner();

    std::vector<unsigned char> stamped;
    cms::SignedDataOptions options;
    options.signingTime = false;
    // Runs inside detachedSignedData, once the signature value exists. The value is copied to
    // stamped for the comparison at the end, and the returned DER becomes the time stamp
    // attribute.
    options.signatureTimestamp = [&](cms::Bytes value) {
        stamped.assign(value.begin(), value.end());
        writeBytes(scratch / "value", stamped);
        const std::string cd = "cd " + quote(scratch.path().string()) + " && ";
        // -token_out writes the bare TimeStampToken, the form the attribute carries, instead of
        // the whole response with its status. -cert asks for the authority's certificate in it.
        const CommandResult token = run(cd + "openssl ts -query -data value -sha256 -cert -out q.tsq"
                                             " && openssl ts -reply -config tsa.cnf -queryfile q.tsq -token_out"
                                             " -out token.der");
        EXPECT_EQ(token.status, 0) << token.output;
        const std::string der = readFile(scratch / "token.der");
        return std::vector<unsigned char>(der.begin(), der.end());
    };
    const auto der = cms::detachedSignedData(*rsa.signatureKey, EVP_sha256(), sha(EVP_sha256(), content), options);
    writeBytes(scratch / "sig.der", der);

    const CommandResult verified = verifyDetached(scratch / "sig.der", scratch / "content");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(printed(scratch / "sig.der").find("id-smime-aa-timeStampToken"), std::string::npos);
    // The token stamps the very signature value the CMS carries.
    auto parsed = parse(der);
    ASSERT_TRUE(parsed);
    // si and the value below are borrowed from parsed, which must stay alive until the comparison
    // is done.
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(parsed.get()), 0);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    const unsigned char* bytes = ASN1_STRING_get0_data(value);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + ASN1_STRING_length(value)), stamped);
}

// A content source that fails after `limit` bytes, as a disk or a network
// file system may; it claims to hold `hint` bytes (large ones are read
// ahead on a second thread).
class FailingSource final : public cms::ByteSource {
public:
    // The two numbers are independent: the hint may promise far more than limit bytes, or 0.
    FailingSource(std::size_t limit, std::uint64_t hint) : limit_(limit), hint_(hint) {}
    std::uint64_t sizeHint() const override { return hint_; }
    std::size_t read(std::span<unsigned char> buffer) override
    {
        // The end is signalled by the exception, not by a read of 0 bytes. With a limit of 1048581
        // and a 1 MiB buffer, the first read gives 1048576 bytes, the second 5, and the third
        // throws.
        if (given_ >= limit_) throw cms::CmsError(PELTO_E_INPUT_OPEN, "read error");
        const std::size_t n = std::min(buffer.size(), limit_ - given_);
        std::fill_n(buffer.begin(), n, 'x');
        given_ += n;
        return n;
    }

private:
    std::size_t limit_;
    std::uint64_t hint_;
    // Counts over all reads and is not reset, so each run needs a new source.
    std::size_t given_ = 0;
};

TEST_F(Cms, ASourceThatFailsHalfWayLeavesNothing)
{
    Signer rsa = rsaSigner();
    // The hint of 1 GiB selects reading ahead on a second thread, where the error has to cross
    // back to the caller with its code intact; 0 covers the plain path.
    const std::pair<cms::CmsFileKind, std::uint64_t> cases[] = {{cms::CmsFileKind::Detached, 0},
                                                                 {cms::CmsFileKind::Detached, 1u << 30},
                                                                 {cms::CmsFileKind::Enveloping, 0}};
    for (const auto& [kind, hint] : cases) {
        const fs::path out = scratch / "out.p7m";
        try {
            FailingSource source(1024 * 1024 + 5, hint);
            cms::SignedDataBuilder builder(*rsa.signatureKey, EVP_sha256());
            // Lives inside the try block, so unwinding destroys it before the directory is
            // examined. The exception comes before commit is reached.
            cms::OutputFile output(out);
            if (kind == cms::CmsFileKind::Detached) {
                cms::writeDetached(source, output, builder);
            } else {
                cms::writeEnveloping(source, output, builder);
            }
            output.commit();
            ADD_FAILURE() << "a failed source gave a signature";
        } catch (const cms::CmsError& e) {
            EXPECT_EQ(e.code(), PELTO_E_INPUT_OPEN) << hint;
        }
        // Looks at the whole directory, so a temporary file under another name is caught too. This
        // works because the test itself puts nothing else in scratch.
        EXPECT_TRUE(fs::is_empty(scratch.path())) << "something was left behind";
    }
}

TEST_F(Cms, LargeFilesAreReadAheadAndSignedAlike)
{
    Signer rsa = rsaSigner();
    // Around the size from which a file is read ahead, ends in the middle
    // of a block.
    for (const std::size_t size : {std::size_t{8} << 20, (std::size_t{9} << 20) + 12345}) {
        std::string content(size, '\0');
        // The i / 4093 term shifts the pattern, which would otherwise repeat every 256 bytes: byte
        // 0 is 0, byte 65536 is 16. Blocks that are swapped, repeated or dropped while reading
        // ahead thus change the digest.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
        writeFile(scratch / "big", content);
        cms::signFile(scratch / "big", scratch / "big.p7s", cms::CmsFileKind::Detached, *rsa.signatureKey,
                      EVP_sha256());
        const CommandResult verdict = verifyDetached(scratch / "big.p7s", scratch / "big");
        EXPECT_EQ(verdict.status, 0) << size << verdict.output;
    }
}

} // namespace
