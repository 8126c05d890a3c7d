/*
 * Runs every call as one closed sequence: check the path, let DeMailVerifier load or scan the
 * file, copy the values out, and free the message on return. No state is kept between calls, so
 * asking for the lengths first and fetching the values in a second call parses the file twice.
 * Messages travel in a Loaded holder, and maps stay in a unique_ptr until they are released to the
 * caller, so an exception on the way leaks neither.
 */
#include "peltodemail/CPeltoDemail.h"

#include "peltodemail/DeMail.h"
#include "peltodemail/DeMailVerifier.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

using Map = std::map<std::string, std::string>;

// The scan stops after 257 bytes, however long the string is: 256 characters pass, while 257 or
// more all count as 257 and are refused.
bool pathAllowed(const char* path)
{
    return path != nullptr && ::strnlen(path, CPeltoDemail::MAX_PATH_LENGTH + 1) <= CPeltoDemail::MAX_PATH_LENGTH;
}

// A loaded message, deleted with its holder.
struct Loaded {
    int result = DeMailVerifier::NOT_A_DEMAIL;
    std::unique_ptr<DeMail> mail;

    bool usable() const
    {
        return result == DeMailVerifier::SUCCESS || result == DeMailVerifier::INVALID_LINEBREAKS;
    }
};

Loaded load(const char* path, long start, long end)
{
    Loaded loaded;
    DeMail* mail = nullptr;
    loaded.result = DeMailVerifier::LoadDeMail(path, &mail, start, end);
    // LoadDeMail leaves the pointer alone on failure, so the holder then stays empty; usable()
    // must be asked before mail is dereferenced.
    loaded.mail.reset(mail);
    return loaded;
}

// Fills the stated capacity after a value of `used` bytes with zero bytes.
void zeroRest(unsigned char* buffer, unsigned long used, unsigned long stated)
{
    // The comparison also keeps the unsigned subtraction below from wrapping.
    if (buffer != nullptr && used < stated) {
        std::memset(buffer + used, 0, stated - used);
    }
}

using ByteGetter = int (*)(DeMail*, unsigned char*, unsigned long&);

// One value through a byte getter of DeMailVerifier, with the buffer rules
// of the header; the getter's result.
int handOut(ByteGetter getter, DeMail* mail, unsigned char* buffer, unsigned long* length)
{
    // With a null buffer the caller's length is not read, so it may be uninitialised.
    const unsigned long stated = buffer == nullptr ? 0 : *length;
    unsigned long got = stated;
    const int result = getter(mail, buffer, got);
    // On BUFFER_TOO_SMALL `got` is the size needed, not a count of bytes copied, and the buffer
    // has to stay untouched.
    if (result == DeMailVerifier::SUCCESS) {
        zeroRest(buffer, got, stated);
    }
    *length = got;
    return result;
}

int handOutData(const std::string& value, unsigned char* buffer, unsigned long* length)
{
    // The capacity must be read before the next line overwrites it: a value of 300 bytes against a
    // capacity of 200 leaves 300 in the length and copies nothing.
    const unsigned long stated = buffer == nullptr ? 0 : *length;
    *length = value.size();
    if (buffer == nullptr) {
        return DeMailVerifier::SUCCESS;
    }
    if (value.size() > stated) {
        return DeMailVerifier::BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, value.data(), value.size());
    zeroRest(buffer, value.size(), stated);
    return DeMailVerifier::SUCCESS;
}

} // namespace

Map* CPeltoDemail::getDeMailHeaderMap(const char* path)
{
    return getDeMailInBoxHeaderMap(path, -1, -1);
}

Map* CPeltoDemail::getDeMailInBoxHeaderMap(const char* path, long start, long end)
{
    auto map = std::make_unique<Map>();
    if (pathAllowed(path)) {
        const Loaded loaded = load(path, start, end);
        if (loaded.usable()) {
            *map = loaded.mail->getHeaderMap();
        }
    }
    return map.release();
}

int CPeltoDemail::getDeMailInBoxSignatureDataIntern(const char* path, long start, long end, unsigned char* signature,
                                                    unsigned long* signatureLength, unsigned char* certificate,
                                                    unsigned long* certificateLength, unsigned char* data,
                                                    unsigned long* dataLength)
{
    if (!pathAllowed(path)) {
        return PATH_TOO_LONG;
    }
    const Loaded loaded = load(path, start, end);
    if (!loaded.usable()) {
        return loaded.result;
    }
    bool ran = false;
    int failure = DeMailVerifier::SUCCESS;
    const auto step = [&](int result) {
        ran = true;
        // Only the first failure is kept, but the later steps still run, so one call reports every
        // requested length even when the first buffer is too small.
        if (failure == DeMailVerifier::SUCCESS) {
            failure = result;
        }
    };
    if (signatureLength != nullptr) {
        step(handOut(&DeMailVerifier::GetSignature, loaded.mail.get(), signature, signatureLength));
    }
    if (certificateLength != nullptr) {
        step(handOut(&DeMailVerifier::GetSignatureCert, loaded.mail.get(), certificate, certificateLength));
    }
    if (dataLength != nullptr) {
        step(handOutData(loaded.mail->getHeaderDataToHash(), data, dataLength));
    }
    if (failure != DeMailVerifier::SUCCESS) {
        return failure;
    }
    // Once a step has run, an INVALID_LINEBREAKS from loading is no longer reported.
    return ran ? DeMailVerifier::SUCCESS : loaded.result;
}

int CPeltoDemail::getDeMailVersion(const char* path, char* version, unsigned long capacity)
{
    if (!pathAllowed(path)) {
        return PATH_TOO_LONG;
    }
    const Loaded loaded = load(path, -1, -1);
    if (!loaded.usable()) {
        return loaded.result;
    }
    // SUCCESS is 0 and adds no bits; line breaks 0x40000100 with a buffer too small 0x40000200
    // give 0x40000300.
    return loaded.result | DeMailVerifier::GetDeMailVersion(loaded.mail.get(), version, capacity);
}

int CPeltoDemail::getMailBoxItemCount(const char* path)
{
    if (!pathAllowed(path)) {
        return -1;
    }
    Map items;
    DeMailVerifier::GetMailBoxItems(path, &items);
    // An item takes several bytes: only a file of many GiB could exceed this.
    return items.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(items.size());
}

Map* CPeltoDemail::getMailBoxItems(const char* path)
{
    auto items = std::make_unique<Map>();
    if (pathAllowed(path)) {
        DeMailVerifier::GetMailBoxItems(path, items.get());
    }
    return items.release();
}

int CPeltoDemail::saveDeMailFromMailBox(const char* boxPath, const char* outPath, long start, long end)
{
    if (!pathAllowed(boxPath) || !pathAllowed(outPath)) {
        return PATH_TOO_LONG;
    }
    return DeMailVerifier::SaveDeMailFromBox(boxPath, outPath, start, end);
}
