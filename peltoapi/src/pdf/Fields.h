#pragma once
// Private to the PDF component: walking the fields of a document's form.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <set>
#include <string>

namespace peltoapi::pdf::detail {

struct FieldVisit {
    QPDFObjectHandle field;
    std::string fullName; // partial names joined by "."
    std::string type;     // /FT, inherited from ancestors; empty when none
};

// Calls `visit` for every terminal field of the form (depth first, in the
// order of /Fields and /Kids) and collects the full names of all fields,
// terminal or not, into `names` when given. Loops in the field tree are cut.
void walkFields(QPDF& qpdf, const std::function<void(const FieldVisit&)>& visit,
                std::set<std::string>* names = nullptr);

} // namespace peltoapi::pdf::detail
