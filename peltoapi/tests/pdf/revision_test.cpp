// What later revisions may change of what a signature covered: updates
// written with the component's own writer on signed documents of two
// producers, each compared with the signed revision.

#include "PdfTestKit.h"

#include "pdf/Attachment.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/ObjectScan.h"
#include "pdf/PdfDocument.h"
#include "pdf/RevisionCompare.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>

namespace {

using namespace pdftest;
using peltoapi::pdf::IncrementalUpdate;
using peltoapi::pdf::PdfDocument;

using Change = std::function<void(QPDF&, PdfDocument&, IncrementalUpdate&)>;

// Appends the update that `change` makes to a copy of `in`, as `out`.
void update(const fs::path& in, const fs::path& out, const Change& change)
{
    // Each change gets a fresh copy, so `in` can serve as the signed starting point for many
    // cases.
    fs::copy_file(in, out, fs::copy_options::overwrite_existing);
    auto document = PdfDocument::open(out);
    // The change works on qpdf's objects in memory and tells the writer which of them to write;
    // serialize() runs only afterwards, so objects may still be altered after they were added.
    IncrementalUpdate writer(*document);
    change(document->qpdf(), *document, writer);
    // The update goes onto the same file the document was opened from, which keeps the signed
    // bytes in front of it.
    IncrementalUpdate::write(*document, writer.serialize(), out);
}

// Appends to `file` a revision written by hand that gives objects new
// bodies, each listed in a subsection of its own.
void appendRevision(const fs::path& file, const std::vector<std::pair<int, std::string>>& bodies)
{
    // Works on the whole file as text: bodies first, then a cross-reference table and a trailer
    // that points back to the previous one. It bypasses IncrementalUpdate, so a test can give an
    // exact object number any body it likes.
    std::string text = readFile(file);
    // Takes the text after the last occurrence of `key`, up to a line end, a slash or a closing
    // bracket. From "/Size 12 /Root 1 0 R" the key "/Size " yields "12 ". The key must occur in
    // the file; nothing checks for a miss.
    const auto after = [&text](const std::string& key) {
        const std::size_t at = text.rfind(key) + key.size();
        return text.substr(at, text.find_first_of("\r\n/>", at) - at);
    };
    // These three values are read before any body is appended, so that text inside a new body
    // cannot be taken for the trailer's.
    const std::string prev = after("startxref\n");
    // The old size is used again, so the bodies may only replace object numbers below it, not add
    // higher ones.
    const std::string size = after("/Size ");
    const std::string root = after("/Root ");
    std::string table = "xref\n";
    for (const auto& [number, body] : bodies) {
        char entry[24];
        // A table entry is exactly 20 bytes: ten digits of offset, a space, five of generation, a
        // space, the letter n and a two-byte line end. The offset is text.size() before the body
        // is appended, which is where the object will start.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", text.size());
        // One subsection per object, such as "3003 1", lets the numbers be far apart and in any
        // order.
        table += std::to_string(number) + " 1\n" + entry;
        text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Taken after the last body, where the table is about to start; startxref must give this
    // offset.
    const std::size_t xref = text.size();
    text += table + "trailer\n<< /Size " + size + " /Root " + root + " /Prev " + prev + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    writeFile(file, text);
}

// Gives appendRevision the shape of Later::write. The bodies are captured by value, because the
// returned function is stored in a table and runs long after this call.
std::function<void(const fs::path&, const fs::path&)> byHand(std::vector<std::pair<int, std::string>> bodies)
{
    return [bodies](const fs::path& in, const fs::path& out) {
        fs::copy_file(in, out, fs::copy_options::overwrite_existing);
        appendRevision(out, bodies);
    };
}

// Finds the first signature field among the top-level /Fields; kids of other fields are not
// searched. Without one it records a failure and returns null, so the test is marked failed even
// though the caller goes on.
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
    // Array entries are compared by object number and generation, which identify the field
    // whichever handle leads to it.
    const QPDFObjGen field = signatureField(qpdf).getObjGen();
    for (int i = 0; i < array.getArrayNItems(); ++i) {
        if (array.getArrayItem(i).getObjGen() == field) {
            // Erasing shifts the later entries, so the loop ends here; a second listing of the
            // same field would stay.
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
    // An object that is not marked is not written, and the case would then compare a file without
    // its change. For example, a direct /Fields in a form that is itself direct in the catalog
    // needs the catalog written.
    writer.markChanged(array.isIndirect() ? array : holder.isIndirect() ? holder : qpdf.getRoot());
}

// A copy of the catalog at a new object number, named by the trailer.
QPDFObjectHandle newCatalog(QPDF& qpdf, IncrementalUpdate& writer)
{
    // The old catalog keeps its number and its entries. Callers change the returned copy, which
    // the new revision's trailer names.
    QPDFObjectHandle catalog = writer.add(qpdf.getRoot().shallowCopy());
    qpdf.getTrailer().replaceKey("/Root", catalog);
    return catalog;
}

// A copy of the signature field's widget with its own name and /V: a new
// signature field on the first page, written as a later signer would.
QPDFObjectHandle newSignatureWidget(QPDF& q, PdfDocument& d, IncrementalUpdate& w, const std::string& extra)
{
    // The value, the appearance and the widget each become an object of their own in the update.
    // The widget is listed nowhere yet; addToFormAndPage does that.
    QPDFObjectHandle value = w.add(QPDFObjectHandle::parse("<< /Type /Sig /Filter /Adobe.PPKLite >>"));
    // `extra` is spliced in as PDF source, so it must be whole key and value pairs; an empty
    // string adds nothing.
    QPDFObjectHandle widget = QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Later) /F 132 /Rect [300 50 500 100] " + extra + " >>");
    widget.replaceKey("/V", value);
    widget.replaceKey("/P", d.page(0));
    QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&q, "BT /F1 10 Tf 2 20 Td (Signiert) Tj ET");
    appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 50]"));
    widget.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
    widget.getKey("/AP").replaceKey("/N", w.add(appearance));
    return w.add(widget);
}

// One object serves as field and as annotation, so the same reference goes into both lists. Both
// arrays must exist already, as they do once the document is signed.
void addToFormAndPage(QPDF& q, PdfDocument& d, IncrementalUpdate& w, QPDFObjectHandle widget)
{
    QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
    form.getKey("/Fields").appendItem(widget);
    // Form and page are marked separately, since the two arrays may lie in different objects or
    // stand alone.
    markArray(q, w, form, "/Fields");
    d.page(0).getKey("/Annots").appendItem(widget);
    markArray(q, w, d.page(0), "/Annots");
}

// A new field of type `type` with `extra` entries, on the first page and in
// the form, as the station's own form fields are written.
Change addField(const std::string& type, const std::string& extra)
{
    // Starts from the signature widget, then swaps the field type and drops the value. The
    // signature dictionary made along the way stays in the update with nothing referring to it.
    return [type, extra](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
        QPDFObjectHandle widget = newSignatureWidget(q, d, w, extra);
        widget.replaceKey("/FT", QPDFObjectHandle::newName(type));
        widget.removeKey("/V");
        addToFormAndPage(q, d, w, widget);
    };
}

// An annotation of `subtype` on the first page.
Change addAnnotation(const std::string& subtype)
{
    // Listed on the page only and not in the form, so it is a plain annotation rather than a
    // field. `subtype` includes the slash.
    return [subtype](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
        QPDFObjectHandle note = w.add(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype " + subtype + " /Rect [10 10 300 300] /Contents (Geaendert) /IC [1 1 1] >>"));
        d.page(0).getKey("/Annots").appendItem(note);
        markArray(q, w, d.page(0), "/Annots");
    };
}

// The pointers are kept, not the text, so both arguments must outlive the returned change; the
// callers pass string literals. The value is parsed anew in each document.
Change setPageEntry(const char* key, const char* value)
{
    return [key, value](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
        d.page(0).replaceKey(key, QPDFObjectHandle::parse(value));
        w.markChanged(d.page(0));
    };
}

// Replaces the whole entry if the catalog already has one, so a case with "/Names" would also drop
// an existing attachment tree. As in setPageEntry, the arguments must be literals.
Change setCatalogEntry(const char* key, const char* value)
{
    return [key, value](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
        q.getRoot().replaceKey(key, QPDFObjectHandle::parse(value));
        w.markChanged(q.getRoot());
    };
}

// The form that signing left: an object of its own.
Change setFormEntry(const char* key, const char* value)
{
    return [key, value](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
        // The form is marked without a fallback to the catalog, so this works only where /AcroForm
        // is an indirect object.
        QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
        form.replaceKey(key, QPDFObjectHandle::parse(value));
        w.markChanged(form);
    };
}

// Makes its own directory because a Change is given none.
void attachFile(QPDF&, PdfDocument&, IncrementalUpdate& w)
{
    const TempDir dir;
    writeFile(dir / "anlage.txt", "Anlage\n");
    peltoapi::pdf::addAttachment(w, dir / "anlage.txt");
}

// A font named `name` added to the form's resources (which it may not have
// had).
Change addFormFontNamed(const char* name)
{
    return [name](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
        QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
        // A missing entry reads as null, which is no dictionary. The new one is put in first and
        // then fetched again through its holder, so that later edits reach the document.
        if (!form.getKey("/DR").isDictionary()) form.replaceKey("/DR", QPDFObjectHandle::newDictionary());
        QPDFObjectHandle resources = form.getKey("/DR");
        if (!resources.getKey("/Font").isDictionary()) {
            resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
        }
        resources.getKey("/Font").replaceKey(
            name, w.add(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")));
        // The font entry may sit in the form, in separate resources or in a separate /Font
        // dictionary. The nearest indirect holder is marked here, and /Font as well when it stands
        // alone.
        w.markChanged(resources.isIndirect() ? resources : form);
        if (resources.getKey("/Font").isIndirect()) w.markChanged(resources.getKey("/Font"));
    };
}

// Must stay above kCases and kLater: objects at namespace scope are initialised from top to
// bottom, and both tables copy this function.
const Change addFormFont = addFormFontNamed("/ZaDb");

// The form's resources with the entry `name` of their /Font given another
// value, or (`value` empty) taken away.
Change setFormFont(const char* name, const char* value)
{
    // Expects /DR and /Font to exist, and /Font to be direct, since only the resources or the form
    // are marked.
    return [name, value](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
        QPDFObjectHandle resources = q.getRoot().getKey("/AcroForm").getKey("/DR");
        // An empty string cannot be parsed into a value, so it is free to mean removal.
        if (*value == '\0') {
            resources.getKey("/Font").removeKey(name);
        } else {
            resources.getKey("/Font").replaceKey(name, w.add(QPDFObjectHandle::parse(value)));
        }
        w.markChanged(resources.isIndirect() ? resources : q.getRoot().getKey("/AcroForm"));
    };
}

// A change to a signed document and the verdict it must get. The name also becomes the output's
// file name, so it must be unique and usable as one.
struct Case {
    const char* name;
    bool allowed;
    Change change;
};

// Many entries come in pairs that differ in one respect. A box with the same numbers in other
// notation passes, while 612.5 for 612 does not. A read-only text field passes, while the same
// field without /Ff 1 or with an action does not. /Ff 65537 is 65536 + 1: the push button bit and
// the read-only bit.
const Case kCases[] = {
    {"CatalogGainsValidationData", true, setCatalogEntry("/DSS", "<< /Certs [] /OCSPs [] /CRLs [] >>")},
    {"CatalogAtANewNumberKeepsItsEntries", true,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         newCatalog(q, w).replaceKey("/DSS", QPDFObjectHandle::parse("<< /Certs [] >>"));
     }},
    {"FileAttached", true, attachFile},
    {"VisibleSignatureFieldAdded", true,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) { addToFormAndPage(q, d, w, newSignatureWidget(q, d, w, "")); }},
    {"FormResourcesGainAFont", true, addFormFont},
    {"FormSignatureFlagsChanged", true, setFormEntry("/SigFlags", "1")},
    // The same box in another notation: reals for integers, signs, zeros.
    {"PageBoxWrittenWithReals", true, setPageEntry("/MediaBox", "[0.0 -0 +612.000 0792.]")},
    {"PageBoxEnlarged", false, setPageEntry("/MediaBox", "[0 0 612.5 792]")},
    {"PageBoxAsStrings", false, setPageEntry("/MediaBox", "[0 0 (612) (792)]")},
    {"CatalogGainsALanguage", false, setCatalogEntry("/Lang", "(de-DE)")},
    {"CatalogGainsAnOpenAction", false, setCatalogEntry("/OpenAction", "<< /S /JavaScript /JS (app.alert(1)) >>")},
    {"CatalogGainsAdditionalActions", false, setCatalogEntry("/AA", "<< /WC << /S /JavaScript /JS (1) >> >>")},
    {"CatalogGainsScripts", false, setCatalogEntry("/Names", "<< /JavaScript << /Names [] >> >>")},
    {"FormGainsXfa", false, setFormEntry("/XFA", "(<xdp:xdp/>)")},
    {"FormGainsNeedAppearances", false, setFormEntry("/NeedAppearances", "true")},
    {"PageGainsANote", false, addAnnotation("/Text")},
    {"PageGainsASquare", false, addAnnotation("/Square")},
    {"PageGainsAStamp", false, addAnnotation("/Stamp")},
    {"PageGainsFreeText", false, addAnnotation("/FreeText")},
    {"PageCropped", false, setPageEntry("/CropBox", "[0 0 300 300]")},
    {"PageRotated", false, setPageEntry("/Rotate", "90")},
    {"SignatureFieldWithAnActionAdded", false,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
         // The same widget as in the allowed case above, with only the script action added.
         addToFormAndPage(q, d, w, newSignatureWidget(q, d, w, "/AA << /PO << /S /JavaScript /JS (1) >> >>"));
     }},
    {"TextFieldAdded", false,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
         // Without /Ff 1 the field could be filled in later, unlike the read-only one below.
         QPDFObjectHandle widget = newSignatureWidget(q, d, w, "");
         widget.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
         widget.removeKey("/V");
         addToFormAndPage(q, d, w, widget);
     }},
    {"ReadOnlyTextFieldAdded", true, addField("/Tx", "/Ff 1")},
    {"ReadOnlyPushButtonAdded", true, addField("/Btn", "/Ff 65537")},
    {"ReadOnlyCheckBoxAdded", false, addField("/Btn", "/Ff 1")},
    {"ReadOnlyTextFieldWithAnActionAdded", false, addField("/Tx", "/Ff 1 /A << /S /JavaScript /JS (1) >>")},
    {"ReadOnlyChoiceFieldAdded", false, addField("/Ch", "/Ff 1")},
    {"EarlierWidgetListedAgain", false,
     [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
         // No new object appears here; the page merely lists the signed widget a second time.
         d.page(0).getKey("/Annots").appendItem(signatureField(q));
         markArray(q, w, d.page(0), "/Annots");
     }},
    {"PageContentRewritten", false,
     [](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         QPDFObjectHandle contents = d.page(0).getKey("/Contents");
         // The object number stays and the two nulls leave the stream without a filter, so the
         // data stands as given. The page must have a single content stream, not an array of them.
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
         // Flips the lowest bit of the last character shown, so that an "o" would become an "n".
         // The length stays the same, which leaves the data as the only difference.
         data[data.find(") Tj") - 1] ^= 1;
         contents.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
         w.markChanged(contents);
     }},
    {"FontOfThePageChanged", false,
     [](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         // Only the font object is written again. The page is unchanged, so the comparison has to
         // follow its references to find this.
         QPDFObjectHandle font = d.page(0).getKey("/Resources").getKey("/Font").getKey("/F1");
         font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Courier"));
         w.markChanged(font);
     }},
    {"SignatureDictionaryChanged", false,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         // The signature's own dictionary, reached through the field's /V, is written again with
         // another /Reason.
         QPDFObjectHandle value = signatureField(q).getKey("/V");
         value.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString("Nachträglich"));
         w.markChanged(value);
     }},
    {"SignatureFieldLeftOutOfTheForm", false,
     [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
         // The page still shows the widget, but the form no longer knows the field; the case after
         // this one does the reverse.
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
         // The copy has the same entries as the page, yet the change is refused because the tree
         // now names another object. Page 0 must be a direct child of the root /Pages node.
         QPDFObjectHandle copy = w.add(d.page(0).shallowCopy());
         QPDFObjectHandle pages = q.getRoot().getKey("/Pages");
         pages.getKey("/Kids").setArrayItem(0, copy);
         w.markChanged(pages);
     }},
};

// A kind of document to run all of kCases on. `make` returns the file's bytes and may use the
// directory for intermediate files.
struct Base {
    const char* name;
    std::function<std::string(const TempDir&)> make;
};

const Base kBases[] = {
    {"FormWithFields", [](const TempDir&) { return formPdf(); }},
    {"ObjectStreams",
     [](const TempDir& dir) {
         // qpdf packs the objects into object streams, so the signed objects are compressed inside
         // others rather than standing at offsets of their own.
         writeFile(dir / "plain.pdf", plainPdf(2));
         const CommandResult made = run("qpdf --object-streams=generate " + quote(dir / "plain.pdf") + " " +
                                        quote(dir / "streams.pdf"));
         EXPECT_EQ(made.status, 0) << made.output;
         return readFile(dir / "streams.pdf");
     }},
};

// Yields a description of a forbidden change, or nothing if all later changes are allowed.
// `revisionEnd` is the length the file had when the earlier revision was complete.
std::optional<std::string> compareWithRevision(const fs::path& file, std::uintmax_t revisionEnd)
{
    return forbiddenChange(file, revisionEnd);
}

TEST(RevisionCompare, LaterRevisionsMayOnlyAddToWhatASignatureCovered)
{
    for (const Base& base : kBases) {
        const TempDir dir;
        writeFile(dir / "in.pdf", base.make(dir));
        signPdf(dir / "in.pdf", dir / "signed.pdf");
        // Since updates only append, the size of the signed file is the offset at which its
        // revision ends in every later file.
        const std::uintmax_t signedEnd = fs::file_size(dir / "signed.pdf");
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(base.name) + "/" + c.name);
            const fs::path out = dir / (std::string(c.name) + ".pdf");
            update(dir / "signed.pdf", out, c.change);
            // The altered file must be sound in itself, so that a refusal comes from the rules and
            // not from a broken update.
            const CommandResult check = run("qpdf --check " + quote(out));
            EXPECT_EQ(check.status, 0) << check.output;
            const auto change = compareWithRevision(out, signedEnd);
            // The verdict is inverted: a value means a refusal. The message shows the reason when
            // a change was refused unexpectedly.
            EXPECT_EQ(change.has_value(), !c.allowed) << change.value_or("no change found");
        }
        // Further signatures keep the earlier ones, and each of them keeps
        // what an attachment before it added.
        update(dir / "signed.pdf", dir / "attached.pdf", attachFile);
        // Each file extends the one before: signed, attached, twice, thrice. The sizes of the
        // first three are therefore all revision ends within the last.
        signPdf(dir / "attached.pdf", dir / "twice.pdf");
        signPdf(dir / "twice.pdf", dir / "thrice.pdf");
        for (const fs::path& earlier : {dir / "signed.pdf", dir / "attached.pdf", dir / "twice.pdf"}) {
            const auto change = compareWithRevision(dir / "thrice.pdf", fs::file_size(earlier));
            // GoogleTest evaluates the streamed text only when the check fails, and then `change`
            // holds a value, so the dereference is sound.
            EXPECT_FALSE(change.has_value()) << base.name << " " << earlier.filename() << ": " << *change;
        }
    }
}

// Documents whose objects are listed in more than one place: each object
// keeps the rules of its most restrictive listing, and a page keeps the
// rules of a page; and a document with an attachment, whose name tree keeps
// its names however it grows (object 3 is the page, 6 and on are the extra
// objects).
struct Listing {
    // Looked up by Later::listing, so the spelling has to match there.
    const char* name;
    // PDF source spliced into the catalog, as pageEntries is into the page; both may be empty.
    std::string catalogEntries;
    std::string pageEntries;
    // Bodies numbered from 6 on in this order: the first is object 6, the second object 7.
    // References in the other entries rely on it.
    std::vector<std::string> more;
};

// Object 1 is the catalog, 3 the page and 5 the font. In PageAsANameTreeKid the first extra body
// becomes 6, a tree node whose name (a) leads to 7, the second. In StringsThatLookLikeReferences
// the hexadecimal 36 20 30 20 52 spells "6 0 R", which is a string and no reference, so a change
// to object 6 must not count while one to object 8 must.
const Listing kListings[] = {
    {"PageAsANameTreeValue", "/Names << /EmbeddedFiles << /Names [(seite) 3 0 R] >> >>", "", {}},
    {"PageAsANameTreeKid", "/Names << /EmbeddedFiles << /Kids [3 0 R 6 0 R] >> >>", "",
     {"<< /Names [(a) 7 0 R] /Limits [(a) (a)] >>", "<< /Type /Filespec /F (a) >>"}},
    {"PageAsTheNameTree", "/Names << /EmbeddedFiles 3 0 R >>", "", {}},
    {"PageAsAField", "/AcroForm << /Fields [3 0 R] >>", "", {}},
    {"PageAsFormResources", "/AcroForm << /Fields [] /DR 3 0 R >>", "", {}},
    {"FormResourcesAreThePageResources", "/AcroForm << /Fields [] /DR 6 0 R >>", "/Resources 6 0 R",
     {"<< /Font << /F1 5 0 R >> >>"}},
    // A signature dictionary in /Perms whose transform names the catalog,
    // and one that names the page.
    {"PermissionsNameTheCatalog", "/Perms << /UR3 6 0 R >>", "",
     {"<< /Type /Sig /Filter /Adobe.PPKLite /Reference [<< /Type /SigRef /TransformMethod /UR3 /Data 1 0 R >>] >>"}},
    {"PermissionsNameThePage", "/Perms << /UR3 6 0 R >>", "",
     {"<< /Type /Sig /Filter /Adobe.PPKLite /Reference [<< /Type /SigRef /TransformMethod /UR3 /Data 3 0 R >>] >>"}},
    // The page's text uses /F1, which its resources lack.
    {"SharedResourcesLackThePageFont", "/AcroForm << /Fields [] /DR 6 0 R >>", "/Resources 6 0 R",
     {"<< /Font << /F2 5 0 R >> >>"}},
    {"NameTreeIsAlsoPageContent", "/Names << /EmbeddedFiles 6 0 R >>",
     "/Resources << /Font << /F1 5 0 R >> /Properties << /P0 6 0 R >> >>", {"<< /Names [] >>"}},
    {"AnnotsAreAlsoTheFields", "/AcroForm << /Fields 6 0 R >>", "/Annots 6 0 R", {"[]"}},
    {"FileInATree", "/Names << /EmbeddedFiles << /Names [(a.txt) 6 0 R] >> >>", "",
     {"<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 7 0 R >> >>", "<< /Length 1 >>\nstream\na\nendstream"}},
    // Values the writer spells otherwise when it writes the page again: a
    // binary string in hexadecimal, a name without its escape.
    {"PageWithSpelledValues", "", "/PieceInfo << /Zv#4Eote << /Data (\\001Zv) /LastModified (D:2026) >> >>", {}},
    // Entries whose values are null (6) or not listed (99) are no entries;
    // the writer leaves them out of the objects it writes again, but not
    // out of object 7.
    {"ReferencesToNullAndUnlisted", "/OpenAction [3 0 R /Fit] /ViewerPreferences 7 0 R", "/Thumb 6 0 R /Rotate 0",
     {"null", "<< /Direction 6 0 R /X 99 0 R /Y 5 0 R /Z [6 0 R 99 0 R] >>"}},
    // Object 7 names 8, and 6 only in strings and a comment.
    {"StringsThatLookLikeReferences", "", "/PieceInfo 7 0 R",
     {"<< /Kept (before) >>",
      "<< /Zv << /Note (see 6 0 R \\( and \\) (nested 6 0 R\\) 6 0 R)) /Hex <3620302052> % 6 0 R\n"
      " /Real 8 0 R >> >>",
      "<< /Kept (before) >>"}},
};

// Names a listing, a later revision to make of it and the verdict on that revision.
struct Later {
    const char* listing;
    // Only a label, used in the trace and in file names; `write` decides what happens.
    const char* change;
    bool allowed;
    // Writes the later revision of `in` as `out`.
    std::function<void(const fs::path& in, const fs::path& out)> write;
};

// Adapts a Change to the shape of `write`, keeping a copy of it because the table outlives the
// argument.
std::function<void(const fs::path&, const fs::path&)> byUpdate(const Change& change)
{
    return [change](const fs::path& in, const fs::path& out) { update(in, out, change); };
}

// A further signature is the ordinary later revision, and must pass even where objects are listed
// in unusual places.
void bySigning(const fs::path& in, const fs::path& out) { signPdf(in, out); }

// Enough files in one update that the name tree's nodes are split.
void attachManyFiles(QPDF&, PdfDocument&, IncrementalUpdate& w)
{
    const TempDir dir;
    // All forty files go into a single update, from anlage0.txt to anlage39.txt, each containing
    // its own name.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "anlage" + std::to_string(i) + ".txt";
        writeFile(dir / name, name);
        peltoapi::pdf::addAttachment(w, dir / name);
    }
}

// Requires a catalog with an embedded files tree. In FileInATree both dictionaries are direct,
// which is why its callers mark the catalog.
QPDFObjectHandle embeddedFiles(QPDF& q) { return q.getRoot().getKey("/Names").getKey("/EmbeddedFiles"); }

// Forbidden entries show that a second, laxer role does not loosen the stricter one; "Signed"
// entries show that the stricter role does not block signing. For SharedResourcesLackThePageFont,
// adding /ZaDb passes, but adding /F1 is refused, since the page's text uses that name and would
// be drawn differently. The byHand entries need an exact object number, such as the null object 6
// given a body.
const Later kLater[] = {
    {"PageAsANameTreeValue", "PageCropped", false, byUpdate(setPageEntry("/CropBox", "[0 0 300 300]"))},
    {"PageAsANameTreeKid", "PageCropped", false, byUpdate(setPageEntry("/CropBox", "[0 0 300 300]"))},
    {"PageAsANameTreeKid", "Signed", true, bySigning},
    {"PageAsTheNameTree", "PageCropped", false, byUpdate(setPageEntry("/CropBox", "[0 0 300 300]"))},
    {"PageAsTheNameTree", "Signed", true, bySigning},
    {"PageAsAField", "PageCropped", false, byUpdate(setPageEntry("/CropBox", "[0 0 300 300]"))},
    {"PageAsAField", "Signed", true, bySigning},
    {"PageAsFormResources", "PageCropped", false, byUpdate(setPageEntry("/CropBox", "[0 0 300 300]"))},
    {"FormResourcesAreThePageResources", "FormResourcesGainAFont", true, byUpdate(addFormFont)},
    {"FormResourcesAreThePageResources", "Signed", true, bySigning},
    {"FormResourcesAreThePageResources", "PageFontReplaced", false,
     byUpdate(setFormFont("/F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"))},
    {"FormResourcesAreThePageResources", "PageFontRemoved", false, byUpdate(setFormFont("/F1", ""))},
    {"SharedResourcesLackThePageFont", "FormResourcesGainAFont", true, byUpdate(addFormFont)},
    {"PermissionsNameTheCatalog", "Signed", true, bySigning},
    {"PermissionsNameTheCatalog", "CatalogGainsALanguage", false, byUpdate(setCatalogEntry("/Lang", "(de-DE)"))},
    {"PermissionsNameThePage", "Signed", true, bySigning},
    {"PermissionsNameThePage", "PageCropped", false, byUpdate(setPageEntry("/CropBox", "[0 0 300 300]"))},
    {"SharedResourcesLackThePageFont", "FontThePageNamesAdded", false, byUpdate(addFormFontNamed("/F1"))},
    {"NameTreeIsAlsoPageContent", "FileAttached", false, byUpdate(attachFile)},
    {"NameTreeIsAlsoPageContent", "Signed", true, bySigning},
    {"AnnotsAreAlsoTheFields", "Signed", true, bySigning},
    {"AnnotsAreAlsoTheFields", "PageGainsASquare", false, byUpdate(addAnnotation("/Square"))},
    {"PageWithSpelledValues", "PageWrittenAgain", true,
     [](const fs::path& in, const fs::path& out) {
         // Marks the page without altering it, so that it is written again from its parsed values.
         update(in, out, [](QPDF&, PdfDocument& d, IncrementalUpdate& w) { w.markChanged(d.page(0)); });
         const std::string written = readFile(out).substr(fs::file_size(in));
         // These two checks prove that the spelling did change, since otherwise the case would
         // show nothing: \001Zv becomes the bytes 01 5a 76, and #4E becomes the letter N.
         EXPECT_NE(written.find("<015a76>"), std::string::npos) << written;
         EXPECT_NE(written.find("/ZvNote"), std::string::npos) << written;
     }},
    {"PageWithSpelledValues", "DataChanged", false,
     byUpdate([](QPDF&, PdfDocument& d, IncrementalUpdate& w) {
         // Differs from the signed string in its last byte alone, 77 for 76, so other spelling is
         // accepted but other data is not.
         d.page(0).getKey("/PieceInfo").getKey("/ZvNote").replaceKey("/Data", QPDFObjectHandle::newString("\001Zw"));
         w.markChanged(d.page(0));
     })},
    {"ReferencesToNullAndUnlisted", "Signed", true, bySigning},
    {"ReferencesToNullAndUnlisted", "NullObjectFilledIn", false, byHand({{6, "<< /Type /Outlines /Count 0 >>"}})},
    {"StringsThatLookLikeReferences", "Signed", true, bySigning},
    {"StringsThatLookLikeReferences", "UnlistedObjectChanged", true, byHand({{6, "<< /Kept (after) >>"}})},
    {"StringsThatLookLikeReferences", "ListedObjectChanged", false, byHand({{8, "<< /Kept (after) >>"}})},
    {"FileInATree", "ManyFilesAttached", true, byUpdate(attachManyFiles)},
    {"FileInATree", "FileReplaced", false, byUpdate([](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         QPDFObjectHandle tree = embeddedFiles(q);
         // /Names alternates keys and values, so index 1 is the file behind the key (a.txt). The
         // key stays and leads to another file.
         tree.getKey("/Names").setArrayItem(1, w.add(QPDFObjectHandle::parse("<< /Type /Filespec /F (b.txt) >>")));
         w.markChanged(q.getRoot());
     })},
    {"FileInATree", "FileRemoved", false, byUpdate([](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
         // The tree stays in place but loses its only name.
         embeddedFiles(q).replaceKey("/Names", QPDFObjectHandle::newArray());
         w.markChanged(q.getRoot());
     })},
};

TEST(RevisionCompare, EachObjectKeepsTheRulesOfWhatItIs)
{
    const TempDir dir;
    for (const Later& later : kLater) {
        SCOPED_TRACE(std::string(later.listing) + "/" + later.change);
        // Compares as std::string, because comparing the two pointers would not compare the text.
        const auto listing = std::find_if(std::begin(kListings), std::end(kListings), [&](const Listing& l) {
            return std::string(l.name) == later.listing;
        });
        // A misspelled listing name stops the test here, before the iterator is used.
        ASSERT_NE(listing, std::end(kListings));
        // All cases share one directory, and a listing occurs with several changes, so both names
        // are needed to keep the files apart.
        const std::string name = std::string(later.listing) + "-" + later.change;
        // The document is built and signed anew for each entry, so no case sees another's changes.
        writeFile(dir / (name + ".in.pdf"), onePagePdf(listing->catalogEntries, listing->pageEntries, listing->more));
        signPdf(dir / (name + ".in.pdf"), dir / (name + ".signed.pdf"));
        later.write(dir / (name + ".signed.pdf"), dir / (name + ".pdf"));
        const auto change = compareWithRevision(dir / (name + ".pdf"), fs::file_size(dir / (name + ".signed.pdf")));
        EXPECT_EQ(change.has_value(), !later.allowed) << change.value_or("no change found");
    }
}

// A page box written again by another writer: the same number with other
// digits is no change, another number is.
struct Written {
    // Digits for the third number of the page's /CropBox, as first signed and as written later.
    const char* before;
    const char* after;
    bool same;
};

// No fixed tolerance fits these pairs: 1048576.4 and 1048576 are the same though 0.4 apart, while
// 1 and 1.00001 are not. Nor does a purely relative one: 100000000 and 100000001 must differ
// although they are closer in proportion than the first pair, so whole numbers are held to a
// stricter measure. Signs count even for small values, as 0.001 and -0.001 show, but not for what
// amounts to zero.
const Written kWritten[] = {
    // Seventeen digits as office and scripting tools write them, and the
    // ten decimal places of the usual countersigning tools.
    {"595.27560000000005", "595.2756", true},
    {"595.303937007874", "595.3039370079", true},
    {"841.889763779528", "841.8897637795", true},
    {"841.88976377952801", "841.889771", true}, // a float's digits
    {"0.00000000000000006123233995736766", "0", true},
    {"-0.00000000000000006123233995736766", "0.0", true},
    {"0.12345678912", "0.1234567891", true},
    {"595", "595.0", true},
    {"595", "595.00000000000006", true},
    {"-.5", "-0.50", true},
    {"595", "596", false},
    {"0.5", "0.6", false},
    {"0.5", "-0.5", false},
    {"595.2756", "-595.2756", false},
    {"0.001", "-0.001", false},
    {"1", "1.00001", false},
    {"612", "612.5", false},
    {"595.2756", "595.28", false},
    {"0.00001", "0.00003", false},
    {"100000000", "100000001", false},
    {"1048576", "1048577.0", false},
    {"1048576.4", "1048576", true},
};

TEST(RevisionCompare, RealsAreTheSameToThePrecisionWritersKeep)
{
    const TempDir dir;
    for (const Written& w : kWritten) {
        SCOPED_TRACE(std::string(w.before) + " -> " + w.after);
        // Only the box width varies; the other three numbers are the same before and after.
        writeFile(dir / "in.pdf", onePagePdf("", std::string("/CropBox [0 0 ") + w.before + " 842]"));
        signPdf(dir / "in.pdf", dir / "signed.pdf");
        const std::string after = w.after;
        // Capturing `after` by reference is enough, since update() runs the change before it
        // returns.
        update(dir / "signed.pdf", dir / "out.pdf", [&after](QPDF&, PdfDocument& d, IncrementalUpdate& writer) {
            d.page(0).replaceKey("/CropBox", QPDFObjectHandle::parse("[0 0 " + after + " 842]"));
            writer.markChanged(d.page(0));
        });
        const std::string written = readFile(dir / "out.pdf").substr(fs::file_size(dir / "signed.pdf"));
        // Confirms that the writer kept the digits as given. Had it rounded or reformatted them,
        // the comparison would be judging numbers other than those in the table.
        ASSERT_NE(written.find(" " + after + " 842 ]"), std::string::npos) << written;
        const auto change = compareWithRevision(dir / "out.pdf", fs::file_size(dir / "signed.pdf"));
        EXPECT_EQ(change.has_value(), !w.same) << change.value_or("no change found");
    }
}

// A field-locking signature names the catalog in its FieldMDP transform
// (/Reference ... /Data): that is signed data, not a second listing of the
// catalog, so later signatures may still add their fields; what the rule
// refuses it still refuses, the signature dictionary itself included.
TEST(RevisionCompare, ReferencesOfASignatureDictionaryGiveNoRoles)
{
    const TempDir dir;
    writeFile(dir / "locked.pdf", fieldLockedPdf());
    // The starting point must itself hold one valid signature, or the verdicts below would say
    // nothing about what it covers.
    ASSERT_EQ(validSignatures(pdfsig(dir / "locked.pdf")), 1) << pdfsig(dir / "locked.pdf");
    // The document comes already signed, so its full size is the end of the revision to compare
    // with.
    const std::uintmax_t lockedEnd = fs::file_size(dir / "locked.pdf");
    signPdf(dir / "locked.pdf", dir / "twice.pdf");
    signPdf(dir / "twice.pdf", dir / "thrice.pdf");
    // Both earlier files are prefixes of thrice.pdf, so the comparison covers two later signatures
    // for the first and one for the second.
    for (const fs::path& earlier : {dir / "locked.pdf", dir / "twice.pdf"}) {
        const auto change = compareWithRevision(dir / "thrice.pdf", fs::file_size(earlier));
        EXPECT_FALSE(change.has_value()) << earlier.filename() << ": " << *change;
    }
    // A reader outside this code must also still accept all three signatures.
    EXPECT_EQ(validSignatures(pdfsig(dir / "thrice.pdf")), 3) << pdfsig(dir / "thrice.pdf");

    // A selection of the rules from kCases on this other kind of signed document, with a change
    // inside /Reference instead of the changed /Reason.
    const struct {
        const char* name;
        bool allowed;
        Change change;
    } cases[] = {
        {"VisibleSignatureFieldAdded", true,
         [](QPDF& q, PdfDocument& d, IncrementalUpdate& w) {
             addToFormAndPage(q, d, w, newSignatureWidget(q, d, w, ""));
         }},
        {"FormResourcesGainAFont", true, addFormFont},
        {"CatalogGainsAnOpenAction", false, setCatalogEntry("/OpenAction", "<< /S /JavaScript /JS (1) >>")},
        {"FormGainsNeedAppearances", false, setFormEntry("/NeedAppearances", "true")},
        {"PageGainsASquare", false, addAnnotation("/Square")},
        {"SignatureDictionaryChanged", false,
         [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
             QPDFObjectHandle value = signatureField(q).getKey("/V");
             // Alters the transform inside the signed dictionary. Its references give no roles to
             // what they name, yet they are still part of the signed value. The entry is direct,
             // so marking the value writes it.
             value.getKey("/Reference").getArrayItem(0).replaceKey("/TransformMethod",
                                                                   QPDFObjectHandle::newName("/UR3"));
             w.markChanged(value);
         }},
        {"SignatureFieldLeftOutOfTheForm", false,
         [](QPDF& q, PdfDocument&, IncrementalUpdate& w) {
             QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
             removeSignatureField(q, form.getKey("/Fields"));
             markArray(q, w, form, "/Fields");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        // Every case starts from the document with one signature, not from the ones signed again
        // above.
        update(dir / "locked.pdf", out, c.change);
        const auto change = compareWithRevision(out, lockedEnd);
        EXPECT_EQ(change.has_value(), !c.allowed) << change.value_or("no change found");
    }
}

// A document of many pages signed twice: checking the first signature has
// qpdf parse what the second revision lists anew and little else, while
// every page's objects are still judged: a page's content or the pages'
// font rewritten far down the tree, below objects that stayed as they were,
// is found.
TEST(RevisionCompare, AnEarlierRevisionOfALargeDocumentIsComparedOnWhatChanged)
{
    const TempDir dir;
    writeFile(dir / "in.pdf", plainPdf(2000));
    signPdf(dir / "in.pdf", dir / "once.pdf");
    signPdf(dir / "once.pdf", dir / "twice.pdf");
    EXPECT_EQ(validSignatures(pdfsig(dir / "twice.pdf")), 2) << pdfsig(dir / "twice.pdf");
    // Comparing from here leaves the whole second signature's update to be judged.
    const std::uintmax_t onceEnd = fs::file_size(dir / "once.pdf");

    namespace detail = peltoapi::pdf::detail;
    // Compares the two revisions with the given way of reading and returns how many objects were
    // parsed and how many were only scanned. Both ways must find nothing forbidden.
    const auto counted = [&](detail::Reading reading) {
        // Opened anew for each reading, so that objects parsed for one do not lower the count of
        // the other.
        auto current = PdfDocument::open(dir / "twice.pdf");
        auto revision = current->revision(onceEnd);
        detail::ComparisonCounts counts;
        const auto change = detail::findForbiddenChange(*revision, *current, std::nullopt, reading, &counts);
        EXPECT_FALSE(change.has_value()) << *change;
        return counts;
    };
    const detail::ComparisonCounts quick = counted(detail::Reading::Quick);
    const detail::ComparisonCounts full = counted(detail::Reading::Full);
    // The pages and their content, in both documents.
    EXPECT_GT(full.parsed, 8000u);
    // The quick reading parses a few dozen objects at most, however many pages there are; a
    // growing count here means that it falls back to full parsing.
    EXPECT_LT(quick.parsed, 30u) << quick.scanned << " read from their bytes";
    // The pages and their contents must still be looked at, if only from their bytes; a low count
    // would mean that objects were skipped.
    EXPECT_GT(quick.scanned, 4000u);

    // Page 1500 is object 3002, its content 3003; the font all pages share
    // is object 3.
    const struct {
        // The first two cases change an object deep below unchanged ones. The third lists the font
        // anew at another offset with the same values, which is no change.
        const char* name;
        std::vector<std::pair<int, std::string>> bodies;
        // Object number and generation as the description gives them, so the right object has to
        // be named.
        const char* found; // nullptr: no change
    } cases[] = {
        {"ContentOfPage1500Rewritten", {{3003, "<< /Length 5 >>\nstream\n0 0 m\nendstream"}}, "object 3003 0"},
        {"FontReplaced", {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}, "object 3 0"},
        {"FontWrittenAgainAsItWas", {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        fs::copy_file(dir / "twice.pdf", out);
        // Adds a third revision on top of the second signature, so the allowed changes of that
        // signature and the new one are judged together.
        appendRevision(out, c.bodies);
        EXPECT_EQ(run("qpdf --check " + quote(out)).status, 0);
        const auto change = forbiddenChange(out, onceEnd);
        if (c.found == nullptr) {
            EXPECT_FALSE(change.has_value()) << *change;
        } else {
            // Stops before the dereference below when nothing was found.
            ASSERT_TRUE(change.has_value());
            EXPECT_NE(change->find(c.found), std::string::npos) << *change;
        }
    }
}

// The scan reads references where qpdf does, and only there.
TEST(ObjectScan, ReadsTheReferencesQpdfReads)
{
    using peltoapi::pdf::detail::ScannedObject;
    using peltoapi::pdf::detail::ScannedValue;
    using peltoapi::pdf::detail::ScanResult;
    // Collects the object numbers of all references in a scanned value, depth first, so that the
    // expected lists can be written in the order of the text.
    const auto references = [](const ScannedValue& value) {
        std::vector<int> found;
        // A std::function because the lambda has to call itself by name. Dictionaries are followed
        // through `entries`, arrays through `items`.
        std::function<void(const ScannedValue&)> walk = [&](const ScannedValue& v) {
            if (v.kind == ScannedValue::Kind::Reference) found.push_back(v.reference.getObj());
            for (const auto& entry : v.entries) walk(entry.value);
            for (const auto& item : v.items) walk(item);
        };
        walk(value);
        return found;
    };
    // Done means that the object was read, Refused that it is left to qpdf, Short that the text
    // ended too early. In [6 0 R 1 2 3 0 R] the numbers 1 and 2 stay numbers, giving 6 and 3. The
    // hexadecimal 35 20 30 20 52 spells "5 0 R" but is a string. After the stream keyword nothing
    // is scanned, so the open bracket in the data does no harm. "8 0 obj" is refused because
    // object 7 was asked for.
    const struct {
        const char* text;
        ScanResult result;
        std::vector<int> found;
    } cases[] = {
        {"7 0 obj << /A 5 0 R /B [6 0 R 1 2 3 0 R] >> endobj ", ScanResult::Done, {5, 6, 3}},
        {"7 0 obj << /A (5 0 R) /B <3520302052> /C (a \\) (5 0 R\\) 5 0 R) b) >> endobj ", ScanResult::Done, {}},
        {"7 0 obj << % 5 0 R\n/A 6 0 R >> endobj ", ScanResult::Done, {6}},
        {"7 0 obj << /Length 8 0 R >>\nstream\n5 0 R (", ScanResult::Done, {8}},
        {"7 0 obj\n<</A 5 0 R/B[6 0 R]>>\nendobj\n", ScanResult::Done, {5, 6}},
        // What qpdf reads otherwise or not at all is left to it.
        {"7 0 obj << /A#20B 5 0 R >> endobj ", ScanResult::Refused, {}},
        // qpdf takes a vertical tab for white space: /Kids and an array.
        {"7 0 obj << /Kids\v[5 0 R] >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A 5 0 R\v/B 6 0 R >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A 1 /A 2 >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A 0 0 R >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A <5 0 R> >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A 1.2.3 >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A foo >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj 5 0 R endobj ", ScanResult::Refused, {}},
        {"8 0 obj << >> endobj ", ScanResult::Refused, {}},
        {"7 0 obj << /A (5 0 R", ScanResult::Short, {}},
        {"7 0 obj << /A 5 0", ScanResult::Short, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each text, so nothing is carried over from the case before.
        ScannedObject object;
        const ScanResult result = peltoapi::pdf::detail::scanObject(c.text, QPDFObjGen(7, 0), object);
        EXPECT_EQ(result, c.result);
        // For the other results the object may be only partly filled, so its references are not
        // compared.
        if (result == ScanResult::Done) {
            EXPECT_EQ(references(object.value), c.found);
        }
    }
}

} // namespace
