// The SMTP client against real and scripted servers on 127.0.0.1.

#include <zorvalis/smtp/SMTPConnection.h>

#include "SmtpPeers.h"
#include "loopback.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <thread>

using zv::test::AiosmtpdPeer;
using zv::test::ScriptedSmtpServer;
using Reply = ScriptedSmtpServer::Reply;

namespace {

// Sets the local time zone for the life of the object.
class ScopedTimeZone {
public:
    // The member initializer sets TZ before the constructor body runs, so tzset() reads the new
    // zone and not the previous one.
    explicit ScopedTimeZone(const std::string& zone) : env_("TZ", zone) { ::tzset(); }
    ~ScopedTimeZone() { restore(); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    void restore() { ::tzset(); }
    zv::test::ScopedEnv env_;
};

std::string serverOf(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// 2024-03-05 08:37:09 UTC, a Tuesday.
constexpr std::time_t kTuesday = 1709627829;

// The added 4 keeps the blank line in the result, so a pattern that ends in "\r\n" also matches
// the last header line. The data must contain a blank line, since the position found is used
// unchecked.
std::string headerBlock(const std::string& data)
{
    return data.substr(0, data.find("\r\n\r\n") + 4);
}

} // namespace

// ---------------------------------------------------------------- aiosmtpd

class SmtpWithAiosmtpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer_ = std::make_unique<AiosmtpdPeer>(dir_ / "mail");
        // Port 0 stands for a peer that did not start; the peer's own error text then explains the
        // failed set-up.
        ASSERT_NE(peer_->port(), 0) << peer_->error();
        // The last error is kept per thread, not per connection, so a value from an earlier test
        // would otherwise still be there.
        CSMTPConnection::SetLastError(0);
    }

    // Connects, sends and disconnects; every step must succeed.
    void send(CSMTPMessage& message)
    {
        // A failed ASSERT leaves this helper but not the test that called it. Callers therefore
        // assert that the mail exists before they read from it.
        CSMTPConnection connection;
        ASSERT_TRUE(connection.Connect(peer_->server()))
            << CSMTPConnection::GetLastError() << " " << connection.GetLastCommandResponse();
        ASSERT_TRUE(connection.SendMessage(message))
            << CSMTPConnection::GetLastError() << " " << connection.GetLastCommandResponse();
        EXPECT_TRUE(connection.Disconnect());
    }

    // Declared before peer_ and so destroyed after it: the mail folder is still there while the
    // peer shuts down.
    zv::test::TempDir dir_;
    std::unique_ptr<AiosmtpdPeer> peer_;
};

TEST_F(SmtpWithAiosmtpd, MessageArrivesWithItsHeadersAndUmlautsIntact)
{
    CSMTPMessage message;
    message.m_From = CSMTPAddress("Zorvalis Station", "station@example.org");
    message.AddRecipient(CSMTPAddress("Jürgen Müller", "juergen@example.org"));
    message.m_ReplyTo = CSMTPAddress("replies@example.org");
    message.m_sSubject = "Prüfung: Übergröße, Äpfel & ß";
    message.AddBody("Event: 05.03.2024 14:07:09 [WARNING] [Signatur]\nFile: /daten/Grüße.pdf\nMessage: Zertifikat läuft ab\n");
    send(message);

    // Mail is counted from 1. The peer hands back decoded headers and text, so the umlauts can be
    // compared directly here, while mail->raw keeps the transferred bytes.
    const auto mail = peer_->mail(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->first("mail_from"), "station@example.org");
    EXPECT_EQ(mail->all("rcpt_to"), std::vector<std::string>{"juergen@example.org"});
    EXPECT_EQ(mail->header("From"), std::vector<std::string>{"Zorvalis Station <station@example.org>"});
    EXPECT_EQ(mail->header("To"), std::vector<std::string>{"Jürgen Müller <juergen@example.org>"});
    EXPECT_EQ(mail->header("Reply-To"), std::vector<std::string>{"replies@example.org"});
    EXPECT_EQ(mail->header("Subject"), std::vector<std::string>{"Prüfung: Übergröße, Äpfel & ß"});
    ASSERT_EQ(mail->header("Date").size(), 1u);
    // The message carries the time of sending, so just the form can be checked here. Exact values
    // are compared through FormatDate with a fixed time.
    EXPECT_TRUE(std::regex_match(mail->header("Date")[0],
                                 std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4})")))
        << mail->header("Date")[0];
    EXPECT_EQ(mail->first("charset"), "utf-8");
    // Line feeds in the text arrive as CRLF. The second CRLF at the end is added by sending: a
    // text without a final line break, such as "real body" in the next test, arrives with one.
    EXPECT_EQ(mail->first("body"),
              "Event: 05.03.2024 14:07:09 [WARNING] [Signatur]\r\nFile: /daten/Grüße.pdf\r\nMessage: Zertifikat läuft ab\r\n"
              "\r\n");
    EXPECT_TRUE(mail->all("defect").empty()) << mail->first("defect");
    // Nothing but ASCII travels over the plain SMTP session.
    for (const char c : mail->raw) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    }
}

TEST_F(SmtpWithAiosmtpd, TextsWithLineBreaksStayInTheirOwnHeader)
{
    CSMTPMessage message;
    message.m_From = CSMTPAddress("Station\r\nBcc: evil@example.org", "station@example.org");
    message.AddRecipient(CSMTPAddress("ops@example.org"));
    message.m_sSubject = "Disk full\r\nBcc: evil@example.org\r\n\r\nforged body";
    message.AddBody("real body");
    send(message);

    const auto mail = peer_->mail(1);
    ASSERT_TRUE(mail);
    // A CRLF pair turns into one space, so the two pairs before "forged body" leave two spaces.
    // The words stay in the subject and no new header or body begins.
    EXPECT_EQ(mail->header("Subject"), std::vector<std::string>{"Disk full Bcc: evil@example.org  forged body"});
    EXPECT_TRUE(mail->header("Bcc").empty());
    // With the line break replaced, the name still holds a colon and an at sign, which a header
    // allows only inside quotes.
    EXPECT_EQ(mail->header("From"), std::vector<std::string>{"\"Station Bcc: evil@example.org\" <station@example.org>"});
    // The Bcc text in the name and subject must not reach the envelope either: the one real
    // recipient is the whole list.
    EXPECT_EQ(mail->all("rcpt_to"), std::vector<std::string>{"ops@example.org"});
    EXPECT_EQ(mail->first("body"), "real body\r\n");
}

TEST_F(SmtpWithAiosmtpd, OverlongLinesAndLatin1TextArriveIntact)
{
    // 2500 characters in the body and 1200 in the subject both exceed the 998 that one SMTP line
    // may hold, so each has to be divided for transport and put together again by the receiver.
    const std::string longLine(2500, 'w');
    CSMTPMessage message;
    message.m_From = CSMTPAddress("station@example.org");
    message.AddRecipient(CSMTPAddress("ops@example.org"));
    message.m_sSubject = std::string(1200, 's');
    // ISO-8859-1 bytes, as an old file name may bring them.
    message.AddBody(longLine + "\nGr\xFC\xDF" "e = 100%\t\n.\n");
    // The body literal is split after \xDF because the "e" that follows is itself a hex digit and
    // would be read as part of the escape.
    send(message);

    const auto mail = peer_->mail(1);
    ASSERT_TRUE(mail);
    // The Latin-1 bytes FC and DF come back as the UTF-8 letters ü and ß. The tab before the line
    // break and the line with a lone dot survive too, although both are easily lost in mail
    // transport.
    EXPECT_EQ(mail->first("body"), longLine + "\r\nGrüße = 100%\t\r\n.\r\n\r\n");
    EXPECT_EQ(mail->header("Subject"), std::vector<std::string>{std::string(1200, 's')});
    std::size_t lineStart = 0;
    // lineStart moves past the CRLF just found, so end - lineStart is the length without the line
    // break, which is how the limit of 998 is counted.
    for (std::size_t end; (end = mail->raw.find("\r\n", lineStart)) != std::string::npos; lineStart = end + 2) {
        ASSERT_LE(end - lineStart, 998u) << "a line longer than SMTP allows";
    }
}

TEST_F(SmtpWithAiosmtpd, AttachmentsArriveWhole)
{
    std::string binary;
    for (int i = 0; i < 1000; ++i) {
        // 7 and 256 share no factor, so 256 successive steps yield each byte value once; i = 37
        // gives 259 % 256 = 3. The 1000 bytes thus include zero, CR and LF, which a text-minded
        // transfer would damage.
        binary += static_cast<char>(i * 7 % 256);
    }
    zv::test::writeText(dir_ / "Bericht für März.bin", binary);
    zv::test::writeText(dir_ / "empty.txt", "");
    CSMTPAttachment first;
    CSMTPAttachment second;
    ASSERT_TRUE(first.Attach((dir_ / "Bericht für März.bin").string()));
    ASSERT_TRUE(second.Attach((dir_ / "empty.txt").string()));
    CSMTPMessage message;
    message.m_From = CSMTPAddress("station@example.org");
    message.AddRecipient(CSMTPAddress("ops@example.org"));
    message.m_sSubject = "report";
    // A body that holds what a fixed boundary would be.
    message.AddBody("--#BOUNDARY#\n.\nGrüße");
    // The message keeps the address it is given, as GetAttachment shows in the recipient list
    // test. The attachments are declared before the message, so they outlive it.
    message.AddAttachment(&first);
    message.AddAttachment(&second);
    send(message);

    const auto mail = peer_->mail(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->first("content_type"), "multipart/mixed");
    EXPECT_EQ(mail->first("charset"), "utf-8");
    EXPECT_EQ(mail->first("body"), "--#BOUNDARY#\r\n.\r\nGrüße\r\n");
    EXPECT_EQ(mail->all("attachment"), (std::vector<std::string>{"Bericht für März.bin", "empty.txt"}));
    std::string hex;
    for (const char c : binary) {
        static const char digits[] = "0123456789abcdef";
        // The cast comes before the shift because char may be signed: byte FC would be -4, and -4
        // >> 4 would index the digits at -1.
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    // The empty file must appear as an entry with no content and not be dropped from the list.
    EXPECT_EQ(mail->all("attachment_hex"), (std::vector<std::string>{hex, ""}));
    EXPECT_TRUE(mail->all("defect").empty()) << mail->first("defect");
}

// ---------------------------------------------------------------- failures

TEST(SmtpFailures, RefusedGreetingEndsWithQuit)
{
    ScriptedSmtpServer server;
    server.setReply("GREETING", ScriptedSmtpServer::line("554 no service for you"));
    CSMTPConnection::SetLastError(0);
    CSMTPConnection connection;
    EXPECT_FALSE(connection.Connect(serverOf(server.port())));
    // The refusal has its own error number, and the server's reply code and text stay readable
    // after Connect has failed.
    EXPECT_EQ(CSMTPConnection::GetLastError(), 10043);
    EXPECT_EQ(connection.GetLastCommandResponseCode(), 554);
    EXPECT_EQ(connection.GetLastCommandResponse(), "554 no service for you");
    EXPECT_FALSE(connection.IsConnected());
    // QUIT as the sole command shows that no HELO follows a refused greeting.
    EXPECT_EQ(server.commands(), std::vector<std::string>{"QUIT"});
}

TEST(SmtpFailures, SilentServerTimesOutWith10060)
{
    // Nothing at all, and a greeting that stops after its first line.
    for (const Reply& greeting : {Reply{{}, 0, true, false}, Reply{{"220-partial first line\r\n"}, 0, false, false}}) {
        ScriptedSmtpServer server;
        server.setReply("GREETING", greeting);
        // QUIT goes unanswered as well, so closing the failed session costs a second time-out: 400
        // ms for the greeting plus 400 ms for QUIT gives the lower bound of 800 ms below.
        server.setReply("QUIT", Reply{{}, 0, true, false});
        CSMTPConnection::SetLastError(0);
        CSMTPConnection connection;
        connection.SetTimeout(400);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(connection.Connect(serverOf(server.port())));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(CSMTPConnection::GetLastError(), 10060);
        // The greeting's time-out, then QUIT's: two time-outs, not a hang.
        EXPECT_GE(elapsed, std::chrono::milliseconds(800));
        // The upper bound is wide so that a busy machine does not fail the test; it just has to
        // tell two time-outs from a hang.
        EXPECT_LT(elapsed, std::chrono::seconds(10));
        // An unfinished reply is kept as it came, including its CRLF, whereas the complete reply
        // in the test before is reported without one.
        EXPECT_EQ(connection.GetLastCommandResponse(), greeting.chunks.empty() ? "" : greeting.chunks[0]);
    }
}

// A server that trickles its greeting one byte at a time keeps every read
// inside the reply time-out; only the deadline ends the session. Without
// one the same greeting is taken in full.
TEST(SmtpFailures, ATrickledReplyEndsAtTheDeadline)
{
    Reply trickle;
    for (const char c : std::string("220 slow server\r\n")) trickle.chunks.emplace_back(1, c);
    // The 17 one-byte chunks with 300 ms between them take close to five seconds. Each gap is far
    // below the 2000 ms reply time-out, but the whole is far beyond the 1500 ms deadline, which
    // passes after about five characters.
    trickle.pauseMs = 300;
    for (const bool deadline : {false, true}) {
        SCOPED_TRACE(deadline ? "with a deadline" : "without one");
        ScriptedSmtpServer server;
        server.setReply("GREETING", trickle);
        CSMTPConnection::SetLastError(0);
        CSMTPConnection connection;
        connection.SetTimeout(2000);
        if (deadline) {
            connection.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
        }
        const bool connected = connection.Connect(serverOf(server.port()));
        EXPECT_EQ(connected, !deadline);
        if (deadline) {
            EXPECT_EQ(CSMTPConnection::GetLastError(), 10060);
            // What had come by then; the QUIT after the deadline is not sent.
            EXPECT_EQ(connection.GetLastCommandResponse().rfind("220", 0), 0u) << connection.GetLastCommandResponse();
            // A reply shorter than the full text proves that reading stopped midway and not after
            // the whole greeting had come.
            EXPECT_LT(connection.GetLastCommandResponse().size(), std::string("220 slow server").size());
            EXPECT_TRUE(server.commands().empty());
        } else {
            ASSERT_EQ(server.commands().size(), 1u);
            EXPECT_EQ(server.commands()[0].rfind("HELO ", 0), 0u) << server.commands()[0];
        }
        // The result is not checked because the round with a deadline has no connection left to
        // end.
        connection.Disconnect();
    }
}

TEST(SmtpFailures, ConnectionsThatCannotBeMade)
{
    CSMTPConnection::SetLastError(0);
    // A bound port that does not listen refuses.
    const auto closedPort = zv::test::bindLoopbackPort();
    // closedPort holds its socket until the test ends, so no other program can take the port and
    // start listening on it.
    ASSERT_NE(closedPort.port, 0);
    CSMTPConnection connection;
    EXPECT_FALSE(connection.Connect("127.0.0.1", closedPort.port));
    EXPECT_EQ(CSMTPConnection::GetLastError(), 10061);

    // The settings are, in order: no text, no port, port 0, a port above 65535, a port with a
    // trailing letter, and no host. The same connection object serves for all of them, so a failed
    // Connect must leave it usable.
    for (const std::string server : {"", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:2x", ":25"}) {
        // Clearing the error before each attempt keeps the number from the previous text from
        // passing for this one.
        CSMTPConnection::SetLastError(0);
        EXPECT_FALSE(connection.Connect(server)) << server;
        EXPECT_EQ(CSMTPConnection::GetLastError(), 10022) << server;
    }
    // Without a connection, sending and disconnecting report failure. Dereferencing the pointer
    // gives a message that lives to the end of the statement and can bind to a non-const
    // reference.
    EXPECT_FALSE(connection.SendMessage(*std::make_unique<CSMTPMessage>()));
    EXPECT_FALSE(connection.Disconnect());
}

TEST(SmtpFailures, ConnectThatHangsTimesOut)
{
    // A listener with a full queue lets the system drop further connection
    // requests, so that connecting hangs until the client gives up.
    auto bound = zv::test::bindLoopbackPort();
    // Nothing accepts from this listener, so a connection that gets into the queue keeps its place
    // there.
    ASSERT_EQ(::listen(bound.socket.get(), 0), 0);
    std::vector<std::unique_ptr<CSMTPSocket>> fillers;
    bool hung = false;
    // How many connections fit into a queue of length 0 is up to the system, so the loop goes on
    // until one attempt fails, eight at the most.
    for (int i = 0; i < 8 && !hung; ++i) {
        auto socket = std::make_unique<CSMTPSocket>();
        ASSERT_TRUE(socket->Create());
        CSMTPConnection::SetLastError(0);
        // Any failure ends the loop. The check for 10060 after it makes sure that it was a
        // time-out and not, for instance, a refusal.
        hung = !socket->Connect("127.0.0.1", bound.port, 300);
        // Fillers stay open in the vector; closing them could free places in the queue.
        fillers.push_back(std::move(socket));
    }
    ASSERT_TRUE(hung) << "the listen queue never filled";
    EXPECT_EQ(CSMTPConnection::GetLastError(), 10060);
}

TEST(SmtpFailures, LastErrorBelongsToTheThread)
{
    CSMTPConnection::SetLastError(13);
    // -1 differs from the expected 0, so the test also notices if the thread did not store a
    // value. join() finishes before seen is read.
    int seen = -1;
    std::thread([&] { seen = CSMTPConnection::GetLastError(); }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(CSMTPConnection::GetLastError(), 13);
}

// ---------------------------------------------------------------- edge cases

namespace {

// One row of the table. Rows are filled in by position, so a new field belongs at the end with a
// default value; placed elsewhere it would shift the values of the existing rows.
struct EdgeCase {
    const char* name;
    // Pairs of a point in the session and the reply the server gives there: "GREETING", a command
    // such as "RCPT", or "." for the end of the message data.
    std::vector<std::pair<std::string, Reply>> replies;
    // Changes the plain message before it is sent; an empty function leaves it as it is.
    std::function<void(CSMTPMessage&)> build;
    bool connects = true;
    // Not looked at when connects is false, because such a row sends nothing.
    bool sends = true;
    // The value expected after sending, or after connecting if that fails. What Disconnect does to
    // it does not count.
    int lastError = 0;
    std::function<void(const ScriptedSmtpServer&)> check;
    const char* timeZone = "UTC";
};

CSMTPMessage plainMessage()
{
    CSMTPMessage message;
    message.m_From = CSMTPAddress("station@example.org");
    message.AddRecipient(CSMTPAddress("ops@example.org"));
    message.m_sSubject = "subject";
    message.AddBody("body");
    return message;
}

} // namespace

TEST(SmtpEdgeCases, Table)
{
    zv::test::TempDir dir;
    // 57 bytes are 19 groups of three and encode to 76 characters, exactly one full base64 line.
    zv::test::writeText(dir / "57.bin", std::string(57, 'z'));
    CSMTPAttachment attachment57;
    ASSERT_TRUE(attachment57.Attach((dir / "57.bin").string()));

    const std::vector<EdgeCase> cases = {
        {"greeting in two pieces", {{"GREETING", Reply{{"22", "0 rea", "dy\r\n"}, 150, false, false}}}, {},
         true, true, 0,
         [](const ScriptedSmtpServer& s) { EXPECT_EQ(s.commands().at(1).rfind("MAIL FROM:", 0), 0u); }},
        {"multi-line replies read whole",
         {{"GREETING", Reply{{"220-first\r\n220-second\r\n", "220 last\r\n"}, 150, false, false}},
          {"HELO", Reply{{"250-hello\r\n250-SIZE 1000\r\n", "250 HELP\r\n"}, 150, false, false}}},
         {}, true, true, 0,
         [](const ScriptedSmtpServer& s) {
             // A hyphen after the code announces a further line and a space marks the last one.
             // The HELO reply is also cut between its lines, so the client has to wait for "250
             // HELP" before it goes on.
             EXPECT_EQ(s.commands().size(), 5u); // HELO, MAIL, RCPT, DATA, QUIT
         }},
        {"end of stream before the greeting is complete",
         {{"GREETING", Reply{{"220-partial\r\n"}, 0, false, true}}}, {}, false, false, 10054, {}},
        {"refused recipient", {{"RCPT", ScriptedSmtpServer::line("550 no such user")}}, {}, true, false, 22, {}},
        {"refused message", {{".", ScriptedSmtpServer::line("554 rejected")}}, {}, true, false, 22, {}},
        {"dot lines doubled, the first line too", {},
         [](CSMTPMessage& m) { m.AddBody(".first\n.\nmiddle\r\n..two\rlast"); }, true, true, 0,
         [](const ScriptedSmtpServer& s) {
             const std::string data = s.data();
             // LF, CRLF and a lone CR all become CRLF, and a line that starts with a dot gets one
             // more: "." turns into ".." and "..two" into "...two". The final single dot is the
             // end mark, which must stay undoubled.
             EXPECT_EQ(data.substr(data.find("\r\n\r\n") + 4),
                       "..first\r\n..\r\nmiddle\r\n...two\r\nlast\r\n.\r\n");
         }},
        {"recipient text with two addresses",
         {},
         [](CSMTPMessage& m) {
             // Drops the plain message with its recipient, so the counts and positions below start
             // from an empty list.
             m = CSMTPMessage();
             m.m_From = CSMTPAddress("station@example.org");
             // Comma and semicolon both separate, and the empty parts left by trailing separators
             // are skipped without an error.
             EXPECT_TRUE(m.AddMultipleRecipients("ops@example.org; Jane Doe <jane@example.org>, ", CSMTPMessage::TO));
             EXPECT_TRUE(m.AddMultipleRecipients(" <audit@example.org> ;;", CSMTPMessage::BCC));
             EXPECT_EQ(m.GetNumberOfRecipients(CSMTPMessage::TO), 2);
             EXPECT_EQ(m.GetRecipient(1, CSMTPMessage::TO).m_sFriendlyName, "Jane Doe");
         },
         true, true, 0,
         [](const ScriptedSmtpServer& s) {
             const auto commands = s.commands();
             ASSERT_GE(commands.size(), 5u);
             // HELO and MAIL take positions 0 and 1, so recipients begin at 2. The Bcc address
             // gets its own RCPT command although it must not show in the header.
             EXPECT_EQ(commands[2], "RCPT TO:<ops@example.org>");
             EXPECT_EQ(commands[3], "RCPT TO:<jane@example.org>");
             EXPECT_EQ(commands[4], "RCPT TO:<audit@example.org>");
             const std::string header = headerBlock(s.data());
             EXPECT_NE(header.find("\r\nTo: ops@example.org,Jane Doe <jane@example.org>\r\n"), std::string::npos);
             EXPECT_EQ(header.find("audit"), std::string::npos) << "Bcc in the header";
         }},
        {"recipient text without closing bracket", {},
         [](CSMTPMessage& m) {
             EXPECT_FALSE(m.AddMultipleRecipients("a@example.org, Jane <jane@example.org", CSMTPMessage::CC));
             EXPECT_EQ(CSMTPConnection::GetLastError(), 13);
             // The address before the faulty one has already been added when the call fails, so
             // false does not mean an unchanged list.
             EXPECT_EQ(m.GetNumberOfRecipients(CSMTPMessage::CC), 1);
         },
         true, true, 0, {}},
        {"address with a line break is one command", {},
         [](CSMTPMessage& m) { m.AddRecipient(CSMTPAddress("x@example.org>\r\nRCPT TO:<evil@example.org")); },
         true, true, 0,
         [](const ScriptedSmtpServer& s) {
             const auto commands = s.commands();
             // The CRLF inside the address becomes a space, which leaves one odd command instead
             // of two. Position 4 must then be DATA, with no extra recipient between them.
             EXPECT_EQ(commands.at(3), "RCPT TO:<x@example.org> RCPT TO:<evil@example.org>");
             EXPECT_EQ(commands.at(4), "DATA");
         }},
        {"no Cc line, plain UTF-8 text", {}, {}, true, true, 0,
         [](const ScriptedSmtpServer& s) {
             const std::string header = headerBlock(s.data());
             EXPECT_EQ(header.find("\r\nCc:"), std::string::npos);
             // The pattern ends with the blank line, so it also pins these two headers as the last
             // ones in the block.
             EXPECT_NE(header.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                                   "Content-Transfer-Encoding: 7bit\r\n\r\n"),
                       std::string::npos)
                 << header;
             EXPECT_EQ(header.rfind("From: station@example.org\r\nTo: ops@example.org\r\nSubject: subject\r\nDate: ", 0),
                       0u)
                 << header;
         }},
        {"Cc line when there are Cc recipients", {},
         [](CSMTPMessage& m) { m.AddRecipient(CSMTPAddress("Audit", "audit@example.org"), CSMTPMessage::CC); },
         true, true, 0,
         [](const ScriptedSmtpServer& s) {
             EXPECT_NE(headerBlock(s.data()).find("\r\nTo: ops@example.org\r\nCc: Audit <audit@example.org>\r\n"),
                       std::string::npos);
         }},
        {"57-byte attachment: one line and two line breaks", {},
         [&attachment57](CSMTPMessage& m) { m.AddAttachment(&attachment57); }, true, true, 0,
         [](const ScriptedSmtpServer& s) {
             std::string expected;
             for (int i = 0; i < 19; ++i) {
                 // "zzz" encodes to "enp6"; 19 of these make the 76 characters of the line.
                 expected += "enp6";
             }
             // The encoded text itself ends with two CRLFs, one for the full line and one for the
             // empty rest. The third comes before the boundary.
             EXPECT_NE(s.data().find("filename=\"57.bin\"\r\n\r\n" + expected + "\r\n\r\n\r\n--=_zv_"),
                       std::string::npos)
                 << s.data();
         }},
        {"Date in a zone 5:30 east", {}, {}, true, true, 0,
         [](const ScriptedSmtpServer& s) {
             // The date is the current one, but this zone has no summer time, so the offset is the
             // same all year.
             EXPECT_TRUE(std::regex_search(headerBlock(s.data()), std::regex(R"(\r\nDate: [^\r]* \+0530\r\n)")));
         },
         "Asia/Kolkata"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the message is built and sent, so that the Date header is formed in the row's
        // zone.
        ScopedTimeZone zone(c.timeZone);
        ScriptedSmtpServer server;
        for (const auto& [point, reply] : c.replies) {
            // Replies have to be in place before Connect, since the greeting is the first thing
            // the server sends.
            server.setReply(point, reply);
        }
        CSMTPConnection::SetLastError(0);
        CSMTPMessage message = plainMessage();
        if (c.build) {
            c.build(message);
        }
        // Cleared a second time because building may leave an error behind: the row without a
        // closing bracket sets 13 and still expects 0 after sending.
        CSMTPConnection::SetLastError(0);
        CSMTPConnection connection;
        connection.SetTimeout(1500);
        const bool connected = connection.Connect(serverOf(server.port()));
        EXPECT_EQ(connected, c.connects) << connection.GetLastCommandResponse();
        if (connected) {
            EXPECT_EQ(connection.SendMessage(message), c.sends) << connection.GetLastCommandResponse();
            // Disconnect runs before the check and may change the last error, so the value from
            // sending is saved and put back for the comparison.
            const int error = CSMTPConnection::GetLastError();
            connection.Disconnect();
            CSMTPConnection::SetLastError(error);
        }
        EXPECT_EQ(CSMTPConnection::GetLastError(), c.lastError);
        if (c.check) {
            // Runs after Disconnect, so the recorded commands include QUIT; the row that counts
            // five commands relies on this.
            c.check(server);
        }
    }
}

// ---------------------------------------------------------------- forms

TEST(SmtpForms, DateHasEnglishNamesAndTheLocalOffset)
{
    // One instant in several zones: 08:37:09 UTC plus 5:30 is 14:07:09, and minus 3:30 is
    // 05:07:09. The half hours catch an offset that is rounded to whole hours or loses its sign.
    const std::pair<const char*, const char*> cases[] = {
        {"Asia/Kolkata", "Tue, 05 Mar 2024 14:07:09 +0530"},
        {"America/St_Johns", "Tue, 05 Mar 2024 05:07:09 -0330"},
        {"UTC", "Tue, 05 Mar 2024 08:37:09 +0000"},
        {"Europe/Berlin", "Tue, 05 Mar 2024 09:37:09 +0100"},
    };
    zv::test::ScopedEnv language("LC_ALL", std::string("de_DE.UTF-8"));
    for (const auto& [zone, expected] : cases) {
        ScopedTimeZone tz(zone);
        EXPECT_EQ(CSMTPMessage::FormatDate(kTuesday), expected) << zone;
    }
    ScopedTimeZone tz("Europe/Berlin");
    // 120 days after 5 March is 3 July, when Berlin has summer time: 08:37:09 UTC becomes 10:37:09
    // with +0200, so the offset must come from the date being formatted and not from a fixed value
    // for the zone.
    EXPECT_EQ(CSMTPMessage::FormatDate(kTuesday + 120 * 86400), "Wed, 03 Jul 2024 10:37:09 +0200");
}

TEST(SmtpForms, Base64LinesOfTheAttachment)
{
    struct Case {
        std::size_t length;
        std::string expected;
    };
    const std::string full(76, 'A');
    // A full line of 76 characters gets a CRLF, and the rest gets one even if it is empty. So 57
    // bytes end in two CRLFs, 58 bytes leave one byte as "AA==" on a second line, and 0 bytes give
    // a lone CRLF.
    const Case cases[] = {
        {0, "\r\n"},
        {1, "AA==\r\n"},
        {2, "AAA=\r\n"},
        {3, "AAAA\r\n"},
        {57, full + "\r\n\r\n"},
        {58, full + "\r\nAA==\r\n"},
        {60, full + "\r\nAAAA\r\n"},
        {114, full + "\r\n" + full + "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> zeros(c.length, 0);
        const std::string encoded = CSMTPAttachment::EncodeBase64(zeros.data(), zeros.size());
        EXPECT_EQ(encoded, c.expected) << c.length;
        // The size computed in advance must cover the encoded text plus one more byte, otherwise a
        // buffer of that size would be too small.
        EXPECT_LE(encoded.size() + 1, CSMTPAttachment::Base64BufferSize(c.length)) << c.length;
    }

    zv::test::TempDir dir;
    CSMTPAttachment attachment;
    EXPECT_FALSE(attachment.Attach((dir / "missing").string()));
    EXPECT_FALSE(attachment.Attach(dir.path().string())) << "a folder is no file";
    zv::test::writeText(dir / "abc.txt", "abc");
    // The same object has just failed twice; a failed Attach must not stop a later one from
    // succeeding.
    ASSERT_TRUE(attachment.Attach((dir / "abc.txt").string()));
    EXPECT_EQ(attachment.GetFilename(), "abc.txt");
    EXPECT_EQ(attachment.GetTitle(), "abc.txt");
    EXPECT_EQ(std::string(attachment.GetEncodedBuffer()), "YWJj\r\n");
    // The size counts the CRLF: four characters for "abc" plus two.
    EXPECT_EQ(attachment.GetEncodedSize(), 6);
}

TEST(SmtpForms, AddressesInHeaderForm)
{
    // Names with a comma or quotes are quoted, with a backslash before inner quotes. Names beyond
    // ASCII become an encoded word, and the Latin-1 byte FC gives the same result as the UTF-8
    // form of ü. Line breaks turn into spaces in both name and address.
    const std::pair<CSMTPAddress, std::string> cases[] = {
        {CSMTPAddress("a@example.org"), "a@example.org"},
        {CSMTPAddress("Jane Doe", "jane@example.org"), "Jane Doe <jane@example.org>"},
        {CSMTPAddress("Doe, Jane", "jane@example.org"), "\"Doe, Jane\" <jane@example.org>"},
        {CSMTPAddress("Say \"hi\"", "x@example.org"), "\"Say \\\"hi\\\"\" <x@example.org>"},
        {CSMTPAddress("Jürgen", "j@example.org"), "=?UTF-8?B?SsO8cmdlbg==?= <j@example.org>"},
        {CSMTPAddress("J\xFCrgen", "j@example.org"), "=?UTF-8?B?SsO8cmdlbg==?= <j@example.org>"},
        {CSMTPAddress("a\r\nb", "a@example.org\nTo: x"), "a b <a@example.org To: x>"},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(address.GetRegularFormat(), expected);
    }
}

TEST(SmtpForms, RecipientLists)
{
    CSMTPMessage message;
    // 7 is no known recipient type. Such a type is answered with -1, a count of 0 or an empty
    // address, whereas a bad position in a known list throws.
    EXPECT_EQ(message.AddRecipient(CSMTPAddress("a@example.org"), 7), -1);
    EXPECT_EQ(message.GetNumberOfRecipients(7), 0);
    EXPECT_TRUE(message.GetRecipient(0, 7).m_sEmailAddress.empty());
    EXPECT_EQ(message.AddRecipient(CSMTPAddress("a@example.org")), 0);
    EXPECT_EQ(message.AddRecipient(CSMTPAddress("b@example.org")), 1);
    EXPECT_THROW(message.GetRecipient(2), std::invalid_argument);
    EXPECT_THROW(message.RemoveRecipient(-1), std::invalid_argument);
    message.RemoveRecipient(0);
    // Removing the first entry moves the later ones down, so positions returned by AddRecipient
    // hold only until something before them is removed.
    EXPECT_EQ(message.GetRecipient(0).m_sEmailAddress, "b@example.org");
    CSMTPAttachment attachment;
    EXPECT_EQ(message.AddAttachment(&attachment), 0);
    EXPECT_EQ(message.GetAttachment(0), &attachment);
    EXPECT_THROW(message.GetAttachment(1), std::invalid_argument);
    EXPECT_THROW(message.RemoveAttachment(1), std::invalid_argument);
    message.RemoveAttachment(0);
    EXPECT_EQ(message.GetNumberOfAttachments(), 0);
    EXPECT_EQ(message.m_sXMailer, "CSMTPConnection v1.3");
}

TEST(SmtpForms, ServerSettings)
{
    // Without a colon the port defaults to 25. With one, the port must be a whole number from 1 to
    // 65535, so "mail:" is refused and does not fall back to 25.
    const std::tuple<const char*, bool, const char*, int> cases[] = {
        {"mail.example.org", true, "mail.example.org", 25},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"mail:65535", true, "mail", 65535},
        {"mail:", false, "", 0},
        {"mail:0", false, "", 0},
        {"mail:65536", false, "", 0},
        {"mail:25x", false, "", 0},
        {":25", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& [text, ok, host, port] : cases) {
        std::string parsedHost;
        int parsedPort = 0;
        EXPECT_EQ(CSMTPConnection::ParseServer(text, parsedHost, parsedPort), ok) << text;
        // Host and port are compared for accepted texts alone; the empty values in the refused
        // rows are placeholders and promise nothing about the outputs.
        if (ok) {
            EXPECT_EQ(parsedHost, host);
            EXPECT_EQ(parsedPort, port);
        }
    }
}
