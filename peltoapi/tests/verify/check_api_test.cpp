// The checks of signature files through the entry points, as the signing
// layer calls them: signatures and time stamps made by openssl cms / ts (old
// ones under faketime), the test PKI's CRL, the openssl OCSP responder and a
// small HTTP server on 127.0.0.1 as the peers.

#include "peltoapi.h"

#include "../TestPki.h"
#include "LoopbackPeers.h"
#include "test_util.h"

#include <peltoapi/ossl/Ossl.h>

#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

using namespace peltoapi::test;

// The exact text a passing check has to leave in the description buffer. It is compared as a
// whole, not as a prefix, so any change of this sentence in the library has to be made here too.
const std::string kValid = "Unterschrift ist gültig.";
// A plain concatenation with nothing put between the two parts. A check whose OCSP answer is
// unusable still reports the valid signature first and then adds its sentence.
const std::string kOcspUnusableDescription = kValid + PELTO_CHECK_OCSP_SENTENCE;
// The casts bring both codes to the int that the entry points return and Outcome::status holds, so
// the comparisons below are int against int.
constexpr int kOcspUnusable = static_cast<int>(PELTO_CHECK_OCSP_UNUSABLE);
// The description that goes with this status starts with the code in hex, not in decimal. That is
// why it has its own branch in the tests and cannot go through expectFailure.
constexpr int kRevocationWarning = static_cast<int>(PELTO_CHECK_WARN_REVOCATION);

// What one call of an entry point left behind: its return value as it came, and the description up
// to its terminating NUL.
struct Outcome {
    int status = 0;
    std::string description;
};

// The description buffer with a fence behind its capacity: a check that
// writes past it fails the test.
template <class Call>
Outcome runCheck(Call&& call)
{
    // The whole buffer is filled with 0x7F, not just the 64 bytes behind the capacity. A call that
    // leaves the description untouched therefore yields a run of 0x7F and fails the text
    // comparison, where a zeroed buffer would look like an empty description.
    std::vector<char> buffer(PELTO_DESCRIPTION_CAPACITY + 64, '\x7F');
    Outcome out;
    out.status = call(buffer.data());
    // EXPECT rather than ASSERT, because the fatal macros of googletest can only be used in
    // functions that return void.
    for (std::size_t i = PELTO_DESCRIPTION_CAPACITY; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], '\x7F') << "description written past its capacity";
    }
    // strnlen stops at the capacity, so a description without a NUL gives that many characters
    // instead of running on into the fence.
    out.description = std::string(buffer.data(), ::strnlen(buffer.data(), PELTO_DESCRIPTION_CAPACITY));
    return out;
}

// A failure's description is "<code>: <German text>".
void expectFailure(const Outcome& out, int code, const std::string& context)
{
    // The description is streamed into the message because its text usually tells more about a
    // wrong status than the number does.
    EXPECT_EQ(out.status, code) << context << ": " << out.description;
    // rfind with position 0 can match at the very start only, which makes it a prefix test. The
    // code is written in decimal, with its minus sign if it is negative.
    EXPECT_EQ(out.description.rfind(std::to_string(code) + ": ", 0), 0u) << context << ": " << out.description;
    // Asks for real text behind the prefix. The ": " takes 2 characters, so more than digits + 4
    // means at least 3 characters of text: for a code of 3 characters the prefix is 5 long and the
    // description must have 8 or more.
    EXPECT_GT(out.description.size(), std::to_string(code).size() + 4) << context;
}

// Valid without reservation: a status of 0 and nothing but the sentence. A description that
// carries an addition, as the one for an unusable OCSP answer does, fails here.
void expectValid(const Outcome& out, const std::string& context)
{
    EXPECT_EQ(out.status, 0) << context << ": " << out.description;
    EXPECT_EQ(out.description, kValid) << context;
}

// The DER signature value of the first signer of a CMS file.
std::string signatureValue(const fs::path& file)
{
    // The file must be DER; PEM input does not parse here and gives an empty string.
    const std::string der = readFile(file);
    // d2i moves the pointer it is given past what it has read, hence a pointer of its own rather
    // than the start of the buffer.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    peltoapi::ossl::Ptr<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    if (!cms) return {};
    // A get0 result still belongs to the CMS structure, so it must not be freed and is copied out
    // before `cms` goes out of scope.
    const ASN1_OCTET_STRING* value =
        CMS_SignerInfo_get0_signature(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0));
    // Only the contents of the OCTET STRING, without its tag and length. These are the bytes a
    // signature time stamp has to be made over; with the header included, the stamp would not
    // match the signature.
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

// `in` with the time-stamp token of `tokenFile` added to its first signer
// as signature time stamp.
void addSignatureTimestamp(const fs::path& in, const fs::path& tokenFile, const fs::path& out)
{
    const std::string der = readFile(in);
    const std::string token = readFile(tokenFile);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    peltoapi::ossl::Ptr<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    // A failed ASSERT leaves this helper only, not the function that called it. It is also why
    // these helpers return void and write their result to a file.
    ASSERT_TRUE(cms);
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    // For V_ASN1_SEQUENCE the data handed over is the complete encoding including its tag, so the
    // token file goes in as it is. It has to be a bare token, not a whole time-stamp reply. The
    // attribute is an unsigned one, so the signer's signature still holds after the change; add1
    // copies the bytes.
    ASSERT_EQ(CMS_unsigned_add1_attr_by_NID(si, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token.data(),
                                            static_cast<int>(token.size())),
              1);
    const std::vector<unsigned char> encoded = peltoapi::ossl::encode(i2d_CMS_ContentInfo, cms.get());
    ASSERT_FALSE(encoded.empty());
    writeFile(out, std::string(encoded.begin(), encoded.end()));
}

using CmsPtr = peltoapi::ossl::Ptr<CMS_ContentInfo>;

// Null if the file is not a DER encoded CMS structure, so callers assert the result before they
// use it. The parsed structure keeps nothing of the local string.
CmsPtr readCms(const fs::path& file)
{
    const std::string der = readFile(file);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
}

// The counterpart of readCms. `cms` stays with the caller.
void writeCms(CMS_ContentInfo* cms, const fs::path& out)
{
    const std::vector<unsigned char> encoded = peltoapi::ossl::encode(i2d_CMS_ContentInfo, cms);
    ASSERT_FALSE(encoded.empty());
    writeFile(out, std::string(encoded.begin(), encoded.end()));
}

// `in` carrying the CRLs of the PEM files `crls` as well (outside what is
// signed, as anyone who passes a signature on can add them).
void addCrls(const fs::path& in, const std::vector<fs::path>& crls, const fs::path& out)
{
    CmsPtr cms = readCms(in);
    ASSERT_TRUE(cms);
    for (const fs::path& file : crls) {
        const std::string pem = readFile(file);
        // The memory BIO reads straight from `pem` without copying it. `pem` is declared first and
        // therefore outlives the BIO.
        peltoapi::ossl::Ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        peltoapi::ossl::Ptr<X509_CRL> crl(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(crl) << file;
        // add1 takes a reference of its own, so the local pointer still releases its one. The CRLs
        // are added in the order of the list.
        ASSERT_EQ(CMS_add1_crl(cms.get(), crl.get()), 1);
    }
    writeCms(cms.get(), out);
}

// `in` with its first signer's signature algorithm renamed to
// md5WithRSAEncryption (the value stays an RSA signature over SHA-256).
void claimMd5SignatureAlgorithm(const fs::path& in, const fs::path& out)
{
    CmsPtr cms = readCms(in);
    ASSERT_TRUE(cms);
    X509_ALGOR* algorithm = nullptr;
    // Hands back a pointer into the signer info, so changing what it points to changes the message
    // itself. The other three outputs are not wanted and passed as null.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0), nullptr, nullptr, nullptr,
                             &algorithm);
    ASSERT_NE(algorithm, nullptr);
    // set0 takes over the object it is given; the one from OBJ_nid2obj is a built-in of OpenSSL
    // and needs no release. Digest algorithm, signed attributes and signature value stay as they
    // were, so a refusal of the result can only come from the algorithm named here.
    ASSERT_EQ(X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_md5WithRSAEncryption), V_ASN1_NULL, nullptr), 1);
    writeCms(cms.get(), out);
}

// T is deduced from the reader passed in, so one template serves certificates and private keys,
// whose PEM readers share this shape. The result belongs to the caller, who wraps it at once, and
// is null if the file does not hold such an object.
template <class T>
T* readPem(const fs::path& file, T* (*read)(BIO*, T**, pem_password_cb*, void*))
{
    const std::string pem = readFile(file);
    peltoapi::ossl::Ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return bio ? read(bio.get(), nullptr, nullptr, nullptr) : nullptr;
}

// An OCSP answer about `cert` (issued by `issuer`) as a responder that
// sends no nonce gives it, signed by the test PKI's OCSP responder.
struct OcspAnswerSpec {
    // One of the V_OCSP_CERTSTATUS values. For a revoked certificate ocspAnswer adds a time and a
    // reason by itself.
    int status = V_OCSP_CERTSTATUS_GOOD;
    long age = 0;                     // seconds since thisUpdate
    // May be negative: minus one day makes an answer whose nextUpdate passed a day ago.
    std::optional<long> nextUpdateIn; // seconds from now; none: no nextUpdate
};

std::string ocspAnswer(const fs::path& cert, const fs::path& issuer, const OcspAnswerSpec& spec)
{
    const fs::path pki = TestPki::get().dir;
    peltoapi::ossl::Ptr<X509> subject(readPem(cert, PEM_read_bio_X509));
    peltoapi::ossl::Ptr<X509> ca(readPem(issuer, PEM_read_bio_X509));
    peltoapi::ossl::Ptr<X509> responder(readPem(pki / "ocsp" / "ocsp.crt", PEM_read_bio_X509));
    peltoapi::ossl::Ptr<EVP_PKEY> key(readPem(pki / "ocsp" / "ocsp.key", PEM_read_bio_PrivateKey));
    // The function returns a string, so it cannot use ASSERT. It records the failure and returns
    // an empty string, which the caller has to test for.
    if (!subject || !ca || !responder || !key) {
        ADD_FAILURE() << "OCSP answer: the certificates or the key cannot be read";
        return {};
    }
    peltoapi::ossl::Ptr<OCSP_BASICRESP> basic(OCSP_BASICRESP_new());
    // A null digest selects OpenSSL's default, SHA-1. The id is made from the issuer's name and
    // key and the subject's serial number, so it matches a question about `cert` only if `issuer`
    // is the CA that really issued it.
    peltoapi::ossl::Ptr<OCSP_CERTID> id(OCSP_cert_to_id(nullptr, subject.get(), ca.get()));
    const std::time_t now = std::time(nullptr);
    using TimePtr = peltoapi::ossl::Ptr<ASN1_TIME>;
    // Times are relative to the moment of the call, so an answer has to be made shortly before it
    // is used for its age to be right.
    TimePtr thisUpdate(ASN1_GENERALIZEDTIME_set(nullptr, now - spec.age));
    // A null pointer leaves nextUpdate out of the answer, which is a case of its own: the reader
    // then has nothing but the age to go by.
    TimePtr nextUpdate(spec.nextUpdateIn ? ASN1_GENERALIZEDTIME_set(nullptr, now + *spec.nextUpdateIn) : nullptr);
    // An hour before thisUpdate, so that the revocation comes before the statement about it. With
    // an age of 2 days (172800 s) the certificate was revoked 176400 s ago.
    TimePtr revokedAt(ASN1_GENERALIZEDTIME_set(nullptr, now - spec.age - 3600));
    const bool revoked = spec.status == V_OCSP_CERTSTATUS_REVOKED;
    // OpenSSL demands a revocation time for a revoked entry and has no use for one otherwise, so
    // time and reason are passed for that status alone. The signing call runs with no extra
    // certificates and no flags, which puts the responder's own certificate into the answer.
    // Nothing here adds a nonce.
    if (!basic || !id ||
        OCSP_basic_add1_status(basic.get(), id.get(), spec.status,
                               revoked ? OCSP_REVOKED_STATUS_KEYCOMPROMISE : 0, revoked ? revokedAt.get() : nullptr,
                               thisUpdate.get(), nextUpdate.get()) == nullptr ||
        OCSP_basic_sign(basic.get(), responder.get(), key.get(), EVP_sha256(), nullptr, 0) != 1) {
        ADD_FAILURE() << "OCSP answer cannot be made";
        return {};
    }
    // The outer status says that the responder was able to answer at all; what it says about the
    // certificate is inside `basic`.
    peltoapi::ossl::Ptr<OCSP_RESPONSE> response(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    const std::vector<unsigned char> der =
        response ? peltoapi::ossl::encode(i2d_OCSP_RESPONSE, response.get()) : std::vector<unsigned char>{};
    if (der.empty()) {
        ADD_FAILURE() << "OCSP answer cannot be encoded";
        return {};
    }
    return std::string(der.begin(), der.end());
}

// "YYYYMMDDHHMMSSZ" of `seconds` ago, as openssl ca takes CRL times.
std::string asn1TimeAgo(long seconds)
{
    // The result ends in Z, so the time is broken down as UTC, not as local time. For 3600 at
    // 00:30:00 UTC on 1 May 2024 it is "20240430233000Z".
    const std::time_t when = std::time(nullptr) - seconds;
    std::tm tm{};
    ::gmtime_r(&when, &tm);
    // The text has 15 characters and a NUL, so 32 is ample.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// Everything the checks are tried on, made once: signatures by the test
// PKI's signers and by signers of our own (with a CRL distribution point
// and an OCSP responder on loopback, or both pointing at a closed port), an
// old PKI made under faketime, time stamps, trust folders with and without
// the CRL, the OCSP responder and the CRL server.
class SignatureChecks : public ::testing::Test {
protected:
    // Made by the first test that runs, so that a failure to make them
    // fails that test rather than skipping the suite.
    static void makeFiles()
    {
        const TestPki& pki = TestPki::get();
        // Set before anything that can fail. SetUp takes a non-null dir_ as "has been tried", so
        // after a failure the later tests stop at the ready_ check instead of making everything
        // again.
        dir_ = new TempDir();
        const fs::path d = dir_->path();
        const fs::path p = pki.dir;
        // Started before there is a CRL to serve, because its address has to be written into the
        // certificates. It gets its answer further down, once the CRL is made.
        crlServer_ = new LoopbackHttpServer({});
        // The port is likewise fixed now, for the certificates, while the responder that listens
        // on it starts only after they have been issued.
        ocspPort_ = freeLoopbackPort();
        // Nothing here is started on this port. It stands for a CRL server and OCSP responder that
        // are down.
        const int closedPort = freeLoopbackPort();
        const std::string loopback = "http://127.0.0.1:";

        // This document and flipped.txt differ in their last character before the newline, '.'
        // against '!', and have the same length.
        writeFile(d / "doc.txt", "Ein Dokument, das signiert wird.\n");
        writeFile(d / "flipped.txt", "Ein Dokument, das signiert wird!\n");
        writeFile(d / "other.bin", "etwas anderes\n");
        // Works on the test PKI's own intermediate CA and its index, so the certificates issued
        // here are known to the OCSP responder, which reads the same index. The sections [ net ]
        // and [ down ] ask for the same kind of signer and differ only in the addresses they name:
        // the two peers, or the closed port.
        writeFile(d / "ca.cnf",
                  "[ ca ]\ndefault_ca = inter\n"
                  "[ inter ]\ndir = " +
                      (p / "inter").string() +
                      "\ndatabase = $dir/index.txt\n"
                      "new_certs_dir = $dir/issued\ncertificate = $dir/ca.crt\nprivate_key = $dir/ca.key\nrand_serial "
                      "= yes\ncrlnumber = $dir/crlnumber\n"
                      "default_md = sha256\ndefault_days = 365\ndefault_crl_days = 30\npolicy = any\n"
                      "unique_subject = no\ncopy_extensions = none\n"
                      "[ any ]\ncommonName = supplied\n"
                      "[ net ]\nbasicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                      "crlDistributionPoints = URI:" +
                      crlServer_->url("/inter.crl") +
                      "\n"
                      "authorityInfoAccess = OCSP;URI:" +
                      loopback + std::to_string(ocspPort_) +
                      "/\n"
                      "[ down ]\nbasicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                      "crlDistributionPoints = URI:" +
                      loopback + std::to_string(closedPort) +
                      "/inter.crl\n"
                      "authorityInfoAccess = OCSP;URI:" +
                      loopback + std::to_string(closedPort) +
                      "/\n"
                      "[ req ]\ndistinguished_name = dn\nprompt = no\n[ dn ]\nCN = unused\n");
        // The tsaWith helper below derives its variants by replacing literal pieces of this text,
        // so the wording and spacing of the two digest lines must stay in step with it. `certs` is
        // what a reply adds for a query made with -cert.
        writeFile(d / "tsa.cnf", "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + (d / "tsa.serial").string() +
                                     "\ncrypto_device = builtin\nsigner_cert = " + (p / "tsa" / "tsa.crt").string() +
                                     "\ncerts = " + (p / "chain.pem").string() +
                                     "\nsigner_key = " + (p / "tsa" / "tsa.key").string() +
                                     "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                                     "ess_cert_id_alg = sha256\n");
        // The serial file has to exist before the first reply; openssl ts counts it up with each
        // stamp.
        writeFile(d / "tsa.serial", "01\n");
        writeFile(d / "leaf.ext", "basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n");

        // The old signer: valid from 1 January 2021 until yesterday, under a
        // root of 2020; its signature is of 1 June 2021.
        const std::time_t now = std::time(nullptr);
        // Whole days since 1 January 2021 00:00 UTC. On 1 January 2025 that is (1735689600 -
        // 1609459200) / 86400 = 1461. The old certificate starts at the beginning of 2021 and gets
        // one day less, 1460, so it ends on 31 December 2024, the day before.
        const long daysSince2021 = static_cast<long>((now - 1609459200) / 86400);
        // Adds the intermediate certificate to a signature. The trust folders hold roots only, so
        // a signature made without this has nothing to link its signer to the root.
        const std::string S = " -certfile " + quote((p / "inter" / "ca.crt").string());
        const auto signer = [&](const std::string& name) {
            return " -signer " + quote((p / "signers" / (name + ".crt")).string()) + " -inkey " +
                   quote((p / "signers" / (name + ".key")).string());
        };
        // For keys made in the working directory; the relative names rely on the "cd" at the head
        // of the command.
        const auto own = [](const std::string& name) { return " -signer " + name + ".crt -inkey " + name + ".key"; };
        // Request and certificate in one piece. It starts with " && " so that pieces can be strung
        // together and the first failure ends the chain. `ext` names the section of ca.cnf that
        // gives the certificate its extensions.
        const auto issue = [](const std::string& name, const std::string& ext) {
            return " && openssl req -new -newkey rsa:2048 -nodes -keyout " + name +
                   ".key -subj '/O=Zorvalis Test GmbH/CN=" + name + "' -out " + name +
                   ".csr 2>/dev/null && openssl ca -batch -config ca.cnf -notext -extensions " + ext + " -in " + name +
                   ".csr -out " + name + ".crt 2>/dev/null";
        };
        // Without -nodetach the document stays outside the signature. -binary keeps openssl from
        // converting line ends, so exactly the bytes of doc.txt are signed.
        const std::string sign = " && openssl cms -sign -binary -in doc.txt -outform DER";
        // The order matters: netrevoked has to be revoked before the CRL is made, or the CRL would
        // not list it. The old root is made at a faked date in 2020 and outlives today. old.p7s is
        // signed under a faked clock and so carries June 2021 as its signing time, whereas
        // old-noattr.p7s has no signed attributes and hence no signing time. nocert.tsq lacks
        // -cert, so the reply to it comes without the authority's certificate. nochain.p7s is the
        // digsig signature without the intermediate.
        const CommandResult made = run(
            "cd " + quote(d.string()) + " && set -ex" + issue("netsigner", "net") + issue("netrevoked", "net") +
            issue("netdown", "down") +
            " && openssl ca -batch -config ca.cnf -revoke netrevoked.crt 2>/dev/null"
            " && openssl ca -batch -config ca.cnf -gencrl -out net-crl.pem 2>/dev/null"
            " && openssl crl -in net-crl.pem -outform DER -out net-crl.der"
            " && faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes -keyout oldroot.key"
            " -out oldroot.crt -subj '/CN=Zorvalis Alte Wurzel' -days 7300 -addext 'basicConstraints=critical,CA:TRUE'"
            " -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null"
            " && openssl req -new -newkey rsa:2048 -nodes -keyout old.key -subj '/CN=Alter Unterzeichner' -out old.csr"
            " 2>/dev/null && faketime '2021-01-01 00:00:00' openssl x509 -req -in old.csr -CA oldroot.crt -CAkey"
            " oldroot.key -set_serial 7 -days " +
            std::to_string(daysSince2021 - 1) + " -extfile leaf.ext -out old.crt 2>/dev/null" + sign +
            " -out digsig.p7s" + signer("digsig") + S +
            " && openssl cms -sign -binary -in doc.txt -outform PEM -out digsig.pem" + signer("digsig") + S + sign +
            " -nodetach -out digsig.p7m" + signer("digsig") + S + sign + " -nodetach -md sha384 -out sha384.p7m" +
            signer("qualified") + S + sign + " -out nochain.p7s" + signer("digsig") + sign +
            " -out inter.p7s -signer " + quote((p / "inter" / "ca.crt").string()) + " -inkey " +
            quote((p / "inter" / "ca.key").string()) + sign + " -out expired.p7s" + signer("expired") + S + sign +
            " -out notyet.p7s" + signer("notyet") + S + sign + " -out revoked.p7s" + signer("revoked") + S + sign +
            " -out netsigner.p7s" + own("netsigner") + S + sign + " -out netrevoked.p7s" + own("netrevoked") + S +
            sign + " -out netdown.p7s" + own("netdown") + S +
            " && faketime '2021-06-01 12:00:00' openssl cms -sign -binary -in doc.txt -outform DER -out old.p7s" +
            own("old") + " && openssl cms -sign -binary -noattr -in doc.txt -outform DER -out old-noattr.p7s" +
            own("old") +
            " && openssl ts -query -data doc.txt -sha256 -cert -out doc.tsq"
            " && openssl ts -reply -config tsa.cnf -queryfile doc.tsq -out reply.tsr 2>/dev/null"
            " && openssl ts -reply -config tsa.cnf -queryfile doc.tsq -token_out -out token.tsr 2>/dev/null"
            " && openssl ts -query -data doc.txt -sha256 -out nocert.tsq"
            " && openssl ts -reply -config tsa.cnf -queryfile nocert.tsq -out nocert.tsr 2>/dev/null"
            " && printf '\\060\\005\\060\\003\\002\\001\\002' > rejected.tsr");
        ASSERT_EQ(made.status, 0) << made.output;

        // Signature time stamps: over the signature value, over something
        // else, and a fresh one on the old signature.
        for (const char* name : {"digsig", "old"}) {
            // The bare signature values as files, since openssl ts makes its query from a file.
            writeFile(d / (std::string(name) + ".value"), signatureValue(d / (std::string(name) + ".p7s")));
        }
        // A query and its answer in one piece. -token_out writes the token alone, which is the
        // form addSignatureTimestamp needs.
        const auto stamp = [](const std::string& data, const std::string& out) {
            return " && openssl ts -query -data " + data + " -sha256 -cert -out " + out +
                   ".tsq && openssl ts -reply -config tsa.cnf -queryfile " + out + ".tsq -token_out -out " + out +
                   " 2>/dev/null";
        };
        // Runs on the real clock, so the stamp on the old signature says today although that
        // signature claims June 2021.
        const CommandResult stamped = run("cd " + quote(d.string()) + " && true" + stamp("digsig.value", "digsig.tst") +
                                          stamp("other.bin", "other.tst") + stamp("old.value", "old.tst"));
        ASSERT_EQ(stamped.status, 0) << stamped.output;
        addSignatureTimestamp(d / "digsig.p7s", d / "digsig.tst", d / "stamped.p7s");
        // The token itself is genuine. It only covers other.bin instead of the signature value, so
        // the imprint is the one thing that does not fit.
        addSignatureTimestamp(d / "digsig.p7s", d / "other.tst", d / "badstamp.p7s");
        addSignatureTimestamp(d / "old.p7s", d / "old.tst", d / "oldstamped.p7s");

        // Both folders hold the same two roots. They differ only in the intermediate's CRL, so a
        // different result between them comes from the CRL.
        for (const char* trust : {"trust", "trust-crl"}) {
            fs::create_directories(d / trust);
            fs::copy_file(p / "root" / "ca.crt", d / trust / "root.pem");
            fs::copy_file(d / "oldroot.crt", d / trust / "oldroot.pem");
        }
        fs::copy_file(p / "inter" / "crl.pem", d / "trust-crl" / "inter-crl.pem");
        // Creates the links named after the subject hash by which OpenSSL looks up a directory. It
        // has to run after the copies, for it covers just the files present at that moment.
        const CommandResult hashed =
            run("openssl rehash " + quote((d / "trust").string()) + " " + quote((d / "trust-crl").string()));
        ASSERT_EQ(hashed.status, 0) << hashed.output;
        // From here on the distribution point in the [ net ] certificates delivers the CRL that
        // lists netrevoked.
        crlServer_->setAnswer({"200 OK", readFile(d / "net-crl.der"), false});

        // Started after the certificates are issued and netrevoked is revoked, so the index it
        // answers from has them all. -ignore_err keeps it running after a request it cannot read.
        ocsp_ = new ChildProcess({"openssl", "ocsp", "-index", (p / "inter" / "index.txt").string(), "-port",
                                  std::to_string(ocspPort_), "-rsigner", (p / "ocsp" / "ocsp.crt").string(), "-rkey",
                                  (p / "ocsp" / "ocsp.key").string(), "-CA", (p / "inter" / "ca.crt").string(),
                                  "-ignore_err"},
                                 (d / "ocsp.log").string());
        // The port accepts connections only some time after the start of the process. Without this
        // wait the first OCSP test could come too early and find no responder.
        ASSERT_TRUE(
            waitForText((d / "ocsp.log").string(), "waiting for OCSP client connections", std::chrono::seconds(10)))
            << readFile(d / "ocsp.log");
        // Broken digests, and a forger's CRL: a CA of the intermediate's
        // name but a key of its own, whose CRL is newer than the genuine
        // one and lists nothing. The genuine CRL is made an hour old.
        const auto tsaWith = [&](const std::string& from, const std::string& to) {
            std::string config = readFile(d / "tsa.cnf");
            return config.replace(config.find(from), from.size(), to);
        };
        // One variant accepts an MD5 imprint in the query, the other signs its token with MD5 over
        // a SHA-256 imprint. Each puts the broken digest in one place only, so the two are refused
        // for different reasons.
        writeFile(d / "tsa-md5-imprint.cnf", tsaWith("\ndigests = sha256", "\ndigests = md5"));
        writeFile(d / "tsa-md5-signer.cnf", tsaWith("signer_digest = sha256", "signer_digest = md5"));
        fs::create_directories(d / "forger" / "issued");
        // An empty index is what makes the forged CRL list no certificate.
        writeFile(d / "forger" / "index.txt", "");
        writeFile(d / "forger" / "crlnumber", "9000\n");
        writeFile(d / "forger.cnf", "[ ca ]\ndefault_ca = f\n[ f ]\ndir = " + (d / "forger").string() +
                                        "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/issued\n"
                                        "crlnumber = $dir/crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n");
        // The genuine CRL is dated an hour back and the forged one is made now, so a choice by age
        // alone would take the forged one. The subject of the forger's certificate has to repeat
        // the intermediate's name exactly, or its CRL would be passed over for the name and the
        // signature on it would not be put to the test.
        const CommandResult weak = run(
            "cd " + quote(d.string()) + " && set -ex" + sign + " -md md5 -out md5.p7s" + signer("digsig") + S + sign +
            " -md md5 -noattr -out md5-noattr.p7s" + signer("digsig") + S + sign + " -md sha1 -out sha1.p7s" +
            signer("digsig") + S +
            " && openssl ts -query -data doc.txt -md5 -cert -out md5.tsq"
            " && openssl ts -reply -config tsa-md5-imprint.cnf -queryfile md5.tsq -out md5-imprint.tsr 2>/dev/null"
            " && openssl ts -reply -config tsa-md5-signer.cnf -queryfile doc.tsq -out md5-signer.tsr 2>/dev/null"
            " && openssl ca -batch -config ca.cnf -gencrl -crl_lastupdate " +
            asn1TimeAgo(3600) +
            " -out genuine-crl.pem 2>/dev/null"
            " && openssl crl -in genuine-crl.pem -outform DER -out genuine-crl.der"
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout forger.key -out forger.crt -days 30"
            " -subj '/C=DE/O=Zorvalis Test PKI/OU=Signaturdienste/CN=Zorvalis Test Signing CA'"
            " -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null"
            " && openssl ca -batch -config forger.cnf -cert forger.crt -keyfile forger.key -gencrl"
            " -out forged-crl.pem 2>/dev/null");
        ASSERT_EQ(weak.status, 0) << weak.output;
        claimMd5SignatureAlgorithm(d / "digsig.p7s", d / "md5-sigalg.p7s");
        // Four mixtures: the revoked signer with both CRLs and with the forged one alone, and the
        // good signer with either of them. ForgedCrlsNeverCount gives each its expected status.
        addCrls(d / "revoked.p7s", {d / "genuine-crl.pem", d / "forged-crl.pem"}, d / "revoked-forged-both.p7s");
        addCrls(d / "revoked.p7s", {d / "forged-crl.pem"}, d / "revoked-forged.p7s");
        addCrls(d / "digsig.p7s", {d / "forged-crl.pem"}, d / "digsig-forged.p7s");
        addCrls(d / "digsig.p7s", {d / "genuine-crl.pem"}, d / "digsig-genuine.p7s");

        // Trust folders as a user fills them: plain files, no hash links.
        struct Folder {
            const char* name;
            std::vector<std::pair<std::string, std::string>> files; // name, content
        };
        const std::string rootPem = readFile(p / "root" / "ca.crt");
        // The DER goes from the command's standard output into the string, so it is binary data
        // and must be written unchanged.
        const std::string rootDer = run("openssl x509 -in " + quote((p / "root" / "ca.crt").string()) +
                                        " -outform DER").output;
        // Each folder varies one thing: PEM or DER content, the file extension, one of them in
        // capitals, and the CRL as DER or PEM under the same name. In trust-other the content is a
        // good root and only the names are wrong.
        for (const Folder& f : {Folder{"trust-pem", {{"root.pem", rootPem}}},
                                Folder{"trust-der", {{"Wurzel.CER", rootDer}}},
                                Folder{"trust-crt-crl", {{"root.crt", rootPem},
                                                         {"inter.crl", readFile(d / "genuine-crl.der")}}},
                                Folder{"trust-pem-crl", {{"root.pem", rootPem},
                                                         {"inter.crl", readFile(d / "genuine-crl.pem")}}},
                                Folder{"trust-other", {{"root.txt", rootPem}, {"root.pem.bak", rootPem}}}}) {
            fs::create_directories(d / f.name);
            for (const auto& [name, content] : f.files)
                writeFile(d / f.name / name, content);
        }
        // A signature that carries its root as well, and folders whose copy
        // of that root differs from it: the same root with trust settings
        // that reject it, and a look-alike of its subject and serial number
        // with a key of its own.
        const std::string root = quote((p / "root" / "ca.crt").string());
        // rejected-root.pem is the genuine root with a trust setting added, so the certificate is
        // the same and only that setting tells against it. The look-alike takes subject and serial
        // number from the real root by way of openssl x509; the compat format gives the slash form
        // that -subj reads. anchor.crt is self-signed and no CA, and it signs anchor.p7s itself.
        const CommandResult carried = run(
            "cd " + quote(d.string()) + " && set -ex" + sign + " -out fullchain.p7s" + signer("digsig") +
            " -certfile " + quote((p / "chain.pem").string()) + " && openssl x509 -in " + root +
            " -addreject anyExtendedKeyUsage -trustout -out rejected-root.pem"
            " && subject=$(openssl x509 -noout -subject -nameopt compat -in " + root +
            " | sed 's/^subject=//') && serial=$(openssl x509 -noout -serial -in " + root +
            " | sed 's/^serial=//')"
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout lookalike.key -out lookalike.pem -days 30"
            " -subj \"$subject\" -set_serial 0x$serial -addext 'basicConstraints=critical,CA:TRUE'"
            " -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null"
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout anchor.key -out anchor.crt -subj '/CN=Selbst'"
            " -days 30 -addext 'keyUsage=critical,digitalSignature' 2>/dev/null" +
            sign + " -out anchor.p7s" + own("anchor"));
        ASSERT_EQ(carried.status, 0) << carried.output;
        // All three are stored as root.pem, a name under which a good root is accepted. A refusal
        // is then due to the content.
        for (const auto& [name, file] : {std::pair{"trust-rejected", "rejected-root.pem"},
                                         std::pair{"trust-lookalike", "lookalike.pem"},
                                         std::pair{"trust-anchor", "anchor.crt"}}) {
            fs::create_directories(d / name);
            fs::copy_file(d / file, d / name / "root.pem");
        }

        // FIFOs under every name the folder is read by: nobody writes
        // into them, so reading one would block the check.
        fs::create_directories(d / "trust-fifo");
        // A good root lies beside the FIFOs, so the check has to pass over them and still find it.
        // A check that gave up on the folder would fail as well.
        writeFile(d / "trust-fifo" / "root.pem", rootPem);
        for (const char* fifo : {"stuck.pem", "stuck.cer", "stuck.crl", "0badc0de.0", "0badc0de.r0"}) {
            ASSERT_EQ(::mkfifo((d / "trust-fifo" / fifo).c_str(), 0600), 0) << fifo;
        }

        // Short network time-outs, so that a silent peer costs seconds.
        writeFile(d / "peltoapi.conf", "[Network]\nConnectTimeout = 2\nTimeout = 2\n");
        // The last step. Any fatal failure above returns before it and leaves the flag false.
        ready_ = true;
    }

    static void TearDownTestSuite()
    {
        // The responder goes first, as its log and the other files lie in the directory that is
        // removed last.
        delete ocsp_;
        ocsp_ = nullptr;
        delete crlServer_;
        crlServer_ = nullptr;
        delete dir_;
        // With the pointer back at null, a further round of the suite in the same process makes
        // its files anew.
        dir_ = nullptr;
    }

    void SetUp() override
    {
        if (dir_ == nullptr) makeFiles();
        // Without this the tests after a failed makeFiles would run on missing files and report
        // misleading errors.
        ASSERT_TRUE(ready_) << "the signatures and peers of the checks could not be made";
        // Set anew for each test and held by the fixture object, which googletest creates and
        // destroys per test.
        conf_ = std::make_unique<ScopedEnv>("PELTOAPI_CONF", (dir_->path() / "peltoapi.conf").string());
        // The peers are on loopback, whatever proxy the environment names.
        noProxy_ = std::make_unique<ScopedEnv>("no_proxy", "127.0.0.1");
        useTrust("trust");
    }

    void useTrust(const char* folder)
    {
        // The old object has to be gone before the new one is built. In a plain assignment
        // make_unique would run first and the old destructor last, so whatever that destructor
        // puts back into the environment would land on top of the new value. The folder need not
        // exist; some tests use that.
        trust_.reset();
        trust_ = std::make_unique<ScopedEnv>("PELTOAPI_TRUST", (dir_->path() / folder).string());
    }

    // Static, so lambdas without a capture can call it. The file need not exist, which the tests
    // for missing files rely on.
    static std::string path(const std::string& name) { return (dir_->path() / name).string(); }
    static std::string ocspUrl() { return "http://127.0.0.1:" + std::to_string(ocspPort_) + "/"; }

    // Mind the order: here `method` comes before `object`, in the entry point after it. Both are
    // int, so a mix-up compiles without a word. By default no responder is named and the chain
    // model applies.
    static Outcome detached(const std::string& doc, const std::string& sig, int method = PELTO_CHECK_METHOD_PLAIN,
                            int object = 0x0F, const char* url = nullptr, int model = PELTO_MODEL_CHAIN)
    {
        // Named strings, because the pointers from c_str must stay valid until the call inside the
        // lambda is over.
        const std::string d = path(doc);
        const std::string s = path(sig);
        return runCheck([&](char* desc) {
            return CheckDetachedSignatureExt(d.c_str(), s.c_str(), object, method, url, desc, model);
        });
    }

    // `read` is one of the two field functions, which share this signature. An `n` of -1 asks
    // about the file as a signature file; with 0 the same calls fail.
    static std::pair<int, std::string> field(int (*read)(const char*, int, const char*, char*, int*),
                                             const std::string& file, const char* key, int n = -1)
    {
        // Filled with 0x7F for the same reason as in runCheck: the tests that expect an empty text
        // after an error pass only if the function wrote that empty text itself.
        std::vector<char> buf(PELTO_SIGFIELD_CAPACITY, '\x7F');
        // Starts at -1, which no text length can equal. A function that does not set the length is
        // caught below, on the error paths too.
        int len = -1;
        const int rc = read(path(file).c_str(), n, key, buf.data(), &len);
        const std::string text(buf.data(), ::strnlen(buf.data(), buf.size()));
        EXPECT_EQ(len, static_cast<int>(text.size())) << key;
        return {rc, text};
    }

    // True once makeFiles has run to its end; SetUp lets no test go on without it.
    static bool ready_;
    // These objects are shared by the tests of the suite and released in TearDownTestSuite.
    // Request counts of the CRL server therefore add up from test to test.
    static TempDir* dir_;
    static LoopbackHttpServer* crlServer_;
    static ChildProcess* ocsp_;
    static int ocspPort_;
    // The environment of the running test. Unlike the static members these end with each test.
    std::unique_ptr<ScopedEnv> conf_;
    std::unique_ptr<ScopedEnv> noProxy_;
    std::unique_ptr<ScopedEnv> trust_;
};
bool SignatureChecks::ready_ = false;
TempDir* SignatureChecks::dir_ = nullptr;
LoopbackHttpServer* SignatureChecks::crlServer_ = nullptr;
ChildProcess* SignatureChecks::ocsp_ = nullptr;
int SignatureChecks::ocspPort_ = 0;

// Every kind of signature file is told by its content, checked over the
// document, and fails over the document with one byte changed.
TEST_F(SignatureChecks, SignatureFilesHoldOverTheirDocumentOnly)
{
    struct Case {
        const char* file;
        int changedDocument; // the status over flipped.txt
    };
    // The status over the wrong document depends on the kind of file. A .p7m brings its own
    // content, which still fits its signature, so the fault is that the given document is another
    // one. With a detached signature or a time stamp the document itself is what was signed, so it
    // counts as modified.
    for (const Case c : {Case{"digsig.p7s", PELTO_E_SIG_MODIFIED}, Case{"digsig.pem", PELTO_E_SIG_MODIFIED},
                         Case{"digsig.p7m", PELTO_E_CONTENT_MISMATCH}, Case{"sha384.p7m", PELTO_E_CONTENT_MISMATCH},
                         Case{"reply.tsr", PELTO_E_SIG_MODIFIED}, Case{"token.tsr", PELTO_E_SIG_MODIFIED}}) {
        expectValid(detached("doc.txt", c.file), c.file);
        expectFailure(detached("flipped.txt", c.file), c.changedDocument, std::string(c.file) + " over flipped.txt");
    }
    // Without signed attributes the signature value itself covers the
    // document.
    expectFailure(detached("flipped.txt", "old-noattr.p7s"), PELTO_E_SIG_INVALID, "old-noattr.p7s over flipped.txt");
    // The short entry point takes neither object, method, responder nor model and has to agree
    // with the Ext call on a good signature.
    expectValid(runCheck([](char* desc) {
                    return CheckDetachedSignature(path("doc.txt").c_str(), path("digsig.p7s").c_str(), desc);
                }),
                "plain check");
}

TEST_F(SignatureChecks, EnvelopingFilesHoldOverTheirOwnContent)
{
    const auto enveloped = [](const std::string& file) {
        const std::string f = path(file);
        return runCheck([&](char* desc) { return CheckEnvelopedSignatureExt(f.c_str(), 0x0F, 1, nullptr, desc, 1); });
    };
    expectValid(enveloped("digsig.p7m"), "digsig.p7m");
    // One byte of the embedded document changed inside the signature file.
    std::string der = readFile(path("digsig.p7m"));
    // The text can be searched in the DER because the content lies there as plain bytes in one
    // piece.
    const auto at = der.find("signiert wird.");
    ASSERT_NE(at, std::string::npos);
    // Replaces 's' by 'S', one byte for one byte, so the DER lengths still hold and the file
    // parses. It must fail on the digest, not on the format.
    der[at] = 'S';
    writeFile(path("tampered.p7m"), der);
    expectFailure(enveloped("tampered.p7m"), PELTO_E_SIG_MODIFIED, "tampered.p7m");
    expectFailure(enveloped("digsig.p7s"), PELTO_E_FORMAT, "a detached signature");
    expectFailure(enveloped("doc.txt"), PELTO_E_FORMAT, "no signature");
    expectFailure(enveloped("missing.p7m"), PELTO_E_INPUT_OPEN, "missing file");
}

TEST_F(SignatureChecks, WhatIsNoUsableSignatureIsRefusedWithADescription)
{
    expectFailure(detached("doc.txt", "doc.txt"), PELTO_E_FORMAT, "a text as signature");
    expectFailure(detached("doc.txt", "missing.p7s"), PELTO_E_INPUT_OPEN, "missing signature");
    expectFailure(detached("missing.txt", "digsig.p7s"), PELTO_E_INPUT_OPEN, "missing document");
    // A .p7m would hold over its own content, yet a document that was named and cannot be opened
    // is still an error.
    expectFailure(detached("missing.txt", "digsig.p7m"), PELTO_E_INPUT_OPEN, "missing document of a .p7m");
    expectFailure(detached("doc.txt", "rejected.tsr"), PELTO_E_TSA_REJECTED, "a rejected time-stamp request");
    expectFailure(detached("doc.txt", "nocert.tsr"), PELTO_E_SIGNER_CERT_MISSING,
                  "a reply without the TSA certificate");
    // The model is tried on a good signature, so the refusal can only be due to the 2.
    expectFailure(detached("doc.txt", "digsig.p7s", 1, 0x0F, nullptr, 2), PELTO_E_INVALID_ARGUMENT, "model 2");
    expectFailure(
        runCheck([](char* desc) { return CheckDetachedSignatureExt(nullptr, nullptr, 0x0F, 1, nullptr, desc, 1); }),
        PELTO_E_INVALID_ARGUMENT, "no files");
    // A broken peltoapi.conf: the check fails rather than run without its
    // settings.
    writeFile(path("broken.conf"), "[Network]\nTimeout = many\n");
    {
        // The block ends the setting before the checks below, which would otherwise fail on the
        // broken configuration instead of on their format.
        ScopedEnv broken("PELTOAPI_CONF", path("broken.conf"));
        expectFailure(detached("doc.txt", "digsig.p7s"), PELTO_E_CONFIG, "broken settings");
    }
    // A signature inside a document that is not of the check's kind.
    expectFailure(
        runCheck([](char* desc) { return CheckSignatureExt(path("doc.txt").c_str(), 0, 0x0F, 1, nullptr, desc, 1); }),
        PELTO_E_FORMAT, "PDF check");
    expectFailure(
        runCheck([](char* desc) { return CheckTiffSignature(path("doc.txt").c_str(), 0, 0x0F, 1, nullptr, desc, 1); }),
        PELTO_E_FORMAT, "TIFF check");
}

// A FIFO in place of the signature file, the enveloping file or the
// document (of a check, or of a signer's field read from a signed document)
// makes the call fail at once instead of waiting for a writer.
// Each check runs in a child that an alarm ends, so that a regression
// fails here rather than hang the suite.
TEST_F(SignatureChecks, FifoInPlaceOfAFileFailsAtOnce)
{
    const std::string fifo = path("pipe.p7s");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each entry returns an Outcome so that the loop can treat them alike. The field function has
    // no description, so only its status is kept.
    const std::vector<std::pair<std::string, std::function<Outcome()>>> calls = {
        {"signature file", [] { return detached("doc.txt", "pipe.p7s"); }},
        {"document", [] { return detached("pipe.p7s", "digsig.p7s"); }},
        {"enveloping file",
         [&] {
             return runCheck(
                 [&](char* desc) { return CheckEnvelopedSignatureExt(fifo.c_str(), 0x0F, 1, nullptr, desc, 1); });
         }},
        {"signed document of a field", [] { return Outcome{field(GetSignatureCertField, "pipe.p7s", "USER", 0).first, ""}; }},
    };
    for (const auto& [what, call] : calls) {
        // The child can report back only through its exit code, so the expected status becomes 0
        // and any other 1. No code at all means that the 20 seconds ran out, and the message tells
        // the two apart.
        const auto code = zv::test::exitCodeWithin(20, [&] { return call().status == PELTO_E_INPUT_OPEN ? 0 : 1; });
        EXPECT_EQ(code, 0) << what << (code ? ": the FIFO was not refused" : ": the check blocked on the FIFO");
    }
    ::unlink(fifo.c_str());
}

TEST_F(SignatureChecks, SignerFieldsComeFromTheSignerOrTheTsa)
{
    // openssl prints "serial=<hex>" and a newline. The comparison below puts the same frame around
    // the field, so the field has to match in digits and in letter case.
    const std::string serial =
        run("openssl x509 -noout -serial -in " + quote((TestPki::get().dir / "signers" / "digsig.crt").string()))
            .output;
    for (const char* file : {"digsig.p7s", "digsig.pem", "digsig.p7m"}) {
        EXPECT_EQ(field(GetSignatureCertField, file, "DISPLAYNAME"), std::make_pair(0, std::string("Max Muster")))
            << file;
        EXPECT_EQ(field(GetSignatureCertField, file, "USER"),
                  std::make_pair(0, std::string("CN=Max Muster, O=Zorvalis Test GmbH, C=DE")))
            << file;
        EXPECT_EQ("serial=" + field(GetSignatureCertField, file, "SERIALNUMBER").second + "\n", serial) << file;
        // The object identifier of SHA-256; the one ending in .2 further down is SHA-384.
        EXPECT_EQ(field(GetSignatureCertField, file, "HASHALGO"),
                  std::make_pair(0, std::string("2.16.840.1.101.3.4.2.1")))
            << file;
    }
    // The key in small letters gives the same field, so keys are matched without regard to case.
    EXPECT_EQ(field(GetSignatureCertField, "sha384.p7m", "hashalgo").second, "2.16.840.1.101.3.4.2.2");
    for (const char* file : {"reply.tsr", "token.tsr"}) {
        EXPECT_EQ(field(GetSignatureCertField, file, "DISPLAYNAME").second, "Zorvalis Test TSA") << file;
        EXPECT_EQ(field(GetTsrCertField, file, "DISPLAYNAME").second, "Zorvalis Test TSA") << file;
    }
    // GetTsrCertField takes time stamps only. A signature file is a format error to it and the
    // text comes back empty.
    EXPECT_EQ(field(GetTsrCertField, "digsig.p7s", "DISPLAYNAME"), std::make_pair(PELTO_E_FORMAT, std::string()));
    EXPECT_EQ(field(GetTsrCertField, "nocert.tsr", "DISPLAYNAME"),
              std::make_pair(PELTO_E_SIGNER_CERT_MISSING, std::string()));
    // The digest is stated in the token itself, so it can be read although the certificate is
    // missing and the name cannot.
    EXPECT_EQ(field(GetTsrCertField, "nocert.tsr", "HASHALGO").second, "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(field(GetSignatureCertField, "digsig.p7s", "COLOUR"),
              std::make_pair(PELTO_E_INVALID_ARGUMENT, std::string()));
    EXPECT_EQ(field(GetSignatureCertField, "digsig.p7s", "USER", 0).first, PELTO_E_FORMAT);
    EXPECT_EQ(field(GetTsrCertField, "reply.tsr", "USER", 0).first, PELTO_E_INDEX_RANGE);
    EXPECT_EQ(field(GetSignatureCertField, "missing.p7s", "USER").first, PELTO_E_INPUT_OPEN);

    // Each read takes the file as it is then, also when the same path holds
    // another signature (or none) meanwhile.
    const std::string other = field(GetSignatureCertField, "netsigner.p7s", "DISPLAYNAME").second;
    ASSERT_FALSE(other.empty());
    ASSERT_NE(other, "Max Muster");
    struct Step {
        const char* from;
        int (*read)(const char*, int, const char*, char*, int*);
        std::pair<int, std::string> expected;
    };
    // Every step overwrites the same path. The sequence goes from one signature to another,
    // switches the reading function, passes through a text that is no signature, and returns to
    // the first file, so a result kept from an earlier step shows up as a wrong name or status.
    for (const Step& step : {Step{"digsig.p7s", GetSignatureCertField, {0, "Max Muster"}},
                             Step{"netsigner.p7s", GetSignatureCertField, {0, other}},
                             Step{"netsigner.p7s", GetTsrCertField, {PELTO_E_FORMAT, ""}},
                             Step{"reply.tsr", GetTsrCertField, {0, "Zorvalis Test TSA"}},
                             Step{"doc.txt", GetSignatureCertField, {PELTO_E_FORMAT, ""}},
                             Step{"digsig.p7s", GetSignatureCertField, {0, "Max Muster"}}}) {
        writeFile(path("changing.p7s"), readFile(path(step.from)));
        EXPECT_EQ(field(step.read, "changing.p7s", "DISPLAYNAME"), step.expected) << step.from;
    }
}

TEST_F(SignatureChecks, SignerCertificatesMustChainAndBeForSigning)
{
    struct Case {
        const char* file;
        int model;
        int status;
    };
    // nochain.p7s lacks the intermediate, and the folder has just the roots. inter.p7s is signed
    // with the CA's own key, whose certificate is not meant for signing documents. The signers in
    // expired.p7s and notyet.p7s signed in this run, outside their validity, so signing time and
    // present lead both models to the same code; "not yet valid" shares the one for "expired".
    for (const Case c : {Case{"nochain.p7s", PELTO_MODEL_CHAIN, PELTO_E_CHAIN},
                         Case{"inter.p7s", PELTO_MODEL_CHAIN, PELTO_E_NO_SIGNING_KEY_USAGE},
                         Case{"expired.p7s", PELTO_MODEL_SHELL, PELTO_E_CERT_EXPIRED},
                         Case{"expired.p7s", PELTO_MODEL_CHAIN, PELTO_E_CERT_EXPIRED},
                         Case{"notyet.p7s", PELTO_MODEL_SHELL, PELTO_E_CERT_EXPIRED},
                         Case{"notyet.p7s", PELTO_MODEL_CHAIN, PELTO_E_CERT_EXPIRED}}) {
        expectFailure(detached("doc.txt", c.file, 1, 0x0F, nullptr, c.model), c.status,
                      std::string(c.file) + " model " + std::to_string(c.model));
    }
    // Without the trust anchor nothing chains.
    useTrust("missing-folder");
    expectFailure(detached("doc.txt", "digsig.p7s"), PELTO_E_CHAIN, "no trust folder");
}

// The old signer's certificate expired yesterday; it signed in June 2021.
TEST_F(SignatureChecks, ChainModelChecksTheSignerAtTheSigningTime)
{
    // The same file and the same document; the model alone decides whether June 2021 or today is
    // the time that counts.
    expectValid(detached("doc.txt", "old.p7s", 1, 0x0F, nullptr, PELTO_MODEL_CHAIN), "chain model");
    expectFailure(detached("doc.txt", "old.p7s", 1, 0x0F, nullptr, PELTO_MODEL_SHELL), PELTO_E_CERT_EXPIRED,
                  "shell model");
    // Without a signing time the chain model checks now.
    expectFailure(detached("doc.txt", "old-noattr.p7s", 1, 0x0F, nullptr, PELTO_MODEL_CHAIN), PELTO_E_CERT_EXPIRED,
                  "no signing time");
}

// A signature time stamp must hold, and then its time is the signing time.
TEST_F(SignatureChecks, SignatureTimestampsGiveTheSigningTime)
{
    // The stamp and the signer's certificate are both good here, so a stamped signature has to
    // come out as valid as one without a stamp.
    expectValid(detached("doc.txt", "stamped.p7s"), "stamped.p7s");
    // The signer's name must come from the signature, not from the authority that stamped it.
    EXPECT_EQ(field(GetSignatureCertField, "stamped.p7s", "DISPLAYNAME").second, "Max Muster");
    expectFailure(detached("doc.txt", "badstamp.p7s"), PELTO_E_TIMESTAMP_INVALID, "time stamp over other data");
    // Stamped today, the old signer's certificate had expired by then,
    // whatever the signing-time attribute claims.
    expectFailure(detached("doc.txt", "oldstamped.p7s"), PELTO_E_CERT_EXPIRED, "old signature stamped today");
}

TEST_F(SignatureChecks, RevocationByCrl)
{
    struct Case {
        const char* file;
        const char* trust;
        int method;
        int object;
        int status;
    };
    // The first three cases differ only in how the CRL check is asked for: by the method, by
    // object 0x1F in place of 0x0F, or not at all. In the last of them the revoked signer passes,
    // because nobody looked. A CRL that cannot be had gives the warning, not a failure.
    for (const Case c : {
             Case{"revoked.p7s", "trust-crl", PELTO_CHECK_METHOD_CRL, 0x0F, PELTO_E_CERT_REVOKED},
             Case{"revoked.p7s", "trust-crl", PELTO_CHECK_METHOD_PLAIN, 0x1F, PELTO_E_CERT_REVOKED},
             Case{"revoked.p7s", "trust-crl", PELTO_CHECK_METHOD_PLAIN, 0x0F, 0},
             Case{"digsig.p7s", "trust-crl", PELTO_CHECK_METHOD_CRL, 0x0F, 0},
             // No CRL anywhere: valid, with the warning.
             Case{"digsig.p7s", "trust", PELTO_CHECK_METHOD_CRL, 0x0F, kRevocationWarning},
             // The CRL from the distribution point.
             Case{"netsigner.p7s", "trust", PELTO_CHECK_METHOD_CRL, 0x0F, 0},
             Case{"netrevoked.p7s", "trust", PELTO_CHECK_METHOD_CRL, 0x0F, PELTO_E_CERT_REVOKED},
             Case{"netdown.p7s", "trust", PELTO_CHECK_METHOD_CRL, 0x0F, kRevocationWarning},
         }) {
        useTrust(c.trust);
        const std::string context = std::string(c.file) + " " + c.trust + " method " + std::to_string(c.method) +
                                    " object " + std::to_string(c.object);
        const Outcome out = detached("doc.txt", c.file, c.method, c.object);
        if (c.status == 0) {
            expectValid(out, context);
        } else if (c.status == kRevocationWarning) {
            // The warning is neither of the other two outcomes: its status is not 0, and its
            // description starts with the code in hex where expectFailure looks for decimal.
            EXPECT_EQ(out.status, kRevocationWarning) << context << ": " << out.description;
            EXPECT_EQ(out.description.rfind("0x80040000: ", 0), 0u) << context << ": " << out.description;
        } else {
            expectFailure(out, c.status, context);
        }
    }
    // netsigner and netrevoked each need the CRL from the server. At least 2, not exactly 2, since
    // the counter runs through the whole suite.
    EXPECT_GE(crlServer_->requests(), 2);
}

TEST_F(SignatureChecks, RevocationByOcsp)
{
    const std::string url = ocspUrl();
    // digsig names no responder of its own, so the address has to be passed in.
    expectValid(detached("doc.txt", "digsig.p7s", PELTO_CHECK_METHOD_OCSP, 0x0F, url.c_str()), "good");
    expectFailure(detached("doc.txt", "revoked.p7s", PELTO_CHECK_METHOD_OCSP, 0x0F, url.c_str()), PELTO_E_CERT_REVOKED,
                  "revoked");
    // The responder the certificate names, with NULL and with "".
    expectValid(detached("doc.txt", "netsigner.p7s", PELTO_CHECK_METHOD_OCSP), "certificate's responder");
    expectValid(detached("doc.txt", "netsigner.p7s", PELTO_CHECK_METHOD_OCSP, 0x1F, ""), "certificate's responder");
    // The time-stamp authority's certificate of a reply is asked about too.
    expectValid(detached("doc.txt", "reply.tsr", PELTO_CHECK_METHOD_OCSP, 0x0F, url.c_str()), "TSA");
    // A failure stays a failure, without the OCSP bits or sentence.
    expectFailure(detached("flipped.txt", "digsig.p7s", PELTO_CHECK_METHOD_OCSP, 0x0F, "http://127.0.0.1:1/"),
                  PELTO_E_SIG_MODIFIED, "changed document, no responder");
}

// Whatever keeps the OCSP server from giving a usable answer ends in the
// bits and the sentence the layer looks for; the signature stays valid.
TEST_F(SignatureChecks, UnusableOcspAnswersAreMarked)
{
    struct Case {
        const char* name;
        LoopbackHttpServer::Answer answer;
    };
    // An OCSPResponse of status tryLater, as a responder sends it.
    const std::string tryLater("\x30\x03\x0A\x01\x03", 5);
    // In the last case the flag of the answer is true, which makes the server keep silent. The
    // other three do answer, but with something that says nothing about the certificate.
    for (const Case& c :
         {Case{"junk", {"200 OK", "kein OCSP", false}}, Case{"HTTP 500", {"500 Internal Server Error", "", false}},
          Case{"tryLater", {"200 OK", tryLater, false}}, Case{"silence", {"200 OK", "", true}}}) {
        // A new server for each case, so the count below belongs to this check alone: one request,
        // neither left out nor repeated.
        LoopbackHttpServer responder(c.answer);
        const auto started = std::chrono::steady_clock::now();
        const Outcome out = detached("doc.txt", "digsig.p7s", PELTO_CHECK_METHOD_OCSP, 0x0F, responder.url().c_str());
        EXPECT_EQ(out.status, kOcspUnusable) << c.name << ": " << out.description;
        EXPECT_EQ(out.description, kOcspUnusableDescription) << c.name;
        EXPECT_EQ(responder.requests(), 1) << c.name;
        // The configured time-out of 2 s ends the wait for a silent server.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
    }
    struct Unreachable {
        const char* file;
        std::string url;
    };
    // None of these reaches a responder: a closed port, no address at all, a certificate naming a
    // closed port, and a scheme that is not HTTP. They have to end exactly as the unusable answers
    // above.
    for (const Unreachable& c : {Unreachable{"digsig.p7s", "http://127.0.0.1:1/"},
                                 Unreachable{"digsig.p7s", ""},  // no responder named anywhere
                                 Unreachable{"netdown.p7s", ""}, // the certificate's responder is down
                                 Unreachable{"digsig.p7s", "ftp://127.0.0.1/"}}) {
        const Outcome out = detached("doc.txt", c.file, PELTO_CHECK_METHOD_OCSP, 0x0F, c.url.c_str());
        EXPECT_EQ(out.status, kOcspUnusable) << c.file << " " << c.url << ": " << out.description;
        EXPECT_EQ(out.description, kOcspUnusableDescription) << c.file << " " << c.url;
    }
}

// The code is written in hex at the start of this description, so expectFailure, which looks for
// the decimal number, does not fit.
void expectRevocationWarning(const Outcome& out, const std::string& context)
{
    EXPECT_EQ(out.status, kRevocationWarning) << context << ": " << out.description;
    EXPECT_EQ(out.description.rfind("0x80040000: ", 0), 0u) << context << ": " << out.description;
}

// Sorts an expected status into the three outcomes a check can have here: 0 needs the exact
// sentence, the warning its hex prefix, and anything else the decimal code with text.
void expectStatus(const Outcome& out, int status, const std::string& context)
{
    if (status == 0) {
        expectValid(out, context);
    } else if (status == kRevocationWarning) {
        expectRevocationWarning(out, context);
    } else {
        expectFailure(out, status, context);
    }
}

// A CRL counts only with the signature of the certificate's issuer: a
// forger's newer, empty CRL inside the signature hides no revocation, and
// makes no signature "valid" where no genuine CRL is at hand.
TEST_F(SignatureChecks, ForgedCrlsNeverCount)
{
    struct Case {
        const char* file;
        const char* trust;
        int status;
    };
    // With a genuine CRL at hand, in the signature or in the folder, the revoked signer is found
    // out in spite of the forged one. With the forged one alone the status is unknown, so both the
    // revoked and the good signer end in the warning: the forgery neither clears nor condemns.
    for (const Case c : {
             Case{"revoked-forged-both.p7s", "trust", PELTO_E_CERT_REVOKED},
             Case{"revoked-forged.p7s", "trust-crl", PELTO_E_CERT_REVOKED},
             Case{"revoked-forged.p7s", "trust-crt-crl", PELTO_E_CERT_REVOKED},
             Case{"revoked-forged.p7s", "trust", kRevocationWarning},
             Case{"digsig-forged.p7s", "trust", kRevocationWarning},
             // The genuine CRL inside the signature counts.
             Case{"digsig-genuine.p7s", "trust", 0},
         }) {
        useTrust(c.trust);
        expectStatus(detached("doc.txt", c.file, PELTO_CHECK_METHOD_CRL), c.status,
                     std::string(c.file) + " " + c.trust);
        // Again under the shell model, because the choice of a CRL must not depend on the model.
        expectStatus(detached("doc.txt", c.file, PELTO_CHECK_METHOD_CRL, 0x0F, nullptr, PELTO_MODEL_SHELL), c.status,
                     std::string(c.file) + " " + c.trust + " shell model");
    }
}

// What a certificate names (CRL distribution point, OCSP responder) is
// fetched only once it chains to an anchor of the trust folder.
TEST_F(SignatureChecks, CertificatesThatDoNotChainMakeNoRequest)
{
    // A server of its own, so that its count shows requests caused by the self-signed certificate
    // alone. It would deliver a proper CRL, so a request would go through rather than fail unseen.
    LoopbackHttpServer recorder({"200 OK", readFile(path("net-crl.der")), false});
    const std::string url = recorder.url();
    // The certificate names the recorder both as CRL distribution point and as OCSP responder. It
    // is self-signed and in none of the trust folders, so it cannot chain.
    const CommandResult made = run(
        "cd " + quote(dir_->path().string()) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.crt -days 30"
        " -subj '/O=Zorvalis Test GmbH/CN=Selbst Ernannt' -addext 'keyUsage=critical,digitalSignature'"
        " -addext 'crlDistributionPoints=URI:" +
        url + "self.crl' -addext 'authorityInfoAccess=OCSP;URI:" + url +
        "' 2>/dev/null && openssl cms -sign -binary -in doc.txt -outform DER -out self.p7s -signer self.crt"
        " -inkey self.key");
    ASSERT_EQ(made.status, 0) << made.output;
    struct Case {
        const char* file;
        const char* trust;
        int method;
        int object;
    };
    // The shared server has been counting since the suite began, so only the difference says
    // anything about this test.
    const int crlRequestsBefore = crlServer_->requests();
    // Covers each way of asking for revocation: the CRL method, object 0x1F, OCSP, and all of them
    // together. The last two cases turn it round, with a certificate from the real CA and no
    // anchor to lead it to.
    for (const Case c : {Case{"self.p7s", "trust", PELTO_CHECK_METHOD_CRL, 0x0F},
                         Case{"self.p7s", "trust", PELTO_CHECK_METHOD_PLAIN, 0x1F},
                         Case{"self.p7s", "trust", PELTO_CHECK_METHOD_OCSP, 0x0F},
                         Case{"self.p7s", "trust", PELTO_CHECK_METHOD_CRL | PELTO_CHECK_METHOD_OCSP, 0x1F},
                         // Issued by the test CA, but the folder holds no anchor.
                         Case{"netsigner.p7s", "missing-folder", PELTO_CHECK_METHOD_CRL, 0x1F},
                         Case{"netsigner.p7s", "missing-folder", PELTO_CHECK_METHOD_OCSP, 0x0F}}) {
        useTrust(c.trust);
        expectFailure(detached("doc.txt", c.file, c.method, c.object), PELTO_E_CHAIN,
                      std::string(c.file) + " method " + std::to_string(c.method));
    }
    EXPECT_EQ(recorder.requests(), 0);
    EXPECT_EQ(crlServer_->requests(), crlRequestsBefore);
    // Once it chains, the same kind of certificate is asked about.
    useTrust("trust");
    expectValid(detached("doc.txt", "netsigner.p7s", PELTO_CHECK_METHOD_CRL), "netsigner.p7s chaining");
    // Exactly one more request. This also proves that the server was up and counting, so the
    // unchanged count above was not an accident.
    EXPECT_EQ(crlServer_->requests(), crlRequestsBefore + 1);
}

// An OCSP answer without our nonce may be an old one played back: it counts
// only while it is current.
TEST_F(SignatureChecks, OcspAnswersWithoutNonceCountWhileCurrent)
{
    const fs::path pki = TestPki::get().dir;
    constexpr long hour = 3600;
    constexpr long day = 24 * hour;
    struct Case {
        const char* name;
        OcspAnswerSpec answer;
        // Name of a file in the working directory that replaces the fixture's configuration for
        // this one case.
        const char* conf; // peltoapi.conf; nullptr: the fixture's
        int status;
    };
    // A case's file stands in for the fixture's as a whole, so the short time-outs are repeated.
    // 259200 s are 3 days. The second file writes section and key in small letters and must work
    // all the same.
    writeFile(path("maxage-3d.conf"), "[Network]\nConnectTimeout = 2\nTimeout = 2\n[Verify]\nOcspMaxAge = 259200\n");
    writeFile(path("maxage-1m.conf"), "[Network]\nConnectTimeout = 2\nTimeout = 2\n[verify]\nocspmaxage = 60\n");
    // Without nextUpdate the age decides: by default 3600 s pass and 172800 s do not. With
    // OcspMaxAge at 259200 the 172800 s pass, and with 60 even 3600 s are too old. A nextUpdate
    // still to come lets a two-day-old answer count, and one that has passed rules it out.
    for (const Case& c : {
             Case{"two days old", {V_OCSP_CERTSTATUS_GOOD, 2 * day, std::nullopt}, nullptr, kRevocationWarning},
             Case{"an hour old", {V_OCSP_CERTSTATUS_GOOD, hour, std::nullopt}, nullptr, 0},
             Case{"old, nextUpdate to come", {V_OCSP_CERTSTATUS_GOOD, 2 * day, day}, nullptr, 0},
             Case{"nextUpdate passed", {V_OCSP_CERTSTATUS_GOOD, 3 * day, -day}, nullptr, kRevocationWarning},
             Case{"two days old, OcspMaxAge 3 days", {V_OCSP_CERTSTATUS_GOOD, 2 * day, std::nullopt}, "maxage-3d.conf",
                  0},
             Case{"an hour old, OcspMaxAge 60 s", {V_OCSP_CERTSTATUS_GOOD, hour, std::nullopt}, "maxage-1m.conf",
                  kRevocationWarning},
             Case{"unknown, two days old", {V_OCSP_CERTSTATUS_UNKNOWN, 2 * day, std::nullopt}, nullptr,
                  kRevocationWarning},
             // A revocation stays one, however old the answer.
             Case{"revoked, two days old", {V_OCSP_CERTSTATUS_REVOKED, 2 * day, std::nullopt}, nullptr,
                  PELTO_E_CERT_REVOKED},
             Case{"revoked, an hour old", {V_OCSP_CERTSTATUS_REVOKED, hour, std::nullopt}, nullptr,
                  PELTO_E_CERT_REVOKED},
         }) {
        // Made inside the loop, right before its use, because its times are relative to now.
        const std::string answer =
            ocspAnswer(pki / "signers" / "digsig.crt", pki / "inter" / "ca.crt", c.answer);
        ASSERT_FALSE(answer.empty()) << c.name;
        LoopbackHttpServer responder({"200 OK", answer, false});
        // Empty unless the case brings its own configuration. It ends with the loop body, so the
        // next case starts from the fixture's settings again.
        std::optional<ScopedEnv> conf;
        if (c.conf != nullptr) conf.emplace("PELTOAPI_CONF", path(c.conf));
        const Outcome out =
            detached("doc.txt", "digsig.p7s", PELTO_CHECK_METHOD_OCSP, 0x0F, responder.url().c_str());
        expectStatus(out, c.status, c.name);
        // The answer has to have been fetched once, so that a warning comes from judging it and
        // not from never having asked.
        EXPECT_EQ(responder.requests(), 1) << c.name;
    }
    // OcspMaxAge outside its range is a broken configuration.
    writeFile(path("maxage-0.conf"), "[Verify]\nOcspMaxAge = 0\n");
    // Stays in force until the test ends, so checks that need the normal settings belong above
    // this line.
    ScopedEnv broken("PELTOAPI_CONF", path("maxage-0.conf"));
    expectFailure(detached("doc.txt", "digsig.p7s"), PELTO_E_CONFIG, "OcspMaxAge = 0");
}

// MD5 (and MD2, MD4) are refused wherever a check meets them; SHA-1 stays.
TEST_F(SignatureChecks, BrokenDigestsAreRefused)
{
    struct Case {
        const char* file;
        const char* named; // the description names the algorithm
    };
    // MD5 sits in a different place each time: as digest of a signature with and without signed
    // attributes, in the name of the signature algorithm only, in the imprint of a time stamp, and
    // in the signature of the time-stamp authority.
    for (const Case c : {Case{"md5.p7s", "MD5"}, Case{"md5-noattr.p7s", "MD5"}, Case{"md5-sigalg.p7s", "MD5"},
                         Case{"md5-imprint.tsr", "MD5"}, Case{"md5-signer.tsr", "MD5"}}) {
        const Outcome out = detached("doc.txt", c.file);
        expectFailure(out, PELTO_E_UNSUPPORTED_DIGEST, c.file);
        // The status is the same for any refused digest, so the text has to name the one that was
        // met, and call it broken ("gebrochen").
        EXPECT_NE(out.description.find(c.named), std::string::npos) << c.file << ": " << out.description;
        EXPECT_NE(out.description.find("gebrochen"), std::string::npos) << c.file << ": " << out.description;
    }
    // Keeps the refusal from spreading: SHA-1 signatures must go on being accepted.
    expectValid(detached("doc.txt", "sha1.p7s"), "sha1.p7s");
}

// The trust folder takes plain files as a user drops them there, without
// hash links, and cannot be made to block.
TEST_F(SignatureChecks, TrustFolderTakesPlainFiles)
{
    struct Case {
        const char* trust;
        const char* file;
        int method;
        int status;
    };
    // A signer without CRL under trust-pem gives the warning, which shows that its chain was built
    // and just the CRL is missing. trust-rejected and trust-lookalike are tried with and without
    // the root inside the signature, so neither the carried copy nor the folder's differing one
    // may serve as the anchor. The anchor signer passes only where the folder holds that very
    // certificate.
    for (const Case c : {
             Case{"trust-pem", "digsig.p7s", PELTO_CHECK_METHOD_PLAIN, 0},
             Case{"trust-der", "digsig.p7s", PELTO_CHECK_METHOD_PLAIN, 0},
             Case{"trust-pem", "revoked.p7s", PELTO_CHECK_METHOD_CRL, kRevocationWarning},
             Case{"trust-crt-crl", "revoked.p7s", PELTO_CHECK_METHOD_CRL, PELTO_E_CERT_REVOKED},
             Case{"trust-crt-crl", "digsig.p7s", PELTO_CHECK_METHOD_CRL, 0},
             Case{"trust-pem-crl", "revoked.p7s", PELTO_CHECK_METHOD_CRL, PELTO_E_CERT_REVOKED},
             Case{"trust-pem-crl", "reply.tsr", PELTO_CHECK_METHOD_CRL, 0},
             // Other names are not anchors.
             Case{"trust-other", "digsig.p7s", PELTO_CHECK_METHOD_PLAIN, PELTO_E_CHAIN},
             Case{"trust-fifo", "digsig.p7s", PELTO_CHECK_METHOD_PLAIN, 0},
             // A root the signature carries as well is the folder's only
             // when the folder's copy is the same certificate.
             Case{"trust-pem", "fullchain.p7s", PELTO_CHECK_METHOD_PLAIN, 0},
             Case{"trust-der", "fullchain.p7s", PELTO_CHECK_METHOD_PLAIN, 0},
             Case{"trust-rejected", "fullchain.p7s", PELTO_CHECK_METHOD_PLAIN, PELTO_E_CHAIN},
             Case{"trust-rejected", "digsig.p7s", PELTO_CHECK_METHOD_PLAIN, PELTO_E_CHAIN},
             Case{"trust-lookalike", "fullchain.p7s", PELTO_CHECK_METHOD_PLAIN, PELTO_E_CHAIN},
             Case{"trust-lookalike", "digsig.p7s", PELTO_CHECK_METHOD_PLAIN, PELTO_E_CHAIN},
             // A signer that is an anchor itself.
             Case{"trust-anchor", "anchor.p7s", PELTO_CHECK_METHOD_PLAIN, 0},
             Case{"trust-pem", "anchor.p7s", PELTO_CHECK_METHOD_PLAIN, PELTO_E_CHAIN},
         }) {
        // The folder is switched through the environment before each call, so a check has to read
        // the setting anew and must not hold on to the anchors of the case before.
        useTrust(c.trust);
        expectStatus(detached("doc.txt", c.file, c.method), c.status,
                     std::string(c.trust) + " " + c.file + " method " + std::to_string(c.method));
    }
}

} // namespace
