/* A stand-in for one half of the signing library that records when it is
 * unloaded, and exports only a few names, so that tests can watch the
 * binding's order and its empty slots. */
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

static void trace(const char* what)
{
    const char* file = getenv("ZV_FAKE_TRACE");
    if (file == NULL) return;
    FILE* f = fopen(file, "a");
    if (f == NULL) return;
    fprintf(f, "%s %s\n", what, FAKE_ROLE);
    fclose(f);
}

__attribute__((constructor)) static void loaded(void) { trace("load"); }
__attribute__((destructor)) static void unloaded(void) { trace("unload"); }

#ifdef FAKE_MAIN
EXPORT char* GetPeltoAPIVersion(char* buf)
{
    snprintf(buf, 150, "fake signing library");
    return buf;
}
#else
/* The reader side offers certificates, but nothing else. */
EXPORT void* GetCertX509(int reader, int index, char* id)
{
    (void)reader;
    (void)index;
    if (id != NULL) id[0] = '\0';
    return NULL;
}
#endif
