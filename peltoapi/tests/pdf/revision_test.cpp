// What later revisions may change of what a signature covered: updates
// written with the component's own writer on signed documents of two
// producers, each compared with the signed revision.

#include "PdfTestKit.h"

#include "pdf/Attachment.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/PdfDocument.h"
#include "pdf/RevisionCompare.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>

namespace {

using namespace pdftest;
using peltoapi::pdf::IncrementalUpdate;
using peltoapi::pdf::PdfDocument;

using Change = std::function<void(QPDF&, PdfDocument&, IncrementalUpdate&)>;

// Appends the update that `change` makes to a copy of `in`, as `out`.
void update(const fs::path& in, const fs::path& out, const Change& change)
{
    fs::copy_file(in, out, fs::copy_options::overwrite_existing);
    auto document = PdfDocument::open(out);
    IncrementalUpdate writer(*document);
    change(document->qpdf(), *document, writer);
    IncrementalUpdate::write(*document, writer.serialize(), out);
}

QPDFObjectHandle signatureField(QPDF& qpdf)
{
    for (QPDFObjectHandle field : qpdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
        if (field.getKey("/FT").isNameAndEquals("/Sig")) return field;
    }
    ADD_FAILURE() << "no signature field";
    return QPDFObjectHandle::newNull();
}

// Removes the signature field's widget (or the field itself) from `array`.
void removeSignatureField(QPDF& qpdf, QPDFObjectHandle array)
{
    const QPDFObjGen field = signatureField(qpdf).getObjGen();
    for (int i = 0; i < array.getArrayNItems(); ++i) {
        if (array.getArrayItem(i).getObjGen() == field) {
            array.eraseItem(i);
            return;
        }
    }
    ADD_FAILURE() << "the signature field is not in the array";
}

// An array held by `holder` under `key` was changed in place: the object
// to rewrite is the array when it stands alone, else its holder, else the
// catalog that holds the holder directly.
void markArray(QPDF& qpdf, IncrementalUpdate& writer, QPDFObjectHandle holder, const char* key)
{
    QPDFObjectHandle array = holder.getKey(key);
    writer.markChanged(array.isIndirect() ? array : holder.isIndirect() ? holder : qpdf.getRoot());
}

// A copy of the catalog at a new object number, named by the trailer.
QPDFObjectHandle newCatalog(QPDF& qpdf, IncrementalUpdate& writer)
{
    QPDFObjectHandle catalog = writer.add(qpdf.getRoot().shallowCopy());
    qpdf.getTrailer().replaceKey("/Root", catalog);
    return catalog;
}

struct Case {
    const char* name;
    bool allowed;
    Change change;
};

const Case kCases[] = {
    {"CatalogGainsAnEntry", true,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         q.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("de-DE"));
         w.markChanged(q.getRoot());
     }},
    {"CatalogAtANewNumberKeepsItsEntries", true,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         newCatalog(q, w).replaceKey("/Lang", QPDFObjectHandle::newString("de-DE"));
     }},
    {"PageGainsAnAnnotation", true,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
         QPDFObjectHandle page = d.page(0);
         QPDFObjectHandle note = w.add(QPDFObjectHandle::parse(
             "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Notiz) >>"));
         page.getKey("/Annots").appendItem(note);
         markArray(q, w, page, "/Annots");
     }},
    {"FileAttached", true,
     [](QPDF&, PdfDocument&, IncrementalUpdate& w) {
         const TempDir dir;
         writeFile(dir / "anlage.txt", "Anlage\n");
         peltoapi::pdf::addAttachment(w, dir / "anlage.txt");
     }},
    {"PageContentRewritten", false,
     [](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         QPDFObjectHandle contents = d.page(0).getKey("/Contents");
         contents.replaceStreamData("BT /F1 24 Tf 72 700 Td (Geaendert) Tj ET", QPDFObjectHandle::newNull(),
                                    QPDFObjectHandle::newNull());
         w.markChanged(contents);
     }},
    // One byte of the text (an unfiltered stream keeps its dictionary).
    {"PageContentByteFlipped", false,
     [](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         QPDFObjectHandle contents = d.page(0).getKey("/Contents");
         const std::shared_ptr<Buffer> text = contents.getStreamData();
         std::string data(reinterpret_cast<const char*>(text->getBuffer()), text->getSize());
         data[data.find(") Tj") - 1] ^= 1;
         contents.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
         w.markChanged(contents);
     }},
    {"PageRotated", false,
     [](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         d.page(0).replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
         w.markChanged(d.page(0));
     }},
    {"FontOfThePageChanged", false,
     [](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         QPDFObjectHandle font = d.page(0).getKey("/Resources").getKey("/Font").getKey("/F1");
         font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Courier"));
         w.markChanged(font);
     }},
    {"SignatureDictionaryChanged", false,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         QPDFObjectHandle value = signatureField(q).getKey("/V");
         value.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString("Nachträglich"));
         w.markChanged(value);
     }},
    {"SignatureFieldLeftOutOfTheForm", false,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
         removeSignatureField(q, form.getKey("/Fields"));
         markArray(q, w, form, "/Fields");
     }},
    {"WidgetTakenOffThePage", false,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
         removeSignatureField(q, d.page(0).getKey("/Annots"));
         markArray(q, w, d.page(0), "/Annots");
     }},
    {"CatalogAtANewNumberWithoutTheForm", false,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) { newCatalog(q, w).removeKey("/AcroForm"); }},
    {"PageReplacedAtANewNumber", false,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
         QPDFObjectHandle copy = w.add(d.page(0).shallowCopy());
         QPDFObjectHandle pages = q.getRoot().getKey("/Pages");
         pages.getKey("/Kids").setArrayItem(0, copy);
         w.markChanged(pages);
     }},
};

struct Base {
    const char* name;
    std::function<std::string(const TempDir&)> make;
};

const Base kBases[] = {
    {"FormWithFields", [](const TempDir&) { return formPdf(); }},
    {"ObjectStreams",
     [](const TempDir& dir) {
         writeFile(dir / "plain.pdf", plainPdf(2));
         const CommandResult made = run("qpdf --object-streams=generate " + quote(dir / "plain.pdf") + " " +
                                        quote(dir / "streams.pdf"));
         EXPECT_EQ(made.status, 0) << made.output;
         return readFile(dir / "streams.pdf");
     }},
};

std::optional<std::string> compareWithRevision(const fs::path& file, std::uintmax_t revisionEnd)
{
    auto current = PdfDocument::open(file);
    auto revision = current->revision(revisionEnd);
    return peltoapi::pdf::findForbiddenChange(*revision, *current);
}

TEST(RevisionCompare, LaterRevisionsMayOnlyAddToWhatASignatureCovered)
{
    for (const Base& base : kBases) {
        const TempDir dir;
        writeFile(dir / "in.pdf", base.make(dir));
        signPdf(dir / "in.pdf", dir / "signed.pdf");
        const std::uintmax_t signedEnd = fs::file_size(dir / "signed.pdf");
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(base.name) + "/" + c.name);
            const fs::path out = dir / (std::string(c.name) + ".pdf");
            update(dir / "signed.pdf", out, c.change);
            const CommandResult check = run("qpdf --check " + quote(out));
            EXPECT_EQ(check.status, 0) << check.output;
            const auto change = compareWithRevision(out, signedEnd);
            EXPECT_EQ(change.has_value(), !c.allowed) << change.value_or("no change found");
        }
        // Further signatures keep the earlier ones, and each of them keeps
        // what an attachment before it added.
        update(dir / "signed.pdf", dir / "attached.pdf", kCases[3].change); // FileAttached
        signPdf(dir / "attached.pdf", dir / "twice.pdf");
        signPdf(dir / "twice.pdf", dir / "thrice.pdf");
        for (const fs::path& earlier : {dir / "signed.pdf", dir / "attached.pdf", dir / "twice.pdf"}) {
            const auto change = compareWithRevision(dir / "thrice.pdf", fs::file_size(earlier));
            EXPECT_FALSE(change.has_value()) << base.name << " " << earlier.filename() << ": " << *change;
        }
    }
}

} // namespace
