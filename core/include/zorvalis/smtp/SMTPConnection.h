#pragma once
// A small SMTP client: one plain SMTP session (HELO, MAIL FROM, RCPT TO,
// DATA, QUIT) with one server, without authentication or encryption, over
// IPv4. The e-mail log target sends one message per event with it; the
// e-mail settings page sends its test message with the same calls.
//
// Failures are a false result plus the calling thread's last SMTP error
// (CSMTPConnection::GetLastError), with the numbers callers know:
//   10022  the host name cannot be resolved, or a server text names no
//          usable port
//   10043  a reply came with another code than expected, or no reply
//          ended within 64 KiB
//   10054  the server closed the connection before its reply was complete
//   10057  no session (SendMessage before Connect), or a socket error
//          without a number of its own
//   10060  no complete reply (or no connection) within the time-out
//   10061  the server refused the connection
//   22     the server refused a command of the mail transaction or QUIT
//   13     a recipient text with "<" and no ">" after it
// A value stays until the next failure sets another; successes leave it
// alone, so a caller clears it (SetLastError(0)) before a call when it
// wants to tell.
//
// What goes on the wire cannot be steered by the texts a message carries:
// CR, LF and the other control characters in addresses, names and the
// subject become blanks; non-ASCII header text is encoded (RFC 2047);
// display names with special characters are quoted; line ends of the body
// are CRLF and lines that begin with a dot are doubled; the MIME boundary is
// chosen so that it occurs in no body. Text is UTF-8 and declared so.
//
// One object is used by one thread at a time; nothing is shared between
// objects. Copies never share an open socket.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A TCP socket (IPv4, stream) owned by the object.
class CSMTPSocket {
public:
    CSMTPSocket();
    ~CSMTPSocket();
    CSMTPSocket(const CSMTPSocket&) = delete;
    CSMTPSocket& operator=(const CSMTPSocket&) = delete;

    // Opens a new socket (closing one held before); true when one results.
    bool Create();
    // Connects to `host` (a dotted IPv4 address or a name resolved to its
    // first IPv4 address) at `port`, waiting at most `timeoutMs`
    // milliseconds. False on failure with the last error set: 10022 (no
    // such host or port), 10060 (time-out), 10061 (refused) or the number of
    // the socket error.
    bool Connect(const std::string& host, int port, std::uint32_t timeoutMs = 5000);
    // Sends all `length` bytes (however many system calls that takes);
    // false when the connection fails first. Never raises SIGPIPE.
    bool Send(const char* data, std::size_t length);
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }
    // One receive: the byte count, 0 when the peer closed the connection, -1
    // on a socket error.
    long Receive(char* buffer, std::size_t length);
    // Whether data (or the end of the stream) can be read without waiting;
    // false when the poll itself fails.
    bool IsReadible(bool& readable);
    // Waits up to `timeoutMs` for data (or the end of the stream). 1 ready,
    // 0 time-out, -1 poll failure.
    int WaitReadable(std::uint32_t timeoutMs);
    // Bounds each send that makes no progress (a server that stopped
    // reading).
    void SetSendTimeout(std::uint32_t timeoutMs);
    void Close();
    bool IsOpen() const { return m_hSocket != -1; }

private:
    int WaitWritable(std::uint32_t timeoutMs);

    int m_hSocket = -1;
};

// A mail address with an optional display name. The address text is taken
// as given, without parsing.
class CSMTPAddress {
public:
    CSMTPAddress() = default;
    explicit CSMTPAddress(std::string address);
    CSMTPAddress(std::string friendlyName, std::string address);

    // "name <address>" when a name is given, the address alone otherwise;
    // in the form a header line can carry (see the notes at the top).
    std::string GetRegularFormat() const;
    bool IsEmpty() const { return m_sEmailAddress.empty(); }

    std::string m_sFriendlyName;
    std::string m_sEmailAddress;
};

// A file carried in Base64 (76 characters a line, CRLF line ends).
class CSMTPAttachment {
public:
    CSMTPAttachment() = default;

    // Reads and encodes the regular file at `path`; file name and title
    // become its name without the folder. False (and the attachment emptied)
    // when it cannot be read.
    bool Attach(const std::string& path);
    void SetTitle(std::string title) { m_sTitle = std::move(title); }
    const std::string& GetTitle() const { return m_sTitle; }
    const std::string& GetFilename() const { return m_sFilename; }
    // The encoded text, zero-terminated; valid until the next Attach.
    const char* GetEncodedBuffer() const { return m_sEncoded.c_str(); }
    int GetEncodedSize() const { return static_cast<int>(m_sEncoded.size()); }

    // The carried form of `length` bytes: full groups of three in lines of
    // 76 characters each followed by CRLF; then, when the length is a
    // multiple of three, one more CRLF, otherwise the last group with its
    // padding and a CRLF. A 57-byte file gives one line and two CRLF, an
    // empty one just CRLF.
    static std::string EncodeBase64(const std::uint8_t* source, std::size_t length);
    // An upper bound of the encoded size of `length` bytes.
    static std::size_t Base64BufferSize(std::size_t length);

private:
    std::string m_sFilename;
    std::string m_sTitle;
    std::string m_sEncoded;
};

// A message: sender, recipients, subject, body and attachments.
class CSMTPMessage {
public:
    enum RECIPIENT_TYPE { TO = 0, CC = 1, BCC = 2 };

    CSMTPMessage();
    virtual ~CSMTPMessage();
    CSMTPMessage(const CSMTPMessage&) = default;
    CSMTPMessage& operator=(const CSMTPMessage&) = default;

    // Appends a copy to the list of `type`; its index, -1 for an unknown
    // type.
    int AddRecipient(const CSMTPAddress& recipient, int type = TO);
    // Adds every address of a text such as "a@x; Name <b@y>, ": pieces cut
    // at "," and ";", each an address or "name <address>", trimmed; empty
    // pieces are skipped. A piece with "<" and no ">" after it stops the
    // walk with false and last error 13 (the pieces before it stay added).
    bool AddMultipleRecipients(const std::string& recipients, int type = TO);
    int GetNumberOfRecipients(int type = TO) const;
    // std::invalid_argument for an index outside the list; an empty address
    // for an unknown type.
    CSMTPAddress GetRecipient(int index, int type = TO) const;
    // std::invalid_argument for an index outside the list.
    void RemoveRecipient(int index, int type = TO);

    // The message does not own its attachments: the caller keeps them alive
    // until the message was sent.
    int AddAttachment(CSMTPAttachment* attachment);
    // std::invalid_argument for an index outside the list.
    CSMTPAttachment* GetAttachment(int index) const;
    void RemoveAttachment(int index);
    int GetNumberOfAttachments() const { return static_cast<int>(m_Attachments.size()); }

    // Sets the body. Its line ends (CR, LF or CRLF) become CRLF.
    void AddBody(const std::string& body);
    const std::string& GetBody() const { return m_sBody; }

    // The header block, ended by its empty line. Date is the current time.
    virtual std::string GetHeader();
    // The header block with `now` as its Date.
    std::string GetHeaderAt(std::time_t now);
    // What follows the header up to, not including, the final "."
    // line: the body (quoted-printable when it holds non-ASCII bytes or
    // overlong lines) and the attachment parts, with every line that begins
    // with a dot doubled. Only valid together with the header made last.
    std::string GetEncodedContent() const;

    // "Tue, 05 Mar 2024 14:07:09 +0530": the local time of `when` with
    // English names and the zone from the local offset.
    static std::string FormatDate(std::time_t when);

    CSMTPAddress m_From;
    std::string m_sSubject;
    std::string m_sXMailer;
    CSMTPAddress m_ReplyTo;

protected:
    // Doubles the dot at the start of every line (the first included).
    static std::string FixSingleDot(const std::string& text);

private:
    std::vector<CSMTPAddress>* listOf(int type);
    const std::vector<CSMTPAddress>* listOf(int type) const;
    bool bodyNeedsEncoding() const;

    std::string m_sBody;
    std::vector<CSMTPAddress> m_ToRecipients;
    std::vector<CSMTPAddress> m_CCRecipients;
    std::vector<CSMTPAddress> m_BCCRecipients;
    std::vector<CSMTPAttachment*> m_Attachments;
    std::string m_sBoundary;
};

// The dialogue with one server.
class CSMTPConnection {
public:
    CSMTPConnection();
    virtual ~CSMTPConnection();
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // Connects and greets the server with HELO. A failure after the greeting
    // ends the session with QUIT.
    bool Connect(const std::string& host, int port);
    // `server` as configured: "host" (port 25) or "host:port".
    bool Connect(const std::string& server);
    // Runs one mail transaction; true when the server accepted the message.
    // On false the session stays open; the caller disconnects.
    bool SendMessage(CSMTPMessage& message);
    // Sends QUIT when connected and closes the socket; true when the server
    // acknowledged QUIT.
    bool Disconnect();

    // How long one reply may take, measured from the last data received
    // (2000 ms at first).
    std::uint32_t GetTimeout() const { return m_dwTimeout; }
    void SetTimeout(std::uint32_t milliseconds) { m_dwTimeout = milliseconds; }
    // How long the connection itself may take (5000 ms at first).
    std::uint32_t GetConnectTimeout() const { return m_dwConnectTimeout; }
    void SetConnectTimeout(std::uint32_t milliseconds) { m_dwConnectTimeout = milliseconds; }
    // An end for everything the connection does from now on (connecting,
    // each reply, each send, QUIT), on top of the time-out of each reply: a
    // server that trickles its replies cannot hold the caller longer. Once
    // it has passed, every wait ends at once with 10060. None at first.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_Deadline = deadline; }
    void ClearDeadline() { m_Deadline.reset(); }
    // The text of the last reply that failed a wait (whatever had arrived).
    const std::string& GetLastCommandResponse() const { return m_sLastCommandResponse; }
    int GetLastCommandResponseCode() const { return m_nLastCommandResponseCode; }
    bool IsConnected() const { return m_bConnected; }

    // The calling thread's last SMTP error (see the notes at the top).
    static int GetLastError();
    static void SetLastError(int error);

    // Splits a server setting into host and port: "host" gives port 25,
    // "host:port" the port (1 to 65535). False for an empty host or a port
    // that is no such number.
    static bool ParseServer(const std::string& server, std::string& host, int& port);

protected:
    // Waits for a complete reply and checks its code.
    virtual bool ReadCommandResponse(int expectedCode);
    // Reads one complete reply (every line of a multi-line reply) into
    // `reply`; false on time-out (10060), end of stream (10054), socket
    // error or a reply longer than 64 KiB, and on another code (10043).
    virtual bool ReadResponse(std::string& reply, int expectedCode);

private:
    bool sendCommand(const std::string& command, int expectedCode, int errorOnRefusal);
    bool send(const std::string& text);
    // `milliseconds`, cut to what is left until the deadline.
    std::uint32_t budget(std::uint32_t milliseconds) const;

    CSMTPSocket m_Socket;
    bool m_bConnected = false;
    std::string m_sLastCommandResponse;
    std::uint32_t m_dwTimeout = 2000;
    std::uint32_t m_dwConnectTimeout = 5000;
    int m_nLastCommandResponseCode = 0;
    // Bytes that arrived after the end of the last reply.
    std::string m_sPending;
    std::optional<std::chrono::steady_clock::time_point> m_Deadline;
};
