/* A main signing library that records the arguments of its signing calls
 * for the layer's tests; every other entry point answers "not supported". */
#include "fake_main.h"

#include <stdio.h>
#include <string.h>

/* Keeps one record of what the last recorded call received and answers with results a test has
   set. Recording entry points first run begin, which wipes the record but carries the scripted
   results and time-stamp data over, then store the arguments they have. A test sets result and
   tsResult through fake_last_call before the call and reads the fields after it. setTsServerUrl
   bypasses begin, so its data outlives the signing call that follows. The record is a plain static
   without locking, so calls must not overlap. */
#define EXPORT __attribute__((visibility("default")))

/* Static storage starts zeroed, so until a test sets other values the recorded calls and
   setTsServerUrl return 0. */
static FakeCall last;

/* Hands out the live record, not a copy. Writes through the pointer script later calls, and the
   next recorded call overwrites the strings, so a test that compares two calls must copy the
   first. */
EXPORT FakeCall* fake_last_call(void) { return &last; }

/* Stores "(null)" for NULL, which keeps a missing argument apart from an empty one. A long value
   is cut but still terminated: a reason of 300 characters leaves 255 in its 256-byte field. */
static void text(char* field, size_t size, const char* value)
{
    /* The value is an argument of "%s", not the format itself, so a percent sign in a path or
       reason is stored unchanged. */
    snprintf(field, size, "%s", value != NULL ? value : "(null)");
}

/* Must run before the caller stores anything, because it clears the record. Fields a function has
   no argument for then read 0 or empty: after a visible signature on page 3, a TIFF call leaves
   page at 0. */
static int begin(const char* function, const char* in, const char* out)
{
    /* The result is put back below and so is not used up by one call: a scripted error is returned
       by each later recorded call until the test changes it. */
    int result = last.result;
    int tsCalls = last.tsCalls;
    int tsResult = last.tsResult;
    char url[512];
    /* The length is that of url, so url here and tsUrl in the header, both 512 bytes, have to
       change together. */
    memcpy(url, last.tsUrl, sizeof url);
    memset(&last, 0, sizeof last);
    memcpy(last.tsUrl, url, sizeof url);
    last.tsCalls = tsCalls;
    last.tsResult = tsResult;
    last.result = result;
    /* The strings passed in must not point into the record, which is already wiped at this point. */
    text(last.function, sizeof last.function, function);
    text(last.in, sizeof last.in, in);
    text(last.out, sizeof last.out, out);
    return result;
}

/* Shared by the two PDF signing calls; it has to follow begin, or the wipe would erase the three
   texts. */
static void names(const char* reason, const char* location, const char* signer)
{
    text(last.reason, sizeof last.reason, reason);
    text(last.location, sizeof last.location, location);
    text(last.signer, sizeof last.signer, signer);
}

EXPORT int SignPDFDocument2008(const char* in, const char* out, int index, const char* reason, const char* location,
                               const char* signer, void* r, PELTO_SESSION session, int hash)
{
    int result = begin("SignPDFDocument2008", in, out);
    (void)r;
    last.index = index;
    names(reason, location, signer);
    /* Only the presence of a session is kept, as 0 or 1; the handle itself is neither stored nor
       used. */
    last.sessionGiven = session != NULL;
    last.hash = hash;
    return result;
}

/* The reserved-looking pointers r1 and r2 are dropped, so a test cannot see from the record what
   was passed for them. */
EXPORT int SignPDFDocumentVisible2008(const char* in, const char* out, int page, int anchor, int x, int y, int width,
                                      int height, int index, void* r1, const char* reason, const char* location,
                                      const char* signer, void* r2, PELTO_SESSION session, int showLayer,
                                      int bgPresent, const char* bgImage, const PeltoFormFieldRecord* recs, int nrecs,
                                      int hash)
{
    int result = begin("SignPDFDocumentVisible2008", in, out);
    (void)r1;
    (void)r2;
    last.page = page;
    last.anchor = anchor;
    last.x = x;
    last.y = y;
    last.width = width;
    last.height = height;
    last.index = index;
    names(reason, location, signer);
    last.sessionGiven = session != NULL;
    last.showLayer = showLayer;
    last.bgPresent = bgPresent;
    text(last.bgImage, sizeof last.bgImage, bgImage);
    /* Separates a NULL array from an empty one, which would both show nrecs as 0. */
    last.recsGiven = recs != NULL;
    /* Kept exactly as passed, even when negative or larger than the record can hold. */
    last.nrecs = nrecs;
    /* Stops at the 8 slots of recs: with nrecs 10 the first 8 records are copied while last.nrecs
       still says 10. Slots past the copied ones stay zeroed by begin. */
    for (int i = 0; recs != NULL && i < nrecs && i < 8; ++i) last.recs[i] = recs[i];
    last.hash = hash;
    return result;
}

/* There are no text arguments here, so reason, location and signer stay empty rather than
   "(null)". */
EXPORT int SignTIFFDocument(const char* in, const char* out, int index, void* r, PELTO_SESSION session, int hash)
{
    int result = begin("SignTIFFDocument", in, out);
    (void)r;
    last.index = index;
    last.sessionGiven = session != NULL;
    last.hash = hash;
    return result;
}

/* Fills the same fields as the detached variant below; only the function name in the record tells
   a test which of the two was called. */
EXPORT int SignDocumentEnveloped2008(const char* in, const char* out, int index, PELTO_SESSION session, int hash)
{
    int result = begin("SignDocumentEnveloped2008", in, out);
    last.index = index;
    last.sessionGiven = session != NULL;
    last.hash = hash;
    return result;
}

EXPORT int SignDocumentDetached2008(const char* in, const char* out, int index, PELTO_SESSION session, int hash)
{
    int result = begin("SignDocumentDetached2008", in, out);
    last.index = index;
    last.sessionGiven = session != NULL;
    last.hash = hash;
    return result;
}

/* Takes neither session nor hash, so sessionGiven and hash read 0 whatever the caller had in mind. */
EXPORT int SignDocumentDetached(const char* in, const char* out, int index, void* r)
{
    int result = begin("SignDocumentDetached", in, out);
    (void)r;
    last.index = index;
    return result;
}

/* Leaves the fields of the last signing call alone, and stores the address even when tsResult
   makes the call report a failure. */
EXPORT int setTsServerUrl(const char* url)
{
    text(last.tsUrl, sizeof last.tsUrl, url);
    /* begin preserves this counter and nothing here resets it, so a test compares it with an
       earlier value or zeroes it through fake_last_call. */
    ++last.tsCalls;
    return last.tsResult;
}

/* Changes a file without a separate output path; passing NULL to begin makes last.out read
   "(null)". */
EXPORT int AddFormFields(const char* in, const PeltoFormFieldRecord* recs, int nrecs, int anchor, int x, int y,
                         int width, int height)
{
    int result = begin("AddFormFields", in, NULL);
    last.recsGiven = recs != NULL;
    last.nrecs = nrecs;
    for (int i = 0; recs != NULL && i < nrecs && i < 8; ++i) last.recs[i] = recs[i];
    last.anchor = anchor;
    last.x = x;
    last.y = y;
    last.width = width;
    last.height = height;
    return result;
}

EXPORT int Image2Pdf(const char* in, const char* out) { return begin("Image2Pdf", in, out); }

/* "Enveloped" data is any data starting with "P7:"; the content is the rest. */
EXPORT int PKCS7_GetData(const unsigned char* data, int size, unsigned char* content, int* contentLen)
{
    /* The size test comes before memcmp so that input shorter than the prefix is not read past its
       end. */
    if (data == NULL || size < 3 || memcmp(data, "P7:", 3) != 0) return PELTO_E_FORMAT;
    /* With NULL content the call only reports the size: "P7:hello" with size 8 gives a length of
       5. */
    if (content != NULL) {
        /* On input *contentLen is the capacity of content, read only when there is a buffer. If it
           is too small, the caller's value stays as it was. */
        if (*contentLen < size - 3) return PELTO_E_BUFFER_TOO_SMALL;
        memcpy(content, data + 3, (size_t)(size - 3));
    }
    *contentLen = size - 3;
    return 0;
}

/* The caller's buffer must have room for PELTO_VERSION_CAPACITY bytes. The text differs from that
   of the scripted library, so it shows which one answered. */
EXPORT char* GetPeltoAPIVersion(char* buf)
{
    snprintf(buf, PELTO_VERSION_CAPACITY, "recording fake");
    return buf;
}

/* Zero is a valid count, not an error: the caller sees an empty list of certificates. */
EXPORT int GetNumCert(void) { return 0; }
EXPORT int CERT_getExtensionNum(const unsigned char* der, int len) { (void)der; (void)len; return 0; }
EXPORT const char* CERT_getExtensionOID(const unsigned char* der, int len, int n) { (void)der; (void)len; (void)n; return NULL; }
/* Answers any index with the same string literal, which the caller must neither change nor free. */
EXPORT const char* GetCspName(int index) { (void)index; return "fake store"; }
EXPORT int CloseSignSession(PELTO_SESSION session) { (void)session; return 0; }

/* Entry points the signing tests do not reach. */
EXPORT int fake_stub_GetAPIFeatures(void) __asm__("GetAPIFeatures");
/* The asm label on the declaration exports the stub under the library's name, while its C name
   stays different and cannot clash with a prototype in peltoapi.h. The label has to come before
   the definition. */
int fake_stub_GetAPIFeatures(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_OpenSignSession(void) __asm__("OpenSignSession");
int fake_stub_OpenSignSession(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_OpenSignSessionWithPIN(void) __asm__("OpenSignSessionWithPIN");
int fake_stub_OpenSignSessionWithPIN(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_OpenSignSessionWithPINEx(void) __asm__("OpenSignSessionWithPINEx");
int fake_stub_OpenSignSessionWithPINEx(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_OpenSignSessionEx(void) __asm__("OpenSignSessionEx");
int fake_stub_OpenSignSessionEx(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_SignPDFDocument(void) __asm__("SignPDFDocument");
/* Does not go through begin: if the layer calls this instead of the 2008 function, the record
   still shows the previous call. */
int fake_stub_SignPDFDocument(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_SignPDFDocumentVisible(void) __asm__("SignPDFDocumentVisible");
int fake_stub_SignPDFDocumentVisible(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetTiffSignatureCount(void) __asm__("GetTiffSignatureCount");
int fake_stub_GetTiffSignatureCount(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckTiffSignature(void) __asm__("CheckTiffSignature");
int fake_stub_CheckTiffSignature(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetTiffPageCount(void) __asm__("GetTiffPageCount");
int fake_stub_GetTiffPageCount(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_SearchSigPos_PDFDocument(void) __asm__("SearchSigPos_PDFDocument");
int fake_stub_SearchSigPos_PDFDocument(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_SignDocumentEnveloped(void) __asm__("SignDocumentEnveloped");
int fake_stub_SignDocumentEnveloped(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetNumSignature(void) __asm__("GetNumSignature");
int fake_stub_GetNumSignature(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetCertField(void) __asm__("GetCertField");
/* The stub has no parameters, so the caller's buffer and length keep whatever they held. */
int fake_stub_GetCertField(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetSignatureField(void) __asm__("GetSignatureField");
int fake_stub_GetSignatureField(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckDetachedSignature(void) __asm__("CheckDetachedSignature");
int fake_stub_CheckDetachedSignature(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckSignature(void) __asm__("CheckSignature");
int fake_stub_CheckSignature(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckSignatures(void) __asm__("CheckSignatures");
int fake_stub_CheckSignatures(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_DeleteSignature(void) __asm__("DeleteSignature");
int fake_stub_DeleteSignature(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetCertKeyUsage(void) __asm__("GetCertKeyUsage");
int fake_stub_GetCertKeyUsage(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetSignatureCertField(void) __asm__("GetSignatureCertField");
int fake_stub_GetSignatureCertField(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetTsrCertField(void) __asm__("GetTsrCertField");
int fake_stub_GetTsrCertField(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetSignaturePKCS7(void) __asm__("GetSignaturePKCS7");
int fake_stub_GetSignaturePKCS7(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetSignatureBlob(void) __asm__("GetSignatureBlob");
int fake_stub_GetSignatureBlob(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_AttachFileToPDF(void) __asm__("AttachFileToPDF");
int fake_stub_AttachFileToPDF(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetNewPDFHashValue(void) __asm__("GetNewPDFHashValue");
int fake_stub_GetNewPDFHashValue(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetPKCS7Size(void) __asm__("GetPKCS7Size");
int fake_stub_GetPKCS7Size(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_SignPDF_TimeStamp(void) __asm__("SignPDF_TimeStamp");
int fake_stub_SignPDF_TimeStamp(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetPDFSignature(void) __asm__("GetPDFSignature");
int fake_stub_GetPDFSignature(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_MergeTimestamp(void) __asm__("MergeTimestamp");
int fake_stub_MergeTimestamp(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckSignatureExt(void) __asm__("CheckSignatureExt");
int fake_stub_CheckSignatureExt(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckDetachedSignatureExt(void) __asm__("CheckDetachedSignatureExt");
int fake_stub_CheckDetachedSignatureExt(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckEnvelopedSignatureExt(void) __asm__("CheckEnvelopedSignatureExt");
int fake_stub_CheckEnvelopedSignatureExt(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CheckTsrExt(void) __asm__("CheckTsrExt");
int fake_stub_CheckTsrExt(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_PKCS7_isPkcs7mFile(void) __asm__("PKCS7_isPkcs7mFile");
int fake_stub_PKCS7_isPkcs7mFile(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_PKCS7_isTimestampFile(void) __asm__("PKCS7_isTimestampFile");
int fake_stub_PKCS7_isTimestampFile(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_PKCS7_Verify(void) __asm__("PKCS7_Verify");
int fake_stub_PKCS7_Verify(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_getTsServerUrl(void) __asm__("getTsServerUrl");
/* Does not give back the address stored by setTsServerUrl; a test reads that from tsUrl in the
   record. */
int fake_stub_getTsServerUrl(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetTimestampRFC3161(void) __asm__("GetTimestampRFC3161");
int fake_stub_GetTimestampRFC3161(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_GetTimestampRFC3161FromHash(void) __asm__("GetTimestampRFC3161FromHash");
int fake_stub_GetTimestampRFC3161FromHash(void) { return PELTO_E_NOT_SUPPORTED; }
EXPORT int fake_stub_CRL_SetTimeOut(void) __asm__("CRL_SetTimeOut");
int fake_stub_CRL_SetTimeOut(void) { return PELTO_E_NOT_SUPPORTED; }
