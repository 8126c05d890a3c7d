#pragma once
// Private to the PDF component: new fields put into the document's form and
// their widgets onto their page, within one incremental update.
//
// The form is always an object of its own once the update has added a
// field: a form the document does not have yet is made as one, a form held
// directly in the catalog is carried over unchanged into one (the catalog
// is rewritten for it either way), and a form that already is one stays at
// its number. Signers that add their field by rewriting only the form
// object, not the catalog, then keep every field in /Fields.

#include "IncrementalUpdate.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace peltoapi::pdf::detail {

// Appends `field` (indirect) to the form's /Fields; records every object
// that changes. Returns the form, to which the caller may add entries of
// its own in this update.
QPDFObjectHandle addToForm(IncrementalUpdate& update, QPDFObjectHandle field);

// Appends `widget` (indirect) to the /Annots of `page`; records every
// object that changes.
void addToPage(IncrementalUpdate& update, QPDFObjectHandle page, QPDFObjectHandle widget);

} // namespace peltoapi::pdf::detail
