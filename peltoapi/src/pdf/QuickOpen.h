#pragma once
// Private to the PDF component: a plain document opened for an invisible
// signature without qpdf reading its cross-reference data.
//
// qpdf reads every cross-reference entry at open and parses every object it
// meets in full, so that opening a document and finding its first page cost
// in proportion to its page count. A signature needs a handful of objects:
// this reader finds them through the cross-reference tables itself (one
// entry is read where an object is looked up), reads the page tree's nodes
// down to the page by a byte scan, and has qpdf parse only the catalog, the
// form with its /Fields and the fields (down the kids that are fields), the
// page and the page's /Annots into a QPDF that holds nothing else.
//
// It takes only documents it can read exactly as qpdf would: cross-reference
// tables in every revision (no streams, no /XRefStm), well-formed entries,
// no encryption, a catalog without /Perms, fields whose /T, /FT and /Kids
// are held directly, a page tree whose nodes are plain dictionaries, and no
// vertical tab in a token of the objects it scans (qpdf's tokenizer reads
// it as white space).
// Anything else gives nullopt, and the
// document is opened by qpdf as before; the update then has the same bytes
// either way.

#include "FileIo.h"

#include <qpdf/QPDFObjGen.hh>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QPDF;

namespace peltoapi::pdf::detail {

struct QuickDocument {
    // Holds the trailer, the catalog, the form and its fields, the page and
    // the page's /Annots object as qpdf parses them. Every other object that
    // the catalog, the form, its /Fields, the page and its /Annots name from a
    // dictionary stands in it as an empty dictionary when the document
    // holds it, so that qpdf writes the reference as it stands (qpdf leaves
    // out dictionary entries whose value is null, and so do these); objects
    // the document does not hold, or holds as null, resolve to null, as they
    // do in qpdf. An object that is held but cannot be parsed stands in as
    // well: its reference is kept, where qpdf would read null and leave the
    // entry out of the update's copy (a change the update does not mean).
    std::unique_ptr<QPDF> qpdf;
    QPDFObjGen page;
    int pageCount = 0;
    // One past the highest object number the cross-reference data lists in
    // use, as qpdf counts them.
    long long firstUnlisted = 1;
};

// Reads the first `size` bytes of `fd` (whose last cross-reference table
// starts at `lastXRef`) for a signature on page `page` (from 0; -1 is the
// last). nullopt when the document is not one this reader takes; a failure
// to read the file gives nullopt too (qpdf then meets it and reports it).
std::optional<QuickDocument> quickOpen(const std::shared_ptr<UniqueFd>& fd, std::uint64_t size,
                                       const std::string& name, std::uint64_t lastXRef, int page);

} // namespace peltoapi::pdf::detail
