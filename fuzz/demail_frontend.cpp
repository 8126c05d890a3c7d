// The De-Mail reader's C-string front end over any file, with buffers of
// any stated size: no call writes outside the capacity it was given; a
// value that fits lands whole with the rest of the capacity zeroed, one
// that does not leaves its buffer untouched, reports 0x40000200 and the
// size needed; the mailbox items lie inside the file, each copies out with
// CR LF line ends, and a small item reads the same from the copy as from
// its range.
//
// Input: the version capacity (one byte), the stated sizes of signature,
// certificate and header data (two bytes each, big-endian), then the file.

#include "FuzzSupport.h"

#include <peltodemail/CPeltoDemail.h>
#include <peltodemail/DeMail.h>
#include <peltodemail/DeMailVerifier.h>


#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using Map = std::map<std::string, std::string>;

constexpr int kTooSmall = DeMailVerifier::BUFFER_TOO_SMALL;
// At most this many items are copied out per input: each copy is an
// atomic replacement with its fsyncs, which would otherwise dominate.
constexpr int kItemsChecked = 2;

std::unique_ptr<Map> own(Map* map)
{
    ZV_FUZZ_CHECK(map != nullptr, "a map operation gave null");
    return std::unique_ptr<Map>(map);
}

bool untouched(zv::fuzz::GuardedBuffer& buffer)
{
    const unsigned char* bytes = buffer.bytes();
    return std::all_of(bytes, bytes + buffer.capacity(), [](unsigned char c) { return c == 0xA5; });
}

std::string withCrLf(const std::string& text)
{
    std::string out;
    char previous = '\0';
    for (const char c : text) {
        if (c == '\n' && previous != '\r') out.push_back('\r');
        out.push_back(c);
        previous = c;
    }
    return out;
}

void checkVersion(const char* path, std::size_t capacity)
{
    zv::fuzz::GuardedBuffer buffer(capacity);
    const int result = CPeltoDemail::getDeMailVersion(path, buffer.data(), capacity);
    buffer.checkGuard("getDeMailVersion");
    if (result == DeMailVerifier::NOT_A_DEMAIL) {
        ZV_FUZZ_CHECK(untouched(buffer), "a file that is no De-Mail wrote a version");
        return;
    }
    ZV_FUZZ_CHECK((result & ~(DeMailVerifier::INVALID_LINEBREAKS | DeMailVerifier::UNSUPPORTED_VERSION | kTooSmall)) ==
                      0 || result == 0,
                  "getDeMailVersion gave " + std::to_string(result));
    if ((result & kTooSmall) == kTooSmall) {
        ZV_FUZZ_CHECK(untouched(buffer), "a version too long for the buffer was copied in part");
    }
}

void checkSignatureData(const char* path, const std::array<unsigned long, 3>& stated)
{
    std::array<unsigned long, 3> needed{};
    const int query = CPeltoDemail::getDeMailInBoxSignatureDataIntern(path, -1, -1, nullptr, &needed[0], nullptr,
                                                                      &needed[1], nullptr, &needed[2]);
    std::array<zv::fuzz::GuardedBuffer, 3> buffers{zv::fuzz::GuardedBuffer(stated[0]),
                                                   zv::fuzz::GuardedBuffer(stated[1]),
                                                   zv::fuzz::GuardedBuffer(stated[2])};
    std::array<unsigned long, 3> lengths = stated;
    const int result = CPeltoDemail::getDeMailInBoxSignatureDataIntern(
        path, -1, -1, buffers[0].bytes(), &lengths[0], buffers[1].bytes(), &lengths[1], buffers[2].bytes(),
        &lengths[2]);
    for (auto& buffer : buffers) buffer.checkGuard("getDeMailInBoxSignatureDataIntern");
    if (query != DeMailVerifier::SUCCESS) {
        // A buffer too small for an earlier value fails first.
        ZV_FUZZ_CHECK(result == query || result == kTooSmall, "the size query and the copy disagree on failure");
        return;
    }
    bool anyTooSmall = false;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        ZV_FUZZ_CHECK(lengths[i] == needed[i], "a length differs from the size query's");
        if (needed[i] > stated[i]) {
            anyTooSmall = true;
            ZV_FUZZ_CHECK(untouched(buffers[i]), "a value too long for its buffer was copied in part");
        } else {
            const unsigned char* bytes = buffers[i].bytes();
            ZV_FUZZ_CHECK(std::all_of(bytes + needed[i], bytes + stated[i], [](unsigned char c) { return c == 0; }),
                          "the capacity after a value is not zeroed");
        }
    }
    ZV_FUZZ_CHECK(result == (anyTooSmall ? kTooSmall : DeMailVerifier::SUCCESS),
                  "getDeMailInBoxSignatureDataIntern gave " + std::to_string(result));
}

void checkMailbox(const char* path, const std::string& content)
{
    const auto items = own(CPeltoDemail::getMailBoxItems(path));
    ZV_FUZZ_CHECK(CPeltoDemail::getMailBoxItemCount(path) == static_cast<int>(items->size()),
                  "the item count differs from the item map");
    const std::string out = (zv::fuzz::home() / "item.eml").string();
    int checked = 0;
    for (const auto& [key, separator] : *items) {
        const std::size_t colon = key.find(':');
        ZV_FUZZ_CHECK(colon != std::string::npos, "an item key without ':'");
        const long start = std::stol(key.substr(0, colon));
        const long end = std::stol(key.substr(colon + 1));
        ZV_FUZZ_CHECK(0 <= start && start < end && end <= static_cast<long>(content.size()),
                      "an item outside the file: " + key);
        ZV_FUZZ_CHECK(separator.size() > 5 && separator.size() <= DeMailVerifier::MAX_SEPARATOR_LENGTH &&
                          separator.compare(0, 5, "From ") == 0,
                      "an item's separator is no separator line");
        if (++checked > kItemsChecked) continue;

        ZV_FUZZ_CHECK(CPeltoDemail::saveDeMailFromMailBox(path, out.c_str(), start, end) == DeMailVerifier::SUCCESS,
                      "an item cannot be copied out");
        const std::string range = content.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        const std::string copy = zv::fuzz::readFile(out);
        ZV_FUZZ_CHECK(copy == withCrLf(range), "the copied item is not its range with CR LF");
        if (copy.size() < static_cast<std::size_t>(DeMail::MAX_SUPPORTED_HEADER_LENGTH)) {
            ZV_FUZZ_CHECK(*own(CPeltoDemail::getDeMailInBoxHeaderMap(path, start, end)) ==
                              *own(CPeltoDemail::getDeMailHeaderMap(out.c_str())),
                          "the copied item reads differently from its range");
        }
    }
    ZV_FUZZ_CHECK(CPeltoDemail::saveDeMailFromMailBox(path, path, 0, -1) == DeMailVerifier::FILE_NOT_OPENED,
                  "the mailbox was its own output");
    ZV_FUZZ_CHECK(zv::fuzz::readFile(path) == content, "the mailbox changed");
}

} // namespace

// The reader reports every unreadable file and damaged message; here those
// are the inputs, not news: nothing configures tracing, so it stays off.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zv::fuzz::InputReader input(data, size);
    const std::size_t versionCapacity = input.byte();
    std::array<unsigned long, 3> stated{};
    for (auto& value : stated) {
        value = static_cast<unsigned long>(input.byte()) << 8;
        value |= input.byte();
    }
    const std::string content(input.rest());
    const auto file = zv::fuzz::home() / "message";
    zv::fuzz::writeFile(file, content);
    const std::string path = file.string();

    checkVersion(path.c_str(), versionCapacity);
    checkSignatureData(path.c_str(), stated);
    checkMailbox(path.c_str(), content);
    return 0;
}
