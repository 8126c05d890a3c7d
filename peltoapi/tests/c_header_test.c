/* The interface header compiles as C, and the entry points keep their
 * promise of always writing their outputs, even when they fail. */
#include "peltoapi.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;
static int passes = 0;

#define EXPECT(cond)                                                    \
    do {                                                                \
        if (cond) {                                                     \
            ++passes;                                                   \
        } else {                                                        \
            ++failures;                                                 \
            fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond); \
        }                                                               \
    } while (0)

int main(void)
{
    char buf[PELTO_CERTFIELD_CAPACITY];
    char version[PELTO_VERSION_CAPACITY];
    int len = 77;
    PeltoFormFieldRecord rec;

    EXPECT(sizeof rec == 560);

    /* A failing field read still writes the empty text and a zero length. */
    memset(buf, 'x', sizeof buf);
    GetCertField(-1, "USER", buf, &len);
    EXPECT(buf[0] == '\0');
    EXPECT(len == 0);

    memset(buf, 'x', sizeof buf);
    len = 77;
    GetSignatureField("/nonexistent/file.pdf", 0, "NAME", buf, &len);
    EXPECT(buf[0] == '\0' && len == 0);

    memset(buf, 'x', sizeof buf);
    len = 77;
    GetSignatureCertField("/nonexistent/file.p7s", -1, "USER", buf, &len);
    EXPECT(buf[0] == '\0' && len == 0);

    memset(buf, 'x', sizeof buf);
    len = 77;
    GetTsrCertField("/nonexistent/file.tsr", -1, "USER", buf, &len);
    EXPECT(buf[0] == '\0' && len == 0);

    /* A failing check gives a non-zero status and a description. */
    memset(buf, 0, sizeof buf);
    EXPECT(CheckSignatureExt("/nonexistent/file.pdf", 0, 1, 1, NULL, buf, 1) != 0);
    EXPECT(strchr(buf, ':') != NULL);

    /* No session without a certificate. */
    EXPECT(OpenSignSessionWithPINEx(-1, PELTO_HASH_SHA256) == NULL);
    EXPECT(CloseSignSession(NULL) != 0);

    /* The version text fits the caller's 150 bytes. */
    memset(version, 'x', sizeof version);
    EXPECT(GetPeltoAPIVersion(version) == version);
    EXPECT(memchr(version, '\0', sizeof version) != NULL);
    EXPECT(strlen(version) > 0);

    /* Reader side without any module: no readers, no PIN pad. */
    EXPECT(SC_GetReaderPINPADSupport(0) == 0);
    memset(buf, 'x', sizeof buf);
    EXPECT(GetCertX509(99, 0, buf) == NULL);
    EXPECT(buf[0] == '\0');

    printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
