/*
 * Loads messages from files or mailbox ranges, hands their integrity values out through caller
 * buffers and checks their header rules. On the usual path GetMailBoxItems lists the byte ranges
 * of a mailbox, LoadDeMail parses one range into a DeMail, and the remaining methods take that
 * object; SaveDeMailFromBox instead copies a range to a file of its own. Outcomes are status
 * codes, or a bool with messages appended to a list that is not cleared first. Hashes and
 * signatures are not compared here, just made available to the caller.
 */
#include "peltodemail/DeMailVerifier.h"

#include "FileStream.h"
#include "peltodemail/CBase64.h"
#include "peltodemail/DeMail.h"
#include "peltodemail/HeaderHashingRequirementList.h"

#include <zvplatform/files.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

zv::trace::LoggerPtr DeMailVerifier::m_logger = zv::trace::getLogger("PeltoAPI_DEMAIL_VERIFIER");

namespace {

// The values index TypeRow::levels, so their order must match the order of the numbers in the
// table rows.
enum Column { kNormal, kIdentification, kNotification, kConfirmation };

// One header name in lower case, as the keys of DeMail's header map are, with its level for each
// message type.
struct TypeRow {
    std::string_view name;
    std::array<int, 4> levels; // by Column
};

// The header fields each message type must (2), may (1) or must not (0)
// carry.
constexpr std::array<TypeRow, 25> kTypeTable = {{
    {"x-de-mail-confirmation-of-dispatch", {2, 0, 0, 0}},
    {"x-de-mail-confirmation-of-receipt", {2, 0, 0, 0}},
    {"x-de-mail-confirmation-of-retrieve", {2, 0, 0, 0}},
    {"x-de-mail-authoritative", {2, 0, 0, 0}},
    {"x-de-mail-private", {2, 2, 0, 2}},
    {"x-de-mail-sender", {2, 2, 2, 2}},
    {"x-de-mail-chosen-recipient", {2, 2, 2, 2}},
    {"subject", {2, 2, 2, 2}},
    {"x-de-mail-private-id", {1, 0, 1, 1}},
    {"reply-to", {1, 1, 1, 1}},
    {"x-de-mail-auth-level", {2, 1, 1, 1}},
    {"x-de-mail-auth-mechanism", {2, 1, 1, 1}},
    {"date", {2, 2, 2, 2}},
    {"x-de-mail-message-id", {2, 2, 2, 2}},
    {"x-de-mail-originator-provider", {2, 2, 2, 2}},
    {"x-de-mail-message-type", {2, 2, 2, 2}},
    {"x-de-mail-integrity", {2, 2, 2, 2}},
    {"x-de-mail-signature-certificate", {1, 2, 1, 2}},
    {"x-de-mail-actual-recipient", {2, 2, 2, 2}},
    {"resent-to", {1, 1, 1, 1}},
    {"resent-from", {1, 1, 1, 1}},
    {"resent-date", {1, 1, 1, 1}},
    {"resent-message-id", {1, 1, 1, 1}},
    {"envelope-to", {1, 1, 1, 1}},
    {"x-de-mail-version", {2, 2, 2, 2}},
}};

// The comparison is exact, including case. Both shouldBeSigned and validateHeadersForType use this
// list, so a type added here must be signed and is also checked against the confirmation column.
bool isConfirmation(const std::string& type)
{
    return type == "confirmation of dispatch" || type == "confirmation of receipt" ||
           type == "confirmation of retrieve" || type == "malware-acknowledge";
}

// Reads at most this much of a range at a time.
constexpr long kChunk = 65536;

// Reads up to `size` bytes at `offset`, going on after EINTR; -1 on error.
ssize_t readAt(int fd, char* buffer, std::size_t size, off_t offset)
{
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer, size, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

// `value` into a byte buffer of `length` bytes (see the header).
int copyBytes(const std::string& value, void* buffer, unsigned long& length)
{
    if (buffer != nullptr) {
        if (value.size() > length) {
            length = value.size();
            return DeMailVerifier::BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, value.data(), value.size());
    }
    length = value.size();
    return DeMailVerifier::SUCCESS;
}

// `text` into a text buffer of `capacity` bytes, with a terminating zero
// when there is room for it; a null buffer has no room.
int copyText(const std::string& text, char* buffer, unsigned long capacity)
{
    if (buffer == nullptr) {
        capacity = 0;
    }
    if (text.size() > capacity) {
        return DeMailVerifier::BUFFER_TOO_SMALL;
    }
    if (!text.empty()) {
        std::memcpy(buffer, text.data(), text.size());
    }
    if (text.size() < capacity) {
        buffer[text.size()] = '\0';
    }
    return DeMailVerifier::SUCCESS;
}

// The lines of a mailbox file, fed in blocks, turned into items.
class MailBoxSplitter {
public:
    void feed(const char* data, std::size_t size)
    {
        std::size_t at = 0;
        // The next CR and LF at or after `at`, each searched for once per
        // block part, so that a block of many short lines is scanned once.
        std::size_t nextCr = 0;
        std::size_t nextLf = 0;
        bool crKnown = false;
        bool lfKnown = false;
        while (at < size) {
            // A position found earlier stays valid until `at` has passed it. When the byte does
            // not occur again, the position is `size`, which `at` cannot pass inside the loop, so
            // no second search is made.
            if (!crKnown || nextCr < at) {
                const void* cr = std::memchr(data + at, '\r', size - at);
                nextCr = cr == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(cr) - data);
                crKnown = true;
            }
            if (!lfKnown || nextLf < at) {
                const void* lf = std::memchr(data + at, '\n', size - at);
                nextLf = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
                lfKnown = true;
            }
            const std::size_t stop = std::min(nextCr, nextLf);
            if (stop > at) {
                addToLine(data + at, stop - at, m_offset + static_cast<long>(at));
            }
            // The block ends inside a line. The line stays open, and the next block adds to it.
            if (stop == size) {
                break;
            }
            // CR and LF each end a line, so a CR LF pair yields an extra empty line, which endLine
            // ignores.
            endLine();
            at = stop + 1;
        }
        m_offset += static_cast<long>(size);
    }

    // The items found, once the whole file was fed.
    std::vector<std::pair<std::string, std::string>> finish()
    {
        // The last line may lack a line end and is closed here, before m_offset, by now the file
        // size, closes the last item. The list is moved out, so a second call would not return it
        // again.
        endLine();
        if (m_itemOpen) {
            addItem(m_offset);
        }
        return std::move(m_items);
    }

private:
    void addToLine(const char* bytes, std::size_t count, long offset)
    {
        // The offset is taken from the first part of a line, so it also holds for a line that
        // began in an earlier block.
        if (m_lineLength == 0) {
            m_lineStart = offset;
        }
        // The kept text is capped, which bounds memory for very long lines, while m_lineLength
        // goes on counting the full length.
        if (m_line.size() < DeMailVerifier::MAX_SEPARATOR_LENGTH) {
            m_line.append(bytes, std::min(count, DeMailVerifier::MAX_SEPARATOR_LENGTH - m_line.size()));
        }
        m_lineLength += count;
    }

    void endLine()
    {
        // Empty lines neither open an item nor end one; those right after a separator are
        // therefore not part of the item.
        if (m_lineLength == 0) {
            return;
        }
        // More than five bytes are needed, so a line of just "From " is ordinary content.
        const bool separator = m_lineLength > 5 && m_line.compare(0, 5, "From ") == 0;
        if (separator) {
            if (m_itemOpen) {
                addItem(m_lineStart);
                m_itemOpen = false;
            }
            // The item is not opened yet, as its start is not known. If another separator follows
            // directly, it replaces this one, and a separator with nothing after it yields no
            // item.
            m_pending = m_line;
            m_havePending = true;
        } else if (m_havePending && !m_itemOpen) {
            m_itemOpen = true;
            m_itemStart = m_lineStart;
            m_itemSeparator = std::move(m_pending);
            m_havePending = false;
        }
        m_line.clear();
        m_lineLength = 0;
    }

    // `end` is exclusive, so the two numbers can be passed on as start and end to LoadDeMail or
    // SaveDeMailFromBox.
    void addItem(long end)
    {
        m_items.emplace_back(std::to_string(m_itemStart) + ":" + std::to_string(end), m_itemSeparator);
    }

    long m_offset = 0;
    std::string m_line;
    std::size_t m_lineLength = 0;
    long m_lineStart = 0;
    std::string m_pending;
    bool m_havePending = false;
    bool m_itemOpen = false;
    long m_itemStart = 0;
    std::string m_itemSeparator;
    std::vector<std::pair<std::string, std::string>> m_items;
};

} // namespace

// `mail` is set for SUCCESS and also for INVALID_LINEBREAKS, since such a message is still parsed;
// the caller then has to delete the object. With the other results `*mail` is left as it was, so
// it should be initialised before the call.
int DeMailVerifier::LoadDeMail(const std::string& path, DeMail** mail, long start, long end)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::LoadDeMail");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    std::string error;
    zv::platform::UniqueFd fd = zv::platform::openRegularFile(path, &error);
    if (!fd) {
        ZV_TRACE_ERROR(m_logger, "could not open file " << path << ": " << error);
        return FILE_NOT_OPENED;
    }
    auto stream = std::make_unique<demail::FileStream>(std::move(fd));
    int result = SUCCESS;
    // The check runs while this method still holds the stream; afterwards the stream is given up
    // to the DeMail constructor. `start` and `end` go unchanged to both, which clip them in the
    // same way.
    if (!validateLinebreaks(stream.get(), start, end)) {
        ZV_TRACE_WARN(m_logger, "provided message has invalid linebreaks");
        result = INVALID_LINEBREAKS;
    }
    ZV_TRACE_DEBUG(m_logger, "parsing de-mail");
    auto loaded = std::make_unique<DeMail>(stream.release(), start, end);
    // Without an integrity field, or with an empty one, the object is dropped here and the line
    // break result is lost with it.
    if (!loaded->getIsDeMail()) {
        return NOT_A_DEMAIL;
    }
    *mail = loaded.release();
    return result;
}

// Maps "start:end" to the separator line of each item. The map sorts its keys as text, so "30:36"
// comes before "8:22" and iteration need not follow the order in the mailbox.
void DeMailVerifier::GetMailBoxItems(const std::string& path, std::map<std::string, std::string>* items)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetMailBoxItems");
    if (items == nullptr) {
        return;
    }
    std::string error;
    const zv::platform::UniqueFd fd = zv::platform::openRegularFile(path, &error);
    if (!fd) {
        ZV_TRACE_ERROR(m_logger, "could not open file " << path << ": " << error);
        return;
    }
    MailBoxSplitter splitter;
    std::vector<char> block(static_cast<std::size_t>(kChunk) * 4);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = readAt(fd.get(), block.data(), block.size(), offset);
        if (got < 0) {
            // The items found so far are dropped, so after a read error the caller's map is
            // unchanged.
            ZV_TRACE_ERROR(m_logger, "could not read file " << path << ": " << zv::platform::errnoText(errno));
            return;
        }
        if (got == 0) {
            break;
        }
        splitter.feed(block.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    for (auto& [key, separator] : splitter.finish()) {
        // emplace does not overwrite: if the map already has a key, its old value stays.
        items->emplace(std::move(key), std::move(separator));
    }
}

// Copies the range and gives each LF without CR its CR, so the output can be longer than the
// range. A negative `start` means 0 and a negative `end` the size of the mailbox.
int DeMailVerifier::SaveDeMailFromBox(const std::string& boxPath, const std::string& outPath, long start, long end)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::SaveDeMailFromBox");
    std::string error;
    struct stat box {};
    const zv::platform::UniqueFd fd = zv::platform::openRegularFile(boxPath, &error, &box);
    if (!fd) {
        ZV_TRACE_ERROR(m_logger, "could not open file " << boxPath << ": " << error);
        return FILE_NOT_OPENED;
    }
    // Replacing the output would replace the mailbox with one of its items.
    struct stat out {};
    // Device and inode are compared instead of the paths, because a link or another spelling can
    // name the same file. If stat fails, for instance because the output does not exist yet, the
    // check is passed over.
    if (::stat(outPath.c_str(), &out) == 0 && out.st_dev == box.st_dev && out.st_ino == box.st_ino) {
        ZV_TRACE_ERROR(m_logger, "could not open file " << outPath << ": it is the mailbox " << boxPath);
        return FILE_NOT_OPENED;
    }
    zv::platform::AtomicWriter writer;
    if (!writer.open(outPath, zv::platform::FileMode::usual())) {
        ZV_TRACE_ERROR(m_logger, "could not open file " << outPath << ": " << writer.error());
        return FILE_NOT_OPENED;
    }
    const long from = start < 0 ? 0 : start;
    const long to = end < 0 ? static_cast<long>(box.st_size) : end;
    std::vector<char> block(static_cast<std::size_t>(kChunk));
    std::string converted;
    converted.reserve(2 * block.size());
    // Kept across blocks, so a CR LF pair split between two reads gets no second CR.
    char previous = '\0';
    long at = from;
    bool written = true;
    while (written && at < to) {
        const auto want = static_cast<std::size_t>(std::min<long>(kChunk, to - at));
        // `at` advances by the bytes really read, so a short read just leads to another round.
        const ssize_t got = readAt(fd.get(), block.data(), want, at);
        if (got < 0) {
            ZV_TRACE_ERROR(m_logger, "could not read file " << boxPath << ": " << zv::platform::errnoText(errno));
            return FILE_NOT_OPENED;
        }
        // A range that reaches past the end of the mailbox is not an error; what was there is
        // written.
        if (got == 0) {
            break;
        }
        converted.clear();
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            if (block[i] == '\n' && previous != '\r') {
                converted.push_back('\r');
            }
            converted.push_back(block[i]);
            previous = block[i];
        }
        written = writer.append(converted);
        at += got;
    }
    // commit is reached only if all appends succeeded. An empty range skips the loop and commits
    // an output with no data.
    if (!written || !writer.commit()) {
        ZV_TRACE_ERROR(m_logger, "could not write file " << outPath << ": " << writer.error());
        return FILE_NOT_OPENED;
    }
    return SUCCESS;
}

// Gives the hash that the message claims in bh=, decoded to raw bytes; it is not computed from the
// body. Although the buffer is char, no terminating zero is written, so `length` has to be used.
int DeMailVerifier::GetBodyHash(DeMail* mail, char* buffer, unsigned long& length)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetBodyHash");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    const std::string text = mail->getIntegrityToken("bh=", true);
    ZV_TRACE_DEBUG(m_logger, "body-hash from integrity header: " << text);
    return copyBytes(CBase64::decode(text), buffer, length);
}

int DeMailVerifier::GetSignature(DeMail* mail, unsigned char* buffer, unsigned long& length)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetSignature");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    // For an unsigned message b= holds a header hash, which must not be handed out as a signature.
    // SUCCESS with length 0 tells the caller that there is none.
    if (!mail->getIsSigned()) {
        length = 0;
        return SUCCESS;
    }
    ZV_TRACE_DEBUG(m_logger, "validating signed message");
    const std::string value = CBase64::decode(mail->getSignatureOrHeaderHash());
    // A message that claims to be signed but yields no signature bytes is an error, unlike the
    // unsigned case above.
    if (value.empty()) {
        length = 0;
        return NOT_A_DEMAIL;
    }
    return copyBytes(value, buffer, length);
}

int DeMailVerifier::GetSignatureCert(DeMail* mail, unsigned char* buffer, unsigned long& length)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetSignatureCert");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    // Follows the same rule as GetSignature: length 0 with SUCCESS means unsigned, and with
    // NOT_A_DEMAIL it means signed but without certificate bytes.
    if (!mail->getIsSigned()) {
        length = 0;
        return SUCCESS;
    }
    const std::string value = CBase64::decode(mail->getSignerCertificate());
    if (value.empty()) {
        length = 0;
        return NOT_A_DEMAIL;
    }
    return copyBytes(value, buffer, length);
}

int DeMailVerifier::GetDeMailDate(DeMail* mail, char* buffer, unsigned long capacity)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetDeMailDate");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    const std::string date = mail->getDeMailDate();
    ZV_TRACE_DEBUG(m_logger, "found de-mail date: " << date);
    return copyText(date, buffer, capacity);
}

int DeMailVerifier::GetDeMailHashAlgorithm(DeMail* mail, char* buffer, unsigned long capacity)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetDeMailHashAlgorithm");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    // Lower case lets callers compare the name with one spelling; a part after a slash was already
    // cut in parseIntegrity.
    const std::string algorithm = DeMail::toLower(mail->getHashAlgorithm());
    ZV_TRACE_DEBUG(m_logger, "hash algorithm from integrity header: " << algorithm);
    return copyText(algorithm, buffer, capacity);
}

int DeMailVerifier::GetDeMailVersion(DeMail* mail, char* buffer, unsigned long capacity)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetDeMailVersion");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    const std::string version = DeMail::toLower(mail->getDeMailVersion());
    ZV_TRACE_DEBUG(m_logger, "found de-mail version: " << version);
    int result = SUCCESS;
    if (version != "1.0") {
        ZV_TRACE_ERROR(m_logger, "unsupported de-mail version found: " << version);
        result = UNSUPPORTED_VERSION;
    }
    // An unsupported version is still copied out, so the caller can show it. The two codes are
    // combined with OR, so a result can carry both and should not be compared with one code alone.
    return result | copyText(version, buffer, capacity);
}

int DeMailVerifier::GetMustBeSigned(DeMail* mail, bool* flag)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::GetMustBeSigned");
    if (mail == nullptr) {
        return NOT_A_DEMAIL;
    }
    // Either the message declares a signature itself, or its type or authoritative field demands
    // one. A true flag therefore does not mean that a signature is present.
    const bool must = (mail->getIsDeMail() && mail->getIsSigned()) || shouldBeSigned(mail);
    if (flag != nullptr) {
        *flag = must;
    }
    return SUCCESS;
}

// Both values are compared exactly, so "Yes" does not count. Notifications and normal messages
// need a signature only when they are marked authoritative.
bool DeMailVerifier::shouldBeSigned(DeMail* mail)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::shouldBeSigned");
    if (mail == nullptr) {
        return false;
    }
    const std::string type = mail->getHeaderValue("x-de-mail-message-type");
    if (isConfirmation(type) || type == "identification") {
        return true;
    }
    return mail->getHeaderValue("x-de-mail-authoritative") == "yes";
}

// The message type selects one column of kTypeTable, and the fields present are then marked in a
// list built from it. An unknown type fails at once, as no column applies. A null mail returns
// false without a message.
bool DeMailVerifier::validateHeadersForType(DeMail* mail, const std::string& version, std::vector<std::string>& errors)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::validateHeadersForType");
    if (version != "1.0") {
        errors.push_back("unsupported de-mail version: " + version);
        return false;
    }
    if (mail == nullptr) {
        return false;
    }
    const std::string type = mail->getHeaderValue("x-de-mail-message-type");
    Column column = kNormal;
    if (type == "normal") {
        ZV_TRACE_DEBUG(m_logger, "message is a 'normal' de-mail");
        column = kNormal;
    } else if (isConfirmation(type)) {
        ZV_TRACE_DEBUG(m_logger, "message is a 'confirmation' de-mail");
        column = kConfirmation;
    } else if (type == "malware-notification" || type == "notification") {
        ZV_TRACE_DEBUG(m_logger, "message is a 'notification' de-mail");
        column = kNotification;
    } else if (type == "identification") {
        ZV_TRACE_DEBUG(m_logger, "message is a 'ident confirmation' de-mail");
        column = kIdentification;
    } else {
        errors.push_back("unsupported de-mail type: " + type);
        return false;
    }

    std::map<std::string, Requirement> requirements;
    for (const auto& row : kTypeTable) {
        // The lower-case names from the table meet the lower-case keys of getHeaderMap in the loop
        // below, so the case used in the message does not matter.
        requirements.emplace(std::string(row.name), Requirement(row.levels[column]));
    }
    HeaderHashingRequirementList list(requirements);
    for (const auto& entry : mail->getHeaderMap()) {
        list.markHeader(entry.first, true);
    }
    const bool result = list.check(true);
    if (!result) {
        for (const auto& name : list.getMissing()) {
            errors.push_back("missing header: " + name);
        }
        for (const auto& name : list.getUnknown()) {
            errors.push_back("unknown header: " + name);
        }
    }
    return result;
}

// Checks the raw field list and not the map, because the map has lost repeated fields. The checks
// do not stop at the first problem, so one call can report several.
bool DeMailVerifier::validateHeaderFields(DeMail* mail, std::vector<std::string>& errors)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::validateHeaderFields");
    if (mail == nullptr) {
        return false;
    }
    bool result = true;
    if (mail->getHeaderHasBareCR()) {
        errors.emplace_back("CR without LF in the header");
        result = false;
    }
    // A name is printable US-ASCII without the colon (RFC 5322 ftext).
    const auto isNameByte = [](char c) { return c >= 33 && c <= 126 && c != ':'; };
    std::map<std::string, int> counts;
    for (const auto& field : mail->getHeaderFields()) {
        const std::size_t colon = field.find(':');
        const std::string name = field.substr(0, colon);
        if (colon == std::string::npos) {
            // Messages quote at most 64 bytes, as a line without a colon can be as long as the
            // header limit allows.
            errors.push_back("header line without a colon: " + name.substr(0, 64));
            result = false;
        } else if (name.empty() || !std::all_of(name.begin(), name.end(), isNameByte)) {
            errors.push_back("malformed field name: '" + name.substr(0, 64) + "'");
            result = false;
        } else {
            ++counts[DeMail::toLower(name)];
        }
    }
    // Fields that h= covers may occur once. DeMail hashes just the first field of a name, so a
    // second one would stand outside the hashed data. The integrity and certificate fields are
    // added because their values are read the same way.
    std::vector<std::string> single = mail->tokenize(mail->getIntegrityToken("h=", true), ":", true);
    single.emplace_back("x-de-mail-integrity");
    single.emplace_back("x-de-mail-signature-certificate");
    std::sort(single.begin(), single.end());
    // unique removes neighbours only, hence the sort before it. Without this step, a name listed
    // twice would be reported twice.
    single.erase(std::unique(single.begin(), single.end()), single.end());
    for (const auto& name : single) {
        const auto found = counts.find(name);
        if (found != counts.end() && found->second > 1) {
            errors.push_back("field occurs " + std::to_string(found->second) + " times: " + name);
            result = false;
        }
    }
    return result;
}

bool DeMailVerifier::validateIntegrityTokens(DeMail* mail, const std::string& version,
                                             std::vector<std::string>& errors)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::validateIntegrityTokens");
    if (mail == nullptr) {
        return false;
    }
    // No other version has rules to check against: such a message must not
    // pass for lack of rules, whatever its h= lists.
    const bool versionKnown = version == "1.0";
    if (!versionKnown) {
        errors.push_back("unsupported de-mail version: " + version);
    }
    const std::string covered = mail->getIntegrityToken("h=", true);
    HeaderHashingRequirementList list(version);
    // The names come from h=, not from the fields present, so this tells whether the covered set
    // is sufficient, not whether those fields exist.
    for (const auto& name : mail->tokenize(covered, ":", true)) {
        list.markHeader(name, true);
    }
    const bool result = list.check(false);
    if (!result) {
        for (const auto& name : list.getMissing()) {
            errors.push_back("missing integrity token: " + name);
        }
        for (const auto& name : list.getUnknown()) {
            errors.push_back("unknown integrity token: " + name);
        }
    }
    return result && versionKnown;
}

// Accepts a range where each CR is followed by LF and each LF follows a CR; an empty range passes.
// "a\r\nb" is valid, "a\n" fails at the LF, and "a\r" passes the loop and fails in the return. The
// stream is left at the start of the range.
bool DeMailVerifier::validateLinebreaks(std::istream* stream, long start, long end)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMailVerifier::validateLinebreaks");
    if (stream == nullptr) {
        return false;
    }
    const long from = start < 0 ? 0 : start;
    stream->clear();
    stream->seekg(0, std::ios::end);
    const auto size = static_cast<long>(stream->tellg());
    const long dataEnd = stream->fail() || size < 0 ? 0 : size;
    // Clips the range as the DeMail constructor does, so both look at the same bytes.
    const long to = end < 0 || end > dataEnd ? dataEnd : end;

    bool valid = true;
    char previous = '\0';
    bool any = false;
    if (from < to) {
        stream->seekg(from);
        std::array<char, kChunk> buffer{};
        long at = from;
        while (valid && at < to) {
            stream->read(buffer.data(), std::min(kChunk, to - at));
            const long got = stream->gcount();
            if (got <= 0) {
                break;
            }
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
                const char c = buffer[i];
                if ((any && previous == '\r' && c != '\n') || (c == '\n' && (!any || previous != '\r'))) {
                    valid = false;
                    break;
                }
                // `previous` and `any` live outside the read loop, so a CR LF pair split between
                // two chunks is still seen as a pair.
                previous = c;
                any = true;
            }
            at += got;
        }
    }
    // Reading may have hit the end of the data: without clearing, the
    // stream would refuse the seek and every read after it.
    stream->clear();
    stream->seekg(from);
    // The loop tests a CR when the next byte arrives, so a CR in the last place has to be caught
    // here.
    return valid && !(any && previous == '\r');
}
