// Sign sessions of store certificates, and the store tool's import as the
// library sees it: keys open with their protected PIN files or without a
// password, never with a prompt, and no PIN reaches a trace.

#include "peltoapi.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace peltoapi::test;

// The tests steer the library from outside, through scratch/peltoapi.conf for tracing and
// PELTOAPI_STORE for the store, and name certificates by their index in it. A test that changes
// store files works on copyStore() and points PELTOAPI_STORE there, so that pki.store() stays as
// it was for the others.
class Sessions : public StoreTest {
protected:
    // A copy of the test store that a test may spoil.
    fs::path copyStore()
    {
        const fs::path dir = scratch / "store";
        // Without copy options this takes the files directly in the store, not its subdirectories,
        // and throws where a target file already exists, so a test can call it once.
        fs::copy(pki.store(), dir);
        return dir;
    }
    // Traces everything into scratch/trace.log.
    void traceAll()
    {
        writeFile(scratch / "peltoapi.conf", "[Trace]\nFile=" + (scratch / "trace.log").string() + "\nLevel=9\n");
    }
    std::string traceText() { return readFile(scratch / "trace.log"); }
};

TEST_F(Sessions, EveryStoreKeyOpensWithItsPinFileOrWithoutPassword)
{
    const int count = GetNumCert();
    // The other tests rely on this count: 0 to 5 are the valid indexes, and 6 is the first one
    // refused.
    ASSERT_EQ(count, 6);
    for (int i = 0; i < count; ++i) {
        PELTO_SESSION session = OpenSignSessionWithPINEx(i, PELTO_HASH_SHA256);
        ASSERT_NE(session, nullptr) << i;
        EXPECT_EQ(CloseSignSession(session), PELTO_OK);
        // A closed handle is refused, and so is one never handed out.
        EXPECT_EQ(CloseSignSession(session), PELTO_E_NO_SESSION);
        // The first session is closed by now, so a handle that was merely a heap address could
        // come back with the same value. The comparison below would catch that.
        PELTO_SESSION silent = OpenSignSessionEx(i, PELTO_HASH_SHA1, nullptr);
        ASSERT_NE(silent, nullptr) << i;
        EXPECT_NE(silent, session); // a handle is never handed out twice
        EXPECT_EQ(CloseSignSession(silent), PELTO_OK);
    }
    // The address of a local variable is neither null nor unreadable, so a null check alone would
    // not refuse it.
    unsigned long foreign = 42;
    EXPECT_EQ(CloseSignSession(&foreign), PELTO_E_NO_SESSION);
    EXPECT_EQ(CloseSignSession(nullptr), PELTO_E_NO_SESSION);
}

TEST_F(Sessions, RefusedArgumentsGiveNoSession)
{
    EXPECT_EQ(OpenSignSessionWithPINEx(-1, PELTO_HASH_SHA256), nullptr);
    EXPECT_EQ(OpenSignSessionWithPINEx(6, PELTO_HASH_SHA256), nullptr);
    // Index 0 is valid, so here the hash argument alone is the cause of the refusal.
    EXPECT_EQ(OpenSignSessionWithPINEx(0, 5), nullptr);
    EXPECT_EQ(OpenSignSessionWithPINEx(0, -1), nullptr);
}

TEST_F(Sessions, KeysThatDoNotOpenGiveNoSessionAndNoPinInAnyTrace)
{
    traceAll();
    const fs::path dir = copyStore();
    ScopedEnv spoilt("PELTOAPI_STORE", dir.string());
    const std::string password = pki.password("qualified");
    // An empty password would be found at position 0 of any text, and the searches at the end of
    // the test would fail for no real leak.
    ASSERT_FALSE(password.empty());
    // qualified is index 3, umlaut 5; digsig 0 has no password.
    struct Case {
        const char* what;
        // Runs in the loop below, not when the table is built. The damage adds up in the one copy
        // of the store: the first three cases each write the same PIN file anew, and no case
        // changes the files of index 0.
        std::function<void()> spoil;
        int index;
    };
    const std::vector<Case> cases = {
        {"wrong password in the PIN file",
         [&] {
             writeFile(dir / "qualified.p12.pin",
                       run(quote(binary("zvtool").string()) + " protect 'not the password'").output);
         },
         3},
        {"PIN file that is no protected value", [&] { writeFile(dir / "qualified.p12.pin", password + "\n"); }, 3},
        {"PIN file of another user's key",
         [&] {
             // The password is the right one here. Only XDG_CONFIG_HOME differs, so the value is
             // protected under another configuration directory than the one the library uses.
             writeFile(dir / "qualified.p12.pin",
                       run("XDG_CONFIG_HOME=" + quote((scratch / "other").string()) + " " +
                           quote(binary("zvtool").string()) + " protect " + quote(password))
                           .output);
         },
         3},
        {"no PIN file for a key with a password", [&] { fs::remove(dir / "umlaut.p12.pin"); }, 5},
        {"key of another certificate", [&] { fs::copy_file(dir / "digsig.p12", dir / "expired.p12",
                                                           fs::copy_options::overwrite_existing); },
         1},
        {"damaged key file", [&] { writeFile(dir / "notyet.p12", "garbage"); }, 2},
    };
    // Until GetCapturedStderr only EXPECT checks are used, because an ASSERT that returned early
    // would leave stderr captured.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        c.spoil();
        EXPECT_EQ(OpenSignSessionWithPINEx(c.index, PELTO_HASH_SHA256), nullptr) << c.what;
        EXPECT_EQ(OpenSignSession(c.index), nullptr) << c.what;
    }
    // The others still open.
    PELTO_SESSION ok = OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(CloseSignSession(ok), PELTO_OK);
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string trace = traceText();
    // Shows that the trace was really written. Without this, an empty trace would pass the
    // searches for passwords below.
    EXPECT_NE(trace.find("no session"), std::string::npos) << trace;
    for (const std::string& secret : {password, pki.password("umlaut")}) {
        EXPECT_EQ(trace.find(secret), std::string::npos);
        EXPECT_EQ(err.find(secret), std::string::npos);
    }
}

// A link planted at the trace file's name is never written through: the
// file it points to stays as it was, and the calls work untraced.
TEST_F(Sessions, ALinkAtTheTraceFilesNameIsNotWrittenThrough)
{
    const fs::path precious = scratch / "precious.key";
    writeFile(precious, "key bytes");
    // The link is in place before the configuration names the trace file, so the library meets it
    // at its first attempt to open the trace.
    fs::create_symlink(precious, scratch / "trace.log");
    traceAll();
    PELTO_SESSION session = OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    // The whole content is compared, so appending would show as well as truncating.
    EXPECT_EQ(readFile(precious), "key bytes");
    // is_symlink does not follow the link, so this also notices a link replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(scratch / "trace.log"));
}

TEST_F(Sessions, OpenAndCloseFromManyThreads)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 10; ++k) {
                // Ten rounds take each thread through all six indexes, from different starts.
                // Threads 0 and 6 both begin at index 0, so the same key is also opened in
                // parallel.
                PELTO_SESSION s = OpenSignSessionWithPINEx((t + k) % 6, PELTO_HASH_SHA256);
                if (s == nullptr || CloseSignSession(s) != PELTO_OK) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);

    // Two threads closing one session: exactly one succeeds.
    for (int round = 0; round < 20; ++round) {
        PELTO_SESSION s = OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256);
        ASSERT_NE(s, nullptr);
        std::atomic<int> closed{0};
        // The comparison binds tighter than +=, so each thread adds 1 for PELTO_OK and 0
        // otherwise. Both are joined before the sum is read and before s goes out of scope.
        std::thread a([&] { closed += CloseSignSession(s) == PELTO_OK; });
        std::thread b([&] { closed += CloseSignSession(s) == PELTO_OK; });
        a.join();
        b.join();
        EXPECT_EQ(closed.load(), 1);
    }
}

TEST_F(Sessions, ImportedPkcs12IsListedAndOpens)
{
    traceAll();
    const fs::path dir = scratch / "imported";
    // Set in the environment of this process, which the import tool started below inherits, so the
    // tool writes to the same store that the library then lists.
    ScopedEnv target("PELTOAPI_STORE", dir.string());
    // The space and the two UTF-8 bytes of the umlaut test that the password survives the shell,
    // the tool's standard input and the PIN file unchanged.
    const std::string password = "Import-Passw\xC3\xB6rt 9";
    const fs::path p12 = scratch / "operator.p12";
    const CommandResult exported = run("PASS=" + quote(password) + " openssl pkcs12 -export -inkey " +
                             quote((pki.dir / "signers" / "digsig.key").string()) + " -in " +
                             quote((pki.dir / "signers" / "digsig.crt").string()) + " -certfile " +
                             quote((pki.dir / "chain.pem").string()) +
                             " -name 'Max Muster (Betrieb)' -passout env:PASS -out " + quote(p12.string()));
    ASSERT_EQ(exported.status, 0) << exported.output;

    const CommandResult imported =
        run(quote(binary("zorvalis-certstore").string()) + " import --password-stdin " + quote(p12.string()) + " betrieb",
            password + "\n");
    ASSERT_EQ(imported.status, 0) << imported.output;
    EXPECT_EQ(imported.output.find(password), std::string::npos);

    // The PKCS#12 file also carries the certificates of chain.pem, yet only the one with the key
    // counts as an entry.
    ASSERT_EQ(GetNumCert(), 1);
    char buf[PELTO_CERTFIELD_CAPACITY];
    int len = 0;
    ASSERT_EQ(GetCertField(0, "DISPLAYNAME", buf, &len), PELTO_OK);
    EXPECT_STREQ(buf, "Max Muster (Betrieb)");
    PELTO_SESSION session = OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);

    // The PIN file is the protected password, never the password itself.
    const std::string pin = readFile(dir / "betrieb.p12.pin");
    EXPECT_EQ(pin.find(password), std::string::npos);
    // The key file is taken over byte for byte, so it still needs the password it was exported
    // with.
    EXPECT_EQ(readFile(dir / "betrieb.p12"), readFile(p12));

    // A wrong PIN file afterwards: no session, nothing crashes.
    writeFile(dir / "betrieb.p12.pin", "AAAA\n");
    EXPECT_EQ(OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256), nullptr);
    // Searched last, so that the trace covers the successful opening as well as the failed one.
    EXPECT_EQ(traceText().find(password), std::string::npos);
}

} // namespace
