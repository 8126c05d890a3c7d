/* Faults in the file-system steps of a program, for the crash and failure
 * tests: loaded with LD_PRELOAD, it stands before the C library's unlink,
 * remove, rename and link calls (and their *at forms) and acts as
 * ZV_FS_INJECT tells, a comma-separated list of rules:
 *
 *   kill:OP:K[:TEXT]  the K-th call of OP (counted from the process's start,
 *                     over all threads) kills the process with SIGKILL
 *                     before the call is made;
 *   fail:OP[:TEXT]    every call of OP fails with EACCES, nothing done.
 *
 * OP is unlink (unlink, unlinkat, remove), rename (rename, renameat,
 * renameat2), link (link, linkat) or any. With TEXT only calls whose first
 * path contains TEXT count or fail. ZV_FS_INJECT_LOG names a file that gets
 * one line per counted call ("OP N PATH"), so that a test can pick its K
 * from a run without kills. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum op { OP_UNLINK, OP_RENAME, OP_LINK, OP_ANY };

struct rule {
    int kill;      /* 1 kill at the K-th call, 0 fail every call */
    enum op op;
    long k;
    char text[256];
    atomic_long seen;
};

#define MAX_RULES 8
static struct rule rules[MAX_RULES];
static int rule_count = -1;
static pthread_once_t once_ = PTHREAD_ONCE_INIT;

static int parse_op(const char *word, size_t n, enum op *op)
{
    static const char *names[] = {"unlink", "rename", "link", "any"};
    for (int i = 0; i < 4; ++i) {
        if (strlen(names[i]) == n && strncmp(word, names[i], n) == 0) {
            *op = (enum op)i;
            return 1;
        }
    }
    return 0;
}

static void parse(void)
{
    rule_count = 0;
    const char *spec = getenv("ZV_FS_INJECT");
    while (spec != NULL && *spec != '\0' && rule_count < MAX_RULES) {
        const char *end = strchr(spec, ',');
        size_t len = end != NULL ? (size_t)(end - spec) : strlen(spec);
        char item[512];
        if (len >= sizeof item) {
            len = sizeof item - 1;
        }
        memcpy(item, spec, len);
        item[len] = '\0';
        struct rule *r = &rules[rule_count];
        memset(r, 0, sizeof *r);
        char *fields[4] = {0};
        int nf = 0;
        char *save = NULL;
        /* TEXT is the rest of the item: it may hold colons. It is the
         * fourth field of a kill rule and the third of a fail rule. */
        for (char *f = strtok_r(item, ":", &save); f != NULL && nf < 4;) {
            fields[nf++] = f;
            const int rest = (nf == 3 && strcmp(fields[0], "kill") == 0) || (nf == 2 && strcmp(fields[0], "fail") == 0);
            f = strtok_r(NULL, rest ? "" : ":", &save);
        }
        int ok = nf >= 2 && parse_op(fields[1], strlen(fields[1]), &r->op);
        if (ok && strcmp(fields[0], "kill") == 0 && nf >= 3) {
            r->kill = 1;
            r->k = strtol(fields[2], NULL, 10);
            if (nf == 4) {
                snprintf(r->text, sizeof r->text, "%s", fields[3]);
            }
        } else if (ok && strcmp(fields[0], "fail") == 0) {
            r->kill = 0;
            if (nf == 3) {
                snprintf(r->text, sizeof r->text, "%s", fields[2]);
            }
        } else {
            ok = 0;
        }
        if (ok) {
            ++rule_count;
        } else {
            fprintf(stderr, "fs_inject: ignored rule \"%s\"\n", item);
        }
        spec = end != NULL ? end + 1 : NULL;
    }
}

static void note(const char *what, long n, const char *path)
{
    const char *log = getenv("ZV_FS_INJECT_LOG");
    if (log == NULL || *log == '\0') {
        return;
    }
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    char line[4200];
    int len = snprintf(line, sizeof line, "%s %ld %s\n", what, n, path != NULL ? path : "");
    if (len > 0) {
        ssize_t ignored = write(fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
        (void)ignored;
    }
    close(fd);
}

/* 0: go on; -1: fail the call (errno set). */
static int step(enum op op, const char *path)
{
    static const char *names[] = {"unlink", "rename", "link", "any"};
    pthread_once(&once_, parse);
    for (int i = 0; i < rule_count; ++i) {
        struct rule *r = &rules[i];
        if ((r->op != OP_ANY && r->op != op) || (r->text[0] != '\0' && (path == NULL || strstr(path, r->text) == NULL))) {
            continue;
        }
        if (!r->kill) {
            errno = EACCES;
            return -1;
        }
        long n = atomic_fetch_add(&r->seen, 1) + 1;
        note(names[op], n, path);
        if (n == r->k) {
            kill(getpid(), SIGKILL);
        }
    }
    return 0;
}

#define REAL(name) \
    static __typeof__(&name) real_##name; \
    if (real_##name == NULL) { \
        real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name); \
    }

int unlink(const char *path)
{
    REAL(unlink);
    return step(OP_UNLINK, path) != 0 ? -1 : real_unlink(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    REAL(unlinkat);
    return step(OP_UNLINK, path) != 0 ? -1 : real_unlinkat(dirfd, path, flags);
}

int remove(const char *path)
{
    REAL(remove);
    return step(OP_UNLINK, path) != 0 ? -1 : real_remove(path);
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    return step(OP_RENAME, from) != 0 ? -1 : real_rename(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    REAL(renameat);
    return step(OP_RENAME, from) != 0 ? -1 : real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    REAL(renameat2);
    return step(OP_RENAME, from) != 0 ? -1 : real_renameat2(fromfd, from, tofd, to, flags);
}

int link(const char *from, const char *to)
{
    REAL(link);
    return step(OP_LINK, from) != 0 ? -1 : real_link(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    REAL(linkat);
    return step(OP_LINK, from) != 0 ? -1 : real_linkat(fromfd, from, tofd, to, flags);
}
