#pragma once
// Small hand-written PDFs with signature form fields, for the tests of the
// PDF readers. The signature values are placeholders: what is tested is
// how fields are found and ordered, not the signatures themselves.

#include <cstdio>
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

// An object of a hand-written PDF and its number.
struct NumberedObject {
    long long number;
    std::string body;
};

// A PDF of `objects` (in ascending order of their numbers, which may leave
// gaps) with a correct cross-reference table; the trailer names `root`.
inline std::string assemblePdf(const std::vector<NumberedObject>& objects, long long root)
{
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (const NumberedObject& object : objects) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n";
    if (objects.empty()) pdf += "0 1\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < objects.size();) {
        std::size_t end = i + 1;
        while (end < objects.size() && objects[end].number == objects[end - 1].number + 1) ++end;
        // Object 0, the head of the free list, opens the first subsection.
        const bool first = i == 0;
        const bool joined = first && objects[0].number == 1;
        if (first && !joined) pdf += "0 1\n0000000000 65535 f \n";
        pdf += std::to_string(joined ? 0 : objects[i].number) + " " + std::to_string(end - i + (joined ? 1 : 0)) + "\n";
        if (joined) pdf += "0000000000 65535 f \n";
        for (; i < end; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
            pdf += line;
        }
    }
    const long long size = objects.empty() ? 1 : objects.back().number + 1;
    pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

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

    std::vector<NumberedObject> numbered;
    for (std::size_t i = 0; i < objects.size(); ++i) numbered.push_back({static_cast<long long>(i + 1), objects[i]});
    return assemblePdf(numbered, catalog);
}

} // namespace peltoapi::test
