#pragma once
// The fixture of the card tests: the test PKI, and two SoftHSM2 tokens made
// for each test in its scratch folder.
//   "Karte A" (PIN kPinA): digsig (CKA_ID 02) and qualified (01), each with
//                          its key pair, and the intermediate CA's
//                          certificate (00) without a key;
//   "Karte B" (PIN kPinB): umlaut (0A).
// The library takes the module from PELTOAPI_PKCS11_MODULE (SoftHSM2, or
// the failure-injecting module over it) and traces into scratch/trace.log
// when a test asks.

#include "TestPki.h"
#include "p11_inject.h"
#include "softhsm_tokens.h"

#include "peltoapi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace peltoapi::test {

constexpr const char* kPinA = "Karten-Pin 4711";
constexpr const char* kPinB = "Zweite-Pin 0815";

class CardTest : public ::testing::Test {
protected:
    const TestPki& pki = TestPki::get();
    TempDir scratch;
    ScopedEnv conf{"PELTOAPI_CONF", (scratch / "peltoapi.conf").string()};
    ScopedEnv store{"PELTOAPI_STORE", pki.store().string()};
    ScopedEnv inject{"ZV_P11_INJECT", std::nullopt};
    std::optional<ScopedEnv> module;
    ScopedEnv hsmConf{"SOFTHSM2_CONF", std::nullopt};
    zvtest::SoftHsmTokens tokens{scratch / "hsm"};

    void SetUp() override
    {
        ASSERT_TRUE(tokens.addToken("Karte A", kPinA));
        ASSERT_TRUE(tokens.addSigner("Karte A", kPinA, pki.dir, "digsig", "02"));
        ASSERT_TRUE(tokens.addSigner("Karte A", kPinA, pki.dir, "qualified", "01"));
        ASSERT_TRUE(tokens.addCertificate("Karte A", kPinA, pki.dir / "inter/ca.crt", "00"));
        ASSERT_TRUE(tokens.addToken("Karte B", kPinB));
        ASSERT_TRUE(tokens.addSigner("Karte B", kPinB, pki.dir, "umlaut", "0A"));
        useModule(zvtest::SoftHsmTokens::module());
    }

    // The library lets a module go once the settings name none and no
    // session holds it, so that the next test's tokens are seen.
    void TearDown() override
    {
        module.reset();
        module.emplace("PELTOAPI_PKCS11_MODULE", std::nullopt);
        GetNumReadersSSL();
    }

    void useModule(const fs::path& path)
    {
        module.reset();
        module.emplace("PELTOAPI_PKCS11_MODULE", path.string());
    }

    // The failure-injecting module with its control file in scratch.
    zvtest::P11Inject useInjection()
    {
        zvtest::P11Inject control(scratch / "inject.ctl");
        useModule(zvtest::P11Inject::module());
        return control;
    }

    void traceAll()
    {
        writeFile(scratch / "peltoapi.conf", "[Trace]\nFile=" + (scratch / "trace.log").string() + "\nLevel=9\n");
    }
    std::string traceText() { return readFile(scratch / "trace.log"); }

    // The reader of token A (two certificates) and of token B (one).
    int readerA()
    {
        for (int r = 0; r < GetNumReadersSSL(); ++r) {
            if (GetNumCertSSL(r) == 2) return r;
        }
        return -1;
    }
    int readerB()
    {
        for (int r = 0; r < GetNumReadersSSL(); ++r) {
            if (GetNumCertSSL(r) == 1) return r;
        }
        return -1;
    }
};

} // namespace peltoapi::test
