#pragma once
// The remote console's command set: the logon state of the current session,
// the accounts check and the commands, each answered by a reply code, its
// name and an optional text. Every outside text a reply carries (user and
// file names, event and certificate texts) has its CR and LF escaped, so
// that a reply always ends where its framing says. Command lines, PINs and
// passwords are never traced, logged or echoed.

#include "LogonGuard.h"

#include "zorvalis/remoteconn/TCPSocketServer.h"

#include <zvplatform/protection.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CmdProcessorLogger;
class ZorvalisCore;

// ConsoleSessionState
constexpr int kConsoleIdle = 0;
constexpr int kConsoleConnected = 1;
constexpr int kConsoleUserGiven = 2;
constexpr int kConsoleLoggedOn = 3;
constexpr int kConsoleClosing = 4;

class CmdProcessor {
public:
    // Text that may hold a password or a PIN, and the pieces of a command
    // line: the buffers they use are wiped before they are given back.
    using Secret = std::basic_string<char, std::char_traits<char>, zv::platform::WipingAllocator<char>>;
    using Args = std::vector<Secret, zv::platform::WipingAllocator<Secret>>;

    // Makes the console event buffer and registers it with `core` (not
    // owned; it must outlive the processor).
    CmdProcessor(ZorvalisCore* core, ConsoleOptions options);
    ~CmdProcessor();
    CmdProcessor(const CmdProcessor&) = delete;
    CmdProcessor& operator=(const CmdProcessor&) = delete;

    // A new client at `peer` (its address, which failed logons are kept
    // by); `host` names this machine. The welcome text.
    std::string Connect(const std::string& peer, const std::string& host);
    // The client has gone.
    void Disconnect();
    // The framed reply to `line` and its code.
    std::string Dispatch(const std::string& line, int& code);
    int GetState() const { return state_.load(); }

    // The framing of a reply without the listener's closing line end.
    static std::string Frame(int code, const std::string& text);
    static const char* CodeName(int code);

private:
    void Logon(const Args& args, int& code, std::string& text);
    void Passwd(const Args& args, int& code, std::string& text);
    void SessionStart(int command, const Args& args, int& code, std::string& text);
    void StopSession(int& code, std::string& text);
    void Status(int& code, std::string& text) const;
    void SignerCert(int& code, std::string& text) const;
    void GetCerts(int& code, std::string& text) const;
    void SelectCert(const Args& args, int& code, std::string& text);
    void EventCount(int& code, std::string& text) const;
    void EventLog(const Args& args, int& code, std::string& text) const;
    void Sign(const Args& args, int& code, std::string& text);
    bool CheckAccount(std::string_view password) const;

    ZorvalisCore* core_;
    ConsoleOptions options_;
    std::unique_ptr<CmdProcessorLogger> events_;
    std::atomic<int> state_{kConsoleIdle};
    std::string user_;
    // The current client's address.
    std::string peer_;
    // Failed logons per address and account, across sessions.
    LogonGuard guard_;
};
