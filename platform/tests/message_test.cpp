/*
 * Checks where showMessage delivers a message: to stderr and syslog by default, or to an installed
 * hook instead of both. The fixture starts without a hook and directs the syslog path to a
 * datagram socket of its own, so a test can read back what was sent.
 */
#include "zvplatform/message.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zv::platform {
namespace {

using test::DatagramReceiver;
using test::ScopedEnv;
using test::TempDir;

// The default path sends to a syslog socket of the test's own; the hook
// in place before is put back.
class Messages : public testing::Test {
protected:
    void SetUp() override { previous = setMessageHook({}); }
    void TearDown() override { setMessageHook(previous); }

    // The order of these members matters: the receiver's socket lies in dir, and the variable
    // takes its value from the receiver's path.
    TempDir dir;
    DatagramReceiver receiver{dir / "log.sock"};
    ScopedEnv socket{"ZV_SYSLOG_SOCKET", receiver.path().string()};
    MessageHook previous;
};

TEST_F(Messages, DefaultGoesToStderrAndSyslog)
{
    // A syslog priority is the facility times 8 plus the severity. With facility 1 an error is 8 +
    // 3 = 11, a warning 8 + 4 = 12 and an informational message 8 + 6 = 14.
    const std::vector<std::pair<MessageIcon, int>> cases = {
        {MessageIcon::Error, 11}, {MessageIcon::Warning, 12}, {MessageIcon::Information, 14},
        {MessageIcon::Question, 14}};
    for (const auto& [icon, priority] : cases) {
        testing::internal::CaptureStderr();
        // The literal is split before the "e", which would otherwise be read as one more digit of
        // the escape \x9F.
        showMessage({"Signing", "Gr\xC3\xBC\xC3\x9F" "e\nsecond line", icon});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Signing: Gr\xC3\xBC\xC3\x9F" "e\nsecond line\n");
        const auto datagram = receiver.take();
        ASSERT_TRUE(datagram);
        EXPECT_TRUE(datagram->starts_with("<" + std::to_string(priority) + ">")) << *datagram;
        // The line break that stderr keeps is a space in the datagram.
        EXPECT_TRUE(datagram->ends_with(" Zorvalis[" + std::to_string(::getpid()) +
                                        "]: Signing: Gr\xC3\xBC\xC3\x9F" "e second line"))
            << *datagram;
    }
}

TEST_F(Messages, HookReplacesDefaultUntilRemoved)
{
    std::vector<Message> seen;
    EXPECT_FALSE(setMessageHook([&](const Message& m) { seen.push_back(m); }));

    testing::internal::CaptureStderr();
    showMessage({"Caption", "Text", MessageIcon::Warning});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(receiver.take());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Caption");
    EXPECT_EQ(seen[0].text, "Text");
    EXPECT_EQ(seen[0].icon, MessageIcon::Warning);

    // The replaced hook is handed back, and an empty one restores the default.
    MessageHook returned = setMessageHook({});
    ASSERT_TRUE(returned);
    // Called directly, the returned hook still fills seen; the showMessage after it must not, so
    // the count stays at 2.
    returned({"Direct", "", MessageIcon::Error});
    EXPECT_EQ(seen.size(), 2u);
    testing::internal::CaptureStderr();
    showMessage({"Back", "to default"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Back: to default\n");
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Messages, HookMayInstallAnotherHook)
{
    // A hook runs without the lock held, or this would deadlock.
    int second = 0;
    // The first message runs the outer hook, which only installs the inner one; the second message
    // reaches that, so the count is 1.
    setMessageHook([&](const Message&) { setMessageHook([&](const Message&) { ++second; }); });
    showMessage({"a", "b"});
    showMessage({"a", "b"});
    EXPECT_EQ(second, 1);
}

TEST_F(Messages, ConcurrentShowAndReplace)
{
    std::atomic<int> shown{0};
    // The same hook is installed again and again, so a message counts whichever installation it
    // meets: 4 * 2000 = 8000 in all.
    const MessageHook counting = [&](const Message&) { ++shown; };
    setMessageHook(counting);
    constexpr int kPerThread = 2000;
    {
        // The jthread destructors join at the end of this block, so the count is read after all
        // threads have finished.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < kPerThread; ++i) {
                    showMessage({"c", "t"});
                }
            });
        }
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                setMessageHook(counting);
            }
        });
    }
    EXPECT_EQ(shown.load(), 4 * kPerThread);
}

} // namespace
} // namespace zv::platform
