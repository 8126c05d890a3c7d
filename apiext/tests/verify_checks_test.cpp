// The signature checks against a scripted main library (fakes/fake_main_scripted.cpp):
// each checked file scripts what the library answers for it.

#include "peltoapiext/IErrorCodeResolver.h"
#include "peltoapiext/InputDescriptor.h"
#include "peltoapiext/SignatureProvider.h"
#include "peltoapiext/VerificationDescriptor.h"

#include "Binding.h"
#include "verify_util.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace peltoapi::core {
namespace {

using zv::test::TempDir;

// The scripts below put this sentence at the end of a description. With a status such as
// 0x80000800 the check is expected to take it off again, twice if it stands there twice; with the
// plain code -5 it has to stay.
const std::string kOcsp = PELTO_CHECK_OCSP_SENTENCE;
// Expected in place of the library's own text when the OCSP server's silence is the one thing that
// stands against the signature.
const std::string kOcspWarning =
    "Der Sperrstatus des Zertifikats kann nicht geprüft werden: keine korrekte Antwort des OCSP-Servers.";

// Puts a script or a document into the test's directory and returns the path as a string, the form
// in which the input descriptors take it.
std::string write(const TempDir& dir, const char* name, const std::string& content)
{
    const auto path = dir / name;
    zv::test::writeText(path, content);
    return path.string();
}

// Severity 4 for the codes it is given, 3 for every other.
class FatalCodes : public IErrorCodeResolver {
public:
    explicit FatalCodes(std::vector<int> fatal) : fatal_(std::move(fatal)) {}
    std::string getLanguage() const override { return "DE"; }
    std::string getMessage(int code) const override { return "Katalog " + std::to_string(code); }
    // A linear search through the listed codes. The tests use 4 to make the provider replace the
    // library's text by getMessage() and leave out the signer.
    int getSeverity(int code) const override
    {
        for (int f : fatal_) {
            if (f == code) return 4;
        }
        return 3;
    }

private:
    std::vector<int> fatal_;
};

// Turns the calls into a flat list of strings, so that a test compares the whole sequence at once
// and notices a missing, additional or misplaced call. The list grows for as long as the object
// lives, so each run that is compared needs a monitor of its own.
class RecordingMonitor : public IProgressMonitor {
public:
    void setTotalWork(int total) override { calls.push_back("total " + std::to_string(total)); }
    void start() override { calls.push_back("start"); }
    void done() override { calls.push_back("done"); }
    // The sequence gets the step number alone; the wording goes into texts, where a second text
    // for the same step would replace the first. Order and wording can thus be checked apart.
    void setTask(int step, const std::string& text) override
    {
        calls.push_back("task " + std::to_string(step));
        texts[step] = text;
    }
    // No expected sequence below contains this entry, so a subtask reported by a check makes the
    // comparison fail.
    void setSubTask(const std::string&) override { calls.push_back("subtask"); }
    void stepDone(int step) override { calls.push_back("stepDone " + std::to_string(step)); }

    std::vector<std::string> calls;
    std::map<int, std::string> texts;
};

TEST(ScriptedLibrary, StandsInForEveryMainEntryPoint)
{
    const auto& t = binding::table();
    ASSERT_TRUE(t.mainLoaded);
// PELTOAPI_MAIN_ENTRIES applies the macro it is given to the name of each entry point. The
// expectation therefore covers entries added to that list later, and #name says which one is
// unbound.
#define EXPECT_BOUND(name) EXPECT_NE(reinterpret_cast<const void*>(t.name), nullptr) << #name;
    PELTOAPI_MAIN_ENTRIES(EXPECT_BOUND)
#undef EXPECT_BOUND
    EXPECT_EQ(CSignatureProvider::getVersion(), "scripted fake peltoapi");
}

// One row of the table: status and description go into the script, while code, expected and
// outcome are what the result has to show. The status is text because it is pasted into the script
// as it stands, in hexadecimal or decimal.
struct OutcomeCase {
    const char* status;
    std::string description;
    int code;
    std::string expected;
    int outcome;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OutcomeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.status << " " << c.description; }

class CheckOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(CheckOutcome, FollowsTheStatusAndDescription)
{
    const auto& c = GetParam();
    TempDir dir;
    // The index -1 addresses the check of a file with a single signature; the embedded signatures
    // further down are scripted under 0, 1 and 2. Each script line has to end in a line feed, or
    // the next directive would run into it.
    const std::string file =
        write(dir, "signed.p7m", std::string("@-1 status ") + c.status + "\n@-1 desc " + c.description + "\n");
    CSignatureProvider provider;
    const CInputDescriptor input(file);
    const CVerificationDescriptor options;
    auto result = provider.CheckEnvelopedSignature(&input, &options);
    ASSERT_TRUE(result);
    // Both sides are cast alike, so the cast does not change which codes are equal; it shows them
    // as unsigned numbers in a failure message.
    EXPECT_EQ(static_cast<unsigned>(result->getErrorCode()), static_cast<unsigned>(c.code));
    EXPECT_EQ(result->getDescription(), c.expected);
    EXPECT_EQ(result->getResult(), c.outcome);
}

// In the bit codes 0x800 goes away together with the OCSP sentence: 0x80040800 becomes 0x80040000
// and 0x80000801 becomes 0x80000001. From 0x80000800 nothing but the top bit would be left, so
// 0x40000 is put in and the result is 0x80040000, a warning. A lead such as "Warnung:", "1:" or
// "Fehler -5:" is cut off up to its colon, and a text without a colon is merely trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckOutcome,
    ::testing::Values(
        OutcomeCase{"0", "Unterschrift ist gültig.", 0, "Unterschrift ist gültig.", kOutcomeValid},
        // The OCSP server's missing answer alone leaves the revocation
        // status unknown: a warning, as a missing CRL gives, never valid.
        OutcomeCase{"0x80000800", "-2147481600: OCSP" + kOcsp, static_cast<int>(0x80040000u), kOcspWarning,
                    kOutcomeWarning},
        OutcomeCase{"0x80000800", "Unterschrift ist gültig." + kOcsp, static_cast<int>(0x80040000u), kOcspWarning,
                    kOutcomeWarning},
        // A sentence on the document after the valid one stays.
        OutcomeCase{"0x80000800", "Unterschrift ist gültig. Bytes ohne Unterschrift." + kOcsp,
                    static_cast<int>(0x80040000u), kOcspWarning + " Bytes ohne Unterschrift.", kOutcomeWarning},
        OutcomeCase{"0x80040800", "Warnung: Sperrstatus nicht aktuell" + kOcsp, static_cast<int>(0x80040000u),
                    "Sperrstatus nicht aktuell", kOutcomeWarning},
        OutcomeCase{"0x80080000", "Warnung: nicht qualifiziert", static_cast<int>(0x80080000u), "nicht qualifiziert",
                    kOutcomeWarning},
        OutcomeCase{"0x80000801", "1: Fehler A" + kOcsp + kOcsp, static_cast<int>(0x80000001u), "Fehler A",
                    kOutcomeInvalid},
        // A negative code is no status in bit form: it stays as it is, and
        // so does its description.
        OutcomeCase{"-5", "Fehler -5: Datei beschädigt" + kOcsp, -5, "Datei beschädigt" + kOcsp, kOutcomeInvalid},
        OutcomeCase{"-1234", "Fehler -1234: Zertifikat ungültig", -1234, "Zertifikat ungültig", kOutcomeInvalid},
        OutcomeCase{"-3050", "  ohne Doppelpunkt ", -3050, "ohne Doppelpunkt", kOutcomeInvalid}));

// A complete signer for the checks that use index -1. Some values are not returned as written: the
// fingerprint "AB CD EF" is expected without blanks, and the hash identifier is expected as the
// name SHA256.
const char* const kSigner = "@-1 cert.DISPLAYNAME Erika M.\n"
                            "@-1 cert.USER CN=Erika Mustermann, O=Firma, C=DE\n"
                            "@-1 cert.ISSUER CN=Test CA, C=DE\n"
                            "@-1 cert.VALIDFROM 2020.01.01 00:00:00\n"
                            "@-1 cert.VALIDUNTIL 2030.01.01 00:00:00\n"
                            "@-1 cert.FINGERPRINT AB CD EF\n"
                            "@-1 cert.SERIALNUMBER 0A1B\n"
                            "@-1 cert.HASHALGO 2.16.840.1.101.3.4.2.1\n";

// Each single-signature check reads the status and the signer from its own
// file (the signature, the signed file, the reply), passes the options but no
// URL, and copies the options into its result.
TEST(SingleSignatureChecks, PassOptionsAndReadTheSigner)
{
    TempDir dir;
    // The signed document holds no directives, so the status and signer of the detached check can
    // come from nowhere but the signature file.
    const std::string doc = write(dir, "doc.txt", "Inhalt ohne Skript\n");
    // $ARGS makes the fake answer with the arguments it was called with. The description of the
    // result then shows what the provider passed on.
    const std::string script = std::string("@-1 status 0\n@-1 desc $ARGS\n") + kSigner;
    const std::string sig = write(dir, "doc.txt.p7s", script);
    const std::string enveloped = write(dir, "doc.p7m", script);

    CSignatureProvider provider;
    // A success is not looked up in the catalogue (a check that holds reads
    // none): not even in one that would call it fatal and drop the signer.
    FatalCodes catalogue({0});
    provider.AttachErrorCodeResolver(&catalogue);
    CVerificationDescriptor options;
    options.setOCSPCheck(true);
    // A model other than the default: options that leave it unset reach the library as model=1 in
    // the embedded test below. The 0 in the results therefore proves that the value was carried
    // over.
    options.setVerificationModel(0);
    // Set so that its absence can be seen: the three checks are expected to report url=(null) in
    // spite of it.
    options.setURL("http://ocsp.example/");
    const CInputDescriptor detachedInput(doc, sig);
    const CInputDescriptor envelopedInput(enveloped);

    // The time stamp check gets the same pair of files as the detached one, so doc.txt.p7s serves
    // as the reply here. The detached result has to stay first, because the last expectation reads
    // results[0].
    const std::pair<const char*, std::unique_ptr<CDetachedVerificationResult>> results[] = {
        {"detached", provider.CheckDetachedSignature(&detachedInput, &options)},
        {"enveloped", provider.CheckEnvelopedSignature(&envelopedInput, &options)},
        {"time stamp", provider.CheckTSR(&detachedInput, &options)},
    };
    // The kind is attached to the expectations on the result, since the same line runs for all
    // three checks. A failed ASSERT ends the whole test, not just the current round.
    for (const auto& [kind, result] : results) {
        ASSERT_TRUE(result) << kind;
        EXPECT_EQ(result->getErrorCode(), 0) << kind;
        EXPECT_EQ(result->getDescription(), "object=29 method=8 model=0 url=(null)") << kind;
        EXPECT_EQ(result->getVerificationModel(), 0) << kind;
        // The test switches on OCSP alone and sets nothing about CRLs; the CRL check is expected
        // to be on all the same.
        EXPECT_TRUE(result->isCRLCheck()) << kind;
        EXPECT_TRUE(result->isOCSPCheck()) << kind;
        EXPECT_EQ(result->getDigestAlgoName(), "SHA256") << kind;
        const CCertificate* cert = result->getCertificate();
        ASSERT_NE(cert, nullptr) << kind;
        EXPECT_EQ(cert->getDisplayname(), "Erika M.");
        // The script gives whole distinguished names; the CN part is picked out of "CN=Erika
        // Mustermann, O=Firma, C=DE".
        EXPECT_EQ(cert->getUser()->getCommonName(), "Erika Mustermann");
        EXPECT_EQ(cert->getIssuer()->getCommonName(), "Test CA");
        EXPECT_EQ(cert->getFingerprint(), "ABCDEF");
        EXPECT_EQ(cert->getSerialNumber(), "0A1B");
        EXPECT_EQ(cert->getID(), -1);
    }
    // The report describes the document, not the signature file.
    EXPECT_EQ(results[0].second->getHashvalue(), test::opensslDigest("SHA256", "Inhalt ohne Skript\n"));
}

TEST(SingleSignatureChecks, FatalCodeTakesTheCatalogueMessageAndNoSigner)
{
    TempDir dir;
    // The script contains a full signer although the fatal case must not show one. The missing
    // certificate is then the provider's decision and not a lack of data.
    const std::string sig =
        write(dir, "x.p7s", std::string("@-1 status -3055\n@-1 desc -3055: Zertifikat gesperrt\n") + kSigner);
    const std::string doc = write(dir, "x", "x");
    const CInputDescriptor input(doc, sig);

    CSignatureProvider provider;
    // Gives -3055 the severity 4, so the first check takes "Katalog -3055" instead of the text in
    // the script.
    FatalCodes catalogue({-3055});
    provider.AttachErrorCodeResolver(&catalogue);
    auto fatal = provider.CheckDetachedSignature(&input, nullptr);
    EXPECT_EQ(fatal->getDescription(), "Katalog -3055");
    EXPECT_EQ(fatal->getCertificate(), nullptr);
    // The digest name comes from the signer's HASHALGO field, so it has to be empty when the
    // signer is left out.
    EXPECT_EQ(fatal->getDigestAlgoName(), "");

    // Without a catalogue every code is an error: the library's text after
    // its colon, and the signer is read.
    CSignatureProvider plain;
    auto error = plain.CheckDetachedSignature(&input, nullptr);
    EXPECT_EQ(error->getDescription(), "Zertifikat gesperrt");
    ASSERT_NE(error->getCertificate(), nullptr);
    EXPECT_EQ(error->getCertificate()->getSerialNumber(), "0A1B");
}

TEST(SingleSignatureChecks, LibraryFailuresStillGiveAResult)
{
    TempDir dir;
    // The script also promises status 0. The result must still carry ZV_STATUS_EXCEPTION, or a
    // check that broke off would pass for a valid signature.
    const std::string thrown = write(dir, "thrown.p7m", std::string("@-1 status 0\n@-1 throw check\n") + kSigner);
    // The exception comes in the middle of the signer's fields. Display name and issuer are read
    // before the fingerprint and survive; serial number and hash algorithm are read after it and
    // stay empty. The order in which the provider asks for the fields decides this, so changing it
    // changes these expectations.
    const std::string partial =
        write(dir, "partial.p7m", std::string("@-1 status 0\n@-1 throw cert.FINGERPRINT\n") + kSigner);
    CSignatureProvider provider;

    const CInputDescriptor thrownInput(thrown);
    auto broken = provider.CheckEnvelopedSignature(&thrownInput, nullptr);
    EXPECT_EQ(broken->getErrorCode(), ZV_STATUS_EXCEPTION);
    EXPECT_EQ(broken->getResult(), kOutcomeInvalid);
    EXPECT_EQ(broken->getDescription(), "");

    // The certificate is built from the fields read before the failure.
    const CInputDescriptor partialInput(partial);
    auto result = provider.CheckEnvelopedSignature(&partialInput, nullptr);
    // Reading the signer is separate from the verdict: a failure there leaves the status 0 of the
    // check as it is.
    EXPECT_EQ(result->getErrorCode(), 0);
    const CCertificate* cert = result->getCertificate();
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->getDisplayname(), "Erika M.");
    EXPECT_EQ(cert->getIssuer()->getCommonName(), "Test CA");
    EXPECT_EQ(cert->getFingerprint(), "");
    EXPECT_EQ(cert->getSerialNumber(), "");
    EXPECT_EQ(result->getDigestAlgoName(), "");

    // A null input descriptor is answered with an invalid result and not with a null pointer, so a
    // caller can read the outcome without a test of its own.
    auto noInput = provider.CheckDetachedSignature(nullptr, nullptr);
    ASSERT_TRUE(noInput);
    EXPECT_EQ(noInput->getResult(), kOutcomeInvalid);
}

TEST(SignatureValidity, OneLine)
{
    TempDir dir;
    const std::string doc = write(dir, "doc", "d");
    // The line shows the code after it was brought into its final form, as eight hexadecimal
    // digits: 0x80000800 appears as 80040000, the same as the last case, and -5 appears as
    // FFFFFFFB, which is 2^32 - 5. Anything but 0 reads as failed here, even a code that counts as
    // a warning elsewhere.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "check successfull"},
        {"0x80000800", "check failed (error: 80040000)"},
        {"-5", "check failed (error: FFFFFFFB)"},
        {"0x80040000", "check failed (error: 80040000)"},
    };
    CSignatureProvider provider;
    for (const auto& [status, line] : cases) {
        // The same file is written again for each status, so a check that kept an earlier answer
        // would be noticed. The description is filler, as the one line does not show it.
        const std::string sig = write(dir, "doc.p7s", std::string("@-1 status ") + status + "\n@-1 desc x: y\n");
        const CInputDescriptor input(doc, sig);
        EXPECT_EQ(provider.GetSignatureValidity(&input, nullptr), line) << status;
    }
}

TEST(DecodeHashAlgoOID, NamesKnownIdentifiers)
{
    // The last two rows fix the fallback: an identifier without a known name, or an empty one,
    // comes back unchanged, so the caller gets a usable text and no error.
    const std::pair<const char*, const char*> cases[] = {
        {"1.3.14.3.2.26", "SHA1"},           {"1.2.840.113549.2.5", "MD5"},
        {"1.3.36.3.2.1", "RIPEMD160"},       {"2.16.840.1.101.3.4.2.1", "SHA256"},
        {"2.16.840.1.101.3.4.2.2", "SHA384"}, {"2.16.840.1.101.3.4.2.3", "SHA512"},
        {"1.2.3", "1.2.3"},                  {"", ""},
    };
    for (const auto& [oid, name] : cases) EXPECT_EQ(CSignatureProvider::decodeHashAlgoOID(oid), name) << oid;
}

// Three signatures: valid, valid with a warning, invalid.
const char* const kThreeSignatures =
    "%PDF-1.7\n"
    "@count 3\n"
    "@0 NAME Anna\n@0 REASON Freigabe\n@0 LOCATION Berlin\n@0 DATE D:20070807142221+02'00'\n"
    "@0 status 0\n@0 desc $ARGS\n@0 cert.DISPLAYNAME Anna A.\n@0 cert.HASHALGO 1.3.14.3.2.26\n"
    "@1 NAME Bernd\n@1 status 0x80040800\n"
    "@1 desc Warnung: Sperrliste alt      Keine korrekte Antwort des OCSP Servers.\n"
    "@1 cert.DISPLAYNAME Bernd B.\n"
    "@2 NAME Carla\n@2 status -3050\n@2 desc -3050: Unterschrift ungültig\n@2 cert.DISPLAYNAME Carla C.\n";

TEST(EmbeddedChecks, EverySignatureInDocumentOrder)
{
    TempDir dir;
    const std::string pdf = write(dir, "three.pdf", kThreeSignatures);
    const CInputDescriptor input(pdf);
    CVerificationDescriptor options;
    // Here the URL has to arrive, unlike in the single-signature checks; the description of the
    // first item shows it through $ARGS.
    options.setURL("http://ocsp.example/");
    CSignatureProvider provider;
    RecordingMonitor monitor;

    // The index -1 asks for all signatures of the document.
    auto result = provider.CheckEmbeddedSignatures(&input, &options, -1, &monitor);
    ASSERT_TRUE(result);
    // An ASSERT, because the lines below index the items directly and would read past the end of a
    // shorter list.
    ASSERT_EQ(result->getSignatureCount(), 3);
    const auto& items = result->getResults();
    EXPECT_EQ(items[0]->getName(), "Anna");
    EXPECT_EQ(items[0]->getReason(), "Freigabe");
    EXPECT_EQ(items[0]->getLocation(), "Berlin");
    // D:20070807142221+02'00' is 12:22:21 UTC on 7 August 2007, that is 13732 days of 86400
    // seconds plus 44541 seconds. A reader that ignored the offset would be 7200 too high.
    EXPECT_EQ(items[0]->getSignatureTime(), 1186489341);
    EXPECT_EQ(items[0]->getDescription(), "object=15 method=1 model=1 url=http://ocsp.example/");
    EXPECT_EQ(items[0]->getDigestAlgoName(), "SHA1");
    EXPECT_EQ(items[1]->getName(), "Bernd");
    EXPECT_EQ(items[1]->getResult(), kOutcomeWarning);
    // Both ends of the scripted text are gone: the lead "Warnung:" and the OCSP sentence together
    // with the run of blanks before it.
    EXPECT_EQ(items[1]->getDescription(), "Sperrliste alt");
    EXPECT_EQ(items[2]->getResult(), kOutcomeInvalid);
    EXPECT_EQ(items[2]->getDescription(), "Unterschrift ungültig");
    ASSERT_NE(items[2]->getCertificate(), nullptr);
    EXPECT_EQ(items[2]->getCertificate()->getDisplayname(), "Carla C.");
    // The invalid third signature is enough to make the whole document invalid. A warning alone
    // would not, as the TIFF test shows.
    EXPECT_FALSE(result->isValid());

    // Three signatures with three steps each make a total of 9. Step k of signature i has the
    // number 3 * i + k, both counted from 0, and is closed before the next one opens.
    std::vector<std::string> expected = {"total 9", "start"};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            expected.push_back("task " + std::to_string(3 * i + k));
            expected.push_back("stepDone " + std::to_string(3 * i + k));
        }
    }
    expected.push_back("done");
    EXPECT_EQ(monitor.calls, expected);
    // Step 4 is 3 * 1 + 1, the second step of the second signature. The text counts signatures
    // from 1, the step numbers count from 0.
    EXPECT_EQ(monitor.texts[4], "Überprüfe die Unterschrift 2 von 3 des Dokumentes.\n"
                                "Die Gültigkeit der Unterschrift wird verifiziert.");
    EXPECT_EQ(monitor.texts[6], "Überprüfe die Unterschrift 3 von 3 des Dokumentes.\n"
                                "Extrahiere das Unterschriftenfeld.");
    EXPECT_EQ(monitor.texts[8], "Überprüfe die Unterschrift 3 von 3 des Dokumentes.\n"
                                "Das Zertifikat des Unterzeichners wird verifiziert.");

    // Without a monitor: the same result.
    auto quiet = provider.CheckEmbeddedSignatures(&input, &options, -1, nullptr);
    ASSERT_EQ(quiet->getSignatureCount(), 3);
    // The scripted 0x80040800 without its 0x800 bit.
    EXPECT_EQ(quiet->getResults()[1]->getErrorCode(), static_cast<int>(0x80040000u));

    const std::string report = result->toXML();
    EXPECT_EQ(test::xmllintComplaints(dir, report), "");
    // The report numbers signatures from 0, so the id 1 belongs to Bernd, whose status is the
    // warning.
    EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"1\"]/status/checkresult)"), "WARNING");
    // The signer in the details is the NAME field of the signature, "Carla", and not the
    // certificate's display name "Carla C.".
    EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"2\"]/details/signer)"), "Carla");
}

TEST(EmbeddedChecks, OneSignatureByIndexWhateverTheCount)
{
    TempDir dir;
    const std::string pdf = write(dir, "three.pdf", kThreeSignatures);
    const CInputDescriptor input(pdf);
    CSignatureProvider provider;
    RecordingMonitor monitor;

    auto third = provider.CheckEmbeddedSignatures(&input, nullptr, 2, &monitor);
    ASSERT_EQ(third->getSignatureCount(), 1);
    EXPECT_EQ(third->getResults()[0]->getName(), "Carla");
    // The total stays at 9 although a single signature is checked, and its steps keep the numbers
    // they have in a full run: 3 * 2 = 6 up to 8. Code that numbers them from 0 for a single
    // signature breaks this.
    const std::vector<std::string> expected = {"total 9",    "start",      "task 6",      "stepDone 6", "task 7",
                                               "stepDone 7", "task 8",     "stepDone 8", "done"};
    EXPECT_EQ(monitor.calls, expected);

    // Beyond the count the library's answer becomes the item's outcome.
    auto beyond = provider.CheckEmbeddedSignatures(&input, nullptr, 5, nullptr);
    // An index past the end still gives one item, so the caller finds the error code there instead
    // of an empty list, which would count as valid.
    ASSERT_EQ(beyond->getSignatureCount(), 1);
    EXPECT_EQ(beyond->getResults()[0]->getErrorCode(), PELTO_E_INDEX_RANGE);
    EXPECT_EQ(beyond->getResults()[0]->getDescription(), "Unterschrift 5 gibt es nicht");
    EXPECT_FALSE(beyond->isValid());
}

TEST(EmbeddedChecks, NothingToCheck)
{
    TempDir dir;
    const std::string unsigned_ = write(dir, "none.pdf", "%PDF-1.7\n@count 0\n");
    CSignatureProvider provider;
    RecordingMonitor monitor;
    const CInputDescriptor none(unsigned_);
    auto empty = provider.CheckEmbeddedSignatures(&none, nullptr, -1, &monitor);
    EXPECT_EQ(empty->getSignatureCount(), 0);
    // With no item to object, the result counts as valid. Callers that need a signature have to
    // look at the count as well.
    EXPECT_TRUE(empty->isValid());
    // start and done come in a pair even when there is no step between them, so a progress display
    // is closed in this case too.
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"total 0", "start", "done"}));

    // A count that failed (the file cannot be read) checks nothing.
    const CInputDescriptor missing((dir / "missing.pdf").string());
    // A fresh monitor, because the first one still holds the calls of the run above.
    RecordingMonitor failed;
    auto gone = provider.CheckEmbeddedSignatures(&missing, nullptr, -1, &failed);
    EXPECT_EQ(gone->getSignatureCount(), 0);
    EXPECT_EQ(failed.calls, (std::vector<std::string>{"total 0", "start", "done"}));
    EXPECT_EQ(test::xmllintComplaints(dir, gone->toXML()), "");
}

// A library that leaves a field alone for a later signature must not lend
// it the earlier signature's text.
TEST(EmbeddedChecks, NoFieldCarriesOverToTheNextSignature)
{
    TempDir dir;
    // The directive "untouched" makes the fake return without writing to the field's buffer.
    // Whatever the provider left there from signature 0 would then show up in signature 1, so the
    // first signature fills each field that the second leaves alone.
    const std::string pdf =
        write(dir, "two.pdf",
              "%PDF-1.7\n@count 2\n"
              "@0 NAME Anna\n@0 REASON Freigabe\n@0 LOCATION Berlin\n@0 DATE D:20070807142221+02'00'\n@0 status 0\n"
              "@0 cert.DISPLAYNAME Anna A.\n@0 cert.USER CN=Anna\n@0 cert.SERIALNUMBER 01\n"
              "@0 cert.HASHALGO 1.3.14.3.2.26\n"
              "@1 untouched NAME\n@1 untouched REASON\n@1 untouched LOCATION\n@1 untouched DATE\n@1 status 0\n"
              "@1 untouched cert.DISPLAYNAME\n@1 untouched cert.USER\n@1 untouched cert.SERIALNUMBER\n"
              "@1 untouched cert.HASHALGO\n");
    const CInputDescriptor input(pdf);
    CSignatureProvider provider;
    auto result = provider.CheckEmbeddedSignatures(&input, nullptr, -1, nullptr);
    ASSERT_EQ(result->getSignatureCount(), 2);
    const auto& second = *result->getResults()[1];
    EXPECT_EQ(second.getName(), "");
    EXPECT_EQ(second.getReason(), "");
    EXPECT_EQ(second.getLocation(), "");
    // A signature without a date has the time 0.
    EXPECT_EQ(second.getSignatureTime(), 0);
    EXPECT_EQ(second.getSignerName(), "");
    EXPECT_EQ(second.getDigestAlgoName(), "");
    // The certificate object exists even though its fields were left alone; an untouched field is
    // empty and no failure.
    ASSERT_NE(second.getCertificate(), nullptr);
    EXPECT_EQ(second.getCertificate()->getSerialNumber(), "");
}

TEST(EmbeddedChecks, ABrokenCheckCallSpoilsOnlyItsSignature)
{
    TempDir dir;
    // The first signature is scripted with status 0 and an exception. The loop has to record the
    // exception for that item, go on to the second and still read its fields.
    const std::string pdf = write(dir, "two.pdf",
                                  "%PDF-1.7\n@count 2\n@0 status 0\n@0 throw check\n@1 status 0\n@1 NAME Bernd\n");
    const CInputDescriptor input(pdf);
    CSignatureProvider provider;
    auto result = provider.CheckEmbeddedSignatures(&input, nullptr, -1, nullptr);
    ASSERT_EQ(result->getSignatureCount(), 2);
    EXPECT_EQ(result->getResults()[0]->getErrorCode(), ZV_STATUS_EXCEPTION);
    EXPECT_EQ(result->getResults()[1]->getErrorCode(), 0);
    EXPECT_EQ(result->getResults()[1]->getName(), "Bernd");
}

TEST(EmbeddedChecks, TiffSignaturesHaveNoFields)
{
    TempDir dir;
    // The length 4 is needed because the TIFF mark ends in a NUL octet: built from the literal
    // alone, the string would stop after "II*".
    const std::string tiff = write(dir, "two.tif",
                                   std::string("II*\0", 4) + "\n@count 2\n@0 NAME Anna\n@0 status 0\n"
                                                             "@0 cert.DISPLAYNAME Anna A.\n@1 status 0x80080000\n");
    CInputDescriptor input(tiff);
    input.setFileType(CInputDescriptor::kTiff);
    CSignatureProvider provider;
    RecordingMonitor monitor;
    auto result = provider.CheckEmbeddedTiffSignatures(&input, nullptr, -1, &monitor);
    ASSERT_EQ(result->getSignatureCount(), 2);
    // The script does offer a NAME for this signature, so the empty name shows that the TIFF check
    // does not take it. The signer's name comes from the certificate instead.
    EXPECT_EQ(result->getResults()[0]->getName(), "");
    EXPECT_EQ(result->getResults()[0]->getSignerName(), "Anna A.");
    EXPECT_EQ(result->getResults()[1]->getResult(), kOutcomeWarning);
    // A valid signature and one with a warning together still count as valid.
    EXPECT_TRUE(result->isValid());
    // The numbering keeps three steps per signature, hence 6 for two, but there is no field to
    // extract. The first task therefore covers two steps: it opens as 0 and closes as 1, and for
    // the second signature it opens as 3 and closes as 4.
    const std::vector<std::string> expected = {"total 6",    "start",  "task 0",     "stepDone 1", "task 2",
                                               "stepDone 2", "task 3", "stepDone 4", "task 5",     "stepDone 5",
                                               "done"};
    EXPECT_EQ(monitor.calls, expected);
}

} // namespace
} // namespace peltoapi::core
