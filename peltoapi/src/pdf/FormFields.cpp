/*
 * Adds read-only fields to an existing PDF, all within one incremental update. The file is opened,
 * its certification checked and the existing names collected before the first field is built. Each
 * field then gets its place on the page, an appearance and a dictionary that is linked into both
 * form and page. The file is written only after the last field, so an error in any of them leaves
 * it as it was.
 */
#include "FormFields.h"

#include "Certification.h"
#include "Fields.h"
#include "Form.h"
#include "PdfDocument.h"
#include "PdfError.h"
#include "Placement.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <cstring>
#include <set>

namespace peltoapi::pdf {

namespace {

// Field flags: read-only (bit 1), push button (bit 17).
constexpr int kReadOnly = 1;
// PDF counts flag bits from 1, so bit 17 is a shift by 16.
constexpr int kPushButton = 1 << 16;
// Annotation flag: print.
constexpr int kPrint = 4;

QPDFObjectHandle numberObject(double value)
{
    const double whole = std::round(value);
    // Values that would round to a whole number at three decimals become integers: 100.0003 is
    // written as 100, while 100.25 stays a real without trailing zeros.
    if (std::fabs(value - whole) < 0.0005) return QPDFObjectHandle::newInteger(static_cast<long long>(whole));
    return QPDFObjectHandle::newReal(value, 3, true);
}

// If "Total" is taken, "Total_2" and then "Total_3" are tried. An empty name starts with "Field1"
// and goes on with "Field_2". The result joins the taken names, so fields of the same call cannot
// collide either.
std::string uniqueName(const std::string& wanted, std::set<std::string>& taken)
{
    const std::string base = wanted.empty() ? "Field" : wanted;
    std::string name = wanted.empty() ? base + "1" : base;
    for (unsigned n = 2; taken.count(name) != 0; ++n) name = base + "_" + std::to_string(n);
    taken.insert(name);
    return name;
}

} // namespace

void addFormFields(const std::filesystem::path& file, const FieldBox& box, const std::vector<NewField>& fields)
{
    // A damaged document without signatures is rewritten first, as for an
    // attachment; one with signatures is refused.
    PdfDocument::Options options;
    // A bare file name has an empty parent path, which stands for the current folder.
    options.rewriteFolder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    auto document = PdfDocument::open(file, options);
    requireCertificationAllows(document->qpdf(), DocumentChange::FormFields);
    std::set<std::string> taken;
    // The visitor does nothing; the walk is made only for the names.
    detail::walkFields(document->qpdf(), [](const detail::FieldVisit&) {}, &taken);
    IncrementalUpdate update(*document);
    for (const NewField& field : fields) {
        QPDFObjectHandle page;
        try {
            page = document->page(field.page);
        } catch (const PdfError& e) {
            // Only a missing page is reported as a placement error; other failures pass unchanged.
            if (e.kind() != PdfErrorKind::PageRange) throw;
            throw PdfError(PdfErrorKind::Placement, e.what());
        }
        const PageFrame frame = frameOf(page);
        const DisplayedRect at = place(frame, box.anchor, box.x, box.y, box.width, box.height);
        // Field positions count from the box's corner: with the box placed at 100, 50, a field at
        // 10, 5 lies at 110, 55 in displayed coordinates. Conversion to the page's own coordinates
        // waits until /Rect is made.
        const DisplayedRect own{at.x + field.x, at.y + field.y, field.width, field.height};
        checkOnPage(frame, own);

        AppearanceRequest look;
        look.width = own.width;
        look.height = own.height;
        look.rotation = frame.rotation;
        if (field.button) {
            look.background = field.image;
        } else {
            AppearanceText text = field.text;
            // The appearance is exactly as large as the field, so its text box starts at the
            // origin and fills it.
            text.x = 0;
            text.y = 0;
            text.width = own.width;
            text.height = own.height;
            look.texts.push_back(text);
        }

        // Field and widget share one dictionary: /T, /FT and /Ff belong to the field, /Rect, /F
        // and /AP to the annotation.
        QPDFObjectHandle widget = QPDFObjectHandle::newDictionary();
        widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
        widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(uniqueName(field.name, taken)));
        widget.replaceKey("/F", QPDFObjectHandle::newInteger(kPrint));
        widget.replaceKey("/P", page);
        QPDFObjectHandle rect = QPDFObjectHandle::newArray();
        for (double v : userRect(frame, own)) rect.appendItem(numberObject(v));
        widget.replaceKey("/Rect", rect);
        if (field.button) {
            widget.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
            widget.replaceKey("/Ff", QPDFObjectHandle::newInteger(kReadOnly | kPushButton));
        } else {
            // A size outside 1 to 150, or one that is not a number, falls back to 8.
            const double size = field.text.textSize >= 1 && field.text.textSize <= 150 ? field.text.textSize : 8;
            widget.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
            widget.replaceKey("/Ff", QPDFObjectHandle::newInteger(kReadOnly));
            widget.replaceKey("/V", QPDFObjectHandle::newUnicodeString(field.text.text));
            // The cast drops the fraction, so a size of 9.7 gives "/F1 9 Tf 0 g".
            widget.replaceKey("/DA", QPDFObjectHandle::newString("/F1 " + std::to_string(static_cast<int>(size)) +
                                                                 " Tf 0 g"));
            // 0 is left, 1 centred and 2 right; other values become left.
            widget.replaceKey("/Q", QPDFObjectHandle::newInteger(
                                        field.text.textPosition >= 0 && field.text.textPosition <= 2
                                            ? field.text.textPosition
                                            : 0));
        }
        if (frame.rotation != 0) {
            QPDFObjectHandle mk = QPDFObjectHandle::newDictionary();
            mk.replaceKey("/R", QPDFObjectHandle::newInteger(frame.rotation));
            widget.replaceKey("/MK", mk);
        }
        QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
        ap.replaceKey("/N", addAppearance(update, look));
        widget.replaceKey("/AP", ap);
        // Must come before the linking below, so that form and page refer to one indirect object
        // instead of holding copies.
        widget = update.add(widget);
        detail::addToForm(update, widget);
        detail::addToPage(update, page, widget);
    }
    update.write(file);
}

} // namespace peltoapi::pdf
