/*
 * Checks the syslog sender against a datagram socket owned by the test: a SyslogSender sends to
 * the receiver's path, and take() hands back the raw datagram for comparison. Covered are the
 * header, the treatment of line breaks and long texts, the choice of the socket path, and the rule
 * that an absent, unusable or full socket makes send() return false instead of blocking.
 */
#include "zvplatform/syslog.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv::platform {
namespace {

using test::DatagramReceiver;
using test::ScopedEnv;
using test::TempDir;

// The order of the members matters: `receiver` puts its socket inside `dir`, so `dir` must be
// constructed first, and it is destroyed last.
class Syslog : public testing::Test {
protected:
    TempDir dir;
    DatagramReceiver receiver{dir / "log.sock"};
};

TEST_F(Syslog, DatagramHasPriorityTimestampIdentAndPid)
{
    struct Case {
        int facility;
        SyslogSeverity severity;
        int priority;
    };
    // The priority is facility * 8 + severity: 1 * 8 + 3 = 11 for an error, 16 * 8 + 4 = 132 for a
    // warning, 23 * 8 + 7 = 191 for debug.
    const std::vector<Case> cases = {
        {1, SyslogSeverity::Error, 11},      {1, SyslogSeverity::Info, 14},
        {0, SyslogSeverity::Emergency, 0},   {16, SyslogSeverity::Warning, 132},
        {23, SyslogSeverity::Debug, 191},
    };
    for (const auto& c : cases) {
        SyslogSender sender("Zorvalis", receiver.path().string(), c.facility);
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows, and "e" is one.
        ASSERT_TRUE(sender.send(c.severity, "text with Gr\xC3\xBC\xC3\x9F" "e"));
        const auto datagram = receiver.take();
        ASSERT_TRUE(datagram);
        // The day is padded with a blank, not a zero, hence the blank in the first class: " 5" and
        // "15" both match.
        const std::regex format("<" + std::to_string(c.priority) +
                                ">(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
                                "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] Zorvalis\\[" +
                                std::to_string(::getpid()) + "\\]: text with Gr\xC3\xBC\xC3\x9F" "e");
        // regex_match needs the whole datagram to fit, so a trailing newline or zero byte would
        // fail too.
        EXPECT_TRUE(std::regex_match(*datagram, format)) << *datagram;
    }
    // One datagram per send(): after one take() for each, nothing may be left.
    EXPECT_FALSE(receiver.take());
}

TEST_F(Syslog, LineBreaksBecomeBlanks)
{
    SyslogSender sender("ident", receiver.path().string());
    ASSERT_TRUE(sender.send(SyslogSeverity::Notice, "one\ntwo\r\nthree"));
    const auto datagram = receiver.take();
    ASSERT_TRUE(datagram);
    // CR and LF are replaced one for one, so "\r\n" leaves two blanks.
    EXPECT_TRUE(datagram->ends_with("]: one two  three")) << *datagram;
    EXPECT_EQ(datagram->find('\n'), std::string::npos);
}

TEST_F(Syslog, LongTextIsCutAtACharacterBoundary)
{
    std::string text;
    // 12000 bytes in all, more than the sender puts into one datagram.
    for (int i = 0; i < 6000; ++i) {
        text += "\xC3\xA4"; // two bytes each
    }
    SyslogSender sender("ident", receiver.path().string());
    ASSERT_TRUE(sender.send(SyslogSeverity::Info, text));
    const auto datagram = receiver.take();
    ASSERT_TRUE(datagram);
    const std::string body = datagram->substr(datagram->find("]: ") + 3);
    EXPECT_LT(body.size(), text.size());
    EXPECT_GT(body.size(), 1000u);
    // Each character takes two bytes, so an odd length would mean that the cut went through one.
    EXPECT_EQ(body.size() % 2, 0u);
    // The rest is a plain prefix of the text; no mark is added where it was cut.
    EXPECT_EQ(body, text.substr(0, body.size()));
}

TEST_F(Syslog, SocketPathFromEnvironment)
{
    ScopedEnv env("ZV_SYSLOG_SOCKET", receiver.path().string());
    SyslogSender sender;
    EXPECT_EQ(sender.socketPath(), receiver.path().string());
    ASSERT_TRUE(sender.send(SyslogSeverity::Info, "via env"));
    const auto datagram = receiver.take();
    ASSERT_TRUE(datagram);
    EXPECT_TRUE(datagram->ends_with("]: via env"));

    // Without the variable the path falls back to /dev/log, and a path given to the constructor is
    // used as it stands.
    ScopedEnv unset("ZV_SYSLOG_SOCKET", std::nullopt);
    EXPECT_EQ(SyslogSender().socketPath(), "/dev/log");
    EXPECT_EQ(SyslogSender("x", "/explicit").socketPath(), "/explicit");
}

TEST_F(Syslog, MissingOrUnusableSocketOnlyReturnsFalse)
{
    EXPECT_FALSE(SyslogSender("x", (dir / "nobody.sock").string()).send(SyslogSeverity::Error, "lost"));
    // Longer than the path field of a Unix socket address, which holds 108 bytes on Linux.
    EXPECT_FALSE(SyslogSender("x", (dir / std::string(200, 'n')).string()).send(SyslogSeverity::Error, "lost"));
    // The path exists but is a folder, not a socket.
    EXPECT_FALSE(SyslogSender("x", dir.path().string()).send(SyslogSeverity::Error, "lost"));
}

TEST_F(Syslog, FullReaderQueueDoesNotBlock)
{
    // The receiver never reads: a blocking sender would hang here.
    SyslogSender sender("x", receiver.path().string());
    // The cap of 100000 ends the loop even if no send() fails; staying below it proves that a full
    // queue was reported as false.
    int sent = 0;
    while (sent < 100000 && sender.send(SyslogSeverity::Info, std::string(512, 'q'))) {
        ++sent;
    }
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 100000);
}

} // namespace
} // namespace zv::platform
