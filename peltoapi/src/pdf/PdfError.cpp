/*
 * Maps each kind of failure to what a caller receives, a status code and a German sentence, and
 * hands both to the Error base together with the technical text when a PdfError is constructed.
 * objectFailure turns standard exceptions that are being handled into errors of the same sort
 * through that constructor.
 */
#include "PdfError.h"

#include "peltoapi.h"


namespace peltoapi::pdf {

namespace {

// text points at a string literal, which lives as long as the program, so the pair can be copied
// freely and owns nothing.
struct KindOutcome {
    int code;
    const char* text;
};

// The one table of what each kind means to a caller: its status code and
// the German sentence a check's description carries.
KindOutcome outcomeOf(PdfErrorKind kind) noexcept
{
    // Kinds may share half of their outcome: Damaged and DamagedSigned have one sentence but two
    // codes, the two certification kinds one code but two sentences. There is no default label, so
    // a compiler that warns about unhandled enumerators can point at a new kind; a value outside
    // the enumeration reaches the last return.
    switch (kind) {
    case PdfErrorKind::InputOpen: return {PELTO_E_INPUT_OPEN, "Das Dokument kann nicht gelesen werden."};
    case PdfErrorKind::NotPdf: return {PELTO_E_FORMAT, "Das Dokument ist kein PDF-Dokument."};
    case PdfErrorKind::Encrypted:
        return {PELTO_E_ENCRYPTED, "Das Dokument ist verschlüsselt und lässt sich nur mit einem Kennwort öffnen."};
    case PdfErrorKind::ChangesForbidden:
        return {PELTO_E_PERMISSIONS, "Die Rechte des verschlüsselten Dokuments erlauben diese Änderung nicht."};
    case PdfErrorKind::Damaged: return {PELTO_E_DAMAGED, "Das Dokument ist beschädigt."};
    case PdfErrorKind::DamagedSigned: return {PELTO_E_DAMAGED_SIGNED, "Das Dokument ist beschädigt."};
    case PdfErrorKind::SameFile:
        return {PELTO_E_SAME_FILE, "Ausgabe und Eingabe sind dieselbe Datei."};
    case PdfErrorKind::OutputWrite:
        return {PELTO_E_OUTPUT_WRITE, "Die Ausgabedatei kann nicht geschrieben werden."};
    case PdfErrorKind::SignatureTooLarge:
        return {PELTO_E_SIGNATURE_SPACE, "Die Unterschrift passt nicht in den für sie freigehaltenen Platz."};
    case PdfErrorKind::PageRange: return {PELTO_E_INDEX_RANGE, "Das Dokument hat diese Seite nicht."};
    case PdfErrorKind::InvalidArgument:
        return {PELTO_E_INVALID_ARGUMENT, "Die Anfrage kann für dieses Dokument nicht ausgeführt werden."};
    case PdfErrorKind::ObjectLimit:
        return {PELTO_E_OBJECT_LIMIT, "Das Dokument hat keinen Platz für weitere Objekte."};
    case PdfErrorKind::TooLarge: return {PELTO_E_TOO_LARGE, "Das Dokument ist für eine Änderung zu groß."};
    case PdfErrorKind::Placement:
        return {PELTO_E_FIELD_PLACEMENT, "Das sichtbare Signaturfeld kann auf der Seite nicht platziert werden."};
    case PdfErrorKind::Image: return {PELTO_E_IMAGE, "Das Bild kann nicht gelesen oder umgewandelt werden."};
    case PdfErrorKind::CertifiedNoChanges:
        return {PELTO_E_CERTIFIED, "Die Zertifizierung des Dokuments erlaubt keine Änderungen."};
    case PdfErrorKind::EngineMissing:
        return {PELTO_E_INTERNAL, "Die PDF-Komponente der Bibliothek kann nicht geladen werden."};
    case PdfErrorKind::CertifiedNoSuchChange:
        return {PELTO_E_CERTIFIED,
                "Die Zertifizierung des Dokuments erlaubt nur das Ausfüllen von Formularfeldern, Unterschriften und "
                "gegebenenfalls Kommentare, nicht diese Änderung."};
    }
    return {PELTO_E_INTERNAL, "Interner Fehler."};
}

} // namespace

PdfError::PdfError(PdfErrorKind kind, const std::string& what)
    : Error(outcomeOf(kind).code, what, outcomeOf(kind).text), kind_(kind)
{
}

// Call it only while an exception is being handled: the bare throw rethrows that one, and without
// one the program terminates.
PdfError detail::objectFailure()
{
    try {
        throw;
    } catch (const PdfError& e) {
        // An error that already has a kind keeps it and is not wrapped again.
        return e;
    } catch (const std::logic_error& e) {
        // std::out_of_range and std::invalid_argument derive from std::logic_error, so they end
        // here too.
        return PdfError(PdfErrorKind::Damaged, std::string("the document holds an object of another kind: ") + e.what());
    } catch (const std::range_error& e) {
        return PdfError(PdfErrorKind::Damaged, std::string("the document holds a value out of range: ") + e.what());
    }
}

} // namespace peltoapi::pdf
