// Certified documents: what the writer refuses to add to them, how their
// permission is read, and which later revisions keep the certification
// (each change written the way another tool would write it, compared with
// the certified revision as the check compares it).

#include "PdfTestKit.h"

#include "pdf/Attachment.h"
#include "pdf/FormFields.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/RevisionCompare.h"
#include "pdf/SignatureReader.h"

#include "peltoapi.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace pdftest;
using namespace peltoapi::pdf;

// What each permission written into the transform reads as; 0 leaves /P out.
TEST(Certification, PermissionIsReadFromTheCertifiedRevision)
{
    struct Case {
        int written;
        int read;
    };
    const TempDir dir;
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{0, 2}, Case{7, 1}, Case{-2, 1}}) {
        SCOPED_TRACE(c.written);
        writeFile(dir / "certified.pdf", certifiedPdf(c.written));
        auto document = PdfDocument::open(dir / "certified.pdf");
        const std::vector<SignatureInfo> signatures = readSignatures(*document);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_EQ(signatures[0].certification, std::optional<int>(c.read));
    }
    // An approval signature is no certification.
    writeFile(dir / "plain.pdf", plainPdf(1));
    signPdf(dir / "plain.pdf", dir / "approved.pdf");
    auto approved = PdfDocument::open(dir / "approved.pdf");
    EXPECT_EQ(readSignatures(*approved).at(0).certification, std::nullopt);
}

// The pdfsig report of the made document: the kit's certification is a
// sound signature, so that what follows judges the permissions only.
TEST(Certification, TheMadeCertificationIsValid)
{
    const TempDir dir;
    writeFile(dir / "certified.pdf", certifiedPdf(2));
    const std::string report = pdfsig(dir / "certified.pdf");
    EXPECT_EQ(validSignatures(report), 1) << report;
    EXPECT_EQ(run("qpdf --check " + quote(dir / "certified.pdf")).status, 0);
}

using Adding = std::function<void(const fs::path& document, const fs::path& out, const TempDir& dir)>;

void addingSignature(const fs::path& in, const fs::path& out, const TempDir&) { signPdf(in, out); }

void addingFormField(const fs::path& in, const fs::path& out, const TempDir&)
{
    fs::copy_file(in, out);
    NewField field;
    field.name = "Vermerk";
    field.width = 100;
    field.height = 20;
    field.text.text = "Eingegangen";
    field.text.textSize = 10;
    addFormFields(out, FieldBox{1, 50, 50, 200, 100}, {field});
}

void addingAttachment(const fs::path& in, const fs::path& out, const TempDir& dir)
{
    fs::copy_file(in, out);
    writeFile(dir / "anlage.txt", "Anlage\n");
    auto document = PdfDocument::open(out);
    IncrementalUpdate update(*document);
    addAttachment(update, dir / "anlage.txt");
    update.write(out);
}

// The writer adds to a certified document only what its permission allows
// and the check would accept: a signature under 2 and 3, nothing under 1,
// neither form fields nor attachments under any permission. A refusal
// leaves no output (signing) and the document as it was (in place).
TEST(Certification, TheWriterAddsOnlyWhatThePermissionAllows)
{
    struct Case {
        const char* what;
        Adding add;
        int permission;
        std::optional<PdfErrorKind> refusal;
    };
    const std::optional<PdfErrorKind> signs;
    const Case cases[] = {
        {"signature", addingSignature, 1, PdfErrorKind::CertifiedNoChanges},
        {"signature", addingSignature, 2, signs},
        {"signature", addingSignature, 3, signs},
        {"signature", addingSignature, 7, PdfErrorKind::CertifiedNoChanges},
        {"form field", addingFormField, 1, PdfErrorKind::CertifiedNoChanges},
        {"form field", addingFormField, 2, PdfErrorKind::CertifiedNoSuchChange},
        {"form field", addingFormField, 3, PdfErrorKind::CertifiedNoSuchChange},
        {"attachment", addingAttachment, 1, PdfErrorKind::CertifiedNoChanges},
        {"attachment", addingAttachment, 2, PdfErrorKind::CertifiedNoSuchChange},
        {"attachment", addingAttachment, 3, PdfErrorKind::CertifiedNoSuchChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " under permission " + std::to_string(c.permission));
        const TempDir dir;
        const std::string certified = certifiedPdf(c.permission);
        writeFile(dir / "certified.pdf", certified);
        const fs::path out = dir / "out.pdf";
        if (!c.refusal) {
            c.add(dir / "certified.pdf", out, dir);
            const std::string report = pdfsig(out);
            EXPECT_EQ(validSignatures(report), 2) << report;
            const auto change = forbiddenChange(out, certified.size(), c.permission);
            EXPECT_FALSE(change.has_value()) << *change;
            continue;
        }
        try {
            c.add(dir / "certified.pdf", out, dir);
            ADD_FAILURE() << "not refused";
        } catch (const PdfError& e) {
            EXPECT_EQ(e.kind(), *c.refusal) << e.what();
            EXPECT_EQ(e.code(), PELTO_E_CERTIFIED);
        }
        if (fs::exists(out)) {
            EXPECT_EQ(readFile(out), certified) << "the document was changed";
        }
        EXPECT_EQ(readFile(dir / "certified.pdf"), certified);
    }
}

// Later revisions written as other tools write them.
using Change = std::function<void(QPDF&, PdfDocument&, IncrementalUpdate&)>;

void update(const fs::path& in, const fs::path& out, const Change& change)
{
    fs::copy_file(in, out, fs::copy_options::overwrite_existing);
    auto document = PdfDocument::open(out);
    IncrementalUpdate writer(*document);
    change(document->qpdf(), *document, writer);
    IncrementalUpdate::write(*document, writer.serialize(), out);
}

// The form and the first page's /Annots: both are written anew by the
// update of any field (a form held in the catalog moves into an object of
// its own, as the station's writer does it).
QPDFObjectHandle addField(QPDF& q, PdfDocument& d, IncrementalUpdate& w, const std::string& field)
{
    QPDFObjectHandle widget = QPDFObjectHandle::parse(field);
    widget.replaceKey("/P", d.page(0));
    widget = w.add(widget);
    QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
    if (!form.isIndirect()) {
        form = w.add(form.shallowCopy());
        q.getRoot().replaceKey("/AcroForm", form);
        w.markChanged(q.getRoot());
    }
    form.getKey("/Fields").appendItem(widget);
    w.markChanged(form);
    d.page(0).getKey("/Annots").appendItem(widget);
    w.markChanged(d.page(0));
    return widget;
}

Change readOnlyField(const std::string& type, const std::string& flags)
{
    return [type, flags](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
        addField(q, d, w,
                 "<< /Type /Annot /Subtype /Widget /FT " + type + " /Ff " + flags +
                     " /T (Vermerk) /V (Eingegangen) /F 4 /Rect [50 50 250 70] >>");
    };
}

void emptySignatureField(QPDF& q, PdfDocument& d, IncrementalUpdate& w)
{
    addField(q, d, w, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Zweitens) /F 132 /Rect [300 50 500 100] >>");
}

// A signature field with its value, as another signing tool writes it (the
// value itself is not judged here).
void signatureField(QPDF& q, PdfDocument& d, IncrementalUpdate& w)
{
    QPDFObjectHandle value = w.add(QPDFObjectHandle::parse(
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /Contents <3000> >>"));
    addField(q, d, w, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Zweitens) /F 132 /Rect [300 50 500 100] >>")
        .replaceKey("/V", value);
}

void embeddedFile(QPDF& q, PdfDocument&, IncrementalUpdate& w)
{
    QPDFObjectHandle spec = w.add(QPDFObjectHandle::parse("<< /Type /Filespec /F (anlage.txt) >>"));
    QPDFObjectHandle names = QPDFObjectHandle::parse("<< /EmbeddedFiles << /Names [] >> >>");
    names.getKey("/EmbeddedFiles").getKey("/Names").appendItem(QPDFObjectHandle::newString("anlage.txt"));
    names.getKey("/EmbeddedFiles").getKey("/Names").appendItem(spec);
    q.getRoot().replaceKey("/Names", names);
    w.markChanged(q.getRoot());
}

void validationData(QPDF& q, PdfDocument&, IncrementalUpdate& w)
{
    q.getRoot().replaceKey("/DSS", QPDFObjectHandle::parse("<< /Certs [] /OCSPs [] /CRLs [] >>"));
    w.markChanged(q.getRoot());
}

void note(QPDF&, PdfDocument& d, IncrementalUpdate& w)
{
    QPDFObjectHandle annotation =
        w.add(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Gelesen) >>"));
    d.page(0).getKey("/Annots").appendItem(annotation);
    w.markChanged(d.page(0));
}

// Under permission 1 nothing may follow; 2 and 3 allow of the revision
// rule's additions only those of signing; the rule itself refuses what 2
// and 3 would allow beyond (an annotation), for the certification too. The
// same changes after an approval signature show the difference.
TEST(Certification, LaterRevisionsAreHeldToThePermission)
{
    struct Case {
        const char* change;
        std::function<void(const fs::path& in, const fs::path& out)> write;
        bool approval; // allowed after an approval signature
        bool p1, p2, p3;
    };
    const auto by = [](const Change& change) {
        return [change](const fs::path& in, const fs::path& out) { update(in, out, change); };
    };
    const Case cases[] = {
        {"SignatureAdded", by(signatureField), true, false, true, true},
        {"EmptySignatureFieldAdded", by(emptySignatureField), true, false, true, true},
        {"ValidationDataAdded", by(validationData), true, false, true, true},
        {"ReadOnlyTextFieldAdded", by(readOnlyField("/Tx", "1")), true, false, false, false},
        {"ReadOnlyPushButtonAdded", by(readOnlyField("/Btn", "65537")), true, false, false, false},
        {"FileEmbedded", by(embeddedFile), true, false, false, false},
        {"NoteAdded", by(note), false, false, false, false},
    };
    const TempDir dir;
    writeFile(dir / "plain.pdf", plainPdf(1));
    signPdf(dir / "plain.pdf", dir / "approved.pdf");
    for (const int permission : {0, 1, 2, 3}) {
        const std::string base = permission == 0 ? "approved" : "certified" + std::to_string(permission);
        if (permission != 0) writeFile(dir / (base + ".pdf"), certifiedPdf(permission));
        const std::uintmax_t end = fs::file_size(dir / (base + ".pdf"));
        for (const Case& c : cases) {
            SCOPED_TRACE(base + "/" + c.change);
            const fs::path out = dir / (base + "-" + c.change + ".pdf");
            c.write(dir / (base + ".pdf"), out);
            EXPECT_EQ(run("qpdf --check " + quote(out)).status, 0);
            auto current = PdfDocument::open(out);
            auto revision = current->revision(end);
            const std::optional<int> certification = readSignatures(*revision).at(0).certification;
            EXPECT_EQ(certification, permission == 0 ? std::nullopt : std::optional<int>(permission));
            const bool allowed = permission == 0   ? c.approval
                                 : permission == 1 ? c.p1
                                 : permission == 2 ? c.p2
                                                   : c.p3;
            const auto change = forbiddenChange(out, end, certification);
            EXPECT_EQ(change.has_value(), !allowed) << change.value_or("no change found");
        }
    }
}

} // namespace
