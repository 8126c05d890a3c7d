/* A reader-side library for the layer's tests. With FAKE_READER_FULL it
 * answers card functions with values the tests can predict (and with
 * FAKE_READER_TSA also records the time-stamp address it is given; with
 * FAKE_READER_LIST it reports the readers named in $ZV_FAKE_READERS);
 * without it, it offers only GetCertX509, so every other reader function of
 * the layer must give its "missing" result. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void* GetCertX509(int reader, int index, char* id)
{
    (void)reader;
    (void)index;
    if (id != NULL) id[0] = '\0';
    return NULL;
}

#ifdef FAKE_READER_FULL
static unsigned long pinGiven;

#ifdef FAKE_READER_TSA
static char tsUrl[512];
static int tsCalls;

/* Records the address (or "(null)"); the layer's tests read it back with
 * fake_reader_ts. */
EXPORT int setTsServerUrlSSL(const char* url)
{
    size_t i = 0;
    const char* text = url != NULL ? url : "(null)";
    for (; text[i] != '\0' && i + 1 < sizeof tsUrl; ++i) tsUrl[i] = text[i];
    tsUrl[i] = '\0';
    ++tsCalls;
    return 0;
}

EXPORT const char* fake_reader_ts(int* calls)
{
    *calls = tsCalls;
    return tsUrl;
}
#endif
static unsigned long pinPad;

#ifdef FAKE_READER_LIST
/* The attached readers: the names in $ZV_FAKE_READERS, one per line (none
 * when it is unset or empty), read at every call so that a test can change
 * them. A name is returned in a buffer of its own that the next call of
 * GetReaderNameSSL may overwrite. */
static const char* readerLine(int reader, size_t* length)
{
    const char* text = getenv("ZV_FAKE_READERS");
    if (text == NULL || text[0] == '\0' || reader < 0) return NULL;
    for (int i = 0; i < reader; ++i) {
        text = strchr(text, '\n');
        if (text == NULL) return NULL;
        ++text;
    }
    const char* end = strchr(text, '\n');
    *length = end != NULL ? (size_t)(end - text) : strlen(text);
    return text;
}

EXPORT int GetNumReadersSSL(void)
{
    int count = 0;
    size_t length = 0;
    while (readerLine(count, &length) != NULL) ++count;
    return count;
}

EXPORT const char* GetReaderNameSSL(int reader)
{
    static char name[512];
    size_t length = 0;
    const char* line = readerLine(reader, &length);
    if (line == NULL) return NULL;
    if (length >= sizeof name) length = sizeof name - 1;
    memcpy(name, line, length);
    name[length] = '\0';
    return name;
}
#endif

EXPORT int GetNumCertSSL(int reader)
{
    (void)reader;
    return 0;
}

/* The reader's number is its PIN-pad answer: 1 a PIN pad, 2 a reader that
 * answers something else than 1. */
EXPORT int SC_GetReaderPINPADSupport(int reader) { return reader; }

EXPORT int SC_CheckTCOSStausPW(int reader, int second)
{
    (void)reader;
    (void)second;
    return -1;
}

static int logins;

/* How many sessions were asked for (each one a login on a real card). */
EXPORT int fake_reader_logins(void) { return __atomic_load_n(&logins, __ATOMIC_SEQ_CST); }

/* The handle tells whether a PIN was passed. */
EXPORT unsigned long* OpenSignSessionWithPINSSL(int reader, int slot, const char* id, void* r1, void* r2,
                                                const char* pin)
{
    __atomic_add_fetch(&logins, 1, __ATOMIC_SEQ_CST);
    (void)reader;
    (void)slot;
    (void)id;
    (void)r1;
    (void)r2;
    return pin == NULL ? &pinPad : &pinGiven;
}

EXPORT int CloseSignSessionSSL(unsigned long* session) { return session == &pinPad ? 71 : 72; }

EXPORT int InitLogging(const char* file, int level)
{
    (void)file;
    (void)level;
    return 0;
}
#endif
