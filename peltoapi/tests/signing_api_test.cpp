// CMS signatures of files with store certificates, through the entry points
// as the layer calls them, judged by openssl cms: every digest, the rules of
// sessions, inputs that must be refused without leaving an output behind.

#include "peltoapi.h"

#include "StoreTest.h"

#include <peltoapi/ossl/Ossl.h>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace peltoapi::test;

// The tests open and close their own sessions, since some need none, a closed one or one from
// another store. The fixture only adds input files and openssl's verdicts.
class Signing : public StoreTest {
protected:
    fs::path document(const std::string& name, std::size_t size)
    {
        std::string content(size, '\0');
        // A repeatable pattern instead of random bytes. 131 is odd, so the first 256 bytes take
        // every value once, line ends and zeros included. The second term shifts the pattern every
        // 977 bytes: byte 977 is 244, where the first term alone gives 243.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        writeFile(scratch / name, content);
        return scratch / name;
    }

    // openssl's verdict on a detached signature over `content`, chain to the
    // test root.
    CommandResult verifyDetached(const fs::path& p7s, const fs::path& content)
    {
        // -binary stops openssl from converting line ends before it hashes the content. Only the
        // root is named, so any intermediate certificate has to come from the signature itself.
        // -purpose any lifts the S/MIME demands on the signer's certificate.
        return run("openssl cms -verify -binary -inform DER -in " + quote(p7s.string()) + " -content " +
                   quote(content.string()) + " -CAfile " + quote((pki.dir / "root" / "ca.crt").string()) +
                   " -purpose any -out /dev/null");
    }
    // The same for an enveloping signature; the content goes to `out`.
    CommandResult verifyEnveloping(const fs::path& p7m, const fs::path& out)
    {
        // No -content here, as the signed bytes come out of the file itself. Callers compare `out`
        // with the document.
        return run("openssl cms -verify -inform DER -in " + quote(p7m.string()) + " -out " + quote(out.string()) +
                   " -CAfile " + quote((pki.dir / "root" / "ca.crt").string()) + " -purpose any");
    }
};

// The short name of the signer's digest algorithm in a DER CMS file.
std::string signerDigest(const fs::path& file)
{
    peltoapi::ossl::Ptr<BIO> bio(BIO_new_file(file.c_str(), "rb"));
    // A file that cannot be opened or parsed ends in the text below, which matches no digest name,
    // so the comparison fails with a readable message.
    peltoapi::ossl::Ptr<CMS_ContentInfo> cms(bio ? d2i_CMS_bio(bio.get(), nullptr) : nullptr);
    if (!cms || sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1) return "(no single signer)";
    X509_ALGOR* digest = nullptr;
    // The get0 calls return pointers into the CMS structure: nothing here is freed by hand, and
    // they hold only as long as cms does.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0), nullptr, nullptr, &digest,
                             nullptr);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, digest);
    return OBJ_nid2sn(OBJ_obj2nid(oid));
}

TEST_F(Signing, EveryDigestOfTheCallMakesSignaturesOpensslAccepts)
{
    // The size, 204817 bytes, is no multiple of a digest's block size, and the space in the name
    // goes through the quoting of the openssl command.
    const fs::path doc = document("Vertrag 2024.pdf", 200 * 1024 + 17);
    // The session's digest is SHA-1; each call's own digest must win.
    PELTO_SESSION session = OpenSignSessionWithPINEx(kQualified, PELTO_HASH_SHA1);
    ASSERT_NE(session, nullptr);
    // Indexed by the PELTO_HASH_ constants themselves, so the order must follow theirs. The
    // spellings are OpenSSL's short names, which signerDigest returns.
    const char* names[] = {"SHA1", "SHA256", "SHA384", "SHA512", "RIPEMD160"};
    for (int hash = PELTO_HASH_SHA1; hash <= PELTO_HASH_RIPEMD160; ++hash) {
        SCOPED_TRACE(names[hash]);
        const fs::path p7s = scratch / ("d" + std::to_string(hash) + ".p7s");
        const fs::path p7m = scratch / ("e" + std::to_string(hash) + ".p7m");
        ASSERT_EQ(SignDocumentDetached2008(doc.c_str(), p7s.c_str(), kQualified, session, hash), PELTO_OK);
        ASSERT_EQ(SignDocumentEnveloped2008(doc.c_str(), p7m.c_str(), kQualified, session, hash), PELTO_OK);
        EXPECT_EQ(signerDigest(p7s), names[hash]);
        EXPECT_EQ(signerDigest(p7m), names[hash]);
        const CommandResult detached = verifyDetached(p7s, doc);
        EXPECT_EQ(detached.status, 0) << detached.output;
        const fs::path content = scratch / "content";
        const CommandResult enveloping = verifyEnveloping(p7m, content);
        EXPECT_EQ(enveloping.status, 0) << enveloping.output;
        // openssl accepting the signature is not enough: the embedded content has to equal the
        // document byte for byte.
        EXPECT_EQ(readFile(content), readFile(doc));
    }
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
}

TEST_F(Signing, EmptyDocumentsAreSignedToo)
{
    const fs::path doc = document("empty", 0);
    PELTO_SESSION session = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(SignDocumentDetached2008(doc.c_str(), (scratch / "e.p7s").c_str(), kDigsig, session, 1), PELTO_OK);
    // This variant takes no digest argument, unlike the call before it.
    ASSERT_EQ(SignDocumentEnveloped(doc.c_str(), (scratch / "e.p7m").c_str(), kDigsig, session), PELTO_OK);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    EXPECT_EQ(verifyDetached(scratch / "e.p7s", doc).status, 0);
    const CommandResult enveloping = verifyEnveloping(scratch / "e.p7m", scratch / "content");
    EXPECT_EQ(enveloping.status, 0) << enveloping.output;
    // The extracted file must exist and be empty; file_size would throw if openssl had written
    // none.
    EXPECT_EQ(fs::file_size(scratch / "content"), 0u);
}

TEST_F(Signing, SignDocumentDetachedUnlocksTheKeyItself)
{
    const fs::path doc = document("brief.txt", 5000);
    const fs::path p7s = scratch / "brief.txt.p7s";
    // No session is opened beforehand, and there is none to close afterwards.
    ASSERT_EQ(SignDocumentDetached(doc.c_str(), p7s.c_str(), kUmlaut, nullptr), PELTO_OK);
    // The call was not told a digest, so this pins the one it chooses by itself.
    EXPECT_EQ(signerDigest(p7s), "SHA256");
    const CommandResult verified = verifyDetached(p7s, doc);
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(SignDocumentDetached(doc.c_str(), (scratch / "x.p7s").c_str(), 99, nullptr), PELTO_E_CERT_NOT_FOUND);
    EXPECT_FALSE(fs::exists(scratch / "x.p7s"));
}

TEST_F(Signing, CallsOutsideTheirSessionAreRefused)
{
    const fs::path doc = document("doc", 100);
    const fs::path out = scratch / "out.p7s";
    PELTO_SESSION session = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    // The handle is kept after closing, to ask the calls about a value that was valid once.
    PELTO_SESSION closed = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    ASSERT_EQ(CloseSignSession(closed), PELTO_OK);
    // A pointer of the handle's type to readable memory that OpenSignSessionWithPINEx never
    // returned. To refuse it, a call has to know its own handles instead of taking any non-null
    // pointer for one.
    unsigned long foreign = 7;
    struct Case {
        const char* what;
        const char* in;
        const char* out;
        int index;
        PELTO_SESSION session;
        int hash;
        int expected;
    };
    // The valid call would be doc, out, kDigsig, session and 1; each row changes one of these.
    // With index 6 the session does not fit either, yet the expected code is
    // PELTO_E_CERT_NOT_FOUND, so the missing certificate is reported ahead of the mismatch.
    const Case cases[] = {
        {"no session", doc.c_str(), out.c_str(), kDigsig, nullptr, 1, PELTO_E_NO_SESSION},
        {"closed session", doc.c_str(), out.c_str(), kDigsig, closed, 1, PELTO_E_NO_SESSION},
        {"handle never handed out", doc.c_str(), out.c_str(), kDigsig, &foreign, 1, PELTO_E_NO_SESSION},
        {"session of another certificate", doc.c_str(), out.c_str(), kQualified, session, 1,
         PELTO_E_SESSION_MISMATCH},
        {"index beyond the store", doc.c_str(), out.c_str(), 6, session, 1, PELTO_E_CERT_NOT_FOUND},
        {"MD5", doc.c_str(), out.c_str(), kDigsig, session, PELTO_HASH_MD5, PELTO_E_UNSUPPORTED_DIGEST},
        {"digest -1", doc.c_str(), out.c_str(), kDigsig, session, -1, PELTO_E_UNSUPPORTED_DIGEST},
        {"no input", nullptr, out.c_str(), kDigsig, session, 1, PELTO_E_INVALID_ARGUMENT},
        {"empty output path", doc.c_str(), "", kDigsig, session, 1, PELTO_E_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignDocumentDetached2008(c.in, c.out, c.index, c.session, c.hash), c.expected) << c.what;
        EXPECT_EQ(SignDocumentEnveloped2008(c.in, c.out, c.index, c.session, c.hash), c.expected) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // The session itself must come through all the refused calls and still close normally.
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
}

TEST_F(Signing, ASessionFollowsItsStoreCertificateFromCallToCall)
{
    // A store of its own, with one certificate at index 0, can be changed during the test without
    // touching the shared one.
    TempDir dir;
    // Set before the session is opened, so that index 0 means the certificate copied here.
    ScopedEnv other("PELTOAPI_STORE", dir.path().string());
    fs::copy_file(pki.store() / "digsig.crt", dir / "x.crt");
    fs::copy_file(pki.store() / "digsig.p12", dir / "x.p12");
    const fs::path doc = document("doc", 1000);
    const fs::path out = scratch / "out.p7s";
    PELTO_SESSION session = OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    // Every signature of the session, whatever its digest, carries what the
    // session prepared once, and openssl takes it.
    for (int hash : {PELTO_HASH_SHA256, PELTO_HASH_SHA512, PELTO_HASH_SHA256}) {
        // SHA-256 comes round a second time after SHA-512, so a digest left over from the call
        // before would show. The output is overwritten on each turn.
        ASSERT_EQ(SignDocumentDetached2008(doc.c_str(), out.c_str(), 0, session, hash), PELTO_OK) << hash;
        const CommandResult verdict = verifyDetached(out, doc);
        EXPECT_EQ(verdict.status, 0) << hash << verdict.output;
    }
    // Another certificate put in its place: the session no longer belongs
    // to index 0; the certificate back: it does again.
    writeFile(dir / "new.crt", readFile(pki.store() / "umlaut.crt"));
    // The rename replaces the certificate in one step, so no call can read a half-written file.
    // x.p12 stays as it was, so the mismatch has to be noticed from the certificate alone.
    fs::rename(dir / "new.crt", dir / "x.crt");
    EXPECT_EQ(SignDocumentDetached2008(doc.c_str(), out.c_str(), 0, session, PELTO_HASH_SHA256),
              PELTO_E_SESSION_MISMATCH);
    writeFile(dir / "new.crt", readFile(pki.store() / "digsig.crt"));
    fs::rename(dir / "new.crt", dir / "x.crt");
    // The same handle works again without being reopened: the mismatch refused one call and did
    // not end the session.
    EXPECT_EQ(SignDocumentDetached2008(doc.c_str(), out.c_str(), 0, session, PELTO_HASH_SHA256), PELTO_OK);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
}

TEST_F(Signing, InputsThatCannotBeSignedLeaveNoOutput)
{
    const fs::path doc = document("doc", 1000);
    const fs::path fifo = scratch / "fifo";
    // Nobody ever writes to this FIFO. An ordinary blocking open for reading would wait for a
    // writer without end, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Hard link and symbolic link reach doc under other names, so comparing paths would not reveal
    // that the output is the input.
    fs::create_hard_link(doc, scratch / "hardlink");
    fs::create_symlink(doc, scratch / "symlink");
    writeFile(scratch / "old.p7s", "the previous signature");
    fs::create_directory(scratch / "folder.p7s");
    // Everything that exists before the calls; strayFiles reports what is there beyond it.
    const std::vector<std::string> present = {"doc", "fifo", "hardlink", "symlink", "old.p7s", "folder.p7s"};

    PELTO_SESSION session = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* what;
        fs::path in;
        fs::path out;
        int expected;
    };
    const Case cases[] = {
        {"missing input", scratch / "missing", scratch / "out.p7s", PELTO_E_INPUT_OPEN},
        {"FIFO without a writer", fifo, scratch / "out.p7s", PELTO_E_INPUT_OPEN},
        {"a folder", scratch.path(), scratch / "out.p7s", PELTO_E_INPUT_OPEN},
        {"a path through a regular file", doc / "inner", scratch / "out.p7s", PELTO_E_INPUT_OPEN},
        {"output is the input", doc, doc, PELTO_E_SAME_FILE},
        {"output is a hard link of the input", doc, scratch / "hardlink", PELTO_E_SAME_FILE},
        {"output is a symbolic link to the input", doc, scratch / "symlink", PELTO_E_SAME_FILE},
        {"output folder missing", doc, scratch / "no such folder" / "out.p7s", PELTO_E_OUTPUT_WRITE},
        {"output is a folder", doc, scratch / "folder.p7s", PELTO_E_OUTPUT_WRITE},
        {"failed call over an old output", scratch / "missing", scratch / "old.p7s", PELTO_E_INPUT_OPEN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignDocumentDetached2008(c.in.c_str(), c.out.c_str(), kDigsig, session, 1), c.expected) << c.what;
        EXPECT_EQ(SignDocumentEnveloped2008(c.in.c_str(), c.out.c_str(), kDigsig, session, 1), c.expected)
            << c.what;
        // Checked after each case, so a leftover, temporary files included, is reported with the
        // case that caused it.
        EXPECT_EQ(strayFiles(scratch.path(), present), std::vector<std::string>{}) << c.what;
    }
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    // The same-file cases must not have cut the document short before they were refused.
    EXPECT_EQ(readFile(doc).size(), 1000u);
    // An old output may be replaced only by a finished signature; a call that cannot open its
    // input leaves it alone.
    EXPECT_EQ(readFile(scratch / "old.p7s"), "the previous signature");
}

TEST_F(Signing, OutputReplacesAnOldFileAndKeepsItsMode)
{
    const fs::path doc = document("doc", 3000);
    const fs::path out = scratch / "doc.p7s";
    writeFile(out, "old");
    // 0640 is not what the common umask 022 would give a new file (0644), so the mode found
    // afterwards has to come from the old one.
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    ASSERT_EQ(SignDocumentDetached(doc.c_str(), out.c_str(), kDigsig, nullptr), PELTO_OK);
    EXPECT_EQ(verifyDetached(out, doc).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // st_mode also holds the file type; the mask keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Signing, CertificateWhoseKeyUsageIsNotForSignaturesIsRefused)
{
    // A store of one certificate for key encipherment only, issued by the
    // test CA.
    const fs::path dir = scratch / "store";
    fs::create_directory(dir);
    const std::string inter = (pki.dir / "inter").string();
    writeFile(scratch / "ext.cnf", "keyUsage = critical, keyEncipherment\n");
    const CommandResult made =
        run("cd " + quote(scratch.path().string()) +
            " && openssl req -new -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=Verschluesselung -out r.csr"
            " && openssl x509 -req -in r.csr -CA " + quote(inter + "/ca.crt") + " -CAkey " + quote(inter + "/ca.key") +
            " -CAcreateserial -days 30 -extfile ext.cnf -out store/enc.crt"
            " && openssl pkcs12 -export -inkey k.pem -in store/enc.crt -passout pass: -out store/enc.p12");
    ASSERT_EQ(made.status, 0) << made.output;
    ScopedEnv encipherment("PELTOAPI_STORE", dir.string());
    const fs::path doc = document("doc", 100);
    PELTO_SESSION session = OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256);
    // Opening succeeds: the key usage is judged when something is to be signed, not when the
    // session begins.
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SignDocumentDetached2008(doc.c_str(), (scratch / "o.p7s").c_str(), 0, session, 1),
              PELTO_E_NO_SIGNING_KEY_USAGE);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    EXPECT_FALSE(fs::exists(scratch / "o.p7s"));
}

TEST_F(Signing, OneSessionSignsOnSeveralThreadsAtOnce)
{
    const fs::path doc = document("doc", 64 * 1024 + 3);
    PELTO_SESSION session = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    // The threads only count their failures, and the one assertion is made on the main thread
    // after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value, as the loop goes on changing it while the threads run; the rest
        // is shared by reference.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) {
                const fs::path out = scratch / ("t" + std::to_string(t) + "-" + std::to_string(k) + ".p7m");
                // The sum makes threads use different digests side by side: thread 0 takes 0, 1, 2
                // and thread 4 takes 4, 0, 1. Each pair of t and k has its own output file.
                if (SignDocumentEnveloped2008(doc.c_str(), out.c_str(), kDigsig, session, (t + k) % 5) != PELTO_OK) {
                    ++failures;
                }
            }
        });
    }
    // All threads must be done before the session they share is closed and before their files are
    // read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    for (int t = 0; t < 6; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::string name = "t" + std::to_string(t) + "-" + std::to_string(k) + ".p7m";
            const std::string data = readFile(scratch / name);
            // Every one of the 18 files is verified, because a signature mixed up between threads
            // could still have been reported as PELTO_OK.
            EXPECT_EQ(PKCS7_Verify(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
                      PELTO_OK)
                << name;
        }
    }
}

} // namespace
