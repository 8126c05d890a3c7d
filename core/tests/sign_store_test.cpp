// The common signing procedure with a certificate of the test PKI's store:
// results under their final names, judged by openssl and pdfsig, and a
// final name that a rename cannot take.

#include "LoopbackHttp.h"
#include "core_host.h"
#include "test_pki.h"

#include "core/MessageText.h"

#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <peltoapiext/Certificate.h>
#include <peltoapiext/SignatureDescriptor.h>
#include <peltoapiext/SignatureProvider.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
namespace fs = std::filesystem;

// Brings the checks that run after signing into public reach, so they can be called one at a time,
// and records what the two hooks receive. InstanceTag lets a test build the name of a temporary,
// and InterruptWaits lets one end the retries from another thread.
class StoreProbe final : public CBaseEngine {
public:
    using CBaseEngine::CheckDetachedSignature;
    using CBaseEngine::CheckEmbeddedSignature;
    using CBaseEngine::CheckTiffSignature;
    using CBaseEngine::CheckTSR;
    using CBaseEngine::InstanceTag;
    using CBaseEngine::InterruptWaits;
    using CBaseEngine::PdfDescriptor;
    using CBaseEngine::Sign;
    int Sign(const std::string&, SignResultDescriptor*) override { return 6; }
    std::string GetName() override { return "StoreProbe"; }
    bool IsRemoteSigningSupported() override { return false; }

    // SignTask runs this before it checks the result, which
    // FailedCheckReturnsThreeWithoutTheSuccessReport uses through onReady. The location is copied
    // here; the pointer serves for comparing addresses and is not dereferenced after the call.
    void OnSignatureDescriptorReady(peltoapi::core::CSignatureDescriptor* descriptor) override
    {
        readyDescriptor = descriptor;
        readyLocation = descriptor->getLocation();
        // An empty std::function throws when called, and only one test sets this one.
        if (onReady) onReady();
    }
    void OnVerificationDone() override { ++verificationsDone; }

    // What the hooks saw.
    const peltoapi::core::CSignatureDescriptor* readyDescriptor = nullptr;
    std::string readyLocation;
    int verificationsDone = 0;
    std::function<void()> onReady;
};

// The temporaries of results left below `folder`, whatever station wrote them.
std::vector<std::string> Temporaries(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    // The error_code forms are used throughout, so a folder that does not exist gives an empty
    // list instead of an exception. An empty list thus says nothing about whether a result was
    // written, and tests that expect a result look for it separately.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".processing") found.push_back(it->path().string());
    }
    return found;
}

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A host with a selected certificate and a started engine, ready for SignTask. The constructor
// goes from configuration and environment through StartApp and the certificate to Initialize and
// Start. Members are destroyed in reverse order, so the engine goes before the host whose core it
// was given.
struct StoreStation {
    StoreStation(int pdfMode, int otherMode, bool check = false, const std::string& tsa = "http://127.0.0.1:9/tsa",
                 int xmlMode = kSignaturePkcs7Detached, int imageMode = kSignatureTiff,
                 const std::function<void(CConfiguration&)>& more = {})
    {
        const fs::path& pki = zv::test::ProgramPki::get().dir;
        host = std::make_unique<CoreHost>([&](CConfiguration& c) {
            c.GetSignatureMode()->SetPDFMode(pdfMode);
            c.GetSignatureMode()->SetImageMode(imageMode);
            c.GetSignatureMode()->SetXMLMode(xmlMode);
            c.GetSignatureMode()->SetBinaryMode(otherMode);
            c.GetSignatureMode()->SetCheckSignature(check);
            c.GetPDFSignatureAttributes()->SetTimestampURL(tsa);
            c.SetCSPMode(kCspStore);
            // Runs last, so a test can override any setting made above; an empty function is
            // skipped because calling it would throw.
            if (more) more(c);
        });
        ::setenv("PELTOAPI_STORE", (pki / "store").c_str(), 1);
        ::setenv("PELTOAPI_TRUST", (pki / "trust").c_str(), 1);
        // Both variables belong to the whole process and outlive the station. Each new station
        // writes them again, the final argument 1 replacing an earlier value, so a test that
        // changes one affects the code up to the next station.
        EXPECT_TRUE(host->core->StartApp());
        std::string serial = commandOutput("openssl x509 -noout -serial -in '" + (pki / "signers/digsig.crt").string() + "'");
        // openssl prints a line such as serial=0A1B. Taking the text after '=' and cutting the
        // line end leaves 0A1B, the form GetCertificate is asked for. With no output at all, npos
        // + 1 is 0 in both steps and the string simply stays empty.
        serial = serial.substr(serial.find('=') + 1);
        serial.erase(serial.find_last_not_of("\n") + 1);
        const auto certificate = host->core->GetSignatureProvider()->GetCertificate(serial);
        EXPECT_TRUE(certificate) << serial;
        // EXPECT_TRUE reports a missing certificate but lets the constructor go on, so the pointer
        // has to be tested again before use.
        if (certificate) {
            host->core->SelectCertificate(certificate.get());
        }
        EXPECT_EQ(engine.Initialize(host->core.get()), 1);
        EXPECT_EQ(engine.Start(true, std::string()), 1);
        in = host->dir.path() / "in";
        // Named but not created: the signing procedure makes the output folder itself when it has
        // a result to write.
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
    EXPECT_EQ(Temporaries(station.out), std::vector<std::string>{});
    // -noverify leaves out the check of the signer's chain, while the signature is still checked
    // against the source file given with -content. -binary keeps openssl from converting line
    // ends, which would change the signed bytes.
    EXPECT_TRUE(commandSucceeds("openssl cms -verify -binary -inform DER -noverify -in '" + signature.string() +
                         "' -content '" + (station.in / "a.bin").string() + "' -out /dev/null"));
    const auto raised = station.host->MessagesFrom(before);
    // The elapsed time is formatted in, whatever it was.
    const std::string pattern = Msg(10302);
    // The text before the first insert identifies the message whatever time was filled in. rfind
    // with position 0 is a test for a prefix, and a '%' left in the text would mean that the
    // insert was not formatted.
    const std::string lead = pattern.substr(0, pattern.find('%'));
    EXPECT_TRUE(std::any_of(raised.begin(), raised.end(), [&](const std::string& m) {
        return m.rfind(lead, 0) == 0 && m.find('%') == std::string::npos;
    })) << ::testing::PrintToString(raised);
    EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
    EXPECT_EQ(station.engine.GetTotalFailed(), 0);
}

// A one-page PDF of the source tree.
void WritePdf(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/pdf/one-page.pdf", file);
}

// One row per kind of result. The mode fields go straight into the configuration, `status` is
// compared as a number with GetStatus, and `judge` points into text that must outlive the table.
struct KindCase {
    const char* name;
    int pdfMode, otherMode, xmlMode;
    const char* file;
    const char* finalName;
    int status;
    // The judge, with %S the final file and %C the source document.
    const char* judge;
};

std::string Substitute(std::string text, const std::string& key, const std::string& value)
{
    // The search resumes after the inserted value. Resuming at the same place would never end if
    // the value held the key itself.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

TEST(SignWithStore, EveryKindOfResultUnderItsFinalNamePassesItsJudge)
{
    const fs::path& pki = zv::test::ProgramPki::get().dir;
    // One server answers all cases. It has to be up before the stations are built, because its URL
    // goes into their configuration.
    LoopbackHttpServer tsa({});
    ASSERT_NE(tsa.port(), 0) << tsa.error();
    ASSERT_TRUE(tsa.setTsa({pki, {}})) << tsa.error();
    // Kept in a variable of its own because the rows hold only its c_str().
    const std::string ts = "openssl ts -verify -data %C -in %S -CAfile '" + (pki / "chain.pem").string() + "'";
    // An embedded PDF signature keeps the name a.pdf; the other kinds append their suffix to the
    // full name, as in a.bin to a.bin.p7s. Only detached signatures have status 13. In a pipe the
    // exit status is that of the last command, so grep decides for pdfsig.
    const KindCase cases[] = {
        {"PDF signature", kSignaturePdf, kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.pdf", "a.pdf", 12,
         "pdfsig %S | grep -q 'Signature is Valid'"},
        {"PDF signature with time stamp", kSignaturePdfTimestamp, kSignaturePkcs7Detached, kSignaturePkcs7Detached,
         "a.pdf", "a.pdf", 12, "pdfsig %S | grep -q 'Signature is Valid'"},
        {"visible PDF signature", kSignaturePdfVisible, kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.pdf",
         "a.pdf", 12, "pdfsig %S | grep -q 'Signature is Valid'"},
        {"visible PDF signature with time stamp", kSignaturePdfVisibleTimestamp, kSignaturePkcs7Detached,
         kSignaturePkcs7Detached, "a.pdf", "a.pdf", 12, "pdfsig %S | grep -q 'Signature is Valid'"},
        {"PDF detached", kSignaturePkcs7Detached, kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.pdf",
         "a.pdf.p7s", 13, "openssl cms -verify -binary -inform DER -noverify -content %C -in %S"},
        {"PDF enveloped", kSignaturePkcs7Enveloping, kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.pdf",
         "a.pdf.p7m", 12, "openssl cms -verify -binary -inform DER -noverify -in %S"},
        {"PDF time stamp", kSignatureTimestamp, kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.pdf",
         "a.pdf.tsr", 12, ts.c_str()},
        {"other detached", kSignaturePdf, kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.bin", "a.bin.p7s", 13,
         "openssl cms -verify -binary -inform DER -noverify -content %C -in %S"},
        {"other enveloped", kSignaturePdf, kSignaturePkcs7Enveloping, kSignaturePkcs7Detached, "a.bin", "a.bin.p7m",
         12, "openssl cms -verify -binary -inform DER -noverify -in %S"},
        {"other time stamp", kSignaturePdf, kSignatureTimestamp, kSignaturePkcs7Detached, "a.bin", "a.bin.tsr", 12,
         ts.c_str()},
        // The descriptor for other files decides what an XML file gets.
        {"XML under XML mode 10, other mode 50", kSignaturePdf, kSignatureTimestamp, kSignaturePkcs7Detached,
         "a.xml", "a.xml.tsr", 12, ts.c_str()},
    };
    for (const bool check : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (check ? ", checked" : ""));
            // Visible signatures take the one default position, on the page.
            TempDir files;
            const fs::path appearance = files.path() / "appearance.xml";
            Write(appearance, R"(<signatureappearance width="120" height="45">)"
                              R"(<field id="a" content="Signed" x="1" y="2" width="100" height="20" fontsize="9"/>)"
                              "</signatureappearance>");
            StoreStation station(c.pdfMode, c.otherMode, check, tsa.url("/tsa"), c.xmlMode, kSignatureTiff,
                                 [&](CConfiguration& config) {
                                     // All positions are changed, so it does not matter which one
                                     // is the default. At 50, 50 the box of 120 by 45 lies on the
                                     // page; off the page the signature would become invisible.
                                     for (const auto& position : *config.GetPositions()) {
                                         position->setDefinition(appearance.string());
                                         position->setXPosition(50);
                                         position->setYPosition(50);
                                     }
                                 });
            const bool visible = c.pdfMode == kSignaturePdfVisible || c.pdfMode == kSignaturePdfVisibleTimestamp;
            // Checked before signing, since an unreadable appearance would fall back to an
            // invisible signature that pdfsig accepts just as well.
            EXPECT_EQ(station.engine.PdfDescriptor()->isVisibleSignature(), visible);
            const fs::path source = station.in / c.file;
            if (std::string(c.file).ends_with(".pdf")) {
                WritePdf(source);
            } else if (std::string(c.file).ends_with(".xml")) {
                Write(source, "<?xml version=\"1.0\"?><a>text</a>\n");
            } else {
                Write(source, "some content to sign\n");
            }
            auto task = station.Task(c.file);
            SignResultDescriptor result;
            const auto before = station.host->Messages().size();
            EXPECT_EQ(station.engine.SignTask(task.get(), &result), 1) << result.GetMessage();
            EXPECT_EQ(result.GetStatus(), c.status);
            const fs::path finalFile = station.out / c.finalName;
            ASSERT_TRUE(fs::is_regular_file(finalFile));
            EXPECT_EQ(Temporaries(station.out), std::vector<std::string>{});
            // Paths are put in single quotes for the shell. %S is replaced first and %C in its
            // result, and a judge without %C, such as pdfsig, is left as it is by the second step.
            const std::string judge =
                Substitute(Substitute(c.judge, "%S", "'" + finalFile.string() + "'"), "%C", "'" + source.string() + "'");
            EXPECT_TRUE(commandSucceeds(judge)) << judge;
            const auto raised = station.host->MessagesFrom(before);
            // 10221 belongs to the check after signing: once with it, not at all without.
            EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10221)), check ? 1 : 0)
                << ::testing::PrintToString(raised);
            // 10385 reports a visible signature that had to be made invisible, which must not
            // happen with the position set above.
            EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10385)), 0);
            // A time stamp reports its own success, with the elapsed time.
            const std::string success = Msg(std::string(c.finalName).ends_with(".tsr") ? 10363 : 10302);
            const std::string lead = success.substr(0, success.find('%'));
            // Exactly one report per document: a second would mean that the signature was
            // announced twice, none that it went unreported.
            EXPECT_EQ(std::count_if(raised.begin(), raised.end(),
                                    [&](const std::string& m) {
                                        return m.rfind(lead, 0) == 0 && m.find('%') == std::string::npos;
                                    }),
                      1)
                << ::testing::PrintToString(raised);
            EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
            EXPECT_EQ(station.engine.GetTotalFailed(), 0);
        }
    }
}

TEST(SignWithStore, ReasonOfTheTaskGoesIntoThisSignatureOnly)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    WritePdf(station.in / "a.pdf");
    auto task = station.Task("a.pdf");
    // A task's text is an argument of the event, never its pattern.
    task->SetReason("Invoice %s %d");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    ASSERT_EQ(station.engine.SignTask(task.get(), &result), 1) << result.GetMessage();
    const auto raised = station.host->MessagesFrom(before);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Zorvalis::MsgText(10375, {"Invoice %s %d"})), 1)
        << ::testing::PrintToString(raised);
    // qpdf writes the file anew with its objects uncompressed and outside object streams, which is
    // what lets grep find the /Reason entry as text.
    const std::string shown = commandOutput("qpdf --qdf --object-streams=disable '" + (station.out / "a.pdf").string() +
                                     "' - | grep -a /Reason");
    EXPECT_NE(shown.find("Invoice %s %d"), std::string::npos) << shown;
    // The prepared descriptor serves later documents as well, so a reason left in it would go into
    // the signatures of other tasks.
    EXPECT_NE(station.engine.PdfDescriptor()->getReason(), "Invoice %s %d");
}

TEST(SignWithStore, DocumentLimitEndsTheSessionAfterTheLastDocument)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    station.host->core->SetSessionConstraint(kSessionDocumentCount, 3);
    station.engine.LogSessionConstraint();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string name = "d" + std::to_string(n) + ".bin";
        Write(station.in / name, "document " + std::to_string(n) + "\n");
        auto task = station.Task(name);
        SignResultDescriptor result;
        const auto before = station.host->Messages().size();
        const int returned = station.engine.SignTask(task.get(), &result);
        const auto raised = station.host->MessagesFrom(before);
        // Counted per document: 10105 is expected once with the third, the one that reaches the
        // limit of 3, and not with the first two.
        const auto limits = std::count(raised.begin(), raised.end(), Msg(10105));
        if (n < 4) {
            EXPECT_EQ(returned, 1);
            EXPECT_EQ(result.GetStatus(), kResultSignedDetached);
            EXPECT_EQ(limits, n == 3 ? 1 : 0);
        } else {
            // Not attempted: the engine leaves it where it is.
            EXPECT_EQ(returned, 5);
            // Refused without an attempt: 5 with kResultRefused, no signature file, and the total
            // stays at 3.
            EXPECT_EQ(result.GetStatus(), kResultRefused);
            EXPECT_FALSE(fs::exists(station.out / (name + ".p7s")));
        }
    }
    EXPECT_EQ(station.engine.GetTotalProcessed(), 3);
}

// Used with PDF mode kSignatureIgnore throughout. `events` need only be among those raised, in any
// order, unlike the full list that CheckCase gives.
struct ImageCase {
    const char* name;
    int imageMode, otherMode;
    bool validImage;
    const char* finalName;
    int status;
    std::vector<unsigned int> events;
    const char* judge;
};

TEST(SignWithStore, ImagesByTheImageMode)
{
    const fs::path& pki = zv::test::ProgramPki::get().dir;
    LoopbackHttpServer tsa({});
    ASSERT_NE(tsa.port(), 0) << tsa.error();
    ASSERT_TRUE(tsa.setTsa({pki, {}})) << tsa.error();
    // Every signature of the TIFF checked, and nothing but success.
    const std::string tiffJudge = "tiffinfo %S && test \"$('" + std::string(ZV_BINARY_DIR) +
                                  "/bin/zvtool' verify %S | xmllint --xpath '//checkresult/text()' - | sort -u)\" = SUCCESS";
    const std::string imageTs = "openssl ts -verify -data %C -in %S -CAfile '" + (pki / "chain.pem").string() + "'";
    // The TIFF judge collects the result of every signature and folds equal ones with sort -u. One
    // line reading SUCCESS is left only if at least one signature was checked and none ended
    // otherwise. The names show the path taken: scan.tif.pdf after a conversion, scan.tif.p7s when
    // it failed and the mode for other files took over.
    const ImageCase cases[] = {
        {"TIFF signature", kSignatureTiff, kSignaturePkcs7Detached, true, "scan.tif", 12, {11019}, tiffJudge.c_str()},
        {"TIFF signature with time stamp", kSignatureTiffTimestamp, kSignaturePkcs7Detached, true, "scan.tif", 12,
         {11019}, tiffJudge.c_str()},
        {"image time stamp", kSignatureTimestamp, kSignaturePkcs7Detached, true, "scan.tif.tsr", 12, {10363},
         imageTs.c_str()},
        {"converted to PDF", kSignatureImageToPdf, kSignaturePkcs7Detached, true, "scan.tif.pdf", 12, {10179},
         "pdfsig %S | grep -q 'Signature is Valid'"},
        // A failed conversion signs the image as any other file.
        {"conversion failed", kSignatureImageToPdf, kSignaturePkcs7Detached, false, "scan.tif.p7s", 13, {10178},
         "openssl cms -verify -binary -inform DER -noverify -content %C -in %S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PDF mode signs no PDF: a converted image is signed as one anyway.
        StoreStation station(kSignatureIgnore, c.otherMode, false, tsa.url("/tsa"), kSignaturePkcs7Detached,
                             c.imageMode);
        StoreStation* s = &station;
        const fs::path source = s->in / "scan.tif";
        if (c.validImage) {
            fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/tiff/one-page-ii.tif", source);
        } else {
            Write(source, "II*\0not really an image");
        }
        auto task = s->Task("scan.tif");
        SignResultDescriptor result;
        const auto before = s->host->Messages().size();
        EXPECT_EQ(s->engine.SignTask(task.get(), &result), 1) << result.GetMessage();
        EXPECT_EQ(result.GetStatus(), c.status);
        const auto raised = s->host->MessagesFrom(before);
        for (const auto id : c.events) {
            EXPECT_TRUE(std::any_of(raised.begin(), raised.end(), [&](const std::string& m) {
                const std::string pattern = Msg(id);
                return m.rfind(pattern.substr(0, pattern.find('%')), 0) == 0;
            })) << id << " " << ::testing::PrintToString(raised);
        }
        const fs::path finalFile = s->out / c.finalName;
        ASSERT_TRUE(fs::is_regular_file(finalFile));
        // The source name is taken from the task and not from `source`, since a conversion changes
        // what the task works on and keeps the image as its origin file.
        const std::string judge = Substitute(Substitute(c.judge, "%S", "'" + finalFile.string() + "'"), "%C",
                                             "'" + task->GetDocument()->getSourcefile() + "'");
        EXPECT_TRUE(commandSucceeds(judge)) << judge;
        EXPECT_EQ(task->IsConverted(), c.imageMode == kSignatureImageToPdf && c.validImage);
        if (c.imageMode == kSignatureImageToPdf) {
            // The converted PDF is written beside the image in the input folder; its signed
            // version has the same name in the output folder. A failed conversion must leave no
            // such file behind.
            EXPECT_EQ(fs::exists(s->in / "scan.tif.pdf"), c.validImage);
        }
        if (task->IsConverted()) {
            EXPECT_EQ(task->GetDocument()->getOriginfile(), source.string());
        }
    }
}

// A case leaves one file in the state to be checked and then calls a single check directly, so
// signing and checking are tested apart.
struct CheckCase {
    const char* name;
    // Prepares the files of the check; returns the file to check.
    std::function<fs::path(StoreStation&, CTaskDescriptor&)> arrange;
    // Selects the method in the switch below and, for Tsr, a station whose mode for other files is
    // a time stamp.
    enum { Detached, Tsr, Pdf, Tiff } check;
    bool answer;
    // The events in order, each as an id and whether it is formatted (only
    // its text up to the first insert is compared then).
    std::vector<unsigned int> events;
};

// Signs `name` below the input folder of `station` and returns the result.
fs::path SignedResult(StoreStation& station, const std::string& name)
{
    auto task = station.Task(name);
    SignResultDescriptor result;
    EXPECT_EQ(station.engine.SignTask(task.get(), &result), 1) << result.GetMessage();
    // Takes the first name that begins with `name`: a.bin finds a.bin.p7s or a.bin.tsr, a.pdf
    // finds a.pdf itself. This is unambiguous only while the output folder holds one such entry,
    // which the cases that sign repeatedly ensure by moving each result away. Nothing found gives
    // an empty path.
    for (const auto& entry : fs::directory_iterator(station.out)) {
        if (entry.path().filename().string().rfind(name, 0) == 0) {
            return entry.path();
        }
    }
    return {};
}

TEST(SignWithStore, ChecksAfterSigning)
{
    const fs::path& pki = zv::test::ProgramPki::get().dir;
    LoopbackHttpServer tsa({});
    ASSERT_NE(tsa.port(), 0) << tsa.error();
    ASSERT_TRUE(tsa.setTsa({pki, {}})) << tsa.error();
    const CheckCase cases[] = {
        {"detached, source removed meanwhile",
         [](StoreStation& s, CTaskDescriptor&) {
             Write(s.in / "a.bin", "content\n");
             const auto signature = SignedResult(s, "a.bin");
             // A detached signature holds no content, so without the source there is nothing to
             // check it against. The check must end with 10214 alone, without reaching 10221.
             fs::remove(s.in / "a.bin");
             return signature;
         },
         CheckCase::Detached, false, {10214}},
        {"detached, valid",
         [](StoreStation& s, CTaskDescriptor&) {
             Write(s.in / "a.bin", "content\n");
             return SignedResult(s, "a.bin");
         },
         CheckCase::Detached, true, {10221, 10301}},
        {"time stamp of another document",
         [](StoreStation& s, CTaskDescriptor&) {
             Write(s.in / "a.bin", "content\n");
             const auto reply = SignedResult(s, "a.bin");
             // The reply still covers the first content; the changed file no longer matches it, so
             // the check runs and fails.
             Write(s.in / "a.bin", "other content\n");
             return reply;
         },
         CheckCase::Tsr, false, {10221, 10300}},
        {"PDF without signatures",
         [](StoreStation& s, CTaskDescriptor&) {
             WritePdf(s.in / "a.pdf");
             return s.in / "a.pdf";
         },
         CheckCase::Pdf, false, {10221, 10217}},
        {"PDF signed three times, the newest checked",
         [](StoreStation& s, CTaskDescriptor&) {
             WritePdf(s.in / "a.pdf");
             for (int n = 0; n < 3; ++n) {
                 const auto signedFile = SignedResult(s, "a.pdf");
                 // Renaming the result over the source makes it the input of the next round, so
                 // the signatures add up in one file. The single 10301 expected shows that of the
                 // three only one is checked.
                 fs::rename(signedFile, s.in / "a.pdf");
             }
             return s.in / "a.pdf";
         },
         CheckCase::Pdf, true, {10221, 10095, 10301}},
        {"TIFF signed twice",
         [](StoreStation& s, CTaskDescriptor&) {
             fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/tiff/one-page-ii.tif", s.in / "scan.tif");
             for (int n = 0; n < 2; ++n) {
                 const auto signedFile = SignedResult(s, "scan.tif");
                 // Two signatures give two 10301 events: in a TIFF each one is checked, where in a
                 // PDF only the newest is.
                 fs::rename(signedFile, s.in / "scan.tif");
             }
             return s.in / "scan.tif";
         },
         CheckCase::Tiff, true, {10221, 11022, 10301, 10301}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int other = c.check == CheckCase::Tsr ? kSignatureTimestamp : kSignaturePkcs7Detached;
        StoreStation station(kSignaturePdf, other, false, tsa.url("/tsa"));
        const std::string document = c.check == CheckCase::Pdf    ? "a.pdf"
                                     : c.check == CheckCase::Tiff ? "scan.tif"
                                                                  : "a.bin";
        // Made before `arrange` has written the document; a task takes the name of a file that
        // need not exist yet. It is a different task from the ones SignedResult uses.
        auto task = station.Task(document);
        const fs::path file = c.arrange(station, *task);
        // Counted after `arrange`, so the events of its signing are left out of the comparison.
        const auto before = station.host->Messages().size();
        bool answer = false;
        switch (c.check) {
        case CheckCase::Detached:
            answer = station.engine.CheckDetachedSignature(task.get(), file.string());
            break;
        case CheckCase::Tsr:
            answer = station.engine.CheckTSR(task.get(), file.string());
            break;
        case CheckCase::Pdf:
            answer = station.engine.CheckEmbeddedSignature(task.get(), file.string());
            break;
        case CheckCase::Tiff:
            answer = station.engine.CheckTiffSignature(task.get(), file.string());
            break;
        }
        EXPECT_EQ(answer, c.answer);
        const auto raised = station.host->MessagesFrom(before);
        // The loop indexes c.events by the messages raised, so unequal lengths have to end the
        // test first.
        ASSERT_EQ(raised.size(), c.events.size()) << ::testing::PrintToString(raised);
        for (std::size_t i = 0; i < raised.size(); ++i) {
            const std::string pattern = Msg(c.events[i]);
            EXPECT_EQ(raised[i].rfind(pattern.substr(0, pattern.find('%')), 0), 0u) << raised[i];
            EXPECT_EQ(raised[i].find("%s"), std::string::npos) << raised[i];
        }
    }
}

TEST(SignWithStore, RefusedInPlaceLeavesTheSourceByteForByte)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    // A certificate is selected and the engine is running, so the refusal comes from this
    // document.
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/pdf/encrypted-locked.pdf", station.in / "a.pdf");
    const std::string before = readText(station.in / "a.pdf");
    // Built by hand because StoreStation::Task writes to the output folder; here source and
    // destination folder are the same, the arrangement in which a careless write would hit the
    // source itself.
    auto task = std::make_unique<CTaskDescriptor>();
    task->GetDocument()->setSourcedir(station.in.string());
    task->GetDocument()->setDestdir(station.in.string());
    task->GetDocument()->setBackupdir((station.host->dir.path() / "backup").string());
    task->GetDocument()->setErrordir(station.error.string());
    task->SetDocument((station.in / "a.pdf").string());
    SignResultDescriptor result;
    const auto from = station.host->Messages().size();
    EXPECT_EQ(station.engine.SignTask(task.get(), &result), 5);
    EXPECT_EQ(result.GetStatus(), kResultError);
    EXPECT_NE(result.GetErrorCode(), 0);
    EXPECT_EQ(readText(station.in / "a.pdf"), before);
    EXPECT_EQ(Temporaries(station.in), std::vector<std::string>{});
    const auto raised = station.host->MessagesFrom(from);
    EXPECT_EQ(std::count(raised.begin(), raised.end(),
                         Zorvalis::MsgText(10138, {result.GetMessage(), result.GetErrorCode()})),
              1)
        << ::testing::PrintToString(raised);
    EXPECT_EQ(station.engine.GetTotalFailed(), 1);
}

TEST(SignWithStore, FieldOffThePageFallsBackToAnInvisibleSignature)
{
    TempDir files;
    const fs::path appearance = files.path() / "appearance.xml";
    Write(appearance, R"(<signatureappearance width="120" height="45">)"
                      R"(<field id="a" content="Signed" x="1" y="2" width="100" height="20" fontsize="9"/>)"
                      "</signatureappearance>");
    // Built with an invisible mode and switched afterwards. The second Initialize prepares the
    // descriptors anew from the changed configuration, while the certificate and the start come
    // from the constructor.
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    // The station's configuration is read once more with a position far
    // beyond any page.
    auto configuration = station.host->core->GetConfigShared();
    configuration->GetSignatureMode()->SetPDFMode(kSignaturePdfVisible);
    for (const auto& position : *configuration->GetPositions()) {
        position->setDefault(false);
    }
    auto position = std::make_unique<CSignaturePosition>();
    position->setName("off the page");
    position->setDefinition(appearance.string());
    position->setAnchor(kAnchorBottomLeft);
    position->setXPosition(100000);
    position->setYPosition(100000);
    position->setPagePosition(kPageFirst);
    position->setDefault(true);
    configuration->AddPosition(std::move(position));
    ASSERT_EQ(station.engine.Initialize(station.host->core.get()), 1);
    // Confirms that the descriptor is visible before signing, as with 1 here the fallback would
    // never be reached.
    ASSERT_EQ(station.engine.PdfDescriptor()->getProperties(), 3);

    WritePdf(station.in / "a.pdf");
    auto task = station.Task("a.pdf");
    SignResultDescriptor result;
    const auto from = station.host->Messages().size();
    EXPECT_EQ(station.engine.SignTask(task.get(), &result), 1);
    EXPECT_EQ(result.GetStatus(), kResultSigned);
    // The document is signed and the call succeeds, yet the result still carries -27. A non-zero
    // code alone therefore does not mean failure; the return value and the status decide.
    EXPECT_EQ(result.GetErrorCode(), -27);
    const auto raised = station.host->MessagesFrom(from);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10385)), 1) << ::testing::PrintToString(raised);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10364)), 1);
    EXPECT_TRUE(commandSucceeds("pdfsig '" + (station.out / "a.pdf").string() + "' | grep -q 'Signature is Valid'"));
    // The prepared descriptor stays visible for the next document.
    EXPECT_EQ(station.engine.PdfDescriptor()->getProperties(), 3);
}

// The result that cannot take its final name is removed: the engine rejects
// the document, whose original is then the one file of it in the error
// folder, and 10365 names the document.
TEST(SignWithStore, FolderAtTheFinalNameLeavesNoSignedCopyBehind)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    Write(station.in / "a.bin", "some content to sign\n");
    // A file cannot be renamed onto a directory, so each attempt fails however often it is
    // repeated.
    fs::create_directories(station.out / "a.bin.p7s");
    auto task = station.Task("a.bin");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    // Read by the ticker while this thread sets it, hence atomic.
    std::atomic<bool> done{false};
    // The retries wait on the core's clock; this moves it on.
    std::thread ticker([&] {
        while (!done.load()) {
            // Each round moves the clock half a second while about 2 milliseconds pass, so the
            // waits end quickly. The loop runs until signing is over and need not know how long
            // they are.
            station.host->clock.Advance(std::chrono::milliseconds(500));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const int returned = station.engine.SignTask(task.get(), &result);
    done = true;
    // Joined before any expectation, as a thread destroyed while joinable ends the whole program.
    ticker.join();
    // 6 stands apart from the 5 of a refusal: the signature was made, but could not be put in
    // place. Accordingly the totals below show one processed and none failed.
    EXPECT_EQ(returned, 6);
    EXPECT_EQ(result.GetStatus(), kResultError);
    const auto raised = station.host->MessagesFrom(before);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10366)), 1);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(std::count(raised.begin(), raised.end(), Zorvalis::MsgText(11036, {n})), 1) << n;
    }
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10365)), 1);
    // The retries name this process's own temporary: the final name, the
    // instance and the process id, ".processing" last.
    const std::string temporary =
        (station.out / ("a.bin.p7s." + station.engine.InstanceTag() + "-" + std::to_string(::getpid()) + ".processing"))
            .string();
    bool namedTemporary = false;
    bool namedDocument = false;
    // MessagesFrom gives texts only; the events also carry the file they are about, which is the
    // temporary for a retry and the source document for 10365.
    for (const auto& e : station.host->events->Events()) {
        namedTemporary = namedTemporary || (e.message == Zorvalis::MsgText(11036, {1}) && e.file == temporary);
        namedDocument = namedDocument || (e.message == Msg(10365) && e.file == (station.in / "a.bin").string());
    }
    EXPECT_TRUE(namedTemporary) << temporary;
    EXPECT_TRUE(namedDocument);
    EXPECT_TRUE(fs::is_directory(station.out / "a.bin.p7s"));
    // SignTask does not move the document itself; the error folder does not even exist when it
    // returns.
    EXPECT_FALSE(fs::exists(station.error));
    EXPECT_EQ(Temporaries(station.out), std::vector<std::string>{});
    EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
    EXPECT_EQ(station.engine.GetTotalFailed(), 0);
}

TEST(SignWithStore, HooksSeeTheWorkingCopyWithTheTaskLocation)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    // Read before the task is signed, as the reference that the prepared descriptor must still
    // match afterwards.
    const std::string configured = station.engine.PdfDescriptor()->getLocation();
    WritePdf(station.in / "a.pdf");
    auto task = station.Task("a.pdf");
    task->SetLocation("Room %s 12");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    ASSERT_EQ(station.engine.SignTask(task.get(), &result), 1) << result.GetMessage();
    const auto raised = station.host->MessagesFrom(before);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Zorvalis::MsgText(10374, {"Room %s 12"})), 1)
        << ::testing::PrintToString(raised);
    EXPECT_NE(station.engine.readyDescriptor, nullptr);
    // Different addresses prove a copy: setting the task's location on the prepared descriptor
    // would carry it into later documents.
    EXPECT_NE(station.engine.readyDescriptor, station.engine.PdfDescriptor());
    EXPECT_EQ(station.engine.readyLocation, "Room %s 12");
    EXPECT_EQ(station.engine.PdfDescriptor()->getLocation(), configured);
    // Expected although this station was built without the check, so the hook marks the end of
    // that step and not a check that took place.
    EXPECT_EQ(station.engine.verificationsDone, 1);
    const std::string shown = commandOutput("qpdf --qdf --object-streams=disable '" + (station.out / "a.pdf").string() +
                                     "' - | grep -a /Location");
    EXPECT_NE(shown.find("Room %s 12"), std::string::npos) << shown;
}

TEST(SignWithStore, FailedCheckReturnsThreeWithoutTheSuccessReport)
{
    TempDir untrusted;
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached, true);
    // Signed while the signer's root is trusted, checked after it no
    // longer is.
    station.engine.onReady = [&] { ::setenv("PELTOAPI_TRUST", untrusted.path().c_str(), 1); };
    WritePdf(station.in / "a.pdf");
    auto task = station.Task("a.pdf");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    // 3 is the return value for a result that was signed and then failed its check.
    EXPECT_EQ(station.engine.SignTask(task.get(), &result), 3);
    ::setenv("PELTOAPI_TRUST", (zv::test::ProgramPki::get().dir / "trust").c_str(), 1);
    // The trust folder has already been set back, ahead of the first ASSERT that could leave the
    // test early; the variable would otherwise stay changed for the process.
    const auto raised = station.host->MessagesFrom(before);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10299)), 1) << ::testing::PrintToString(raised);
    // 10299 is followed by the check's own reason, which names the folder
    // whose certificates the chain did not reach.
    const auto failed = std::find(raised.begin(), raised.end(), Msg(10299));
    ASSERT_NE(failed, raised.end());
    ASSERT_NE(failed + 1, raised.end()) << ::testing::PrintToString(raised);
    EXPECT_NE(failed[1].find(untrusted.path().string()), std::string::npos) << failed[1];
    const auto reported = std::count_if(raised.begin(), raised.end(), [](const std::string& text) {
        const std::string success = Msg(10302);
        return text.rfind(success.substr(0, success.find('%')), 0) == 0;
    });
    EXPECT_EQ(reported, 0) << ::testing::PrintToString(raised);
    EXPECT_EQ(station.engine.verificationsDone, 1);
    EXPECT_EQ(Temporaries(station.out), std::vector<std::string>{});
}

TEST(SignWithStore, TimeSpanLimitLeavesLaterDocumentsUnattempted)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    station.host->core->SetSessionConstraint(kSessionTimeSpan, 1);
    station.engine.LogSessionConstraint();
    const auto signOne = [&](const std::string& name, SignResultDescriptor& result) {
        Write(station.in / name, name + "\n");
        auto task = station.Task(name);
        return station.engine.SignTask(task.get(), &result);
    };
    SignResultDescriptor first;
    EXPECT_EQ(signOne("a.bin", first), 1);
    // 61 seconds on the core's clock pass the limit of 1 with no real waiting. The limit takes
    // effect at the next document, which is refused with 5 and left in the input folder.
    station.host->clock.Advance(std::chrono::seconds(61));
    SignResultDescriptor late;
    EXPECT_EQ(signOne("b.bin", late), 5);
    EXPECT_EQ(late.GetStatus(), kResultRefused);
    EXPECT_TRUE(fs::exists(station.in / "b.bin"));
    EXPECT_FALSE(fs::exists(station.out / "b.bin.p7s"));
    EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
}

TEST(SignWithStore, StopEndsTheRenameRetriesAtOnce)
{
    StoreStation station(kSignaturePdf, kSignaturePkcs7Detached);
    Write(station.in / "a.bin", "some content to sign\n");
    // Same obstacle as in the test of the five retries: the rename cannot succeed, so the
    // procedure is sure to wait.
    fs::create_directories(station.out / "a.bin.p7s");
    auto task = station.Task("a.bin");
    SignResultDescriptor result;
    const auto before = station.host->Messages().size();
    // The clock stands still: only the stop can end the first wait.
    std::thread stopper([&] {
        // Waiting for the event of the first retry makes sure that the stop arrives after the
        // retries have begun; an earlier one would test something else.
        const std::string firstRetry = Zorvalis::MsgText(11036, {1});
        for (;;) {
            const auto raised = station.host->MessagesFrom(before);
            if (std::find(raised.begin(), raised.end(), firstRetry) != raised.end()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        station.engine.InterruptWaits();
    });
    const int returned = station.engine.SignTask(task.get(), &result);
    stopper.join();
    EXPECT_EQ(returned, 6);
    const auto raised = station.host->MessagesFrom(before);
    // Retry 2 must be absent: the stop ends the retries as a whole, not just the wait in progress.
    // The outcome is otherwise that of retries used up, with one 10365 and no temporary left.
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Zorvalis::MsgText(11036, {2})), 0)
        << ::testing::PrintToString(raised);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10365)), 1);
    EXPECT_FALSE(fs::exists(station.error));
    EXPECT_EQ(Temporaries(station.out), std::vector<std::string>{});
}

} // namespace
} // namespace zv::test
