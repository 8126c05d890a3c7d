#pragma once
// Whether a PDF still holds what one of its earlier revisions held.
//
// A signature covers the bytes of its revision, but a reader shows the
// document's last state. Every object the earlier revision reaches from its
// catalog is judged by what it is there, whatever path leads to it now:
//
// - a page keeps its object and its entries; it may gain /Annots;
// - a page's /Annots keeps its elements in order and may gain widget
//   annotations (new objects, without actions) of new fields as /Fields
//   may gain them;
// - the catalog keeps its entries and may gain /AcroForm, /Names and /DSS;
// - the form (AcroForm) keeps its entries (/SigFlags may change) and may
//   gain /Fields, /SigFlags, /DA and /DR; its /Fields may gain fields that
//   are new objects without actions: signature fields, and read-only text
//   fields and push buttons (which nobody can fill in later); its /DR and the
//   dictionaries in it may gain entries; when /DR is a page's /Resources as
//   well (some producers share one dictionary), only entries whose names
//   no page's content uses yet;
// - the catalog's /Names may gain /EmbeddedFiles; that name tree keeps
//   every name with its value, however its nodes come to hold them;
// - /DSS (validation data) may change;
// - every other object must be the same object with the same content.
//   Numbers are the same when equal to the precision that writers keep:
//   integers exactly, reals within a millionth of the larger magnitude (of
//   1 below 1), an integer and a real only when the real rounds to it.
//
// An object reached in several ways takes the most restrictive of its
// roles; a page stays a page however else it is listed. A signature
// dictionary (the /V of a signature field, a value of the catalog's
// /Perms) is fixed, but what it refers to (/Reference, /Data) is signed
// data rather than document structure and takes no role from it. The catalog, the
// form, its /Fields, /DR and the dictionaries in /DR, /Names, the name tree,
// /DSS and a page's /Annots may be written anew at another object number (a
// new catalog named by the trailer, a page's /Annots written into the
// page); every other object stays at its number.
//
// How the documents are read: an object that the cross-reference data of
// both documents lists at the same offset is the same bytes in both (the
// revision is a prefix of the file), so only objects that later revisions
// list anew can differ. The walk that gives the roles reaches every object
// of the earlier revision, but reads such an unchanged object from its
// bytes, for its references alone (ObjectScan.h), and the comparison only
// passes through it to what it refers to; qpdf parses only the objects that
// may have changed, those that name them from a dictionary (whose entries
// qpdf lists only when their values are not null), and what the rules read
// to judge them. An object that the scan does not take is read by qpdf as
// every object once was; the verdict and its description are the same
// either way.

#include "PdfDocument.h"

#include <cstddef>
#include <optional>
#include <string>

namespace peltoapi::pdf {

// When the earlier revision ends with the document's certification
// (Certification.h), the later revisions are held to its DocMDP permission
// as well as to the rule above:
//
// - permission 1: no later revision at all;
// - permissions 2 and 3: of the additions above only those of signing: new
//   signature fields and their widgets, the form's entries they need, and
//   /DSS. A new field of any other kind (a read-only text field or push
//   button too: adding a field is no filling in of one) and a new embedded
//   file are changes. What the permissions allow beyond that, filling in
//   existing fields and, under 3, annotations, the rule above refuses for
//   every signature, the certification's included.
//
// Approval signatures are held to the rule above alone.

// Compares `revision` (a document opened with PdfDocument::revision) with
// `current` (the whole file); `certification` is the DocMDP permission of
// the certification that ends `revision`, nothing for an approval
// signature. Returns nothing when every change is allowed, else a short
// English description of the first change found (which object, and how),
// for traces. Throws PdfError (Damaged) when either document turns out to
// be unreadable on the way.
std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current,
                                               std::optional<int> certification = std::nullopt);

namespace detail {

// Full has qpdf parse every object the earlier revision reaches, unchanged
// ones too: for tests that hold the two ways to the same answers.
enum class Reading { Quick, Full };

struct ComparisonCounts {
    // Objects whose content the comparison had qpdf parse (in either
    // document), and objects it read from their bytes instead.
    std::size_t parsed = 0;
    std::size_t scanned = 0;
};

std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current,
                                               std::optional<int> certification, Reading reading,
                                               ComparisonCounts* counts);

} // namespace detail

} // namespace peltoapi::pdf
