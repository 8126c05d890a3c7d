// Entry points of the reader-side library (libpeltoapissl.so). Those not
// implemented yet answer PELTO_E_NOT_SUPPORTED (or "no", where the caller
// reads the result as a yes/no or a count) and write empty outputs.

#include "EntryPoint.h"

#include "TsaAddress.h"

namespace {

int notSupported() noexcept { return PELTO_E_NOT_SUPPORTED; }

// The card signing calls are not built yet; each still takes the pending
// time-stamp address, which was meant for it and no later call.
int signingNotSupported() noexcept
{
    peltoapi::detail::takePendingTsa();
    return PELTO_E_NOT_SUPPORTED;
}

} // namespace

extern "C" {

// --- readers and card certificates ---------------------------------------------

int GetNumReadersSSL(void) { return 0; }
const char* GetReaderNameSSL(int) { return nullptr; }
int GetMaxReadersSSL(void) { return 0; }
int GetNumCertSSL(int) { return 0; }

void* GetCertX509(int, int, char* id)
{
    writeEmpty(id, nullptr);
    return nullptr;
}

int GetCertFieldX509(void*, const char*, char* buf, int* len)
{
    writeEmpty(buf, len);
    return notSupported();
}

void FreeCertX509(void*) {}
void* GetCertX509Dup(void*) { return nullptr; }
int GetCertX509RawLength(void*) { return 0; }
const unsigned char* GetCertX509Raw(void*) { return nullptr; }

int GetCertFieldSSL(int, int, const char*, char* buf, int* len)
{
    writeEmpty(buf, len);
    return notSupported();
}

int GetCertInfoSSL(int, int, char* buf, int size)
{
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return notSupported();
}

// --- sessions, signing and time stamps -----------------------------------------------

PELTO_SESSION OpenSignSessionWithPINSSL(int, int, const char*, void*, void*, const char*)
{
    return nullptr;
}

PELTO_SESSION OpenSignSessionSSL(int, int, const char*, void*, void*, const char*)
{
    return nullptr;
}

int CloseSignSessionSSL(PELTO_SESSION) { return PELTO_E_NO_SESSION; }

int SignPDFDocumentSSL2008(const char*, const char*, const char*, const char*, const char*, void*,
                           void*, PELTO_SESSION, int)
{
    return signingNotSupported();
}

int SignPDFDocumentVisibleSSL2008(const char*, const char*, int, int, int, int, int, int, void*,
                                  const char*, const char*, const char*, void*, void*,
                                  PELTO_SESSION, int, int, const char*,
                                  const PeltoFormFieldRecord*, int, int)
{
    return signingNotSupported();
}

int SignTIFFDocumentSSL(const char*, const char*, void*, void*, PELTO_SESSION, int)
{
    return signingNotSupported();
}

int SignDocumentEnvelopedSSL2008(const char*, const char*, void*, PELTO_SESSION, int)
{
    return signingNotSupported();
}

int SignDocumentDetachedSSL2008(const char*, const char*, void*, PELTO_SESSION, int)
{
    return signingNotSupported();
}

int SignDocumentDetachedSSL(const char*, const char*, void*, PELTO_SESSION) { return signingNotSupported(); }
int SignDocumentEnvelopedSSL(const char*, const char*, void*, PELTO_SESSION) { return signingNotSupported(); }

int SignPDFDocumentSSL(const char*, const char*, const char*, const char*, const char*, void*,
                       PELTO_SESSION)
{
    return signingNotSupported();
}

int SignPDFDocumentVisibleSSL(const char*, const char*, int, int, int, int, int, int, const char*,
                              const char*, const char*, void*, PELTO_SESSION)
{
    return signingNotSupported();
}

int setTsServerUrlSSL(const char* url) { return peltoapi::detail::setPendingTsa(url); }

int getTsServerUrlSSL(char* buf, int size)
{
    if (buf == nullptr || size <= 0) return PELTO_E_INVALID_ARGUMENT;
    const std::string& url = peltoapi::detail::pendingTsa();
    if (url.size() >= static_cast<std::size_t>(size)) {
        buf[0] = '\0';
        return PELTO_E_BUFFER_TOO_SMALL;
    }
    writeText(buf, static_cast<std::size_t>(size), url, nullptr);
    return PELTO_OK;
}

int GetTimestampRFC3161SSL(const unsigned char*, int, const char*, int, unsigned char*,
                           int* replyLen)
{
    if (replyLen != nullptr) *replyLen = 0;
    return notSupported();
}

int GetPDFSignatureSSL(const char*, void*, PELTO_SESSION, const char*, const char*, const char*,
                       const char*, unsigned char*, int, unsigned char*, int)
{
    return notSupported();
}

int MergeTimestampSSL(const char*, const char*, void*, PELTO_SESSION, const char*, const char*,
                      const char*, const char*, const unsigned char*, int, const unsigned char*,
                      int)
{
    return notSupported();
}

// --- card functions ------------------------------------------------------------------

int SC_GetReaderPINPADSupport(int) { return 0; }
int SC_GetCardType(int) { return PELTO_CARD_UNKNOWN; }
int SC_ChangePIN(int, const char*, const char*) { return notSupported(); }
int SC_PermanentLogin(int, int, int, const char*) { return 0; }
int SC_CheckPermanentLogin(int, int) { return 0; }
int SC_GetNumSlots(int) { return notSupported(); }
int SC_WriteTCOSIFDPubkey(int) { return 0; }
int SC_CheckTCOSIFDPubkey(int) { return 0; }

int SC_ReadTCOSCardCert(int, void** obj, int* len)
{
    if (obj != nullptr) *obj = nullptr;
    if (len != nullptr) *len = 0;
    return notSupported();
}

int SC_ReadTCOSCardPubkey(int, void** obj, int* len)
{
    if (obj != nullptr) *obj = nullptr;
    if (len != nullptr) *len = 0;
    return notSupported();
}

void SC_FreeTCOSCardObject(void*) {}
int SC_CheckTCOSStausPW(int, int) { return notSupported(); }
int SC_CheckTCOSStausSigPW(int, int) { return notSupported(); }
int SC_InitTCOSCard(int, const char*, const char*) { return notSupported(); }
int SC_InitTCOSCardSig(int, const char*, const char*) { return notSupported(); }
int SC_Tmp(void) { return notSupported(); }
int InitLogging(const char*, int) { return 0; }

} // extern "C"
