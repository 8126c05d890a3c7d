#pragma once
// Whether a PDF still holds what one of its earlier revisions held.
//
// A signature covers the bytes of its revision, but a reader shows the
// document's last state. Later revisions may add objects of any kind; they
// may redefine only these objects, and only by keeping every earlier entry
// and adding new ones: the catalog, the form (AcroForm) and its /Fields,
// the /Annots of a page (a page dictionary may gain /Annots and nothing
// else), and the embedded-files name tree (its nodes' /Limits follow their
// entries). Every other object that the earlier revision reaches from its
// catalog must be the same object with the same content in the last state.

#include "PdfDocument.h"

#include <optional>
#include <string>

namespace peltoapi::pdf {

// Compares `revision` (a document opened with PdfDocument::openRevision)
// with `current` (the whole file). Returns nothing when every change is
// allowed, else a short English description of the first change found
// (which object, and how), for traces. Throws PdfError (Damaged) when
// either document turns out to be unreadable on the way.
std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current);

} // namespace peltoapi::pdf
