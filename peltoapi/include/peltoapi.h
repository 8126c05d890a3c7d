/*
 * peltoapi.h - the C interface of our signing library.
 *
 * Two shared libraries implement it:
 *   libpeltoapi.so     the main library: store certificates, sessions,
 *                      signing, time stamps, checks, file helpers (57 names);
 *   libpeltoapissl.so  the reader-side library: card readers and the
 *                      certificates on their cards, over PKCS#11 (46 names).
 * Each exports exactly the names of its list below (PELTOAPI_MAIN_ENTRIES,
 * PELTOAPI_SSL_ENTRIES), nothing else. The signing layer binds them by name
 * when it is loaded; the spelling of every name is part of the interface
 * ("SC_CheckTCOSStausPW" and "setTsServerUrl" included).
 *
 * Rules common to every entry point:
 * - C calling convention; the header compiles as C and as C++.
 * - Status results: 0 is success, anything else a code of the table below
 *   (PELTO_E_*), or one of the codes with a fixed meaning shared with the
 *   layer (-24 card reader gone, -27 visible field cannot be placed,
 *   -10200 / -10001 from GetTiffPageCount). The library never returns the
 *   layer's own codes 8000 to 8005, nor -35, -36, -58, -1012.
 * - Strings in are NUL-terminated and read only during the call; the library
 *   keeps no pointer to them. Texts are single-byte as the callers pass them;
 *   the library reads and writes UTF-8 (ISO-8859-1 only where a format
 *   declares it).
 * - Strings out go into caller buffers that have no capacity argument. The
 *   capacity the library assumes is stated beside each entry point (the
 *   smallest buffer any caller hands in); the library never writes more,
 *   always writes a terminating NUL, and always writes the field, also when
 *   the value is empty. An int* length out-value is set to strlen of what was
 *   written, and to 0 when there is no value.
 * - Handles: a sign session is an opaque `unsigned long*` (PELTO_SESSION),
 *   NULL on failure; a card certificate is an opaque `void*`.
 * - Every entry point is thread-safe, catches every failure inside and
 *   returns a code; nothing unwinds across this interface.
 * - No start or finish call exists: the library starts itself on first use
 *   and survives being unloaded. Its settings come from peltoapi.conf
 *   (see the library's README), not through this interface.
 * - Output files are written completely or not at all: on failure no file is
 *   left at the output path, also when the process is killed. Making an
 *   output survive a power cut is the caller's: an fsync of the file, then
 *   of the folder that holds its final name, usually after moving it there.
 *   Formats are detected by content, never by the file name (callers pass
 *   names such as "x.pdf.processing").
 * - Arguments named `reserved*` have no meaning; callers pass 0 or NULL and
 *   the library ignores them.
 */
#ifndef PELTOAPI_H
#define PELTOAPI_H

#include <stddef.h>
#include <stdint.h>

#if defined(PELTOAPI_BUILDING)
#define PELTOAPI_EXPORT __attribute__((visibility("default")))
#else
#define PELTOAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Types                                                                     */
/* ------------------------------------------------------------------------ */

/* An open sign session. Returned by the OpenSignSession* functions, passed to
 * the signing calls, closed by CloseSignSession / CloseSignSessionSSL. A
 * session belongs to one certificate; a signing call with a certificate other
 * than the session's is refused with PELTO_E_SESSION_MISMATCH, and a NULL
 * session with PELTO_E_NO_SESSION (in card mode with PELTO_E_READER_LOST, so
 * that the caller's reader recovery goes on). */
typedef unsigned long* PELTO_SESSION;

/* Digest numbers of the signing and time-stamp calls. */
enum {
    PELTO_HASH_SHA1 = 0,
    PELTO_HASH_SHA256 = 1,
    PELTO_HASH_SHA384 = 2,
    PELTO_HASH_SHA512 = 3,
    PELTO_HASH_RIPEMD160 = 4,
    /* only GetTimestampRFC3161FromHash sees it; refused with
     * PELTO_E_UNSUPPORTED_DIGEST */
    PELTO_HASH_MD5 = 5
};

/* Anchor of a visible signature (SignPDFDocumentVisible*2008, AddFormFields).
 * Positions refer to the page as it is displayed: its crop box (the media
 * box when it has none), turned by its /Rotate. Width and height are PDF
 * points (1/72 inch) under every anchor. With the relative anchor x and y
 * are per cent of the displayed width and height, from its lower left
 * corner; the absolute anchors measure x and y in points from the named
 * corner of the displayed page towards its inside, giving the corner of the
 * field that lies at that page corner. A field that does not lie wholly on
 * its page, has no size or names no page is PELTO_E_FIELD_PLACEMENT. */
enum {
    PELTO_ANCHOR_RELATIVE_BOTTOM_LEFT = 0,
    PELTO_ANCHOR_BOTTOM_LEFT = 1,
    PELTO_ANCHOR_TOP_LEFT = 2,
    PELTO_ANCHOR_BOTTOM_RIGHT = 3,
    PELTO_ANCHOR_TOP_RIGHT = 4
};

/* Page argument of the visible-signature calls: 0 the first page, n - 1 the
 * n-th page, PELTO_PAGE_LAST (-1) the last page. */
#define PELTO_PAGE_LAST (-1)

/* One element of a visible signature's appearance: 560 bytes, little-endian,
 * no padding. The content of an element is always text (placeholders
 * already resolved by the caller; UTF-8, written in WinAnsiEncoding, other
 * characters as "?"): it is never taken for a file name, since resolved
 * placeholders carry what outside senders chose. Images come only from the
 * background (bgImage, or a PELTO_FIELD_BACKGROUND record of AddFormFields).
 * The element's position (x, y, width, height, points) is measured inside
 * the signature field from its lower left corner as displayed; the text
 * stands on a baseline just above the element's bottom, aligned by
 * textPosition within the element's width (right of x in the field when the
 * element has no width), in the standard font of `font` and `fontStyle`.
 * With width and height above 0 the text is clipped to the element and a
 * border of `border` points is drawn inside it; everything is clipped to
 * the field. page and anchor are read by AddFormFields only. */
typedef struct PeltoFormFieldRecord {
    int32_t kind;          /* PELTO_FIELD_ELEMENT or PELTO_FIELD_BACKGROUND */
    char name[256];        /* the field's name; may be empty */
    char content[256];     /* NUL-terminated, at most 255 characters */
    int32_t page;          /* as the page argument */
    int32_t anchor;        /* PELTO_ANCHOR_* */
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t textPosition;  /* PELTO_TEXTPOS_* */
    int32_t textSize;      /* points, 1 to 150; any other value is 8 */
    int32_t font;          /* PELTO_FONT_* */
    int32_t fontStyle;     /* PELTO_FONTSTYLE_* bits */
    int32_t border;        /* border width in points, 0 none */
} PeltoFormFieldRecord;

enum { PELTO_FIELD_ELEMENT = 0, PELTO_FIELD_BACKGROUND = 1 };
enum { PELTO_TEXTPOS_LEFT = 0, PELTO_TEXTPOS_CENTER = 1, PELTO_TEXTPOS_RIGHT = 2 };
enum { PELTO_FONT_HELVETICA = 0, PELTO_FONT_TIMES = 1, PELTO_FONT_COURIER = 2 };
enum { PELTO_FONTSTYLE_REGULAR = 0, PELTO_FONTSTYLE_BOLD = 1, PELTO_FONTSTYLE_ITALIC = 2 };

#ifdef __cplusplus
#define PELTOAPI_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PELTOAPI_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
PELTOAPI_STATIC_ASSERT(sizeof(PeltoFormFieldRecord) == 560, "form field record is 560 bytes");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, name) == 4, "name at 4");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, content) == 260, "content at 260");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, page) == 516, "page at 516");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, anchor) == 520, "anchor at 520");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, x) == 524, "x at 524");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, height) == 536, "height at 536");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, textPosition) == 540, "text position at 540");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, textSize) == 544, "text size at 544");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, font) == 548, "font at 548");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, fontStyle) == 552, "font style at 552");
PELTOAPI_STATIC_ASSERT(offsetof(PeltoFormFieldRecord, border) == 556, "border at 556");

/* One place where a text was found on a page (SearchSigPos_PDFDocument). */
typedef struct PeltoSigPosStruct {
    int32_t page; /* from 0 */
    int32_t x;    /* points from the page's lower left corner */
    int32_t y;
    int32_t width;
    int32_t height;
} PeltoSigPosStruct;
typedef PeltoSigPosStruct SigPosStruct;

/* ------------------------------------------------------------------------ */
/* Buffer capacities the library assumes (bytes, NUL included)               */
/* ------------------------------------------------------------------------ */
#define PELTO_CERTFIELD_CAPACITY 2048      /* GetCertField */
#define PELTO_SSL_CERTFIELD_CAPACITY 1024  /* GetCertFieldX509 */
#define PELTO_SIGFIELD_CAPACITY 1024       /* GetSignatureField, GetSignatureCertField, GetTsrCertField */
#define PELTO_DESCRIPTION_CAPACITY 2048    /* the desc buffer of every check */
#define PELTO_VERSION_CAPACITY 150         /* GetPeltoAPIVersion */
#define PELTO_CARD_CERTID_CAPACITY 260     /* GetCertX509's id */
#define PELTO_TSR_REPLY_CAPACITY 10000     /* GetTimestampRFC3161*'s reply */
#define PELTO_TSR_MAX_DATA 10000000        /* GetTimestampRFC3161*'s data */
#define PELTO_PDF_SIGNATURE_CAPACITY 5500  /* GetPDFSignature*'s signature value */
#define PELTO_DIGEST_CAPACITY 64           /* GetPDFSignature*'s digest */
#define PELTO_BACKGROUND_PATH_MAX 2047     /* bgImage of the visible calls */

/* ------------------------------------------------------------------------ */
/* Status codes                                                              */
/* ------------------------------------------------------------------------ */

/* Codes with a meaning fixed by the callers. */
#define PELTO_OK 0
#define PELTO_E_READER_LOST (-24)         /* card or reader gone, token removed */
#define PELTO_E_FIELD_PLACEMENT (-27)     /* visible field cannot be placed */
#define PELTO_E_TIFF_NOT_TIFF (-10200)    /* GetTiffPageCount: not a TIFF */
#define PELTO_E_TIFF_OPEN (-10001)        /* GetTiffPageCount: cannot open */

/* Codes of our own: -3000 to -3999. Every one has an entry in the
 * error-code catalogue. */
#define PELTO_E_NOT_SUPPORTED (-3001)      /* this entry point does nothing here */
#define PELTO_E_INTERNAL (-3002)           /* an unexpected failure inside */
#define PELTO_E_INVALID_ARGUMENT (-3003)   /* NULL or out-of-range argument */
#define PELTO_E_NO_MEMORY (-3004)
#define PELTO_E_CONFIG (-3005)             /* peltoapi.conf cannot be read */
#define PELTO_E_NO_SESSION (-3010)         /* no (or a closed) session */
#define PELTO_E_SESSION_MISMATCH (-3011)   /* session of another certificate */
#define PELTO_E_CERT_NOT_FOUND (-3012)     /* no certificate with that index */
#define PELTO_E_KEY_LOCKED (-3013)         /* the store key cannot be unlocked */
#define PELTO_E_KEY_MISMATCH (-3014)       /* key and certificate do not match */
#define PELTO_E_PIN_WRONG (-3015)
#define PELTO_E_PIN_LOCKED (-3016)
#define PELTO_E_NO_SIGNING_KEY_USAGE (-3017) /* certificate not for signatures */
#define PELTO_E_INPUT_OPEN (-3020)         /* input cannot be opened or read */
#define PELTO_E_OUTPUT_WRITE (-3021)       /* output cannot be written */
#define PELTO_E_SAME_FILE (-3022)          /* input and output are one file */
#define PELTO_E_FORMAT (-3023)             /* input is not of the expected kind */
#define PELTO_E_DAMAGED (-3024)            /* input is damaged beyond reading */
#define PELTO_E_BUFFER_TOO_SMALL (-3025)   /* result larger than the caller's buffer */
#define PELTO_E_TOO_LARGE (-3026)          /* input larger than allowed */
#define PELTO_E_ENCRYPTED (-3027)          /* PDF is encrypted: opens only with a password */
#define PELTO_E_DAMAGED_SIGNED (-3028)     /* PDF needs a repair that would break its signatures */
#define PELTO_E_OBJECT_LIMIT (-3029)       /* PDF object numbers leave no room for an update */
#define PELTO_E_UNSUPPORTED_DIGEST (-3030)
#define PELTO_E_SIGN_FAILED (-3031)        /* the key refused to sign */
#define PELTO_E_INDEX_RANGE (-3032)        /* signature / page index out of range */
#define PELTO_E_IMAGE (-3033)              /* image cannot be read or converted */
#define PELTO_E_SIGNATURE_SPACE (-3034)    /* signature larger than the room reserved in the PDF */
#define PELTO_E_CERTIFIED (-3035)          /* the PDF's certification forbids the change */
#define PELTO_E_PERMISSIONS (-3036)        /* the encrypted PDF's permissions forbid the change */
#define PELTO_E_TSA_URL (-3040)            /* time-stamp address unusable */
#define PELTO_E_TSA_CONNECT (-3041)        /* TSA cannot be reached / time-out */
#define PELTO_E_TSA_HTTP (-3042)           /* TSA answered with an HTTP error */
#define PELTO_E_TSA_REJECTED (-3043)       /* TSA reply status not granted */
#define PELTO_E_TSA_REPLY (-3044)          /* TSA reply malformed or not matching */
#define PELTO_E_SIG_INVALID (-3050)        /* signature value or digest wrong */
#define PELTO_E_SIG_NONE (-3051)           /* no signature found */
#define PELTO_E_SIG_MODIFIED (-3052)       /* document changed after signing */
#define PELTO_E_CHAIN (-3053)              /* no chain to a trust anchor */
#define PELTO_E_CERT_EXPIRED (-3054)       /* a certificate outside its validity */
#define PELTO_E_CERT_REVOKED (-3055)
#define PELTO_E_REVOCATION_UNKNOWN (-3056) /* revocation status cannot be had */
#define PELTO_E_CONTENT_MISMATCH (-3057)   /* signed content differs from the document */
#define PELTO_E_SIGNER_CERT_MISSING (-3058) /* the signature lacks its signer's certificate */
#define PELTO_E_TIMESTAMP_INVALID (-3059)  /* a signature time stamp does not hold */
#define PELTO_E_NO_READER (-3060)          /* no reader with that index */
#define PELTO_E_NO_TOKEN (-3061)           /* no card in the reader */
#define PELTO_E_PKCS11 (-3062)             /* PKCS#11 module failure */

/* Check results: bits the library sets in a check's status (a non-zero
 * status means invalid unless it is exactly one of the warnings). */
#define PELTO_CHECK_OCSP_UNUSABLE 0x80000800u /* with the sentence below */
#define PELTO_CHECK_WARN_REVOCATION 0x80040000u
#define PELTO_CHECK_WARN_QUALIFICATION 0x80080000u
#define PELTO_CHECK_OCSP_SENTENCE "      Keine korrekte Antwort des OCSP Servers."
/* The whole description of a valid signature (UTF-8). */
#define PELTO_CHECK_VALID_SENTENCE "Unterschrift ist g\xc3\xbcltig."

/* Check object bits and methods (passed through by the layer). */
#define PELTO_CHECK_OBJECT_REVOCATION 0x10
#define PELTO_CHECK_METHOD_PLAIN 1
#define PELTO_CHECK_METHOD_CRL 2
#define PELTO_CHECK_METHOD_OCSP 8
#define PELTO_MODEL_SHELL 0
#define PELTO_MODEL_CHAIN 1

/* ------------------------------------------------------------------------ */
/* Main library: certificates of the store                                   */
/* ------------------------------------------------------------------------ */
/* Store certificates are addressed by index 0 .. GetNumCert()-1 in the one
 * sorted order of the store folder.
 * Field keys (GetCertField, GetCertFieldX509, GetSignatureCertField,
 * GetTsrCertField): "DISPLAYNAME" (the alias of the store's .crt, else the
 * subject CN), "USER" and "ISSUER" (a DN as "CN=..., O=..., C=DE", most
 * specific first, with the keys E, L, S, CN, C, OU, O and OpenSSL's short
 * names for other attributes; a value holding '=' (so also any ", X="),
 * beginning with '"', beginning or ending with white space or ending with ','
 * is in double quotes, inside which \" stands for '"' and \\ for '\'),
 * "VALIDFROM" and "VALIDUNTIL" ("YYYY.MM.DD hh:mm:ss", local time),
 * "SERIALNUMBER" (upper-case hex of the serial's bytes), "FINGERPRINT" (SHA-1
 * as upper-case hex pairs separated by blanks), "KEYUSAGE" (decimal: the first
 * keyUsage byte in bits 0-7, decipherOnly as 0x100; 0 without the
 * extension), and for signatures "HASHALGO" (dotted OID of the digest). */

/* Number of store certificates; negative on failure. */
PELTOAPI_EXPORT int GetNumCert(void);
/* One field of store certificate `index` into buf (PELTO_CERTFIELD_CAPACITY);
 * *len = its length. Returns 0 or a code (an unknown key writes "" and
 * returns PELTO_E_INVALID_ARGUMENT). */
PELTOAPI_EXPORT int GetCertField(int index, const char* key, char* buf, int* len);
/* A description of where the key lives; owned by the library, never freed. */
PELTOAPI_EXPORT const char* GetCspName(int index);
/* Number of extensions of a DER certificate; negative on failure. */
PELTOAPI_EXPORT int CERT_getExtensionNum(const unsigned char* der, int len);
/* Dotted OID of extension n (from 0) of a DER certificate, or NULL. The text
 * is owned by the library and valid until the library is unloaded. */
PELTOAPI_EXPORT const char* CERT_getExtensionOID(const unsigned char* der, int len, int n);
/* Never called by the layer: the keyUsage value of store certificate index
 * as with "KEYUSAGE", negative on failure. */
PELTOAPI_EXPORT int GetCertKeyUsage(int index);

/* ------------------------------------------------------------------------ */
/* Main library: sessions                                                    */
/* ------------------------------------------------------------------------ */
/* The store never prompts: a key is unlocked with its protected PIN file, or
 * its PKCS#12 has no password. hashAlgo is a PELTO_HASH_* number (0-4); the
 * signing calls' own digest number wins. */
PELTOAPI_EXPORT PELTO_SESSION OpenSignSessionWithPINEx(int index, int hashAlgo);
PELTOAPI_EXPORT PELTO_SESSION OpenSignSessionEx(int index, int hashAlgo, void* reserved);
/* Closes a session of this library (a store session). A card session is
 * closed only by CloseSignSessionSSL: its handle, NULL and any other value
 * give PELTO_E_NO_SESSION and close nothing. */
PELTOAPI_EXPORT int CloseSignSession(PELTO_SESSION session);
/* Never called by the layer: as OpenSignSessionWithPINEx with SHA-256; the
 * PIN of the second is ignored (the store never takes a PIN). */
PELTOAPI_EXPORT PELTO_SESSION OpenSignSession(int index);
PELTOAPI_EXPORT PELTO_SESSION OpenSignSessionWithPIN(int index, const char* pin);

/* ------------------------------------------------------------------------ */
/* Main library: signing (store certificates)                                */
/* ------------------------------------------------------------------------ */
/* `in` and `out` are paths; 0 means `out` was written completely. `signer` is
 * the certificate's display name and becomes the PDF signature's /Name;
 * reason and location may be empty. hash is a PELTO_HASH_* number (0-4). */

/* Invisible PDF signature (PAdES, incremental update). */
PELTOAPI_EXPORT int SignPDFDocument2008(const char* in, const char* out, int index,
                                        const char* reason, const char* location,
                                        const char* signer, void* reserved,
                                        PELTO_SESSION session, int hash);
/* Visible PDF signature. bgPresent 1 with bgImage naming a JPEG or PNG file
 * (at most PELTO_BACKGROUND_PATH_MAX characters; an empty path means no
 * image) fills the field's background (JPEG passed through, PNG decoded with
 * its transparency as a soft mask); recs/nrecs are the further elements
 * (recs may be NULL when nrecs is 0). showLayer has no effect. page: 0 the
 * first, n - 1 the n-th, -1 the last page. PELTO_E_FIELD_PLACEMENT when the
 * page does not exist or the field does not fit on it, PELTO_E_IMAGE when
 * the background cannot be read or is no JPEG or PNG; nothing is written
 * then. Fonts and images go into the appearance's own resources, so a
 * further signature only adds objects. */
PELTOAPI_EXPORT int SignPDFDocumentVisible2008(const char* in, const char* out, int page,
                                               int anchor, int x, int y, int width, int height,
                                               int index, void* reserved1, const char* reason,
                                               const char* location, const char* signer,
                                               void* reserved2, PELTO_SESSION session,
                                               int showLayer, int bgPresent, const char* bgImage,
                                               const PeltoFormFieldRecord* recs, int nrecs,
                                               int hash);
/* TIFF: one CMS signature per page (IFD), in a private tag. */
PELTOAPI_EXPORT int SignTIFFDocument(const char* in, const char* out, int index,
                                     void* reserved, PELTO_SESSION session, int hash);
/* Enveloping CMS (.p7m). */
PELTOAPI_EXPORT int SignDocumentEnveloped2008(const char* in, const char* out, int index,
                                              PELTO_SESSION session, int hash);
/* Detached CMS (.p7s), DER. */
PELTOAPI_EXPORT int SignDocumentDetached2008(const char* in, const char* out, int index,
                                             PELTO_SESSION session, int hash);
/* Detached CMS with SHA-256 in a session of its own. */
PELTOAPI_EXPORT int SignDocumentDetached(const char* in, const char* out, int index,
                                         void* reserved);
/* Enveloping CMS with SHA-256. */
PELTOAPI_EXPORT int SignDocumentEnveloped(const char* in, const char* out, int index,
                                          PELTO_SESSION session);
/* Not built: SignPDFDocument, SignPDFDocumentVisible and SignPDF_TimeStamp
 * answer PELTO_E_NOT_SUPPORTED and write nothing (a pending time-stamp
 * address of setTsServerUrl is used up). The layer never calls them: its PDF
 * signatures go through SignPDFDocument2008 and its kin. */
PELTOAPI_EXPORT int SignPDFDocument(const char* in, const char* out, int index,
                                    const char* reason, const char* location,
                                    const char* signer, PELTO_SESSION session);
PELTOAPI_EXPORT int SignPDFDocumentVisible(const char* in, const char* out, int page, int anchor,
                                           int x, int y, int width, int height, int index,
                                           const char* reason, const char* location,
                                           const char* signer, PELTO_SESSION session);
PELTOAPI_EXPORT int SignPDF_TimeStamp(const char* in, const char* out, int index,
                                      const char* reason, const char* location,
                                      const char* signer, PELTO_SESSION session,
                                      const char* url);

/* The time-stamp address for the next signing call on the calling thread:
 * that call (and only that one; PDF, PKCS#7 or TIFF) adds an RFC 3161
 * signature time stamp from this TSA, as the unsigned attribute
 * id-aa-timeStampToken over its signature value (PDF: PAdES-B-T; a token
 * too large for /Contents is PELTO_E_SIGNATURE_SPACE). The call takes the
 * address at its start, whatever its outcome. A TSA failure fails the call
 * with its PELTO_E_TSA_* code and no output. NULL or "" clears the address.
 * Returns 0, or PELTO_E_TSA_URL for an address that is not http(s), which
 * clears it as well. */
PELTOAPI_EXPORT int setTsServerUrl(const char* url);
/* Never called by the layer: the pending address of the calling thread into
 * buf (capacity `size`); 0 or PELTO_E_BUFFER_TOO_SMALL. */
PELTOAPI_EXPORT int getTsServerUrl(char* buf, int size);

/* TIF, TIFF, JPEG or PNG image (by content) into a new PDF, one page per
 * image page, each the image's size at its resolution (72 dpi when it gives
 * none). The input is opened once and read through that descriptor.
 * PELTO_E_INPUT_OPEN when `in` cannot be opened, PELTO_E_SAME_FILE when
 * `out` is `in` (also through links), PELTO_E_IMAGE for an image that cannot
 * be read, a page of more than 100 million pixels, 256 MiB of samples or
 * 14400 points a side, a TIFF of more than 10000 pages, a file whose
 * pages together have more pixels to decode than [Image] MaxPixels of
 * peltoapi.conf allows (PELTO_E_CONFIG when that file cannot be read), or a
 * TIFF whose G4 pages copied as stored would add up to more than the file;
 * nothing is left at `out` then. */
PELTOAPI_EXPORT int Image2Pdf(const char* in, const char* out);
/* Adds one read-only form field per record to the PDF at `in`, in place (one
 * incremental update, the file replaced atomically; earlier signatures stay
 * intact). The fields lie inside the box of anchor, x, y, width and height
 * on each record's page, at the record's x, y, width and height from the
 * box's lower left corner; each is named by its record's name (made unique
 * in the form; "Field1" and on when empty). A PELTO_FIELD_ELEMENT record
 * becomes a text field showing its content, a PELTO_FIELD_BACKGROUND record
 * a push button showing the JPEG or PNG file its content names.
 * PELTO_E_FIELD_PLACEMENT when a page does not exist or the box or a field
 * does not lie on its page, PELTO_E_IMAGE for an image that cannot be read;
 * the file is unchanged then. */
PELTOAPI_EXPORT int AddFormFields(const char* in, const PeltoFormFieldRecord* recs, int nrecs,
                                  int anchor, int x, int y, int width, int height);

/* ------------------------------------------------------------------------ */
/* Main library: time stamps                                                 */
/* ------------------------------------------------------------------------ */
/* RFC 3161 over HTTP: digests `data` (len <= PELTO_TSR_MAX_DATA) with hash,
 * sends a TimeStampReq to url and writes the DER TimeStampResp as received
 * into reply (capacity PELTO_TSR_REPLY_CAPACITY) and its length into
 * *replyLen. A larger reply is a failure (PELTO_E_BUFFER_TOO_SMALL); nothing
 * beyond the capacity is written. */
PELTOAPI_EXPORT int GetTimestampRFC3161(const unsigned char* data, int len, const char* url,
                                        int hash, unsigned char* reply, int* replyLen);
/* The same for a digest made by the caller. hash 0-4 as above; 5 (MD5) is
 * refused; any other number is taken from the digest's length (32: SHA-256). */
PELTOAPI_EXPORT int GetTimestampRFC3161FromHash(const unsigned char* digest, int dlen,
                                                const char* url, int hash,
                                                unsigned char* reply, int* replyLen);
/* Two-step PDF time stamp: GetPDFSignature prepares the update of `in` for
 * the texts and date, signs it and writes the signature value (DER CMS
 * without the trust anchor, self-delimiting, zero-padded) into sig of
 * sigSize bytes (PELTO_E_SIGNATURE_SPACE when it does not fit) and the
 * digest (with hash) of its signature value, to be time-stamped, into digest
 * (PELTO_DIGEST_CAPACITY, zero-padded); date is the /M value
 * "D:YYYYMMDDhhmmss+hh'mm'" (or "...Z"), anything else PELTO_E_INVALID_ARGUMENT.
 * MergeTimestamp prepares the same update again and writes `out` = `in`
 * signed with that value and the TimeStampToken (token, tokenLen) as its
 * signature time stamp. It refuses a value that is not of certificate
 * `index` or not of this document, texts and date (PELTO_E_SIG_INVALID) and
 * a token whose signature does not hold or whose imprint is not the digest
 * of the value's signature (PELTO_E_TSA_REPLY); nothing is written then. A
 * document that could only be signed on a rewrite is refused by both. */
PELTOAPI_EXPORT int GetPDFSignature(const char* in, int index, const char* reason,
                                    const char* location, const char* signer, const char* date,
                                    unsigned char* sig, int sigSize, unsigned char* digest,
                                    int hash);
PELTOAPI_EXPORT int MergeTimestamp(const char* in, const char* out, int index,
                                   const char* reason, const char* location, const char* signer,
                                   const char* date, const unsigned char* sig, int sigSize,
                                   const unsigned char* token, int tokenLen);
/* Not built: answers PELTO_E_NOT_SUPPORTED with *len = 0. (It would give
 * the digest `in` is signed with next.) Never called by the layer. */
PELTOAPI_EXPORT int GetNewPDFHashValue(const char* in, int hash, unsigned char* digest, int* len);

/* ------------------------------------------------------------------------ */
/* Main library: checks and reading signatures                               */
/* ------------------------------------------------------------------------ */
/* Every check returns its status and writes a description into desc
 * (PELTO_DESCRIPTION_CAPACITY): for a failure "<code>: <German text>", for a
 * success the plain sentence. object: bits, 0x10 = check the signer's
 * revocation; method: 1 plain, 2 CRL, 8 OCSP; model: 0 shell, 1 chain; url:
 * NULL or "" for the responder named in the certificate, else the OCSP
 * responder to ask. */

/* Detached CMS over `file`, enveloping CMS whose content must equal `file`,
 * or an RFC 3161 reply / token whose imprint must be `file`'s digest:
 * recognised by the content of sigFile. */
PELTOAPI_EXPORT int CheckDetachedSignatureExt(const char* file, const char* sigFile, int object,
                                              int method, const char* url, char* desc,
                                              int model);
PELTOAPI_EXPORT int CheckEnvelopedSignatureExt(const char* file, int object, int method,
                                               const char* url, char* desc, int model);
PELTOAPI_EXPORT int CheckTsrExt(const char* file, const char* replyFile, int object, int method,
                                const char* url, char* desc, int model);
/* PDF signature n (0-based, in signing order); n out of range is
 * PELTO_E_INDEX_RANGE. */
PELTOAPI_EXPORT int CheckSignatureExt(const char* file, int n, int object, int method,
                                      const char* url, char* desc, int model);
PELTOAPI_EXPORT int CheckTiffSignature(const char* file, int n, int object, int method,
                                       const char* url, char* desc, int model);
/* Never called by the layer: plain checks (object 0x0F, method 1, model 0). */
PELTOAPI_EXPORT int CheckDetachedSignature(const char* file, const char* sigFile, char* desc);
PELTOAPI_EXPORT int CheckSignature(const char* file, int n, char* desc);
/* 0 when every signature of the PDF is valid, else the first failure's code. */
PELTOAPI_EXPORT int CheckSignatures(const char* file, char* desc);

/* Counts; negative on failure. */
PELTOAPI_EXPORT int GetNumSignature(const char* file);
PELTOAPI_EXPORT int GetTiffSignatureCount(const char* file);
/* PELTO_E_TIFF_NOT_TIFF / PELTO_E_TIFF_OPEN on failure. */
PELTOAPI_EXPORT int GetTiffPageCount(const char* file);

/* PDF signature n: "NAME", "REASON", "LOCATION", "DATE" (the /M date as
 * "D:YYYYMMDDHHmmSS+hh'mm'"), into buf (PELTO_SIGFIELD_CAPACITY). */
PELTOAPI_EXPORT int GetSignatureField(const char* file, int n, const char* key, char* buf,
                                      int* len);
/* A field of the signer's certificate (keys as above, plus "HASHALGO"): of
 * the CMS or time-stamp file `file` with n = -1, or of signature n of a PDF
 * or TIFF. buf: PELTO_SIGFIELD_CAPACITY. */
PELTOAPI_EXPORT int GetSignatureCertField(const char* file, int n, const char* key, char* buf,
                                          int* len);
/* The same for the TSA's certificate of a time-stamp reply (n = -1). */
PELTOAPI_EXPORT int GetTsrCertField(const char* replyFile, int n, const char* key, char* buf,
                                    int* len);
/* Not built: DeleteSignature, GetSignaturePKCS7, GetSignatureBlob and
 * GetPKCS7Size answer PELTO_E_NOT_SUPPORTED (the copying ones with *len =
 * 0) and touch no file. Never called by the layer. */
PELTOAPI_EXPORT int DeleteSignature(const char* in, const char* out, int n);
PELTOAPI_EXPORT int GetSignaturePKCS7(const char* file, int n, unsigned char* buf, int* len);
PELTOAPI_EXPORT int GetSignatureBlob(const char* file, int n, unsigned char* buf, int* len);
PELTOAPI_EXPORT int GetPKCS7Size(const char* file, int n);
/* Not built: answers PELTO_E_NOT_SUPPORTED; the time-out of CRL downloads
 * is [Network] Timeout of peltoapi.conf. Never called by the layer. */
PELTOAPI_EXPORT int CRL_SetTimeOut(int seconds);

/* ------------------------------------------------------------------------ */
/* Main library: file helpers                                                */
/* ------------------------------------------------------------------------ */
/* 0 when the file is an enveloping CMS / a time-stamp reply or token. */
PELTOAPI_EXPORT int PKCS7_isPkcs7mFile(const char* file);
PELTOAPI_EXPORT int PKCS7_isTimestampFile(const char* file);
/* 0 when data (len bytes, DER, BER or PEM) holds a CMS SignedData with its
 * content inside and the signature of every signer holds over that content
 * (signature value, signed attributes, message digest); whether the signers
 * are trusted is not asked. Otherwise PELTO_E_FORMAT (no such CMS),
 * PELTO_E_SIG_NONE (no signer) or PELTO_E_SIG_INVALID. */
PELTOAPI_EXPORT int PKCS7_Verify(const unsigned char* data, int len);
/* The id-data content carried inside the CMS SignedData in data (size
 * bytes, DER, BER or PEM). content NULL: *contentLen = its length. Otherwise
 * *contentLen is the capacity of content on input and the content's length
 * on output; a content longer than the capacity is PELTO_E_BUFFER_TOO_SMALL
 * and nothing is written into content. The content is never longer than
 * size. Anything but such a CMS (a detached signature included) is
 * PELTO_E_FORMAT with *contentLen = 0. */
PELTOAPI_EXPORT int PKCS7_GetData(const unsigned char* data, int size, unsigned char* content,
                                  int* contentLen);
/* Embeds `file` into the PDF `pdf`, in place (incremental update, replaced
 * atomically). */
PELTOAPI_EXPORT int AttachFileToPDF(const char* pdf, const char* file, void* reserved);
/* Not built: answers PELTO_E_NOT_SUPPORTED with *count = 0 (finding where
 * a text stands in a PDF needs a text extractor this library has not). */
PELTOAPI_EXPORT int SearchSigPos_PDFDocument(const char* file, int* count, PeltoSigPosStruct* pos,
                                             const char* text);
/* The version text into buf (PELTO_VERSION_CAPACITY); returns buf. */
PELTOAPI_EXPORT char* GetPeltoAPIVersion(char* buf);
/* Never called by the layer: bits of what this build can do
 * (PELTO_FEATURE_*). */
PELTOAPI_EXPORT int GetAPIFeatures(void);
#define PELTO_FEATURE_PDF 0x01
#define PELTO_FEATURE_TIFF 0x02
#define PELTO_FEATURE_CMS 0x04
#define PELTO_FEATURE_TSP 0x08
#define PELTO_FEATURE_PKCS11 0x10

/* ------------------------------------------------------------------------ */
/* Reader-side library: readers and card certificates                        */
/* ------------------------------------------------------------------------ */
/* Readers are the slots of the configured PKCS#11 module, in a stable order;
 * their index is their position in it. */
PELTOAPI_EXPORT int GetNumReadersSSL(void);
/* Library-owned text, valid until the library is unloaded; NULL when there
 * is no such reader. */
PELTOAPI_EXPORT const char* GetReaderNameSSL(int reader);
PELTOAPI_EXPORT int GetMaxReadersSSL(void);
PELTOAPI_EXPORT int GetNumCertSSL(int reader);
/* Certificate `index` on the card in `reader`: a handle (release it with
 * FreeCertX509) or NULL; id receives the hex CKA_ID (at most 259 characters,
 * capacity PELTO_CARD_CERTID_CAPACITY). */
PELTOAPI_EXPORT void* GetCertX509(int reader, int index, char* id);
/* A field of a card certificate (keys as for GetCertField) into buf
 * (PELTO_SSL_CERTFIELD_CAPACITY). */
PELTOAPI_EXPORT int GetCertFieldX509(void* cert, const char* key, char* buf, int* len);
PELTOAPI_EXPORT void FreeCertX509(void* cert);
/* An independent handle of the same certificate; NULL for NULL. */
PELTOAPI_EXPORT void* GetCertX509Dup(void* cert);
/* DER of the handle's certificate: owned by the handle, valid while it
 * lives; 0 / NULL when there is none. */
PELTOAPI_EXPORT int GetCertX509RawLength(void* cert);
PELTOAPI_EXPORT const unsigned char* GetCertX509Raw(void* cert);
/* Not built: GetCertFieldSSL and GetCertInfoSSL answer
 * PELTO_E_NOT_SUPPORTED with an empty buf; a card certificate's fields come
 * through GetCertX509 and GetCertFieldX509. Never called by the layer. */
PELTOAPI_EXPORT int GetCertFieldSSL(int reader, int index, const char* key, char* buf, int* len);
PELTOAPI_EXPORT int GetCertInfoSSL(int reader, int index, char* buf, int size);

/* ------------------------------------------------------------------------ */
/* Reader-side library: sessions, signing and time stamps (card)             */
/* ------------------------------------------------------------------------ */
/* Opens a session on certificate (reader, slot = index it was read with,
 * certId). pin NULL: the reader's PIN pad (protected authentication path). */
PELTOAPI_EXPORT PELTO_SESSION OpenSignSessionWithPINSSL(int reader, int slot, const char* certId,
                                                        void* reserved1, void* reserved2,
                                                        const char* pin);
PELTOAPI_EXPORT PELTO_SESSION OpenSignSessionSSL(int reader, int slot, const char* certId,
                                                 void* reserved1, void* reserved2,
                                                 const char* pin);
/* Closes a card session (and no other session of its token: the token
 * logs the station out when its last session closes). A store session's
 * handle, NULL and any other value give PELTO_E_NO_SESSION and close
 * nothing. */
PELTOAPI_EXPORT int CloseSignSessionSSL(PELTO_SESSION session);

/* As their store counterparts, with the card certificate's handle in place
 * of the index. -24 when the token or the reader is gone. */
PELTOAPI_EXPORT int SignPDFDocumentSSL2008(const char* in, const char* out, const char* reason,
                                           const char* location, const char* signer,
                                           void* reserved, void* cert, PELTO_SESSION session,
                                           int hash);
PELTOAPI_EXPORT int SignPDFDocumentVisibleSSL2008(const char* in, const char* out, int page,
                                                  int anchor, int x, int y, int width, int height,
                                                  void* reserved1, const char* reason,
                                                  const char* location, const char* signer,
                                                  void* reserved2, void* cert,
                                                  PELTO_SESSION session, int showLayer,
                                                  int bgPresent, const char* bgImage,
                                                  const PeltoFormFieldRecord* recs, int nrecs,
                                                  int hash);
PELTOAPI_EXPORT int SignTIFFDocumentSSL(const char* in, const char* out, void* reserved,
                                        void* cert, PELTO_SESSION session, int hash);
PELTOAPI_EXPORT int SignDocumentEnvelopedSSL2008(const char* in, const char* out, void* cert,
                                                 PELTO_SESSION session, int hash);
PELTOAPI_EXPORT int SignDocumentDetachedSSL2008(const char* in, const char* out, void* cert,
                                                PELTO_SESSION session, int hash);
/* Never called by the layer: SHA-256 variants without visible layout. */
PELTOAPI_EXPORT int SignDocumentDetachedSSL(const char* in, const char* out, void* cert,
                                            PELTO_SESSION session);
PELTOAPI_EXPORT int SignDocumentEnvelopedSSL(const char* in, const char* out, void* cert,
                                             PELTO_SESSION session);
PELTOAPI_EXPORT int SignPDFDocumentSSL(const char* in, const char* out, const char* reason,
                                       const char* location, const char* signer, void* cert,
                                       PELTO_SESSION session);
PELTOAPI_EXPORT int SignPDFDocumentVisibleSSL(const char* in, const char* out, int page,
                                              int anchor, int x, int y, int width, int height,
                                              const char* reason, const char* location,
                                              const char* signer, void* cert,
                                              PELTO_SESSION session);

PELTOAPI_EXPORT int setTsServerUrlSSL(const char* url);
PELTOAPI_EXPORT int getTsServerUrlSSL(char* buf, int size);
/* As GetTimestampRFC3161; uses no key and never returns -24. */
PELTOAPI_EXPORT int GetTimestampRFC3161SSL(const unsigned char* data, int len, const char* url,
                                           int hash, unsigned char* reply, int* replyLen);
PELTOAPI_EXPORT int GetPDFSignatureSSL(const char* in, void* cert, PELTO_SESSION session,
                                       const char* reason, const char* location,
                                       const char* signer, const char* date, unsigned char* sig,
                                       int sigSize, unsigned char* digest, int hash);
PELTOAPI_EXPORT int MergeTimestampSSL(const char* in, const char* out, void* cert,
                                      PELTO_SESSION session, const char* reason,
                                      const char* location, const char* signer, const char* date,
                                      const unsigned char* sig, int sigSize,
                                      const unsigned char* token, int tokenLen);

/* ------------------------------------------------------------------------ */
/* Reader-side library: card functions                                       */
/* ------------------------------------------------------------------------ */
/* 1 exactly when the reader has a PIN pad, else 0. */
PELTOAPI_EXPORT int SC_GetReaderPINPADSupport(int reader);
/* Card type; PELTO_CARD_TCOS3 for a TCOS 3.0 card. */
PELTOAPI_EXPORT int SC_GetCardType(int reader);
#define PELTO_CARD_UNKNOWN 0
#define PELTO_CARD_PKCS11 1
#define PELTO_CARD_TCOS3 11
/* Changes the user PIN from oldPin to newPin; 0 on success. */
PELTOAPI_EXPORT int SC_ChangePIN(int reader, const char* oldPin, const char* newPin);
/* Not built: always 0, whatever the arguments; no card is asked and no PIN
 * used. (SC_PermanentLogin would keep the card logged on, `second` 0 the
 * first PIN, 1 the signature PIN; SC_CheckPermanentLogin would tell it.) */
PELTOAPI_EXPORT int SC_PermanentLogin(int reader, int second, int on, const char* pin);
PELTOAPI_EXPORT int SC_CheckPermanentLogin(int reader, int second);
/* Not built: answers PELTO_E_NOT_SUPPORTED. */
PELTOAPI_EXPORT int SC_GetNumSlots(int reader);
/* Not built: always 0; no card is asked. (They would write and look for the
 * interface-device public key of a TCOS card.) */
PELTOAPI_EXPORT int SC_WriteTCOSIFDPubkey(int reader);
PELTOAPI_EXPORT int SC_CheckTCOSIFDPubkey(int reader);
/* Not built: answer PELTO_E_NOT_SUPPORTED with *obj = NULL and *len = 0.
 * SC_FreeTCOSCardObject does nothing. */
PELTOAPI_EXPORT int SC_ReadTCOSCardCert(int reader, void** obj, int* len);
PELTOAPI_EXPORT int SC_ReadTCOSCardPubkey(int reader, void** obj, int* len);
PELTOAPI_EXPORT void SC_FreeTCOSCardObject(void* obj);
/* Not built: answer PELTO_E_NOT_SUPPORTED. (They would give the password
 * status of a TCOS card's PIN.) */
PELTOAPI_EXPORT int SC_CheckTCOSStausPW(int reader, int second);
PELTOAPI_EXPORT int SC_CheckTCOSStausSigPW(int reader, int second);
/* Not built: answer PELTO_E_NOT_SUPPORTED; no PIN is set. (They would set a
 * TCOS card's first PIN from its transport PIN.) */
PELTOAPI_EXPORT int SC_InitTCOSCard(int reader, const char* transportPin, const char* newPin);
PELTOAPI_EXPORT int SC_InitTCOSCardSig(int reader, const char* transportPin, const char* newPin);
/* Never called by anyone: answers PELTO_E_NOT_SUPPORTED. */
PELTOAPI_EXPORT int SC_Tmp(void);
/* The reader-side library's own log file and level (0 off .. 9 all). PINs
 * are never logged. Non-zero on success. */
PELTOAPI_EXPORT int InitLogging(const char* file, int level);

/* ------------------------------------------------------------------------ */
/* The export lists, in binding order                                        */
/* ------------------------------------------------------------------------ */
#define PELTOAPI_MAIN_ENTRIES(X) \
    X(GetAPIFeatures) X(OpenSignSession) X(OpenSignSessionWithPIN) X(OpenSignSessionWithPINEx) \
    X(OpenSignSessionEx) X(CloseSignSession) X(SignPDFDocument) X(SignDocumentDetached) \
    X(SignPDFDocumentVisible) X(SignPDFDocumentVisible2008) X(SignDocumentDetached2008) \
    X(SignPDFDocument2008) X(SignDocumentEnveloped2008) X(SignTIFFDocument) \
    X(GetTiffSignatureCount) X(CheckTiffSignature) X(GetTiffPageCount) \
    X(SearchSigPos_PDFDocument) X(SignDocumentEnveloped) X(GetPeltoAPIVersion) \
    X(GetNumSignature) X(GetNumCert) X(GetCertField) X(GetSignatureField) \
    X(CheckDetachedSignature) X(CheckSignature) X(CheckSignatures) X(DeleteSignature) \
    X(Image2Pdf) X(GetCertKeyUsage) X(GetSignatureCertField) X(GetTsrCertField) \
    X(GetSignaturePKCS7) X(GetSignatureBlob) X(AttachFileToPDF) X(GetNewPDFHashValue) \
    X(GetPKCS7Size) X(SignPDF_TimeStamp) X(AddFormFields) X(GetPDFSignature) \
    X(MergeTimestamp) X(CheckSignatureExt) X(CheckDetachedSignatureExt) \
    X(CheckEnvelopedSignatureExt) X(CheckTsrExt) X(CERT_getExtensionOID) \
    X(CERT_getExtensionNum) X(PKCS7_isPkcs7mFile) X(PKCS7_GetData) X(GetCspName) \
    X(PKCS7_isTimestampFile) X(PKCS7_Verify) X(setTsServerUrl) X(getTsServerUrl) \
    X(GetTimestampRFC3161) X(GetTimestampRFC3161FromHash) X(CRL_SetTimeOut)

#define PELTOAPI_SSL_ENTRIES(X) \
    X(GetCertFieldSSL) X(OpenSignSessionSSL) X(OpenSignSessionWithPINSSL) \
    X(CloseSignSessionSSL) X(GetNumCertSSL) X(GetCertInfoSSL) X(GetCertX509) \
    X(GetCertFieldX509) X(GetNumReadersSSL) X(GetReaderNameSSL) X(GetMaxReadersSSL) \
    X(SignDocumentDetachedSSL) X(SignDocumentEnvelopedSSL) X(SignTIFFDocumentSSL) \
    X(SignPDFDocumentSSL) X(SignPDFDocumentVisibleSSL) X(GetCertX509Raw) \
    X(GetCertX509RawLength) X(FreeCertX509) X(GetCertX509Dup) X(SC_GetReaderPINPADSupport) \
    X(SC_ChangePIN) X(SC_GetCardType) X(SC_PermanentLogin) X(SC_CheckPermanentLogin) \
    X(SC_GetNumSlots) X(SC_WriteTCOSIFDPubkey) X(SC_CheckTCOSIFDPubkey) \
    X(SC_ReadTCOSCardCert) X(SC_ReadTCOSCardPubkey) X(SC_FreeTCOSCardObject) \
    X(SC_CheckTCOSStausPW) X(SC_CheckTCOSStausSigPW) X(SC_InitTCOSCard) \
    X(SC_InitTCOSCardSig) X(GetPDFSignatureSSL) X(MergeTimestampSSL) \
    X(SignPDFDocumentVisibleSSL2008) X(SignDocumentDetachedSSL2008) \
    X(SignPDFDocumentSSL2008) X(SignDocumentEnvelopedSSL2008) X(SC_Tmp) \
    X(setTsServerUrlSSL) X(getTsServerUrlSSL) X(GetTimestampRFC3161SSL) X(InitLogging)

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* PELTOAPI_H */
