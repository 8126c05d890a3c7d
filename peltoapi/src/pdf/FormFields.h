#pragma once
// Read-only form fields with appearances, added to a PDF in place by one
// incremental update: a text field per layout element and a push button
// showing the background image, each placed inside a box on its page.
// Earlier revisions (and the signatures over them) stay as they were.

#include "Appearance.h"

#include "peltoapi.h"

#include <filesystem>
#include <string>
#include <vector>

namespace peltoapi::pdf {

// The text element a record describes (its content as text, its box inside
// the field's lower left corner).
AppearanceText recordText(const PeltoFormFieldRecord& record);
// The record's content: at most 255 bytes up to its NUL.
std::string recordContent(const PeltoFormFieldRecord& record);

struct NewField {
    std::string name; // the field's /T; made unique within the form
    int page = 0;     // from 0, -1 the last page
    bool button = false;
    // Inside the box, from its lower left corner as displayed.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // A text field's line (its box is the field's own), or the image of a
    // push button.
    AppearanceText text;
    std::filesystem::path image;
};

// The box the fields lie in: anchor, x, y, width and height as for a
// visible signature (Placement.h).
struct FieldBox {
    int anchor = 1;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Adds `fields` to the PDF at `file` and replaces it atomically. Throws
// PdfError: Placement (no such page, or the box or a field not on its
// page), Image, CertifiedNoChanges and CertifiedNoSuchChange (a certified
// document, see Certification.h), and what PdfDocument::open and
// IncrementalUpdate::write throw; the file is unchanged then.
void addFormFields(const std::filesystem::path& file, const FieldBox& box, const std::vector<NewField>& fields);

} // namespace peltoapi::pdf
