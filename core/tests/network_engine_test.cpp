// The network connector with a store certificate of the test PKI: the
// folder check, requests outside a running session, names that must not
// reach outside the input folder, locked files, in-place results by mode
// judged by pdfsig and openssl, backups, and a stop that meets a request.

#include "core_host.h"
#include "test_pki.h"

#include "core/MessageText.h"
#include "engines/network/NetworkConnectorEngine.h"

#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/core/ILogTarget.h"
#include "zorvalis/engines/CEngineFactory.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/util/tools.h"

#include <peltoapiext/Certificate.h>
#include <peltoapiext/SignatureProvider.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
namespace fs = std::filesystem;

// The test PKI of scripts/make-test-pki.sh, made once for this program.
void Write(const fs::path& file, const std::string& text)
{
    // ofstream creates no folders, so the parents are made first. The unnamed stream closes at the
    // end of its statement, so the text is in the file when the function returns, and an existing
    // file is overwritten.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The target must not exist yet, because copy_file without options throws rather than overwrite.
// The copy's name is independent of the seed's, so an encrypted seed can stand in the folder as
// a.pdf.
void WritePdf(const fs::path& file, const char* seed = "one-page.pdf")
{
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/pdf" / seed, file);
}

// Counts the signatures pdfsig finds valid, not those present: one judged invalid adds nothing.
// Error output is merged into the report, so an unsigned or unreadable document simply counts as
// 0. The path goes into the shell in single quotes and must hold none itself.
int ValidSignatures(const fs::path& pdf)
{
    const std::string report = commandOutput("pdfsig '" + pdf.string() + "' 2>&1");
    int n = 0;
    for (auto at = report.find("Signature is Valid"); at != std::string::npos;
         at = report.find("Signature is Valid", at + 1)) {
        ++n;
    }
    return n;
}

// The defaults describe a station that can start: both folders exist, PDFs are signed inside the
// file, other files get a detached signature, and backups are off. A test changes just the fields
// it is about.
struct Settings {
    int pdfMode = kSignaturePdf;
    int otherMode = kSignaturePkcs7Detached;
    bool backups = false;
    bool makeInput = true;
    bool makeBackup = true;
    // Zero stands for no limit: the station then sets no session constraint.
    int documentLimit = 0;
};

// A core whose engine factory makes the network connector, on folders of
// its own (in, backup, and outside for what no request may reach).
struct NetStation {
    // The order matters: folders, configuration, engine factory and certificate store must be in
    // place before the application starts, and a certificate must be selected before the session
    // starts. With start false the station stops short of the session, and engine stays null until
    // a test starts the core itself.
    explicit NetStation(const Settings& s = {}, bool start = true)
    {
        in = files.path() / "in";
        backup = files.path() / "backup";
        outside = files.path() / "outside";
        if (s.makeInput) fs::create_directories(in);
        if (s.makeBackup) fs::create_directories(backup);
        fs::create_directories(outside);
        const fs::path& pki = zv::test::ProgramPki::get().dir;
        host = std::make_unique<CoreHost>([&](CConfiguration& c) {
            c.SetOperationMode(kModeNetworkConnector);
            c.GetSignatureMode()->SetPDFMode(s.pdfMode);
            c.GetSignatureMode()->SetBinaryMode(s.otherMode);
            c.GetSignatureMode()->SetXMLMode(s.otherMode);
            c.SetCSPMode(kCspStore);
            // Both paths are configured even when their folders were not created, so that the
            // engine's own check meets a path with nothing behind it.
            auto* network = c.GetNetworkConnectorEngineProperties();
            network->SetInputdir(in.string());
            network->SetBackupdir(backup.string());
            network->SetBackupDocuments(s.backups);
            if (s.documentLimit > 0) {
                auto constraint = std::make_unique<CSignatureSessionConstraint>();
                constraint->SetMode(kSessionDocumentCount);
                constraint->SetLimit(s.documentLimit);
                c.SetSignatureSessionConstraint(std::move(constraint));
            }
        });
        // The core owns the engine; the station keeps a borrowed pointer so that tests can call it
        // as a client would. The lambda captures this, so the station must stay where it was
        // built. An engine of another type would leave the pointer null, which the check after
        // Start reports.
        CoreTestAccess::SetEngineFactory(*host->core, [this](int mode) -> std::unique_ptr<ISignatureEngine> {
            auto made = CEngineFactory::GetEngine(mode);
            engine = dynamic_cast<NetworkConnectorEngine*>(made.get());
            return made;
        });
        ::setenv("PELTOAPI_STORE", (pki / "store").c_str(), 1);
        ::setenv("PELTOAPI_TRUST", (pki / "trust").c_str(), 1);
        // The store and trust variables belong to the whole process and overwrite those of an
        // earlier station, so they have to be set again for each station before its application
        // starts.
        EXPECT_TRUE(host->core->StartApp());
        // openssl prints a line such as "serial=1F" with a newline after it. Cutting through the
        // equals sign and then trimming the newline leaves "1F", the key for the certificate
        // lookup.
        std::string serial = commandOutput("openssl x509 -noout -serial -in '" + (pki / "signers/digsig.crt").string() + "'");
        serial = serial.substr(serial.find('=') + 1);
        serial.erase(serial.find_last_not_of("\n") + 1);
        const auto certificate = host->core->GetSignatureProvider()->GetCertificate(serial);
        EXPECT_TRUE(certificate) << serial;
        // A constructor cannot use the ASSERT macros, since they return from the function, so the
        // failed expectation is followed by a plain guard against a null certificate.
        if (certificate) {
            host->core->SelectCertificate(certificate.get());
        }
        if (start) {
            EXPECT_EQ(host->core->Start(true, std::string()), 0);
            EXPECT_NE(engine, nullptr);
        }
    }

    // What one request gave back by each of its three ways: the return code, the filled descriptor
    // and the events logged while it ran.
    struct Answer {
        int returned;
        SignResultDescriptor result;
        std::vector<RecordedEvent> events;
    };

    // Runs one request on the calling thread and cuts its events out of the full record: with 7
    // events before and 9 after, the answer holds the last two. It needs a started engine and the
    // recording log, so tests that install another view log call the engine directly.
    Answer Sign(const std::string& name)
    {
        const auto from = host->events->Events().size();
        Answer answer{};
        answer.returned = engine->Sign(name, &answer.result);
        const auto all = host->events->Events();
        answer.events.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
        return answer;
    }

    // Members are destroyed in reverse order, so the temporary folder, declared first, outlives
    // the host and the core that works in it.
    TempDir files;
    fs::path in, backup, outside;
    std::unique_ptr<CoreHost> host;
    // Borrowed from the core and never deleted here; null until the core first asks the factory
    // for an engine.
    NetworkConnectorEngine* engine = nullptr;
};

// All four fields must match exactly, on one and the same event. Position and number are not
// checked, so a test that cares about those looks at the list itself.
bool HasEvent(const std::vector<RecordedEvent>& events, int severity, int module, const std::string& file,
              const std::string& message)
{
    return std::any_of(events.begin(), events.end(), [&](const RecordedEvent& e) {
        return e.severity == severity && e.module == module && e.file == file && e.message == message;
    });
}

// One line for each event, as severity/module, file and message, used as failure text so that a
// missing event can be compared with what was logged.
std::string Describe(const std::vector<RecordedEvent>& events)
{
    std::string text;
    for (const auto& e : events) {
        text += std::to_string(e.severity) + "/" + std::to_string(e.module) + " " + e.file + " " + e.message + "\n";
    }
    return text;
}

TEST(NetworkEngine, FactoryMakesItForModeFive)
{
    // The engine is not initialised here, so its name and its remote signing flag must be
    // available without a core.
    const auto engine = CEngineFactory::GetEngine(kModeNetworkConnector);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->IsRemoteSigningSupported());
    EXPECT_EQ(engine->GetName(), Msg(10220));
}

TEST(NetworkEngine, FolderCheckReportsEachMissingFolder)
{
    struct Case {
        const char* name;
        bool makeInput, backups, makeBackup;
        int returned;
        // The messages wanted, in order. The whole list is compared, so an additional message
        // fails the case as much as a missing one.
        std::vector<unsigned> events;
    };
    // A missing backup folder matters just when backups are on. With neither folder there, both
    // are reported before the closing 10094, so the check must not end at the first fault. Return
    // code 1 goes with silence, 2 with messages.
    const Case cases[] = {
        {"both there", true, true, true, 1, {}},
        {"no backups, no backup folder", true, false, false, 1, {}},
        {"no input folder", false, false, true, 2, {10173, 10094}},
        {"backups without their folder", true, true, false, 2, {10168, 10094}},
        {"neither folder", false, true, false, 2, {10173, 10168, 10094}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.makeInput = c.makeInput;
        s.backups = c.backups;
        s.makeBackup = c.makeBackup;
        // The station is built without a session, and a separate engine is initialised by hand, so
        // the check's return code and messages are seen apart from the core's start. The core then
        // makes its own engine and must come to the same verdict.
        NetStation station(s, false);
        NetworkConnectorEngine engine;
        const auto from = station.host->Messages().size();
        EXPECT_EQ(engine.Initialize(station.host->core.get()), c.returned);
        std::vector<std::string> wanted;
        for (unsigned id : c.events) wanted.push_back(Msg(id));
        EXPECT_EQ(station.host->MessagesFrom(from), wanted);
        // The core refuses a session whose engine cannot start.
        EXPECT_EQ(station.host->core->Start(true, std::string()), c.returned == 1 ? 0 : 3);
    }
}

TEST(NetworkEngine, RequestsOutsideARunningSessionAreInvalidWithoutAnEvent)
{
    NetStation station;
    WritePdf(station.in / "a.pdf");
    // A second engine on the same core, initialised but never started. The core's session is
    // running at that moment, so the refusal has to come from this engine's own state.
    NetworkConnectorEngine idle;
    ASSERT_EQ(idle.Initialize(station.host->core.get()), 1);

    // The document is read anew at each call because the successful request between the pause and
    // the stop changes it. A refusal must leave the bytes alone and log nothing; the caller learns
    // of it through the code, the status and the text.
    const auto invalid = [&](const char* when, ISignatureEngine& engine) {
        SCOPED_TRACE(when);
        SignResultDescriptor result;
        const std::string before = readText(station.in / "a.pdf");
        const auto from = station.host->Messages().size();
        EXPECT_EQ(engine.Sign(std::string("a.pdf"), &result), 5);
        EXPECT_EQ(result.GetStatus(), kResultRefused);
        EXPECT_EQ(result.GetErrorCode(), -1);
        EXPECT_EQ(result.GetMessage(), "CRYPTO SESSION INVALID");
        EXPECT_TRUE(station.host->MessagesFrom(from).empty());
        EXPECT_EQ(readText(station.in / "a.pdf"), before);
    };
    invalid("never started", idle);
    ASSERT_EQ(station.host->core->Pause(), 0);
    invalid("paused", *station.engine);
    ASSERT_EQ(station.host->core->Resume(), 0);
    // The same name is signed once the session resumes, which shows that the refusals before came
    // from the session's state and not from the document.
    EXPECT_EQ(station.Sign("a.pdf").returned, 1);
    EXPECT_EQ(ValidSignatures(station.in / "a.pdf"), 1);
    ASSERT_EQ(station.host->core->Stop(), 0);
    // The engine is called after the stop, so the core has to keep the object alive beyond the end
    // of its session.
    invalid("stopped", *station.engine);
}

TEST(NetworkEngine, NamesThatDoNotNameARegularFileInsideAreAnsweredAsMissing)
{
    NetStation station;
    // The file outside is a proper PDF that could be signed, so a request that got through to it
    // would change its bytes and show up in the comparison at the end.
    WritePdf(station.outside / "x.pdf");
    WritePdf(station.in / "a.pdf");
    WritePdf(station.in / "sub/b.pdf");
    const std::string outsideBefore = readText(station.outside / "x.pdf");
    const std::string inside = readText(station.in / "a.pdf");
    // Three different links: to a file outside, to a folder outside, and to a document inside. The
    // second is reached as away/x.pdf, where the last part of the path is a regular file and just
    // the folder before it is a link.
    fs::create_symlink(station.outside / "x.pdf", station.in / "link.pdf");
    fs::create_symlink(station.outside, station.in / "away");
    fs::create_symlink(station.in / "a.pdf", station.in / "near.pdf");
    ASSERT_EQ(::mkfifo((station.in / "pipe.pdf").c_str(), 0600), 0);
    // These events carry the input folder as it was configured, so no canonical path is used here.
    const std::string in = station.in.string();

    struct Case {
        std::string name;
        // The event's file: the requested name for a name refused as it
        // stands, else the path below the input folder.
        std::string eventFile;
    };
    // Two groups with the same answer but different event files. "../outside/x.pdf" breaks the
    // rules for names and is logged as requested; "link.pdf" is an acceptable name whose file is
    // not, and is logged as the input folder followed by "/link.pdf". Backslashes count as
    // separators, so the Windows spellings of the same paths belong to the first group.
    const Case cases[] = {
        {"../outside/x.pdf", "../outside/x.pdf"},
        {"sub/../../outside/x.pdf", "sub/../../outside/x.pdf"},
        {"sub\\..\\..\\outside\\x.pdf", "sub\\..\\..\\outside\\x.pdf"},
        {(station.outside / "x.pdf").string(), (station.outside / "x.pdf").string()},
        {"/etc/passwd", "/etc/passwd"},
        {"\\etc\\passwd", "\\etc\\passwd"},
        {"c:x", "c:x"},
        {"a.pdf:stream", "a.pdf:stream"},
        {std::string("a\x01.pdf"), std::string("a\x01.pdf")},
        {"a.pdf\n", "a.pdf\n"},
        {"", ""},
        // Literal names: a pattern that would match a.pdf names no file.
        {"*.pdf", in + "/*.pdf"},
        {"?.pdf", in + "/?.pdf"},
        {"[a].pdf", in + "/[a].pdf"},
        {"link.pdf", in + "/link.pdf"},
        {"away/x.pdf", in + "/away/x.pdf"},
        // A link is no document even when it points inside.
        {"near.pdf", in + "/near.pdf"},
        {"pipe.pdf", in + "/pipe.pdf"},
        {"sub", in + "/sub"},
        {"sub/", in + "/sub/"},
        {"missing.pdf", in + "/missing.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(OneLine(c.name));
        // The FIFO above all: refused before anything could wait on it
        // (an open that waited for a writer would hang here).
        const auto answer = station.Sign(c.name);
        EXPECT_EQ(answer.returned, 4);
        EXPECT_EQ(answer.result.GetStatus(), kResultRefused);
        EXPECT_EQ(answer.result.GetErrorCode(), -1);
        EXPECT_EQ(answer.result.GetMessage(), "FILE DOES NOT EXIST");
        // Exactly one event for each refusal. The assertion ends the test on a mismatch, so the
        // later cases would not run.
        ASSERT_EQ(answer.events.size(), 1u) << Describe(answer.events);
        EXPECT_TRUE(HasEvent(answer.events, kSeverityError, kModuleSignature, c.eventFile, Msg(10165)))
            << Describe(answer.events);
    }
    EXPECT_EQ(readText(station.outside / "x.pdf"), outsideBefore);
    EXPECT_EQ(readText(station.in / "a.pdf"), inside);
    // Refused names do not count as processed documents, however many of them were asked for.
    EXPECT_EQ(station.engine->GetTotalProcessed(), 0);
    // Names inside still work, with either separator.
    EXPECT_EQ(station.Sign("sub\\b.pdf").returned, 1);
    EXPECT_EQ(ValidSignatures(station.in / "sub/b.pdf"), 1);
}

TEST(NetworkEngine, FileOpenForWritingIsRefusedUntilItIsClosed)
{
    NetStation station;
    WritePdf(station.in / "a.pdf");
    const std::string before = readText(station.in / "a.pdf");
    // Opening for append changes no byte, so the later comparison still holds. The handle belongs
    // to this very process, so the engine must also notice a writer in its own process. O_CLOEXEC
    // keeps the handle from passing to programs the test runs, where it could stay open after the
    // close.
    const int writer = ::open((station.in / "a.pdf").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto locked = station.Sign("a.pdf");
    ::close(writer);
    EXPECT_EQ(locked.returned, 4);
    EXPECT_EQ(locked.result.GetStatus(), kResultRefused);
    EXPECT_EQ(locked.result.GetErrorCode(), -1);
    EXPECT_EQ(locked.result.GetMessage(), "FILE IS LOCKED");
    EXPECT_TRUE(HasEvent(locked.events, kSeverityError, kModuleSignature, (station.in / "a.pdf").string(), Msg(10166)))
        << Describe(locked.events);
    EXPECT_EQ(readText(station.in / "a.pdf"), before);
    // The same request succeeds once the writer has closed, so the refusal must leave no lock or
    // working file behind that would block the next one.
    const auto freed = station.Sign("a.pdf");
    EXPECT_EQ(freed.returned, 1) << freed.result.GetMessage();
    EXPECT_EQ(ValidSignatures(station.in / "a.pdf"), 1);
}

TEST(NetworkEngine, SubFolderSignedInPlaceWithItsBackupAndSignedAgainOnRequest)
{
    Settings s;
    s.backups = true;
    NetStation station(s);
    WritePdf(station.in / "sub/a.pdf");
    const std::string original = readText(station.in / "sub/a.pdf");
    // The preprocessing event names the document by its resolved path, while the backup event uses
    // the folder as configured. The two differ when the temporary folder itself lies behind a
    // link.
    const std::string real = fs::canonical(station.in).string() + "/sub/a.pdf";

    const auto first = station.Sign("sub/a.pdf");
    EXPECT_EQ(first.returned, 1) << first.result.GetMessage();
    EXPECT_EQ(first.result.GetStatus(), kResultSigned);
    EXPECT_EQ(ValidSignatures(station.in / "sub/a.pdf"), 1);
    // The backup keeps the sub-folder and holds the bytes from before the signature, so it must be
    // taken before the document is replaced.
    EXPECT_EQ(readText(station.backup / "sub/a.pdf"), original);
    EXPECT_TRUE(HasEvent(first.events, kSeveritySuccess, kModuleApplication, station.backup.string() + "/sub",
                         Msg(10114)))
        << Describe(first.events);
    EXPECT_TRUE(HasEvent(first.events, kSeveritySuccess, kModulePreprocessing, real, Msg(10164)))
        << Describe(first.events);
    EXPECT_FALSE(fs::exists(station.in / "sub/a.pdf.processing"));

    // Repeats are the client's choice: the existing backup is replaced by
    // what the second request found, and the document gets a second
    // signature.
    const std::string once = readText(station.in / "sub/a.pdf");
    const auto second = station.Sign("sub/a.pdf");
    EXPECT_EQ(second.returned, 1) << second.result.GetMessage();
    EXPECT_EQ(ValidSignatures(station.in / "sub/a.pdf"), 2);
    EXPECT_EQ(readText(station.backup / "sub/a.pdf"), once);
    // The sub-folder's event came with the first request. The second finds the folder there, so
    // the event must not come again.
    EXPECT_EQ(std::count_if(second.events.begin(), second.events.end(),
                            [](const RecordedEvent& e) { return e.message == Msg(10114); }),
              0);
}

TEST(NetworkEngine, BackupThatCannotBeMadeLetsTheRequestGoOn)
{
    Settings s;
    s.backups = true;
    NetStation station(s);
    WritePdf(station.in / "sub/a.pdf");
    // A file where the backup's sub-folder would go.
    Write(station.backup / "sub", "in the way\n");
    const std::string real = fs::canonical(station.in).string() + "/sub/a.pdf";
    const auto answer = station.Sign("sub/a.pdf");
    EXPECT_EQ(answer.returned, 1) << answer.result.GetMessage();
    // Two errors are due: one for the sub-folder that could not be made, and one for the document
    // that therefore has no backup. The request still signs and returns 1, so a client learns of
    // the missing backup from the log alone.
    EXPECT_TRUE(HasEvent(answer.events, kSeverityError, kModuleApplication, station.backup.string() + "/sub",
                         Msg(10113)))
        << Describe(answer.events);
    EXPECT_TRUE(HasEvent(answer.events, kSeverityError, kModulePreprocessing, real, Msg(10087)))
        << Describe(answer.events);
    EXPECT_EQ(ValidSignatures(station.in / "sub/a.pdf"), 1);
    EXPECT_EQ(readText(station.backup / "sub"), "in the way\n");
}

TEST(NetworkEngine, InPlaceResultsByMode)
{
    struct Case {
        const char* name;
        int pdfMode, otherMode;
        const char* file;
        const char* seed; // a PDF of the seeds, else a text file
        int returned, status;
        bool identical;     // the document stays byte for byte
        const char* beside; // a signature file beside it, judged by openssl
        bool libraryCode;   // the failure carries the library's code
    };
    // Return code 1 means handled, not signed: copy, move and ignore all answer 1 with the status
    // kResultNotSigned and leave the document where it is. Even move takes nothing away, since the
    // client expects its file in place.
    const Case cases[] = {
        {"encrypted PDF refused", kSignaturePdf, kSignaturePkcs7Detached, "a.pdf", "encrypted-locked.pdf", 5,
         kResultError, true, nullptr, true},
        {"other file, copy mode", kSignaturePdf, kSignatureCopy, "a.txt", nullptr, 1, kResultNotSigned, true, nullptr,
         false},
        {"other file, move mode", kSignaturePdf, kSignatureMove, "a.txt", nullptr, 1, kResultNotSigned, true, nullptr,
         false},
        {"other file, ignored", kSignaturePdf, kSignatureIgnore, "a.txt", nullptr, 1, kResultNotSigned, true, nullptr,
         false},
        {"other file, detached", kSignaturePdf, kSignaturePkcs7Detached, "a.txt", nullptr, 1, kResultSignedDetached,
         true, "a.txt.p7s", false},
        {"PDF, detached", kSignaturePkcs7Detached, kSignaturePkcs7Detached, "a.pdf", "one-page.pdf", 1,
         kResultSignedDetached, true, "a.pdf.p7s", false},
        // Both signature-file kinds take the one configured extension.
        {"other file, enveloped", kSignaturePdf, kSignaturePkcs7Enveloping, "a.txt", nullptr, 1, kResultSigned, true,
         "a.txt.p7s", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.pdfMode = c.pdfMode;
        s.otherMode = c.otherMode;
        NetStation station(s);
        const fs::path document = station.in / c.file;
        if (c.seed != nullptr) {
            WritePdf(document, c.seed);
        } else {
            Write(document, "a text to be signed\n");
        }
        const std::string before = readText(document);
        const auto answer = station.Sign(c.file);
        EXPECT_EQ(answer.returned, c.returned) << answer.result.GetMessage();
        EXPECT_EQ(answer.result.GetStatus(), c.status);
        if (c.identical) {
            EXPECT_EQ(readText(document), before);
        }
        if (c.returned != 1) {
            EXPECT_NE(answer.result.GetErrorCode(), 0);
            EXPECT_FALSE(answer.result.GetMessage().empty());
        }
        // A failure from the signing library carries the library's code, while the engine's own
        // refusals carry -1. The event is rebuilt from the answer's text and code, so log and
        // answer must agree on both.
        if (c.libraryCode) {
            EXPECT_NE(answer.result.GetErrorCode(), -1);
            EXPECT_TRUE(std::any_of(answer.events.begin(), answer.events.end(), [&](const RecordedEvent& e) {
                return e.message ==
                       Zorvalis::MsgText(10138, {answer.result.GetMessage(), answer.result.GetErrorCode()});
            })) << Describe(answer.events);
        }
        if (c.beside != nullptr) {
            const fs::path signature = station.in / c.beside;
            ASSERT_TRUE(fs::exists(signature));
            // An enveloping signature contains the text, so openssl needs no second file; a
            // detached one can be verified just together with its document.
            const std::string content = c.otherMode == kSignaturePkcs7Enveloping && c.pdfMode == kSignaturePdf
                                            ? std::string()
                                            : " -content '" + document.string() + "'";
            // The -noverify option leaves out the check of the signer's certificate chain; the
            // signature over the content is still checked. With -binary the content is taken byte
            // for byte, without line-end conversion.
            EXPECT_TRUE(commandSucceeds("openssl cms -verify -binary -inform DER -noverify -in '" + signature.string() + "'" +
                                 content + " -out /dev/null"));
        }
        // The folder must hold the document and, where one is due, its signature file, and nothing
        // else, so a leftover working file fails the case. Directory order is unspecified, hence
        // the sorting of both lists.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(station.in)) left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        std::vector<std::string> wanted{c.file};
        if (c.beside != nullptr) wanted.push_back(c.beside);
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(left, wanted);
    }
}

// The view's log target as the desktop has it: an event raised on another
// thread is handed to the desktop thread, and its raiser waits until the
// desktop's message loop has shown it. The event whose text begins with
// `holdAt` is shown at one turn of the loop and let go only at the next,
// so that the test knows the request is inside the signing procedure.
class DeskLog final : public ILogTarget {
public:
    // The thread that builds the log is taken as the desktop thread, so it must be built on the
    // thread that later pumps.
    explicit DeskLog(std::string holdAt) : holdAt_(std::move(holdAt)), desk_(std::this_thread::get_id()) {}
    void Initialize(ZorvalisCore*) override {}
    void LogEvent(int, int, const std::string&, const std::string& message) override
    {
        std::unique_lock lock(mutex_);
        // The desktop thread must not queue its own events: it is the one that empties the queue,
        // so it would wait for itself forever.
        if (std::this_thread::get_id() == desk_) {
            shown_.push_back(message);
            return;
        }
        // The item is shared between the queue and its raiser, so Pump can drop it from the queue
        // before the raiser has woken and read its flag.
        auto item = std::make_shared<Item>(Item{message});
        waiting_.push_back(item);
        changed_.wait(lock, [&] { return item->released; });
    }
    // One turn of the desktop's message loop.
    void Pump()
    {
        {
            std::lock_guard lock(mutex_);
            // Ordinary items are shown and released in the same turn. The held one is shown in
            // turn 1, which sets held_, and stays queued; turn 2 finds it already shown and
            // releases it. As held_ is never reset, a later event with the same beginning passes
            // straight through.
            for (auto& item : waiting_) {
                if (item->shown) {
                    item->released = true;
                    continue;
                }
                item->shown = true;
                shown_.push_back(item->message);
                if (!held_ && item->message.rfind(holdAt_, 0) == 0) {
                    held_ = true;
                } else {
                    item->released = true;
                }
            }
            std::erase_if(waiting_, [](const auto& item) { return item->released; });
        }
        // Several raisers may be waiting, each for its own item, so all are woken and each checks
        // its own flag.
        changed_.notify_all();
    }
    bool Held() const
    {
        std::lock_guard lock(mutex_);
        return held_;
    }
    std::vector<std::string> Shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    struct Item {
        std::string message;
        bool shown = false;
        bool released = false;
    };
    const std::string holdAt_;
    const std::thread::id desk_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Item>> waiting_;
    std::vector<std::string> shown_;
    bool held_ = false;
};

std::ptrdiff_t IndexOf(const std::vector<std::string>& shown, const std::string& prefix)
{
    const auto it = std::find_if(shown.begin(), shown.end(),
                                 [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    return it == shown.end() ? -1 : it - shown.begin();
}

// The fixed text before the first placeholder, since a logged message has its values filled in.
// "abc %1" gives "abc "; a text without a placeholder is returned whole, because substr takes npos
// as its length.
std::string Lead(unsigned id)
{
    const std::string text = Msg(id);
    return text.substr(0, text.find('%'));
}

TEST(NetworkEngine, StopOnTheDesktopWaitsForTheRequestAndKeepsShowingItsEvents)
{
    NetStation station;
    WritePdf(station.in / "a.pdf");
    auto owned = std::make_unique<DeskLog>(Lead(10303));
    // The pointer is taken before ownership passes to the core, as the test still has to pump and
    // question the log.
    DeskLog* desk = owned.get();
    station.host->core->SetViewLog(std::move(owned));
    // The recorder is no longer the view log, so its pointer is cleared. NetStation::Sign reads
    // it, which is why the requests below go to the engine directly.
    station.host->events = nullptr;
    const auto previous = tools::SetMessagePumpHook([desk] { desk->Pump(); });

    SignResultDescriptor result;
    int returned = -1;
    std::thread console([&] { returned = station.engine->Sign(std::string("a.pdf"), &result); });
    // The desktop's loop runs until the request is inside the procedure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Each DoEvents runs the hook and so one turn of Pump. Without these turns the request would
    // wait at its first event and never reach the one that is held.
    while (!desk->Held() && std::chrono::steady_clock::now() < deadline) {
        tools::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(desk->Held());
    // Without its messages flowing during the wait this never returns.
    EXPECT_EQ(station.host->core->Stop(), 0);
    // After the join the plain variables written by the request's thread can be read without a
    // lock.
    console.join();
    tools::SetMessagePumpHook(previous);

    EXPECT_EQ(returned, 1) << result.GetMessage();
    EXPECT_EQ(result.GetStatus(), kResultSigned);
    EXPECT_EQ(ValidSignatures(station.in / "a.pdf"), 1);
    const auto shown = desk->Shown();
    const auto signedAt = IndexOf(shown, Lead(10302));
    const auto stoppedAt = IndexOf(shown, Msg(10309));
    EXPECT_GE(signedAt, 0) << ::testing::PrintToString(shown);
    // The request's closing event must be shown before the session's stop event, which proves that
    // Stop waited for the request rather than cutting it off.
    EXPECT_GT(stoppedAt, signedAt) << ::testing::PrintToString(shown);
    SignResultDescriptor after;
    EXPECT_EQ(station.engine->Sign(std::string("a.pdf"), &after), 5);
    EXPECT_EQ(after.GetMessage(), "CRYPTO SESSION INVALID");
}

TEST(NetworkEngine, RequestOvertakenByAPauseIsAnsweredAsNotSignedAndLeavesTheFile)
{
    Settings s;
    s.backups = true;
    NetStation station(s);
    WritePdf(station.in / "a.pdf");
    const std::string before = readText(station.in / "a.pdf");
    // The request is held at its backup, after the engine's own check and
    // before the signing procedure.
    auto owned = std::make_unique<DeskLog>(Msg(10164));
    DeskLog* desk = owned.get();
    station.host->core->SetViewLog(std::move(owned));
    station.host->events = nullptr;
    const auto previous = tools::SetMessagePumpHook([desk] { desk->Pump(); });

    SignResultDescriptor result;
    int returned = -1;
    // Atomic because the loop below reads it while the request's thread writes it.
    std::atomic<bool> done{false};
    std::thread console([&] {
        returned = station.engine->Sign(std::string("a.pdf"), &result);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!desk->Held() && std::chrono::steady_clock::now() < deadline) {
        tools::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(desk->Held());
    EXPECT_EQ(station.host->core->Pause(), 0);
    // The pause returns while the request is still held at its event, so the loop has to go on
    // pumping to let it go. Joining at once would block the desktop thread and leave the request
    // waiting for good.
    while (!done && std::chrono::steady_clock::now() < deadline) {
        tools::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    console.join();
    tools::SetMessagePumpHook(previous);

    EXPECT_EQ(returned, 5);
    EXPECT_EQ(result.GetStatus(), kResultRefused);
    EXPECT_EQ(result.GetErrorCode(), -1);
    EXPECT_EQ(result.GetMessage(), "CRYPTO SESSION INVALID");
    EXPECT_EQ(readText(station.in / "a.pdf"), before);
    // The backup was made before the request was turned away, and it stays, equal to the untouched
    // document.
    EXPECT_EQ(readText(station.backup / "a.pdf"), before);
    EXPECT_EQ(station.engine->GetTotalProcessed(), 0);
}

TEST(NetworkEngine, SessionEndedByItsOwnRequestDoesNotWaitForThatRequest)
{
    Settings s;
    // With a limit of 1, a.pdf uses up the session and b.pdf comes too late. Both requests run on
    // the test's own thread, so a stop that waited for the running request would wait for itself
    // and the test would hang.
    s.documentLimit = 1;
    NetStation station(s);
    WritePdf(station.in / "a.pdf");
    WritePdf(station.in / "b.pdf");
    // The limit ends the session on the request's thread, from within it.
    const auto first = station.Sign("a.pdf");
    EXPECT_EQ(first.returned, 1) << first.result.GetMessage();
    EXPECT_EQ(station.host->core->GetStatus(), kCoreStopped);
    EXPECT_EQ(station.engine->GetStatus(), kEngineStopped);
    EXPECT_TRUE(HasEvent(first.events, kSeverityInformation, kModuleSession, "", Msg(10105)))
        << Describe(first.events);
    const std::string before = readText(station.in / "b.pdf");
    const auto second = station.Sign("b.pdf");
    EXPECT_EQ(second.returned, 5);
    EXPECT_EQ(second.result.GetMessage(), "CRYPTO SESSION INVALID");
    EXPECT_EQ(readText(station.in / "b.pdf"), before);
}

} // namespace
} // namespace zv::test
