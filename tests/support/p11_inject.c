/*
 * libzv_p11_inject.so: a PKCS#11 module for tests that forwards every call
 * to SoftHSM2 (or the module named by $ZV_P11_INJECT_TARGET, an absolute
 * path) and changes what a test asks for.
 *
 * Control file: named by $ZV_P11_INJECT (no variable or no file: plain
 * forwarding). It is read afresh at every call, so a test may change it
 * while another process or thread uses the module; change it with the
 * helpers of p11_inject.h or softhsm_tokens.sh (p11inject_set), which hold
 * the file's flock as the module does. Lines "key=value"; '#' starts a
 * comment line.
 *
 *   pinpad=1            every token reports a protected authentication path
 *                       (CKF_PROTECTED_AUTHENTICATION_PATH);
 *   pinpad_pin=TEXT     what the "PIN pad" enters: C_Login with a NULL PIN
 *                       logs in to the real token with TEXT;
 *   slot_description.LABEL=TEXT
 *                       C_GetSlotInfo of the slot holding the token labelled
 *                       LABEL (its label without the trailing blanks) reports
 *                       TEXT (UTF-8, at most 64 bytes) as the slot's
 *                       description, so that a test can give a reader any
 *                       name; SoftHSM2's own descriptions are fixed text;
 *   FUNCTION=CKR_NAME   FUNCTION returns CKR_NAME instead of forwarding.
 *                       FUNCTION: C_GetSlotList C_GetSlotInfo C_GetTokenInfo
 *                       C_OpenSession C_CloseSession C_GetSessionInfo
 *                       C_Login C_Logout C_FindObjectsInit C_FindObjects
 *                       C_GetAttributeValue C_SignInit C_Sign C_SetPIN.
 *                       CKR_NAME: CKR_PIN_INCORRECT CKR_PIN_LOCKED
 *                       CKR_DEVICE_REMOVED CKR_TOKEN_NOT_PRESENT
 *                       CKR_SESSION_HANDLE_INVALID CKR_DEVICE_ERROR
 *                       CKR_GENERAL_ERROR CKR_FUNCTION_FAILED.
 *
 * Counters the module itself writes into the same file (a missing one is 0):
 *   logins=N              C_Login calls, whatever their outcome;
 *   private_key_reads=N   C_GetAttributeValue calls on private-key objects;
 *   initializes=N, finalizes=N   C_Initialize and C_Finalize calls.
 */
#define _GNU_SOURCE
#include <p11-kit/pkcs11.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
#define CONTROL_MAX 16384

static CK_FUNCTION_LIST real;
static CK_FUNCTION_LIST ours;
static pthread_once_t loaded = PTHREAD_ONCE_INIT;
static int loadFailed;

/* The control file's text into buf (empty without one). */
static void readControl(char* buf, size_t size)
{
    buf[0] = '\0';
    const char* path = getenv("ZV_P11_INJECT");
    if (path == NULL || *path == '\0') return;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    flock(fd, LOCK_SH);
    size_t done = 0;
    for (;;) {
        ssize_t n = read(fd, buf + done, size - 1 - done);
        if (n <= 0) break;
        done += (size_t)n;
        if (done == size - 1) break;
    }
    buf[done] = '\0';
    close(fd);
}

/* The value of `key` in text into value ("" when absent); 1 when present. */
static int lookup(const char* text, const char* key, char* value, size_t size)
{
    size_t keyLen = strlen(key);
    const char* line = text;
    value[0] = '\0';
    while (*line != '\0') {
        const char* end = strchr(line, '\n');
        size_t len = end != NULL ? (size_t)(end - line) : strlen(line);
        if (line[0] != '#' && len > keyLen && strncmp(line, key, keyLen) == 0 && line[keyLen] == '=') {
            size_t n = len - keyLen - 1;
            if (n >= size) n = size - 1;
            memcpy(value, line + keyLen + 1, n);
            value[n] = '\0';
            return 1;
        }
        if (end == NULL) break;
        line = end + 1;
    }
    return 0;
}

static CK_RV rvOfName(const char* name)
{
    static const struct {
        const char* name;
        CK_RV rv;
    } names[] = {
        {"CKR_PIN_INCORRECT", CKR_PIN_INCORRECT},
        {"CKR_PIN_LOCKED", CKR_PIN_LOCKED},
        {"CKR_DEVICE_REMOVED", CKR_DEVICE_REMOVED},
        {"CKR_TOKEN_NOT_PRESENT", CKR_TOKEN_NOT_PRESENT},
        {"CKR_SESSION_HANDLE_INVALID", CKR_SESSION_HANDLE_INVALID},
        {"CKR_DEVICE_ERROR", CKR_DEVICE_ERROR},
        {"CKR_GENERAL_ERROR", CKR_GENERAL_ERROR},
        {"CKR_FUNCTION_FAILED", CKR_FUNCTION_FAILED},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (strcmp(name, names[i].name) == 0) return names[i].rv;
    }
    return CKR_OK;
}

/* The code the control file gives `function`, CKR_OK to forward. */
static CK_RV injected(const char* function)
{
    char text[CONTROL_MAX];
    char value[64];
    readControl(text, sizeof text);
    if (!lookup(text, function, value, sizeof value)) return CKR_OK;
    return rvOfName(value);
}

/* Adds 1 to counter `key` of the control file (nothing without a file). */
static void count(const char* key)
{
    const char* path = getenv("ZV_P11_INJECT");
    if (path == NULL || *path == '\0') return;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    static char text[CONTROL_MAX];
    static char out[CONTROL_MAX + 128];
    static pthread_mutex_t buffers = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&buffers);
    size_t done = 0;
    for (;;) {
        ssize_t n = read(fd, text + done, sizeof text - 1 - done);
        if (n <= 0) break;
        done += (size_t)n;
        if (done == sizeof text - 1) break;
    }
    text[done] = '\0';
    char value[32];
    long n = lookup(text, key, value, sizeof value) ? strtol(value, NULL, 10) : 0;
    /* Every other line as it was, then the counter. */
    size_t keyLen = strlen(key);
    size_t o = 0;
    const char* line = text;
    while (*line != '\0') {
        const char* end = strchr(line, '\n');
        size_t len = end != NULL ? (size_t)(end - line) : strlen(line);
        int isKey = len > keyLen && strncmp(line, key, keyLen) == 0 && line[keyLen] == '=';
        if (!isKey && len > 0 && o + len + 1 < sizeof out - 64) {
            memcpy(out + o, line, len);
            o += len;
            out[o++] = '\n';
        }
        if (end == NULL) break;
        line = end + 1;
    }
    o += (size_t)snprintf(out + o, sizeof out - o, "%s=%ld\n", key, n + 1);
    if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0) {
        size_t w = 0;
        while (w < o) {
            ssize_t k = write(fd, out + w, o - w);
            if (k <= 0) break;
            w += (size_t)k;
        }
    }
    pthread_mutex_unlock(&buffers);
    close(fd);
}

#define INJECT(name)                       \
    do {                                   \
        CK_RV forced = injected(#name);    \
        if (forced != CKR_OK) return forced; \
    } while (0)

static CK_RV wInitialize(void* args)
{
    count("initializes");
    return real.C_Initialize(args);
}

static CK_RV wFinalize(void* reserved)
{
    count("finalizes");
    return real.C_Finalize(reserved);
}

static CK_RV wGetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    INJECT(C_GetSlotList);
    return real.C_GetSlotList(present, list, count);
}

static CK_RV wGetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info)
{
    INJECT(C_GetSlotInfo);
    CK_RV rv = real.C_GetSlotInfo(slot, info);
    if (rv != CKR_OK || (info->flags & CKF_TOKEN_PRESENT) == 0) return rv;
    CK_TOKEN_INFO token;
    if (real.C_GetTokenInfo(slot, &token) != CKR_OK) return rv;
    size_t labelLen = sizeof token.label;
    while (labelLen > 0 && (token.label[labelLen - 1] == ' ' || token.label[labelLen - 1] == '\0')) --labelLen;
    if (labelLen == 0) return rv;
    char key[sizeof "slot_description." + sizeof token.label];
    snprintf(key, sizeof key, "slot_description.%.*s", (int)labelLen, (const char*)token.label);
    char text[CONTROL_MAX];
    char value[sizeof info->slotDescription + 1];
    readControl(text, sizeof text);
    if (lookup(text, key, value, sizeof value)) {
        size_t n = strlen(value);
        memset(info->slotDescription, ' ', sizeof info->slotDescription);
        memcpy(info->slotDescription, value, n);
    }
    return rv;
}

static CK_RV wGetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info)
{
    INJECT(C_GetTokenInfo);
    CK_RV rv = real.C_GetTokenInfo(slot, info);
    if (rv == CKR_OK) {
        char text[CONTROL_MAX];
        char value[8];
        readControl(text, sizeof text);
        if (lookup(text, "pinpad", value, sizeof value) && strcmp(value, "1") == 0) {
            info->flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
        }
    }
    return rv;
}

static CK_RV wOpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* app, CK_NOTIFY notify, CK_SESSION_HANDLE_PTR session)
{
    INJECT(C_OpenSession);
    return real.C_OpenSession(slot, flags, app, notify, session);
}

static CK_RV wCloseSession(CK_SESSION_HANDLE session)
{
    INJECT(C_CloseSession);
    return real.C_CloseSession(session);
}

static CK_RV wGetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info)
{
    INJECT(C_GetSessionInfo);
    return real.C_GetSessionInfo(session, info);
}

static CK_RV wLogin(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG len)
{
    count("logins");
    INJECT(C_Login);
    if (pin == NULL) {
        char text[CONTROL_MAX];
        char pad[8];
        char padPin[256];
        readControl(text, sizeof text);
        if (lookup(text, "pinpad", pad, sizeof pad) && strcmp(pad, "1") == 0 &&
            lookup(text, "pinpad_pin", padPin, sizeof padPin)) {
            CK_RV rv = real.C_Login(session, user, (CK_UTF8CHAR_PTR)padPin, strlen(padPin));
            memset(padPin, 0, sizeof padPin);
            return rv;
        }
    }
    return real.C_Login(session, user, pin, len);
}

static CK_RV wLogout(CK_SESSION_HANDLE session)
{
    INJECT(C_Logout);
    return real.C_Logout(session);
}

static CK_RV wFindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG n)
{
    INJECT(C_FindObjectsInit);
    return real.C_FindObjectsInit(session, templ, n);
}

static CK_RV wFindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max, CK_ULONG_PTR n)
{
    INJECT(C_FindObjects);
    return real.C_FindObjects(session, objects, max, n);
}

static CK_RV wGetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                                CK_ULONG n)
{
    INJECT(C_GetAttributeValue);
    CK_OBJECT_CLASS cls = (CK_OBJECT_CLASS)-1;
    CK_ATTRIBUTE query = {CKA_CLASS, &cls, sizeof cls};
    if (real.C_GetAttributeValue(session, object, &query, 1) == CKR_OK && cls == CKO_PRIVATE_KEY) {
        count("private_key_reads");
    }
    return real.C_GetAttributeValue(session, object, templ, n);
}

static CK_RV wSignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    INJECT(C_SignInit);
    return real.C_SignInit(session, mechanism, key);
}

static CK_RV wSign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR sig, CK_ULONG_PTR sigLen)
{
    INJECT(C_Sign);
    return real.C_Sign(session, data, len, sig, sigLen);
}

static CK_RV wSetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
                     CK_ULONG newLen)
{
    INJECT(C_SetPIN);
    return real.C_SetPIN(session, oldPin, oldLen, newPin, newLen);
}

static void load(void)
{
    const char* target = getenv("ZV_P11_INJECT_TARGET");
    if (target == NULL || *target == '\0') target = "/usr/lib/softhsm/libsofthsm2.so";
    void* lib = target[0] == '/' ? dlopen(target, RTLD_NOW | RTLD_LOCAL) : NULL;
    CK_C_GetFunctionList get = lib != NULL ? (CK_C_GetFunctionList)dlsym(lib, "C_GetFunctionList") : NULL;
    CK_FUNCTION_LIST_PTR list = NULL;
    if (get == NULL || get(&list) != CKR_OK || list == NULL) {
        fprintf(stderr, "p11_inject: cannot load %s\n", target);
        loadFailed = 1;
        return;
    }
    real = *list;
    ours = real;
    ours.C_Initialize = wInitialize;
    ours.C_Finalize = wFinalize;
    ours.C_GetSlotList = wGetSlotList;
    ours.C_GetSlotInfo = wGetSlotInfo;
    ours.C_GetTokenInfo = wGetTokenInfo;
    ours.C_OpenSession = wOpenSession;
    ours.C_CloseSession = wCloseSession;
    ours.C_GetSessionInfo = wGetSessionInfo;
    ours.C_Login = wLogin;
    ours.C_Logout = wLogout;
    ours.C_FindObjectsInit = wFindObjectsInit;
    ours.C_FindObjects = wFindObjects;
    ours.C_GetAttributeValue = wGetAttributeValue;
    ours.C_SignInit = wSignInit;
    ours.C_Sign = wSign;
    ours.C_SetPIN = wSetPIN;
}

EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (list == NULL) return CKR_ARGUMENTS_BAD;
    pthread_once(&loaded, load);
    if (loadFailed) return CKR_GENERAL_ERROR;
    *list = &ours;
    return CKR_OK;
}
