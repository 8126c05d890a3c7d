// The session start in card-reader mode against a fake reader-side library
// (apiext/tests/fakes/fake_reader.c, reader 0 without PIN pad), which counts
// the logins it is asked for.

#include "core_host.h"

#include "core/MessageText.h"

#include <peltoapiext/Certificate.h>

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <future>

namespace zv::test {
namespace {

using namespace std::chrono_literals;
using namespace Zorvalis::Configuration;

// Reads the running login count of the fake reader library. The tests compare two readings,
// because the count belongs to the loaded library and not to one host. Yields -1 when the count
// cannot be read.
int Logins()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this reads the
    // counter that the core's own logins raise and never loads a second, unused library. The
    // handle adds a reference, which is given back below.
    void* reader = ::dlopen("libpeltoapissl.so", RTLD_NOW | RTLD_NOLOAD);
    if (reader == nullptr) {
        ADD_FAILURE() << "the fake reader side is not loaded";
        return -1;
    }
    auto* logins = reinterpret_cast<int (*)()>(::dlsym(reader, "fake_reader_logins"));
    // Called while the handle is still held, since the function's code lives in that library.
    const int count = logins != nullptr ? logins() : -1;
    ::dlclose(reader);
    return count;
}

// A core in card-reader mode that is started up and has a certificate selected, so a test can go
// straight to Start(). Reader 0 has no PIN pad: the PIN has to come from the operator's view or
// from the caller.
struct CardHost : CoreHost {
    CardHost()
        : CoreHost([](CConfiguration& c) {
              c.SetCSPMode(kCspCardReader);
              c.GetCSPModuleDescriptor()->SetReaderId(0);
              c.GetCSPModuleDescriptor()->SetName("Desk");
          })
    {
        core->StartApp();
        // Valid from 2020 to 2999, so that expiry plays no part in the tests.
        const peltoapi::core::CCertificate card(nullptr, 0, 0, "01AB", "CN=Karte", "Karte", "CN=CA",
                                                "2020.01.01 00:00:00", "2999.01.01 00:00:00", "AA", "01", false);
        core->SelectCertificate(&card);
    }
};

TEST(CoreCard, TheCoreAndTheProviderAreInCardReaderMode)
{
    CardHost host;
    EXPECT_EQ(host.core->GetCSPMode(), 1);
    EXPECT_TRUE(host.core->GetSignatureProvider()->getSSLActive());
}

// Start() is held in the PIN request on one thread while another stops the core. The stop has to
// cancel the request itself; the start then gives up with kCoreStopped and the stop reports 0.
TEST(CoreCard, StopWhileStartWaitsForThePinOpensNoSession)
{
    CardHost host;
    host.view->AddAnswer("pin", "wait");
    const int loginsBefore = Logins();
    // Declared after the host: if an assertion leaves the test early, the future's destructor
    // waits for the call before the host is destroyed.
    auto started = std::async(std::launch::async, [&] { return host.core->Start(); });
    // Without this wait the stop could run before the start has reached the PIN request, and the
    // test would take another path.
    host.view->AwaitWaiting(1);
    auto stopped = std::async(std::launch::async, [&] { return host.core->Stop(); });
    ASSERT_EQ(stopped.wait_for(1s), std::future_status::ready) << "the stop waited for the operator";
    ASSERT_EQ(started.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(started.get(), kCoreStopped);
    EXPECT_EQ(stopped.get(), 0);
    // An unchanged count shows that the cancelled request did not go on to a login.
    EXPECT_EQ(Logins(), loginsBefore);
    EXPECT_TRUE(host.events->Has(Msg(10304)));
    EXPECT_TRUE(host.events->Has(Msg(10280)));
    EXPECT_EQ(host.core->GetStatus(), kCoreStopped);
    const auto calls = host.view->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestPIN 0 Desk"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestPIN answered cancel"), calls.end());
}

TEST(CoreCard, PinPathsOfAReaderWithoutPinPad)
{
    struct Case {
        const char* answer; // the operator's, when no PIN is given
        bool pinGiven;
        int logins;
        int result;
    };
    // In the last row a PIN is passed while the operator's answer stays "cancel". If the core
    // asked all the same, the start would end as kCoreStopped with 0 logins instead of 0 with 1
    // login.
    const Case cases[] = {
        {"123456", false, 1, 0},
        {"cancel", false, 0, kCoreStopped},
        // A given PIN is used without asking.
        {"cancel", true, 1, 0},
    };
    for (const Case& c : cases) {
        CardHost host;
        host.view->AddAnswer("pin", c.answer);
        const int before = Logins();
        EXPECT_EQ(host.core->Start(c.pinGiven, "654321"), c.result) << c.answer;
        EXPECT_EQ(Logins() - before, c.logins) << c.answer;
        const auto calls = host.view->Calls();
        const bool asked = std::find(calls.begin(), calls.end(), "RequestPIN 0 Desk") != calls.end();
        // The operator is asked exactly when the caller gave no PIN.
        EXPECT_EQ(asked, !c.pinGiven);
        if (c.result == 0) {
            EXPECT_TRUE(host.events->Has(Msg(10305)));
            EXPECT_TRUE(host.core->GetSessionStart().has_value());
        }
        host.core->Stop();
    }
}

TEST(CoreCard, TheConfiguredAliasChoosesTheReader)
{
    struct Case {
        const char* readers;
        const char* name;
        int id; // -1: no reader is found
    };
    // Ids are positions in the newline-separated list, counted from 0, so "Reader B" is 1. An
    // empty name takes the first reader, but with an empty list it finds none.
    const Case cases[] = {
        {"Reader A\nReader B", "Reader B", 1},
        {"Reader A\nReader B", "", 0},
        {"Reader A", "reader a", -1}, // aliases are compared with case
        {"", "", -1},
    };
    for (const Case& c : cases) {
        ::setenv("ZV_FAKE_READERS", c.readers, 1);
        // Built after the reader list is in the environment, so the list is in place when the
        // application starts up.
        CoreHost host([&](CConfiguration& conf) {
            conf.SetCSPMode(kCspCardReader);
            conf.GetCSPModuleDescriptor()->SetName(c.name);
            // Slot 2 and certificate 3 differ from each other and from the reader ids 0 and 1, so
            // mixed-up values would be noticed.
            conf.GetCSPModuleDescriptor()->SetSlotId(2);
            conf.GetCSPModuleDescriptor()->SetCertId(3);
        });
        host.core->StartApp();
        const std::string list = host.context->GetReaderConfigLocation();
        const auto* provider = host.core->GetSignatureProvider();
        const auto events = host.events->Events();
        ASSERT_FALSE(events.empty());
        // Relies on the reader's event being the last one that StartApp() raises; it carries the
        // path of the reader list as its file.
        EXPECT_EQ(events.back().file, list);
        if (c.id >= 0) {
            // The message names the reader that was found: for the empty name both places show
            // "Reader A".
            const std::string alias = c.id == 0 ? "Reader A" : "Reader B";
            EXPECT_EQ(events.back().message, Zorvalis::MsgText(10380, {alias, c.id, alias})) << c.name;
            EXPECT_EQ(events.back().severity, kSeveritySuccess);
            EXPECT_EQ(provider->getSSLReaderID(), c.id);
            EXPECT_EQ(provider->getSSLSlotID(), 2);
            EXPECT_EQ(provider->getSSLCertID(), 3);
        } else {
            EXPECT_EQ(events.back().message, Zorvalis::MsgText(10276, {std::string(c.name)})) << c.name;
            EXPECT_EQ(events.back().severity, kSeverityError);
        }
        // Found or not, core and provider are in card-reader mode.
        EXPECT_EQ(host.core->GetCSPMode(), 1);
        EXPECT_TRUE(provider->getSSLActive());
    }
    ::unsetenv("ZV_FAKE_READERS");
}

} // namespace
} // namespace zv::test
