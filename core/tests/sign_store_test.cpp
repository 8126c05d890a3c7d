// The common signing procedure with a certificate of the test PKI's store:
// results under their final names, judged by openssl and pdfsig, and a
// final name that a rename cannot take.

#include "core_host.h"

#include "core/MessageText.h"

#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <peltoapiext/Certificate.h>
#include <peltoapiext/SignatureProvider.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
namespace fs = std::filesystem;

class StoreProbe final : public CBaseEngine {
public:
    using CBaseEngine::Sign;
    int Sign(const std::string&, SignResultDescriptor*) override { return 6; }
    std::string GetName() override { return "StoreProbe"; }
    bool IsRemoteSigningSupported() override { return false; }
};

// The test PKI of scripts/make-test-pki.sh, made once for this program.
const fs::path& TestPki()
{
    static TempDir dir;
    static const fs::path pki = [] {
        const fs::path made = dir.path() / "pki";
        const std::string command = "XDG_CONFIG_HOME='" + (dir.path() / "config").string() + "' ZVTOOL='" +
                                    std::string(ZV_BINARY_DIR) + "/bin/zvtool' bash '" + ZV_SOURCE_DIR +
                                    "/scripts/make-test-pki.sh' '" + made.string() + "' >'" +
                                    (dir.path() / "pki.log").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readText(dir.path() / "pki.log");
        return made;
    }();
    return pki;
}

std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        ::pclose(pipe);
    }
    return text;
}

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

struct StoreStation {
    StoreStation(int pdfMode, int otherMode)
    {
        const fs::path& pki = TestPki();
        host = std::make_unique<CoreHost>([&](CConfiguration& c) {
            c.GetSignatureMode()->SetPDFMode(pdfMode);
            c.GetSignatureMode()->SetImageMode(kSignatureTiff);
            c.GetSignatureMode()->SetXMLMode(kSignaturePkcs7Detached);
            c.GetSignatureMode()->SetBinaryMode(otherMode);
            c.GetSignatureMode()->SetCheckSignature(false);
            c.SetCSPMode(kCspStore);
        });
        ::setenv("PELTOAPI_STORE", (pki / "store").c_str(), 1);
        ::setenv("PELTOAPI_TRUST", (pki / "trust").c_str(), 1);
        EXPECT_TRUE(host->core->StartApp());
        std::string serial = Output("openssl x509 -noout -serial -in '" + (pki / "signers/digsig.crt").string() + "'");
        serial = serial.substr(serial.find('=') + 1);
        serial.erase(serial.find_last_not_of("\n") + 1);
        const auto certificate = host->core->GetSignatureProvider()->GetCertificate(serial);
        EXPECT_TRUE(certificate) << serial;
        if (certificate) {
            host->core->SelectCertificate(certificate.get());
        }
        EXPECT_EQ(engine.Initialize(host->core.get()), 1);
        EXPECT_EQ(engine.Start(true, std::string()), 1);
        in = host->dir.path() / "in";
        out = host->dir.path() / "out";
        error = host->dir.path() / "error";
        fs::create_directories(in);
    }

    std::unique_ptr<CTaskDescriptor> Task(const std::string& name)
    {
        auto task = std::make_unique<CTaskDescriptor>();
        task->GetDocument()->setSourcedir(in.string());
        task->GetDocument()->setDestdir(out.string());
        task->GetDocument()->setBackupdir((host->dir.path() / "backup").string());
        task->GetDocument()->setErrordir(error.string());
        task->SetDocument((in / name).string());
        return task;
    }

    std::unique_ptr<CoreHost> host;
    StoreProbe engine;
    fs::path in, out, error;
};

TEST(SignWithStore, DetachedSignatureGetsItsFinalName)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    Write(station.in / "a.bin", "some content to sign\n");
    auto task = station.Task("a.bin");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    EXPECT_EQ(station.engine.SignTask(task.get(), &result), 1);
    EXPECT_EQ(result.GetStatus(), kResultSignedDetached);
    EXPECT_EQ(result.GetErrorCode(), 0);
    const fs::path signature = station.out / "a.bin.p7s";
    ASSERT_TRUE(fs::exists(signature));
    EXPECT_FALSE(fs::exists(station.out / "a.bin.p7s.processing"));
    EXPECT_TRUE(Succeeds("openssl cms -verify -binary -inform DER -noverify -in '" + signature.string() +
                         "' -content '" + (station.in / "a.bin").string() + "' -out /dev/null"));
    const auto raised = station.host->MessagesFrom(before);
    // The elapsed time is formatted in, whatever it was.
    const std::string pattern = Msg(10302);
    const std::string lead = pattern.substr(0, pattern.find('%'));
    EXPECT_TRUE(std::any_of(raised.begin(), raised.end(), [&](const std::string& m) {
        return m.rfind(lead, 0) == 0 && m.find('%') == std::string::npos;
    })) << ::testing::PrintToString(raised);
    EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
    EXPECT_EQ(station.engine.GetTotalFailed(), 0);
}

TEST(SignWithStore, FolderAtTheFinalNameEndsInTheErrorFolder)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    Write(station.in / "a.bin", "some content to sign\n");
    fs::create_directories(station.out / "a.bin.p7s");
    auto task = station.Task("a.bin");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    std::atomic<bool> done{false};
    // The retries wait on the core's clock; this moves it on.
    std::thread ticker([&] {
        while (!done.load()) {
            station.host->clock.Advance(std::chrono::milliseconds(500));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const int returned = station.engine.SignTask(task.get(), &result);
    done = true;
    ticker.join();
    EXPECT_EQ(returned, 6);
    EXPECT_EQ(result.GetStatus(), kResultError);
    const auto raised = station.host->MessagesFrom(before);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10366)), 1);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(std::count(raised.begin(), raised.end(), Zorvalis::MsgText(11036, {n})), 1) << n;
    }
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10365)), 1);
    EXPECT_TRUE(fs::is_directory(station.out / "a.bin.p7s"));
    EXPECT_TRUE(fs::is_regular_file(station.error / "a.bin.p7s"));
    EXPECT_FALSE(fs::exists(station.out / "a.bin.p7s.processing"));
    EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
    EXPECT_EQ(station.engine.GetTotalFailed(), 0);
}

} // namespace
} // namespace zv::test
