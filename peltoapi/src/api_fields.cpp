// Read-only form fields with the appearance of a layout, added to a PDF.

#include "EntryPoint.h"

#include "pdf/FormFields.h"
#include "pdf/PdfError.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// More records than any layout has: a count beyond is a broken call.
constexpr int kMaxRecords = 1000;

} // namespace

extern "C" {

// The PDF is replaced atomically once the update is complete; on failure it
// stays as it was.
int AddFormFields(const char* in, const PeltoFormFieldRecord* recs, int nrecs, int anchor, int x, int y, int width,
                  int height)
{
    static constexpr const char* entry = "AddFormFields";
    const int rc = guarded(entry, [&] {
        callSettings(entry, false);
        if (in == nullptr || nrecs < 0 || nrecs > kMaxRecords || (nrecs > 0 && recs == nullptr)) {
            return PELTO_E_INVALID_ARGUMENT;
        }
        namespace pp = peltoapi::pdf;
        std::vector<pp::NewField> fields;
        for (int i = 0; i < nrecs; ++i) {
            const PeltoFormFieldRecord& record = recs[i];
            pp::NewField field;
            field.name = std::string(record.name, strnlen(record.name, sizeof record.name - 1));
            field.page = record.page;
            field.button = record.kind == PELTO_FIELD_BACKGROUND;
            field.x = record.x;
            field.y = record.y;
            field.width = record.width;
            field.height = record.height;
            if (field.button) {
                field.image = pp::recordContent(record);
            } else {
                field.text = pp::recordText(record);
            }
            fields.push_back(std::move(field));
        }
        try {
            const pp::FieldBox box{anchor, static_cast<double>(x), static_cast<double>(y),
                                   static_cast<double>(width), static_cast<double>(height)};
            pp::addFormFields(in, box, fields);
            trace(peltoapi::detail::kTraceInfo, entry, std::to_string(fields.size()) + " fields added");
            return PELTO_OK;
        } catch (...) {
            const pp::PdfError e = pp::currentQpdfFailure();
            trace(kTraceError, entry, e.what());
            return e.code();
        }
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // extern "C"
