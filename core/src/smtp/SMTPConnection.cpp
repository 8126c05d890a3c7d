/*
 * Builds mails and sends them by SMTP over an IPv4 TCP socket. A message collects addresses, a
 * body and pointers to attachments, and renders them as header and content; the connection opens
 * the socket, reads the greeting, sends HELO and then takes a message through MAIL, RCPT and DATA.
 * Commands go out through send, and ReadResponse gathers each answer, keeping surplus bytes in
 * m_sPending for the next read. GetHeader must run before GetEncodedContent, because it picks the
 * boundary that the content uses. Failures are returned as false, with many of them leaving a
 * number in a last error kept per thread.
 */
#include "zorvalis/smtp/SMTPConnection.h"

#include "smtp/MailText.h"

#include <zvplatform/base64.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// One value per thread, so a failure on one thread does not overwrite the number another thread is
// about to read.
thread_local int t_lastError = 0;

// The Windows Sockets numbers callers of this client know, for the errno
// values a socket call can end with.
int socketErrorNumber(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return 10061;
    case ETIMEDOUT:
        return 10060;
    case ECONNRESET:
    case EPIPE:
        return 10054;
    case ENETUNREACH:
        return 10051;
    case EHOSTUNREACH:
        return 10065;
    case EADDRNOTAVAIL:
        return 10049;
    case EACCES:
        return 10013;
    // Any other errno is reported with the same number SendMessage uses when there is no
    // connection.
    default:
        return 10057;
    }
}

// Bound on the bytes held while a reply is still incomplete, so a server that sends no final line
// cannot fill the memory.
constexpr std::size_t kMaxReply = 64 * 1024;

using Clock = std::chrono::steady_clock;

} // namespace

// ---------------------------------------------------------------- socket

CSMTPSocket::CSMTPSocket() = default;

CSMTPSocket::~CSMTPSocket()
{
    Close();
}

bool CSMTPSocket::Create()
{
    // Closes a socket left from an earlier attempt, whose descriptor would otherwise be lost when
    // m_hSocket is overwritten.
    Close();
    m_hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return m_hSocket != -1;
}

// Connects within timeoutMs by making the socket non-blocking for the attempt and waiting for it
// to become writable. Create must have succeeded before. On failure the socket stays open, perhaps
// still non-blocking, and the caller closes it, as CSMTPConnection::Connect does.
bool CSMTPSocket::Connect(const std::string& host, int port, std::uint32_t timeoutMs)
{
    if (m_hSocket == -1) {
        return false;
    }
    // Checked before the cast to 16 bits below, which would turn 65536 into port 0.
    if (port < 1 || port > 65535) {
        CSMTPConnection::SetLastError(10022);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A dotted IPv4 address is taken as it is; anything else goes to the resolver.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            CSMTPConnection::SetLastError(10022);
            return false;
        }
        // The first address found is the one used. The cast holds because the hints ask for
        // AF_INET, and the address is copied before the list is freed.
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }

    // A connection that hangs (a filtered port, a full listen queue) must
    // not hold the caller, which may be any thread that raised an event.
    const int flags = ::fcntl(m_hSocket, F_GETFL);
    if (flags == -1 || ::fcntl(m_hSocket, F_SETFL, flags | O_NONBLOCK) == -1) {
        CSMTPConnection::SetLastError(socketErrorNumber(errno));
        return false;
    }
    int result = ::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EINPROGRESS is the normal answer of a non-blocking connect. An attempt that succeeds or
    // fails at once skips the wait.
    if (result != 0 && errno == EINPROGRESS) {
        const int ready = WaitWritable(timeoutMs);
        if (ready == 0) {
            CSMTPConnection::SetLastError(10060);
            return false;
        }
        // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for a connection,
        // otherwise the errno value of the failure.
        int error = 0;
        socklen_t length = sizeof error;
        if (ready < 0 || ::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        // Put back into errno so that the test below handles a late failure just like an immediate
        // one.
        errno = error;
        result = error == 0 ? 0 : -1;
    }
    if (result != 0) {
        CSMTPConnection::SetLastError(socketErrorNumber(errno));
        return false;
    }
    // Back to blocking mode, on which Send and Receive rely: the send time-out has no effect on a
    // non-blocking socket, and a full buffer would end Send at once.
    if (::fcntl(m_hSocket, F_SETFL, flags) == -1) {
        CSMTPConnection::SetLastError(socketErrorNumber(errno));
        return false;
    }
    return true;
}

// Returns 1 when the socket can be written or has an error to report, 0 when the time is up, and a
// negative value when poll fails, with errno set.
int CSMTPSocket::WaitWritable(std::uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Recomputed on each pass, so an interrupted wait goes on with the rest of its time
        // instead of starting over. Rounding up makes 0.4 ms left a wait of 1 ms; rounding down
        // would spin with waits of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{m_hSocket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready > 0) {
            return 1;
        }
        // poll may wake a little before the time is up, or for a signal.
        if ((ready == 0 && left <= 0) || (ready < 0 && errno != EINTR)) {
            return ready;
        }
    }
}

void CSMTPSocket::SetSendTimeout(std::uint32_t timeoutMs)
{
    if (m_hSocket == -1) {
        return;
    }
    // Split into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A limit of
    // zero would mean no time-out at all, which is why CSMTPConnection::send stops before it
    // passes one.
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool CSMTPSocket::Send(const char* data, std::size_t length)
{
    if (m_hSocket == -1) {
        return false;
    }
    while (length > 0) {
        // The call may take only part of the data, so the loop advances by what was sent.
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t sent = ::send(m_hSocket, data, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Returns the number of bytes read, 0 when the peer has closed the connection, or a negative value
// with errno left for the caller to translate.
long CSMTPSocket::Receive(char* buffer, std::size_t length)
{
    for (;;) {
        const ssize_t got = ::recv(m_hSocket, buffer, length, 0);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

// Polls without waiting. The return value tells whether the poll itself worked; whether there is
// something to read comes back in readable.
bool CSMTPSocket::IsReadible(bool& readable)
{
    const int ready = WaitReadable(0);
    readable = ready > 0;
    return ready >= 0;
}

// Keeps time as WaitWritable does, with the same results. A closed connection also counts as
// readable, and the Receive that follows then returns 0.
int CSMTPSocket::WaitReadable(std::uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{m_hSocket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready > 0) {
            return 1;
        }
        // poll may wake a little before the time is up, or for a signal.
        if ((ready == 0 && left <= 0) || (ready < 0 && errno != EINTR)) {
            return ready;
        }
    }
}

void CSMTPSocket::Close()
{
    if (m_hSocket != -1) {
        ::close(m_hSocket);
        // Makes a second Close do nothing. The system may already have given the old number to
        // another file, which a repeated close would hit.
        m_hSocket = -1;
    }
}

// ---------------------------------------------------------------- address

CSMTPAddress::CSMTPAddress(std::string address) : m_sEmailAddress(std::move(address)) {}

CSMTPAddress::CSMTPAddress(std::string friendlyName, std::string address)
    : m_sFriendlyName(std::move(friendlyName)), m_sEmailAddress(std::move(address))
{
}

// Gives "name <address>", or the bare address when there is no name. Both parts pass through
// headerSafe, the name inside displayName, so neither can add a line to the header.
std::string CSMTPAddress::GetRegularFormat() const
{
    const std::string address = zv::smtp::headerSafe(m_sEmailAddress);
    if (m_sFriendlyName.empty()) {
        return address;
    }
    return zv::smtp::displayName(m_sFriendlyName) + " <" + address + ">";
}

// ---------------------------------------------------------------- attachment

bool CSMTPAttachment::Attach(const std::string& path)
{
    // Cleared first, so that a failed Attach leaves an empty attachment and not the data of an
    // earlier file.
    m_sEncoded.clear();
    m_sFilename.clear();
    m_sTitle.clear();
    struct stat status {};
    // Only a regular file: a FIFO or a device would block or never end.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return false;
    }
    m_sEncoded = EncodeBase64(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    m_sFilename = std::filesystem::path(path).filename().string();
    // The title starts as the file name and is what GetEncodedContent writes as the "filename"
    // parameter, while the name itself goes into "name".
    m_sTitle = m_sFilename;
    return true;
}

// Breaks the Base64 text into lines of 76 characters and ends it with CR LF. The complete groups
// of three bytes are cut into lines first, then the padded group of a remainder follows. For 58
// bytes, full is 19 * 4 = 76: one full line, then 4 characters on a second line.
std::string CSMTPAttachment::EncodeBase64(const std::uint8_t* source, std::size_t length)
{
    const std::string text = zv::platform::base64Encode(source, length);
    const std::size_t full = length / 3 * 4;
    std::string out;
    out.reserve(Base64BufferSize(length));
    for (std::size_t i = 0; i < full; i += 76) {
        const std::size_t n = std::min<std::size_t>(76, full - i);
        out.append(text, i, n);
        if (n == 76) {
            out += "\r\n";
        }
    }
    // The remainder fits on the current line: full is a multiple of 4, so an unfinished line has
    // at most 72 characters before these 4. Without a remainder this appends nothing.
    out.append(text, full, std::string::npos);
    out += "\r\n";
    return out;
}

// Upper bound for the size of EncodeBase64's result. For 58 bytes, encoded is 80 and the bound 80
// + 3 + 2 = 85, while the text takes 80 characters and two line ends, 84 in all.
std::size_t CSMTPAttachment::Base64BufferSize(std::size_t length)
{
    const std::size_t encoded = 4 * ((length + 2) / 3);
    return encoded + 3 + (2 * encoded) / 76;
}

// ---------------------------------------------------------------- message

CSMTPMessage::CSMTPMessage() : m_sXMailer("CSMTPConnection v1.3") {}

CSMTPMessage::~CSMTPMessage() = default;

// Shares the lookup of the const overload. Casting the const away is allowed because this overload
// is only called on a message that is not const.
std::vector<CSMTPAddress>* CSMTPMessage::listOf(int type)
{
    return const_cast<std::vector<CSMTPAddress>*>(std::as_const(*this).listOf(type));
}

const std::vector<CSMTPAddress>* CSMTPMessage::listOf(int type) const
{
    switch (type) {
    case TO:
        return &m_ToRecipients;
    case CC:
        return &m_CCRecipients;
    case BCC:
        return &m_BCCRecipients;
    default:
        return nullptr;
    }
}

// Stores a copy and returns its index in the list of that type, or -1 for an unknown type.
int CSMTPMessage::AddRecipient(const CSMTPAddress& recipient, int type)
{
    auto* list = listOf(type);
    if (list == nullptr) {
        return -1;
    }
    list->push_back(recipient);
    return static_cast<int>(list->size() - 1);
}

// Splits the text at commas and semicolons; a piece is either a bare address or "name <address>".
// Empty pieces are skipped, so a trailing separator does no harm. When a "<" has no ">", the call
// fails, but the recipients before it stay added.
bool CSMTPMessage::AddMultipleRecipients(const std::string& recipients, int type)
{
    std::size_t start = 0;
    while (start <= recipients.size()) {
        // Without a further separator the piece runs to the end of the text, and start then
        // becomes size + 1, which ends the loop. In "Ann <a@x>;b@y" the pieces are 0 to 9 and 10
        // to 13, and start ends at 14.
        const std::size_t end = std::min(recipients.find_first_of(",;", start), recipients.size());
        const std::string piece = recipients.substr(start, end - start);
        start = end + 1;

        std::string name;
        std::string address;
        const std::size_t open = piece.find('<');
        if (open == std::string::npos) {
            address = piece;
        } else {
            const std::size_t close = piece.find('>', open);
            if (close == std::string::npos) {
                CSMTPConnection::SetLastError(13);
                return false;
            }
            name = piece.substr(0, open);
            address = piece.substr(open + 1, close - open - 1);
        }
        name = zv::smtp::trim(name);
        address = zv::smtp::trim(address);
        if (!address.empty()) {
            AddRecipient(CSMTPAddress(name, address), type);
        }
    }
    return true;
}

int CSMTPMessage::GetNumberOfRecipients(int type) const
{
    const auto* list = listOf(type);
    return list == nullptr ? 0 : static_cast<int>(list->size());
}

// Returns a copy, so changing it does not change the message. An unknown type gives an empty
// address, while a bad index throws.
CSMTPAddress CSMTPMessage::GetRecipient(int index, int type) const
{
    const auto* list = listOf(type);
    if (list == nullptr) {
        return {};
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list->size()) {
        throw std::invalid_argument("recipient index out of range");
    }
    return (*list)[static_cast<std::size_t>(index)];
}

void CSMTPMessage::RemoveRecipient(int index, int type)
{
    auto* list = listOf(type);
    if (list == nullptr) {
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list->size()) {
        throw std::invalid_argument("recipient index out of range");
    }
    // Later recipients move down by one, so indexes obtained earlier for them no longer fit.
    list->erase(list->begin() + index);
}

// Keeps only the pointer. The message does not delete the attachment, which must stay alive until
// it is removed or the message is no longer rendered.
int CSMTPMessage::AddAttachment(CSMTPAttachment* attachment)
{
    m_Attachments.push_back(attachment);
    return static_cast<int>(m_Attachments.size() - 1);
}

CSMTPAttachment* CSMTPMessage::GetAttachment(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Attachments.size()) {
        throw std::invalid_argument("attachment index out of range");
    }
    return m_Attachments[static_cast<std::size_t>(index)];
}

void CSMTPMessage::RemoveAttachment(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Attachments.size()) {
        throw std::invalid_argument("attachment index out of range");
    }
    // Takes the pointer out of the list without deleting the attachment; later indexes drop by
    // one.
    m_Attachments.erase(m_Attachments.begin() + index);
}

// Replaces the earlier body. The text is stored as UTF-8 with CR LF line ends, the form that the
// encoding test and the encoder expect.
void CSMTPMessage::AddBody(const std::string& body)
{
    m_sBody = zv::smtp::crlfLines(zv::smtp::asUtf8(body));
}

// Doubles a dot at the start of a line, which the receiving server removes again. Without this, a
// body line holding only "." would end the mail early; here it is sent as "..".
std::string CSMTPMessage::FixSingleDot(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.') {
            out += '.';
        }
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

bool CSMTPMessage::bodyNeedsEncoding() const
{
    return zv::smtp::needsQuotedPrintable(m_sBody);
}

std::string CSMTPMessage::FormatDate(std::time_t when)
{
    // The names are fixed in English, as a mail date requires; strftime would take them from the
    // current locale.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    ::localtime_r(&when, &local);
    // Offset from UTC in minutes. The sign is written separately so that hours and minutes are
    // split from a positive number: -12600 seconds give -210, then 3 and 30, written as "-0330".
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[static_cast<std::size_t>(local.tm_wday) % 7],
                  local.tm_mday, kMonths[static_cast<std::size_t>(local.tm_mon) % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string CSMTPMessage::GetHeader()
{
    return GetHeaderAt(std::time(nullptr));
}

// Builds the header up to and including the empty line that ends it. It also sets or clears
// m_sBoundary, so GetEncodedContent must follow the latest call. Bcc recipients are left out on
// purpose of the mail text: they appear only in the RCPT commands of SendMessage.
std::string CSMTPMessage::GetHeaderAt(std::time_t now)
{
    auto joined = [](const std::vector<CSMTPAddress>& list) {
        std::string text;
        for (const auto& address : list) {
            if (!text.empty()) {
                text += ",";
            }
            text += address.GetRegularFormat();
        }
        return text;
    };

    std::string header = "From: " + m_From.GetRegularFormat() + "\r\n";
    header += "To: " + joined(m_ToRecipients) + "\r\n";
    if (!m_CCRecipients.empty()) {
        header += "Cc: " + joined(m_CCRecipients) + "\r\n";
    }
    header += "Subject: " + zv::smtp::unstructured(m_sSubject) + "\r\n";
    header += "Date: " + FormatDate(now) + "\r\n";
    header += "X-Mailer: " + zv::smtp::unstructured(m_sXMailer) + "\r\n";
    if (!m_ReplyTo.IsEmpty()) {
        header += "Reply-To: " + m_ReplyTo.GetRegularFormat() + "\r\n";
    }
    const char* transfer = bodyNeedsEncoding() ? "quoted-printable" : "7bit";
    if (!m_Attachments.empty()) {
        // Chosen anew for each header, against the current body, so a changed body cannot contain
        // an old boundary.
        m_sBoundary = zv::smtp::freshBoundary(m_sBody);
        header += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + m_sBoundary + "\"\r\n";
    } else {
        m_sBoundary.clear();
        header += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n";
        // Stated here only for a mail without attachments; in a multipart mail the text part
        // carries its own transfer encoding.
        header += std::string("Content-Transfer-Encoding: ") + transfer + "\r\n";
    }
    header += "\r\n";
    return header;
}

// Renders the body alone, or the body and the attachments as parts between boundary lines. It
// makes the same encoding decision as GetHeaderAt, so the body must not change between the two
// calls.
std::string CSMTPMessage::GetEncodedContent() const
{
    const bool encode = bodyNeedsEncoding();
    const std::string body = encode ? zv::smtp::quotedPrintable(m_sBody) : m_sBody;
    if (m_Attachments.empty()) {
        // Dots are doubled after the encoding, because a soft line break can bring a dot to the
        // start of a line.
        return FixSingleDot(body);
    }
    std::string content = "\r\n--" + m_sBoundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n" +
                          "Content-Transfer-Encoding: " + (encode ? "quoted-printable" : "7bit") +
                          "\r\n\r\n" + body;
    for (const CSMTPAttachment* attachment : m_Attachments) {
        content += "\r\n\r\n--" + m_sBoundary + "\r\nContent-Type: application/octet-stream; " +
                   zv::smtp::parameter("name", attachment->GetFilename()) +
                   "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " +
                   zv::smtp::parameter("filename", attachment->GetTitle()) + "\r\n\r\n";
        content.append(attachment->GetEncodedBuffer(), static_cast<std::size_t>(attachment->GetEncodedSize()));
    }
    // The two dashes after the boundary mark the end of the last part. The line end comes from the
    // "\r\n.\r\n" that SendMessage sends next.
    content += "\r\n--" + m_sBoundary + "--";
    return FixSingleDot(content);
}

// ---------------------------------------------------------------- connection

CSMTPConnection::CSMTPConnection() = default;

CSMTPConnection::~CSMTPConnection()
{
    // An open session is ended with QUIT, so the destructor may wait for the server's answer.
    if (m_bConnected) {
        Disconnect();
    }
    m_Socket.Close();
}

int CSMTPConnection::GetLastError()
{
    return t_lastError;
}

void CSMTPConnection::SetLastError(int error)
{
    t_lastError = error;
}

// Splits "host:port" at the last colon; without a colon the port is 25. An empty host, a port that
// is not all digits or one outside 1 to 65535 is refused.
bool CSMTPConnection::ParseServer(const std::string& server, std::string& host, int& port)
{
    const std::size_t colon = server.rfind(':');
    if (colon == std::string::npos) {
        host = server;
        port = 25;
        return !host.empty();
    }
    const std::string digits = server.substr(colon + 1);
    // At most five digits means at most 99999, so stoi below can neither overflow nor throw.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int value = std::stoi(digits);
    if (value < 1 || value > 65535 || colon == 0) {
        return false;
    }
    host = server.substr(0, colon);
    port = value;
    return true;
}

bool CSMTPConnection::Connect(const std::string& server)
{
    std::string host;
    int port = 0;
    if (!ParseServer(server, host, port)) {
        SetLastError(10022);
        return false;
    }
    return Connect(host, port);
}

// Opens the socket, waits for the 220 greeting and introduces this host with HELO. An existing
// session is ended first. On failure the socket is closed again.
bool CSMTPConnection::Connect(const std::string& host, int port)
{
    if (m_bConnected) {
        Disconnect();
    }
    m_sPending.clear();
    if (budget(m_dwConnectTimeout) == 0) {
        SetLastError(10060);
        return false;
    }
    if (!m_Socket.Create() || !m_Socket.Connect(host, port, budget(m_dwConnectTimeout))) {
        m_Socket.Close();
        return false;
    }
    // Set before the greeting is read, so that Disconnect in the failure path still sends QUIT.
    m_bConnected = true;

    // The reason of the failure is kept over the QUIT that follows it.
    auto fail = [this] {
        // A greeting of 554, for example, must stay visible to the caller, although the answer to
        // QUIT would replace both the code and the text.
        const int error = GetLastError();
        std::string response = m_sLastCommandResponse;
        const int code = m_nLastCommandResponseCode;
        Disconnect();
        SetLastError(error);
        m_sLastCommandResponse = std::move(response);
        m_nLastCommandResponseCode = code;
        return false;
    };
    if (!ReadCommandResponse(220)) {
        return fail();
    }
    char name[101] = {};
    // One byte less than the array is offered, so the zero-filled buffer stays terminated even if
    // a long name is cut.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        std::snprintf(name, sizeof name, "localhost");
    }
    if (!send("HELO " + zv::smtp::headerSafe(name) + "\r\n") || !ReadCommandResponse(250)) {
        return fail();
    }
    return true;
}

// Limits a wait to what is left before the deadline, if one is set. With 5000 ms asked and 1200 ms
// left it returns 1200; once the deadline has passed it returns 0, which callers treat as a
// time-out.
std::uint32_t CSMTPConnection::budget(std::uint32_t milliseconds) const
{
    if (!m_Deadline) {
        return milliseconds;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*m_Deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : static_cast<std::uint32_t>(std::min<long long>(left, milliseconds));
}

bool CSMTPConnection::send(const std::string& text)
{
    // In pieces, each bounded by what is left of the reply time-out and the
    // deadline, so that a server that reads slowly cannot stretch a send.
    constexpr std::size_t kPiece = 16 * 1024;
    for (std::size_t done = 0; done < text.size();) {
        // A short reply time-out is raised to one second for sending. The result can therefore be
        // 0 only because of the deadline.
        const std::uint32_t limit = budget(std::max<std::uint32_t>(m_dwTimeout, 1000));
        if (limit == 0) {
            SetLastError(10060);
            return false;
        }
        m_Socket.SetSendTimeout(limit);
        const std::size_t piece = std::min(kPiece, text.size() - done);
        if (!m_Socket.Send(text.data() + done, piece)) {
            return false;
        }
        done += piece;
    }
    return true;
}

// Sends one command and waits for its reply. errorOnRefusal replaces the general number for an
// unexpected code, so the caller can tell a refusal from a broken connection.
bool CSMTPConnection::sendCommand(const std::string& command, int expectedCode, int errorOnRefusal)
{
    if (!send(command)) {
        return false;
    }
    if (!ReadCommandResponse(expectedCode)) {
        // A complete reply with another code is a refusal; a time-out or a
        // lost connection keeps its own number.
        if (GetLastError() == 10043) {
            SetLastError(errorOnRefusal);
        }
        return false;
    }
    return true;
}

// Runs one mail transaction on an open session, in the order SMTP demands: sender, recipients,
// DATA, text, final dot. A later step is sent only after the earlier one was accepted.
bool CSMTPConnection::SendMessage(CSMTPMessage& message)
{
    if (!m_bConnected) {
        SetLastError(10057);
        return false;
    }
    if (!sendCommand("MAIL FROM:<" + zv::smtp::headerSafe(message.m_From.m_sEmailAddress) + ">\r\n", 250, 22)) {
        return false;
    }
    for (const int type : {CSMTPMessage::TO, CSMTPMessage::CC, CSMTPMessage::BCC}) {
        for (int i = 0; i < message.GetNumberOfRecipients(type); ++i) {
            const std::string address = zv::smtp::headerSafe(message.GetRecipient(i, type).m_sEmailAddress);
            // One refused recipient ends the attempt before DATA, so the mail goes to none of
            // them.
            if (!sendCommand("RCPT TO:<" + address + ">\r\n", 250, 22)) {
                return false;
            }
        }
    }
    if (!sendCommand("DATA\r\n", 354, 22)) {
        return false;
    }
    // Built before the content, since this call picks the boundary that GetEncodedContent writes
    // between the parts.
    const std::string header = message.GetHeader();
    if (!send(header) || !send(message.GetEncodedContent())) {
        return false;
    }
    // The first CR LF ends the last line of the text, and the dot alone on a line ends the mail.
    // The 250 that follows means that the server has accepted it.
    return sendCommand("\r\n.\r\n", 250, 22);
}

// Returns true only when the server answered QUIT with 221. The socket is closed and unread bytes
// are dropped in either case, so a new session cannot read an old reply.
bool CSMTPConnection::Disconnect()
{
    bool acknowledged = false;
    if (m_bConnected) {
        acknowledged = sendCommand("QUIT\r\n", 221, 22);
        m_bConnected = false;
    }
    m_Socket.Close();
    m_sPending.clear();
    return acknowledged;
}

bool CSMTPConnection::ReadCommandResponse(int expectedCode)
{
    std::string reply;
    return ReadResponse(reply, expectedCode);
}

// Collects bytes until a complete reply is there and compares its code with expectedCode. The
// reply is handed out even when the code differs; on a time-out or a lost connection it is left
// unchanged.
bool CSMTPConnection::ReadResponse(std::string& reply, int expectedCode)
{
    // Bytes that arrived behind the previous reply come first, so a reply that is already here
    // needs no wait.
    std::string received = std::move(m_sPending);
    m_sPending.clear();
    // Ends a read without a complete reply and keeps the partial text as the last response. An
    // error of 0 leaves the last error as it is.
    auto store = [&](int error) {
        m_sLastCommandResponse = received;
        if (error != 0) {
            SetLastError(error);
        }
        return false;
    };

    for (;;) {
        // The reply ends with its first line that is not a continuation
        // ("NNN-"): "NNN text" or a bare "NNN".
        std::size_t lineStart = 0;
        for (std::size_t end; (end = received.find("\r\n", lineStart)) != std::string::npos; lineStart = end + 2) {
            const std::string_view line(received.data() + lineStart, end - lineStart);
            // For "250-mail\r\n250 SIZE\r\n" the first line has "-" at index 3 and is skipped. The
            // second starts at 10 and ends at 18, so the reply is the first 18 characters, both
            // lines without the last CR LF.
            if (line.size() >= 4 && line[3] == '-') {
                continue;
            }
            reply = received.substr(0, end);
            m_sPending = received.substr(end + 2);
            const bool numeric = line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) {
                                     return c >= '0' && c <= '9';
                                 });
            // A line that does not start with three digits counts as code 0, which matches none of
            // the codes expected here.
            m_nLastCommandResponseCode = numeric ? std::stoi(std::string(line.substr(0, 3))) : 0;
            m_sLastCommandResponse = reply;
            if (m_nLastCommandResponseCode != expectedCode) {
                SetLastError(10043);
                return false;
            }
            return true;
        }
        // Tested only after the search above has found no final line, so a complete reply is
        // accepted whatever its size.
        if (received.size() > kMaxReply) {
            return store(10043);
        }

        // The reply time-out applies anew to each wait, while the deadline, if set, bounds all of
        // them together.
        const std::uint32_t limit = budget(m_dwTimeout);
        const int ready = limit == 0 ? 0 : m_Socket.WaitReadable(limit);
        if (ready == 0) {
            return store(10060);
        }
        if (ready < 0) {
            return store(0);
        }
        char buffer[4096];
        const long got = m_Socket.Receive(buffer, sizeof buffer);
        if (got == 0) {
            return store(10054);
        }
        if (got < 0) {
            return store(socketErrorNumber(errno));
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
}
