#pragma once
// Small hand-written PDFs with signature form fields, for the tests of the
// PDF readers. The signature values are placeholders: what is tested is
// how fields are found and ordered, not the signatures themselves.

#include <string>
#include <vector>

namespace peltoapi::test {

// A signed signature field; the setters change what the test needs.
struct FieldSpec {
    FieldSpec(const char* fieldName) : name(fieldName) {}
    FieldSpec& type(const char* t) { fieldType = t; return *this; }
    FieldSpec& unsigned_() { hasValue = false; return *this; }
    FieldSpec& valueOfType(const char* t) { valueType = t; return *this; }
    FieldSpec& range(std::vector<long long> r) { byteRange = std::move(r); return *this; }
    FieldSpec& kidOfTypedParent() { inheritType = true; return *this; }
    FieldSpec& signedAt(const char* d) { date = d; return *this; }

    std::string name;
    std::string fieldType = "/Sig";      // "/Sig", "/Tx", ...
    bool hasValue = true;                // a /V dictionary
    std::string valueType = "/Sig";      // its /Type; "" for none
    std::vector<long long> byteRange;    // empty: no /ByteRange
    bool inheritType = false;            // /FT on a parent field, this one its kid
    std::string date;                    // /M as written; "" for none
};

// A one-page PDF whose form holds `fields` (no /AcroForm when withForm is
// false), with a correct cross-reference table.
inline std::string makePdf(const std::vector<FieldSpec>& fields, bool withForm = true)
{
    std::vector<std::string> objects; // objects[i] is object i + 1
    auto add = [&](std::string body) {
        objects.push_back(std::move(body));
        return static_cast<int>(objects.size());
    };
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    const int catalog = add("");
    const int pages = add("");
    const int page = add("");
    std::string topFields;
    std::string annots;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec& f = fields[i];
        int value = 0;
        if (f.hasValue) {
            std::string v = "<<";
            if (!f.valueType.empty()) v += " /Type " + f.valueType;
            v += " /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached";
            if (!f.byteRange.empty()) {
                v += " /ByteRange [";
                for (long long n : f.byteRange) v += " " + std::to_string(n);
                v += " ]";
            }
            if (!f.date.empty()) v += " /M (" + f.date + ")";
            v += " /Contents <3082000100> >>";
            value = add(v);
        }
        std::string field = "<< /T (" + f.name + ") /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P " + ref(page);
        if (!f.inheritType) field += " /FT " + f.fieldType;
        if (value != 0) field += " /V " + ref(value);
        const int fieldObject = add("");
        annots += " " + ref(fieldObject);
        if (f.inheritType) {
            const int parent = add("<< /T (parent" + std::to_string(i) + ") /FT " + f.fieldType + " /Kids [" +
                                   ref(fieldObject) + "] >>");
            field += " /Parent " + ref(parent);
            topFields += " " + ref(parent);
        } else {
            topFields += " " + ref(fieldObject);
        }
        objects[static_cast<std::size_t>(fieldObject - 1)] = field + " >>";
    }
    std::string catalogBody = "<< /Type /Catalog /Pages " + ref(pages);
    if (withForm) catalogBody += " /AcroForm << /Fields [" + topFields + " ] /SigFlags 3 >>";
    objects[static_cast<std::size_t>(catalog - 1)] = catalogBody + " >>";
    objects[static_cast<std::size_t>(pages - 1)] = "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>";
    objects[static_cast<std::size_t>(page - 1)] =
        "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 595 842] /Annots [" + annots + " ] >>";

    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + ref(catalog) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace peltoapi::test
