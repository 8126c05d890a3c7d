// Runs against a reader-side library that offers only some functions (see
// fakes/fake_reader.c); which one is loaded tells FAKE_READER_FULL.

#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/SignatureDescriptor.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace peltoapi::core {
namespace {

CCertificate cardCertificate()
{
    return CCertificate(nullptr, 1, 0, "01AB", "CN=Karte", "Karte", "CN=CA", "2020.01.01 00:00:00",
                        "2999.01.01 00:00:00", "AA", "01", false);
}

#ifndef FAKE_READER_FULL

TEST(ReaderFunctionsMissing, GiveTheirMissingResults)
{
    EXPECT_TRUE(CSignatureProvider::SSLSupport()); // GetCertX509 is there
    CSignatureProvider provider;
    provider.setSSLActive(true);
    EXPECT_FALSE(provider.getSSLActive()); // GetNumCertSSL is not
    EXPECT_EQ(CSignatureProvider::getNumReaders(), 0);
    EXPECT_EQ(CSignatureProvider::getMaxReader(), 0);
    EXPECT_EQ(CSignatureProvider::getReaderName(0), "");
    EXPECT_EQ(CSignatureProvider::getNumCertSSL(0), 0);
    EXPECT_EQ(CSignatureProvider::getCertFieldSSL(0, 0, "USER"), "");
    EXPECT_EQ(CSignatureProvider::getCertSSLRaw(nullptr), nullptr);
    EXPECT_EQ(CSignatureProvider::getCertSSLRawLength(nullptr), 0);
    EXPECT_EQ(CSignatureProvider::getReaderPINPADSupport(0), 0);
    EXPECT_EQ(CSignatureProvider::SSLChangePIN(0, "1", "2"), ZV_STATUS_READER_FUNCTION);
    EXPECT_EQ(CSignatureProvider::Tmp(), 0);
    EXPECT_TRUE(provider.InitSCMLogging("/nonexistent/log", 9));
    EXPECT_EQ(CSmartcardModule::GetCardType(0), -1);
    EXPECT_FALSE(CSmartcardModule::CheckTCOSIFDPubkey(0));
    EXPECT_FALSE(CSmartcardModule::WriteTCOSIFDPubkey(0));
    EXPECT_FALSE(CSmartcardModule::GetReaderPINPADSupport(0));
    EXPECT_FALSE(CSmartcardModule::ChangePIN(0, "1", "2"));
    EXPECT_FALSE(CSmartcardModule::PermanentLogin(0, 0, true, "x"));
    EXPECT_FALSE(CSmartcardModule::CheckPermanentLogin(0, 0));
    EXPECT_EQ(CSmartcardModule::CheckTCOSStausPW(0, 0), -1);
    EXPECT_EQ(CSmartcardModule::CheckTCOSStausSigPW(0, 0), -1);
    EXPECT_EQ(CSmartcardModule::InitTCOSCard(0, "a", "b"), 0);
    EXPECT_EQ(CSmartcardModule::InitTCOSCardSig(0, "a", "b"), 0);
    EXPECT_FALSE(CSmartcardModule::ReadTCOSCardCert(0));
    EXPECT_FALSE(CSmartcardModule::ReadTCOSCardPubkey(0));
}

TEST(ReaderFunctionsMissing, CardSessionStaysClosed)
{
    CSignatureProvider provider;
    auto cert = cardCertificate();
    auto session = provider.OpenSignSession(&cert, "123456");
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->isSessionOpen());
    // A card session without handle closes with the reader-side result for
    // "none", also while the provider is in store mode.
    EXPECT_EQ(provider.CloseSignSession(std::move(session)), -1);
}

#else

TEST(ReaderFunctionsPresent, PinPadAnswersAreReadTwoWays)
{
    CSignatureProvider provider;
    provider.setSSLActive(true);
    ASSERT_TRUE(provider.getSSLActive());
    // The provider takes any non-zero answer as a PIN pad, the card module
    // only exactly 1.
    EXPECT_TRUE(provider.hasPinpadSupport(1));
    EXPECT_TRUE(provider.hasPinpadSupport(2));
    EXPECT_FALSE(provider.hasPinpadSupport(0));
    EXPECT_TRUE(CSmartcardModule::GetReaderPINPADSupport(1));
    EXPECT_FALSE(CSmartcardModule::GetReaderPINPADSupport(2));
    EXPECT_EQ(CSmartcardModule::CheckTCOSStausPW(0, 0), 255); // only the low byte
    EXPECT_FALSE(provider.InitSCMLogging("/tmp/x", 1));
    provider.setSSLActive(false);
    EXPECT_TRUE(provider.hasPinpadSupport(0));
}

TEST(ReaderFunctionsPresent, EmptyPinMeansThePinPad)
{
    CSignatureProvider provider;
    auto cert = cardCertificate();
    auto withPad = provider.OpenSignSession(&cert, "");
    auto withPin = provider.OpenSignSession(&cert, "123456");
    ASSERT_TRUE(withPad->isSessionOpen());
    ASSERT_TRUE(withPin->isSessionOpen());
    // The fake closes the PIN-pad session with 71, the other with 72; the
    // provider is in store mode, yet both close on the reader side.
    EXPECT_EQ(provider.CloseSignSession(std::move(withPad)), 71);
    EXPECT_EQ(provider.CloseSignSession(std::move(withPin)), 72);
}

TEST(ReaderFunctionsPresent, SessionWithoutCertificateClosesByMode)
{
    CSignatureProvider provider;
    EXPECT_EQ(provider.CloseSignSession(provider.OpenSignSession(nullptr, "")), 0);
    provider.setSSLActive(true);
    EXPECT_EQ(provider.CloseSignSession(provider.OpenSignSession(nullptr, "")), -1);
    EXPECT_EQ(provider.CloseSignSession(nullptr), 0);
}

// This reader side has no time-stamp function: in card-reader mode a file
// of either size ends with 8004 before any request, and no reply file is
// written.
TEST(ReaderFunctionsPresent, TimestampWithoutTheReaderFunctionIs8004)
{
    zv::test::TempDir dir;
    {
        std::ofstream(dir / "small.txt") << "klein";
        std::ofstream large(dir / "large.bin", std::ios::binary);
        const std::string block(1000, 'x');
        for (int i = 0; i < PELTO_TSR_MAX_DATA / 1000; ++i) large << block;
        large << 'y'; // one byte over the limit: digested here
    }
    CSignatureProvider provider;
    provider.setSSLActive(true);
    ASSERT_TRUE(provider.getSSLActive());
    CSignatureDescriptor descriptor;
    descriptor.setProperties(CSignatureDescriptor::kTimestampOnly);
    descriptor.setSignatureHashAlgo(1);
    descriptor.setTimestampURL("http://127.0.0.1:9/tsa");
    for (const char* name : {"small.txt", "large.bin"}) {
        SCOPED_TRACE(name);
        const auto out = (dir / name).string() + ".tsr";
        EXPECT_EQ(provider.TimestampDocument((dir / name).string(), out, &descriptor).getErrorCode(),
                  ZV_STATUS_READER_FUNCTION);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

#endif

#ifdef FAKE_READER_TSA

// The address the reader side was last given, and how often it was given one.
std::pair<std::string, int> readerTsa()
{
    using Get = const char* (*)(int*);
    static const Get get = [] {
        void* lib = dlopen((std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib" /
                            "libpeltoapissl.so")
                               .c_str(),
                           RTLD_NOW | RTLD_NOLOAD);
        return lib != nullptr ? reinterpret_cast<Get>(dlsym(lib, "fake_reader_ts")) : nullptr;
    }();
    if (get == nullptr) std::abort();
    int calls = 0;
    const std::string url = get(&calls);
    return {url, calls};
}

// A time-stamped signature of any kind in card-reader mode, whose signing
// function the reader side lacks: the address was set, no signing call took
// it, so the layer clears it again and no later signature is stamped by it.
TEST(ReaderTimestampAddress, IsClearedWhenNoSigningCallTakesIt)
{
    CSignatureProvider provider;
    provider.setSSLActive(true);
    ASSERT_TRUE(provider.getSSLActive());
    const CCertificate cert = cardCertificate();
    CSignatureDescriptor descriptor;
    descriptor.setTimestampURL("http://127.0.0.1:9/tsa");
    constexpr int kTimestamped = CSignatureDescriptor::kTimestamped;
    for (int bits : {CSignatureDescriptor::kPdfEmbedded, CSignatureDescriptor::kPdfEmbedded |
                                                               CSignatureDescriptor::kVisible,
                     CSignatureDescriptor::kTiffEmbedded, CSignatureDescriptor::kEnveloped, 0}) {
        SCOPED_TRACE(bits);
        descriptor.setProperties(bits | kTimestamped);
        const int before = readerTsa().second;
        EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, nullptr).getErrorCode(),
                  ZV_STATUS_READER_FUNCTION);
        const auto [url, calls] = readerTsa();
        EXPECT_EQ(calls, before + 2);
        EXPECT_EQ(url, "(null)");
    }
    // Without an address, a time-stamped signature is refused before the
    // reader side is asked anything.
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | kTimestamped);
    descriptor.setTimestampURL("");
    const int before = readerTsa().second;
    EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, nullptr).getErrorCode(), PELTO_E_TSA_URL);
    EXPECT_EQ(readerTsa().second, before);
}

// The reader side has neither GetPDFSignatureSSL nor MergeTimestampSSL.
TEST(ReaderTimestampAddress, PdfTimestampWithoutTheReaderFunctionsIs8004)
{
    zv::test::TempDir dir;
    CSignatureProvider provider;
    provider.setSSLActive(true);
    const CCertificate cert = cardCertificate();
    CSignatureDescriptor descriptor;
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kTimestamped);
    descriptor.setSignatureHashAlgo(1);
    descriptor.setTimestampURL("http://127.0.0.1:9/tsa");
    const auto out = (dir / "out.pdf").string();
    EXPECT_EQ(provider.TimestampDocument((dir / "in.pdf").string(), out, &descriptor, &cert, nullptr).getErrorCode(),
              ZV_STATUS_READER_FUNCTION);
    EXPECT_FALSE(std::filesystem::exists(out));
}

#endif

} // namespace
} // namespace peltoapi::core
