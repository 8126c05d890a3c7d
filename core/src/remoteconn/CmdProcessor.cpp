/*
 * Runs a text console for the core: it takes one command line at a time and returns one framed
 * reply, a number with its name and then optional text. Connect must come first, since it stores
 * the peer that the logon guard is asked about together with the user. Dispatch finds the keyword,
 * checks the logon state, splits the line and passes the pieces to a handler, which fills in code
 * and text. LOGON and then PASSWD lead state_ to logged on, and user_ carries the name into later
 * commands. An event buffer registered with the core feeds EVENTCOUNT and EVENTLOG.
 */
#include "CmdProcessor.h"

#include "core/MessageText.h"
#include "logging/RecordText.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/logging/CmdProcessorLogger.h"

#include <zvtrace/trace.h>
#include <zvplatform/protection.h>
#include <peltoapiext/CertEntry.h>
#include <peltoapiext/Certificate.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

using Zorvalis::MsgText;
using Zorvalis::Logging::EscapeField;
using Zorvalis::Logging::LocalTime;

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("CmdProcessor");
    return logger;
}

enum Command {
    kLogon = 10,
    kPasswd = 11,
    kLogoff = 12,
    kWhoami = 13,
    kQuit = 14,
    kHelp = 15,
    kStart = 20,
    kStop = 21,
    kPause = 22,
    kResume = 23,
    kStartTs = 24,
    kAutostart = 25,
    kStatus = 30,
    kAppMode = 31,
    kVersion = 32,
    kSignerCert = 33,
    kGetCerts = 40,
    kSelectCert = 41,
    kEventCount = 50,
    kEventLog = 51,
    kSign = 80,
    kTestSession = 90,
    kUnknown = 0,
};

struct Keyword {
    const char* word;
    Command command;
    bool needsLogon;
};

// The last column is checked by Dispatch before a handler runs, so handlers of the commands marked
// true do not test the logon again. PASSWD, LOGOFF and WHOAMI are marked false because they look
// at state_ themselves. A new command needs a row here and a case in the switch of Dispatch.
constexpr Keyword kKeywords[] = {
    {"LOGON", kLogon, false},          {"PASSWD", kPasswd, false},         {"LOGOFF", kLogoff, false},
    {"WHOAMI", kWhoami, false},        {"QUIT", kQuit, false},             {"HELP", kHelp, false},
    {"START", kStart, true},           {"STOP", kStop, true},              {"PAUSE", kPause, false},
    {"RESUME", kResume, false},        {"STARTTS", kStartTs, true},        {"AUTOSTART", kAutostart, true},
    {"STATUS", kStatus, true},         {"APPMODE", kAppMode, true},        {"VERSION", kVersion, false},
    {"SIGNERCERT", kSignerCert, true}, {"GETCERTS", kGetCerts, true},      {"SELECTCERT", kSelectCert, true},
    {"EVENTCOUNT", kEventCount, true}, {"EVENTLOG", kEventLog, true},      {"SIGN", kSign, true},
    {"TESTSESSION", kTestSession, true},
};

constexpr const char* kHelpText = "LOGON <user> - perform logon as user, send password next\r\n"
                                  "PASSWD <passwd> - send users password to finish logon\r\n"
                                  "VERSION - displays the current Zorvalis version\r\n"
                                  "STATUS - displays application stats\r\n"
                                  "WHOAMI - displays login information\r\n"
                                  "GETCERTS - shows all available certificates\r\n"
                                  "SELECTCERT <certserial> - select a single certificate as signer certificate\r\n"
                                  "START - starts the siging session\r\n"
                                  "STOP - stops the signing session\r\n"
                                  "PAUSE - interrupts a signing session\r\n"
                                  "RESUME - resumes a paused signing session\r\n"
                                  "LOGOFF - log off from zorvalis\r\n"
                                  "QUIT - terminates the connection\r\n";

constexpr const char* kTimeFormat = "%Y.%m.%d %H:%M:%S";
constexpr const char* kRefused = "TOO MANY FAILED LOGONS, TRY AGAIN LATER";
constexpr const char* kRunning = "ZORVALIS IS CURRENTLY RUNNING, UNABLE TO SELECT CERTIFICATE";

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal with three iterators would read past the end
    // of a shorter b. The casts to unsigned char keep toupper away from negative values, for which
    // it is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Outside text inside a reply: no CR or LF of its own.
std::string Outside(const std::string& text) { return EscapeField(text); }

// The pieces between single blanks; piece 0 is the command word's place.
// A piece may be a password or a PIN: every buffer they pass through is
// wiped when it is given back.
CmdProcessor::Args Pieces(const std::string& line)
{
    CmdProcessor::Args pieces;
    std::size_t from = 0;
    // For "EVENTLOG 5 9" the blanks at 8 and 10 give "EVENTLOG", "5" and "9". Two blanks in a row
    // give an empty piece between them, a trailing blank gives an empty last piece, and an empty
    // line gives one empty piece, so the result has at least one element.
    for (;;) {
        const auto blank = line.find(' ', from);
        const std::size_t end = blank == std::string::npos ? line.size() : blank;
        pieces.emplace_back(line.data() + from, end - from);
        if (blank == std::string::npos) {
            return pieces;
        }
        from = blank + 1;
    }
}

std::string Piece(const CmdProcessor::Args& pieces, std::size_t n)
{
    // A missing piece reads as empty, so callers test for both cases with empty(). The copy is an
    // ordinary string that wiping the pieces does not reach, which is why PASSWD and START read
    // their secret from the pieces directly.
    return n < pieces.size() ? std::string(pieces[n].data(), pieces[n].size()) : std::string();
}

// A decimal number as C reads it: leading digits count, anything else is 0.
int Number(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

void Wipe(std::string& secret) { zv::platform::wipe(secret); }

// Also the characters a short text keeps inside the object itself.
void Wipe(CmdProcessor::Secret& secret)
{
    // The whole capacity is wiped, not just size(), so characters left behind the current end by
    // an earlier, longer text go too.
    zv::platform::wipe(secret.data(), secret.capacity());
    secret.clear();
}

void Wipe(CmdProcessor::Args& secrets)
{
    for (auto& s : secrets) {
        Wipe(s);
    }
}

std::string Time(const std::time_t* when) { return when != nullptr ? LocalTime(*when, kTimeFormat) : std::string(); }

// Builds one line of nine fields: serial number, fingerprint, the user's common name, e-mail and
// organization, the issuer's common name, key usage, valid from, valid to. A missing user, issuer
// or time leaves its field empty, so the positions of the others hold. A "|" inside a name becomes
// "\x7c" and cannot shift them either.
std::string CertificateLine(const peltoapi::core::CCertificate& c)
{
    const auto field = [](const std::string& text) { return EscapeField(text, "|"); };
    const auto* user = c.getUser();
    const auto* issuer = c.getIssuer();
    return field(c.getSerialNumber()) + "|" + field(c.getFingerprint()) + "|" +
           field(user ? user->getCommonName() : std::string()) + "|" +
           field(user ? user->getEmail() : std::string()) + "|" +
           field(user ? user->getOrganization() : std::string()) + "|" +
           field(issuer ? issuer->getCommonName() : std::string()) + "|" + std::to_string(c.getKeyusageId()) + "|" +
           Time(c.getValidFrom()) + "|" + Time(c.getValidTo()) + "\r\n";
}

} // namespace

CmdProcessor::CmdProcessor(ZorvalisCore* core, ConsoleOptions options)
    : core_(core), options_(options), events_(std::make_unique<CmdProcessorLogger>()),
      guard_(LogonGuard::Policy{options.failedLogonDelay, options.failedLogonDelayCap, options.lockoutFailures,
                                options.lockoutWindow, options.lockoutDuration},
             core->GetClock())
{
    ZV_TRACE_DEBUG(Logger(), "entering CmdProcessor::ctor()\n");
    // The buffer gets its core before it is registered, because from then on the core may pass it
    // events from other threads, and LogEvent reads the core pointer without the lock. The core
    // must not be null: the guard's clock is taken from it above.
    events_->Initialize(core_);
    core_->RegisterEventLogger(events_.get());
}

CmdProcessor::~CmdProcessor()
{
    ZV_TRACE_DEBUG(Logger(), "entering CmdProcessor::dtor()\n");
    // Unregistered while events_ still exists: members are destroyed after this body, and the core
    // must not keep a pointer to a buffer that is gone.
    core_->UnregisterEventLogger(events_.get());
}

const char* CmdProcessor::CodeName(int code)
{
    switch (code) {
    case 100: return "SUCCESS";
    case 101: return "WARNING";
    case 200: return "ERROR";
    case 201: return "AUTHENTICATION-REQUIRED";
    case 202: return "PERMISSION-DENIED";
    case 300: return "UNRECOGNIZED-COMMAND";
    case 301: return "SYNTAX-WRONG";
    case 302: return "LIFECYCLE-ERROR";
    case 500: return "INTERNAL-ERROR";
    default: return "UNKNOWN";
    }
}

// The first line is the number, blank, tab, blank and the name, for example "302 \t
// LIFECYCLE-ERROR". The text follows as lines of its own; an empty one adds nothing, not even a
// line end. A text that already ends in CR LF, such as the help, therefore closes with an empty
// line.
std::string CmdProcessor::Frame(int code, const std::string& text)
{
    std::string reply = std::to_string(code) + " \t " + CodeName(code) + "\r\n";
    if (!text.empty()) {
        reply += text + "\r\n";
    }
    return reply;
}

std::string CmdProcessor::Connect(const std::string& peer, const std::string& host)
{
    // Kept for PASSWD, which passes it to the guard and names it in the lockout event.
    peer_ = peer;
    core_->RemoteConnEstablished(peer);
    state_ = kConsoleConnected;
    const auto* context = core_->GetAppContext();
    return MsgText(10235, {host, context->GetAppname(), context->GetVersion()}) + "\r\n";
}

void CmdProcessor::Disconnect() { core_->RemoteConnFinished(); }

std::string CmdProcessor::Dispatch(const std::string& line, int& code)
{
    // Starts as ERROR, so success has to be set explicitly by the command.
    code = 200;
    std::string text;

    // The command word is compared where it stands in the line: the rest
    // of the line may be a password or a PIN, and is not copied here.
    const auto begin = std::find_if_not(line.begin(), line.end(), IsSpace);
    const auto end = std::find_if_not(line.rbegin(), line.rend(), IsSpace).base();
    // On a line of nothing but white space begin lands at the line's end and end at its start, so
    // begin < end is false. The word is then empty, matches no keyword and is answered with 300.
    const auto wordEnd = begin < end ? std::find(begin, end, ' ') : begin;
    const std::string_view word(line.data() + (begin - line.begin()), static_cast<std::size_t>(wordEnd - begin));

    const Keyword* keyword = nullptr;
    for (const auto& k : kKeywords) {
        if (EqualsNoCase(word, k.word)) {
            keyword = &k;
        }
    }
    if (keyword == nullptr) {
        code = 300;
        return Frame(code, text);
    }
    // Tested before the line is split and before any argument is looked at, so a caller who is not
    // logged on learns nothing about whether the arguments were right.
    if (keyword->needsLogon && state_.load() != kConsoleLoggedOn) {
        code = 202;
        return Frame(code, "PERMISSION DENIED, PLEASE LOGON FIRST");
    }

    // The pieces may hold a password or a PIN: wiped when done.
    auto args = Pieces(line);
    switch (keyword->command) {
    case kLogon: Logon(args, code, text); break;
    case kPasswd: Passwd(args, code, text); break;
    case kLogoff:
        if (state_.load() != kConsoleLoggedOn) {
            code = 302;
            text = "PLEASE LOGON FIRST";
            break;
        }
        // user_ keeps the name, which the reply below still needs. The state is what ends the
        // logon: back at connected, PASSWD is refused until a new LOGON.
        core_->RemoteUserLogoff(user_);
        state_ = kConsoleConnected;
        code = 100;
        text = "USER " + Outside(user_) + " SUCCESSFULLY LOGGED OFF.";
        break;
    case kWhoami:
        if (state_.load() == kConsoleLoggedOn) {
            code = 100;
            text = Outside(user_);
        } else {
            code = 101;
            text = "NOT LOGGED ON";
        }
        break;
    case kQuit:
        // Only the state changes here; the farewell is still framed and returned like any other
        // reply.
        state_ = kConsoleClosing;
        code = 100;
        text = "SEE YOU LATER";
        break;
    case kHelp:
        code = 100;
        text = kHelpText;
        break;
    case kStart:
    case kStartTs:
    case kAutostart: SessionStart(keyword->command, args, code, text); break;
    case kStop: StopSession(code, text); break;
    case kPause:
    case kResume: break;
    case kStatus: Status(code, text); break;
    case kAppMode:
        code = 100;
        text = "ENGINE " + Outside(core_->GetEngineName());
        break;
    case kVersion: {
        const auto* context = core_->GetAppContext();
        code = 100;
        text = context->GetAppname() + " " + context->GetVersion();
        break;
    }
    case kSignerCert: SignerCert(code, text); break;
    case kGetCerts: GetCerts(code, text); break;
    case kSelectCert: SelectCert(args, code, text); break;
    case kEventCount: EventCount(code, text); break;
    case kEventLog: EventLog(args, code, text); break;
    case kSign: Sign(args, code, text); break;
    case kTestSession:
        if (core_->GetStatus() != kCoreRunning) {
            code = 302;
            text = "SIGNATURE SESSION NOT RUNNING";
        }
        break;
    case kUnknown: code = 300; break;
    }
    // Reached by all cases because they leave the switch with break; a return inside the switch
    // would skip the wipe.
    Wipe(args);
    return Frame(code, text);
}

void CmdProcessor::Logon(const Args& args, int& code, std::string& text)
{
    const std::string user = Piece(args, 1);
    if (user.empty()) {
        code = 301;
        text = "NO USERNAME GIVEN";
        return;
    }
    // The name is taken without saying whether such an account exists; that shows only as a failed
    // PASSWD, with the same text as a wrong password. A LOGON sent while logged on also replaces
    // the name and takes the logged-on state away until PASSWD succeeds. An empty name, refused
    // above, changes neither.
    user_ = user;
    state_ = kConsoleUserGiven;
    code = 100;
    text = "WELCOME USER " + Outside(user_) + ", PLEASE SEND YOUR PASSWORD.";
}

bool CmdProcessor::CheckAccount(std::string_view password) const
{
    const auto configuration = core_->GetConfigShared();
    const auto* remote = configuration ? configuration->GetRemoteConnDescriptor() : nullptr;
    // Without a configuration or its remote section there are no accounts, so every logon fails.
    if (remote == nullptr) {
        return false;
    }
    // Every account is compared, so that the time taken tells nothing of
    // where a match was.
    bool match = false;
    for (const auto& account : remote->GetUsers()) {
        // The name must match exactly, upper and lower case included, unlike the command words.
        if (account && account->getName() == user_ && account->acceptsPassword(password)) {
            match = true;
        }
    }
    return match;
}

void CmdProcessor::Passwd(const Args& args, int& code, std::string& text)
{
    if (state_.load() != kConsoleUserGiven) {
        code = 302;
        text = "PLEASE LOGON FIRST";
        return;
    }
    if (args.size() < 2 || args[1].empty()) {
        code = 301;
        text = "NO VALID PASSWORD GIVEN";
        return;
    }
    // The name is used up before the password is judged: one LOGON allows one PASSWD, and after a
    // failure the client has to send LOGON again. A PASSWD without a password has returned above
    // and leaves the state, so it may be repeated.
    state_ = kConsoleConnected;
    code = 202;
    // A refused pair learns nothing of its password: it is not checked.
    const LogonGuard::Verdict verdict = guard_.Admit(peer_, user_);
    // Locked out ends here: the attempt is neither reported to the core as a failed logon nor
    // passed to guard_.Failed.
    if (verdict == LogonGuard::Verdict::LockedOut) {
        text = kRefused;
        return;
    }
    // The password is compared only on the verdict Check. With TooEarly the && stops before
    // CheckAccount, and the attempt goes on below as a failed one, even if the password was right.
    const bool accepted =
        verdict == LogonGuard::Verdict::Check && !user_.empty() && CheckAccount(std::string_view(args[1]));
    if (accepted) {
        guard_.Succeeded(peer_, user_);
        core_->RemoteUserLogonSucceeded(user_);
        state_ = kConsoleLoggedOn;
        code = 100;
        text = "USER " + Outside(user_) + " SUCCESSFULLY AUTHENTICATED.";
        return;
    }
    core_->RemoteUserLogonFailed(user_);
    // A true result adds an error event naming the peer, the user and the policy's limits. Its
    // durations are rounded up to whole seconds, so 1.5 s would be written as 2 and a short one
    // does not appear as 0.
    if (guard_.Failed(peer_, user_)) {
        const auto& policy = guard_.GetPolicy();
        core_->LogEvent(kSeverityError, kModuleRemote, "",
                        MsgText(10601, {peer_, user_, policy.lockoutFailures,
                                        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(policy.window).count()),
                                        static_cast<int>(
                                            std::chrono::ceil<std::chrono::seconds>(policy.lockout).count())}));
    }
    // The code stays 202 for both texts; only the wording tells an attempt that came too early
    // from a wrong name or password.
    text = verdict == LogonGuard::Verdict::TooEarly ? kRefused : "USERNAME OR PASSWORD WRONG";
}

// Serves START, STARTTS and AUTOSTART, which differ in the certificate check, the source of the
// PIN and the time-stamp mode. The checks come first and change nothing; only after them is the
// configuration loaded and the session started.
void CmdProcessor::SessionStart(int command, const Args& args, int& code, std::string& text)
{
    const int status = core_->GetStatus();
    if (status != kCoreStopped && status != kCoreInitialised) {
        code = 302;
        text = kRunning;
        return;
    }
    if (command == kStart && core_->GetCertificateShared() == nullptr) {
        code = 302;
        text = "NO CERTIFICATE SELECTED";
        return;
    }
    if (command == kAutostart) {
        const auto configuration = core_->GetConfigShared();
        auto* provider = core_->GetSignatureProvider();
        // AUTOSTART uses the certificate named in the configuration, so it asks the provider for
        // that one and not the core for a selected one.
        if (!configuration || provider == nullptr ||
            provider->GetCertificate(configuration->GetAutostartCertificate()) == nullptr) {
            code = 302;
            text = "NO CERTIFICATE SELECTED";
            return;
        }
    }
    // Set ahead of the attempt: if Start returns anything but 0, this is the reply, and only a 0
    // overwrites it.
    code = 500;
    text = "UNABLE TO START SIGNING SESSION";
    core_->LoadConfig();

    std::string pin;
    if (command == kStart && args.size() > 1) {
        pin.assign(args[1].data(), args[1].size());
    } else if (command == kAutostart) {
        // Fetched anew, because LoadConfig has run since the check above and the PIN should come
        // from what was loaded.
        const auto configuration = core_->GetConfigShared();
        if (const auto* csp = configuration ? configuration->GetCSPModuleDescriptor() : nullptr) {
            pin = csp->GetAdvancedPin();
        }
    }
    core_->LogEvent(kSeverityInformation, kModuleRemote, "", MsgText(10236, {user_}));
    // The time-stamp modes hold for this session only; the configuration
    // and its file stay as they are.
    core_->SetTimestampInstance(command == kStartTs);
    // Remembered now, because pin is wiped before the reply is chosen.
    const bool withPin = !pin.empty();
    const int result = withPin ? core_->Start(true, pin) : core_->Start(true);
    Wipe(pin);
    if (result == 0) {
        code = 100;
        text = withPin ? "SESSION STARTED, PIN ACCEPTED" : "SESSION STARTED";
    }
}

// Works on a running or a paused session. On success no text is set, so the reply is the single
// line with code 100.
void CmdProcessor::StopSession(int& code, std::string& text)
{
    const int status = core_->GetStatus();
    if (status != kCoreRunning && status != kCorePaused) {
        code = 302;
        text = "ZORVALIS IS NOT RUNNING, UNABLE TO STOP INSTANCE";
        return;
    }
    core_->LogEvent(kSeverityInformation, kModuleRemote, "", MsgText(10237, {user_}));
    core_->Stop();
    code = 100;
}

void CmdProcessor::Status(int& code, std::string& text) const
{
    const int status = core_->GetStatus();
    // The reply carries both the number and this name; a status outside the four known ones still
    // shows its number beside "UNKNOWN".
    const char* name = status == kCoreRunning       ? "RUNNING"
                       : status == kCorePaused      ? "PAUSED"
                       : status == kCoreStopped     ? "STOPPED"
                       : status == kCoreInitialised ? "INITIALIZED"
                                                    : "UNKNOWN";
    const int total = core_->GetTotalProcessed();
    const int success = core_->GetSuccesfulProcessed();
    const auto since = core_->GetSessionStart();
    code = 100;
    // FAILED is not asked from the core but worked out: 12 processed with 9 successful gives 3.
    // Without a session start the value of ACTIVE-SINCE is a single blank, so the line keeps its
    // label and place. The instance name is the only outside text here and is escaped.
    text = "STATUS \t " + std::to_string(status) + "\r\nSTATUS-MSG \t " + name + "\r\nTOTAL \t " +
           std::to_string(total) + "\r\nSUCCESS \t " + std::to_string(success) + "\r\nFAILED \t " +
           std::to_string(total - success) + "\r\nACTIVE-SINCE \t " +
           (since ? LocalTime(*since, kTimeFormat) : std::string(" ")) + "\r\nINSTANCE-NAME \t " +
           Outside(core_->GetInstanceName());
}

void CmdProcessor::SignerCert(int& code, std::string& text) const
{
    const int status = core_->GetStatus();
    if (status != kCoreRunning && status != kCorePaused) {
        code = 302;
        text = "NO CERTIFICATE SELECTED";
        return;
    }
    code = 100;
    // The result is held in a local while its line is built. If the core has no certificate, the
    // reply is 100 without a line.
    if (const auto certificate = core_->GetCertificateShared()) {
        text = CertificateLine(*certificate);
    }
}

void CmdProcessor::GetCerts(int& code, std::string& text) const
{
    const int status = core_->GetStatus();
    if (status != kCoreStopped && status != kCoreInitialised) {
        code = 302;
        text = kRunning;
        return;
    }
    const auto certificates = core_->GetCertificates();
    std::string lines;
    int count = 0;
    for (const auto& certificate : certificates) {
        // Empty entries are passed over, so count gives the lines really sent and may be smaller
        // than the size of the list.
        if (certificate) {
            lines += CertificateLine(*certificate);
            ++count;
        }
    }
    if (count == 0) {
        code = 501;
        return;
    }
    code = 100;
    // The lines already end in CR LF, so the closing marker stands on a line of its own, after a
    // leading blank.
    text = std::to_string(count) + " CERTIFICATES AVAILABLE\r\n" + lines + " CERTIFICATE-LIST-END";
}

void CmdProcessor::SelectCert(const Args& args, int& code, std::string& text)
{
    const int status = core_->GetStatus();
    if (status != kCoreStopped && status != kCoreInitialised) {
        code = 302;
        text = kRunning;
        return;
    }
    const std::string wanted = Piece(args, 1);
    if (wanted.empty()) {
        code = 301;
        text = "A CERTIFICATE SERIALNUMBER MUST BE GIVEN";
        return;
    }
    const auto certificates = core_->GetCertificates();
    const peltoapi::core::CCertificate* found = nullptr;
    // The wanted text may be a fingerprint or a serial number, in upper or lower case. The loop
    // does not stop at a match, so of several matching certificates the last is taken. found
    // points into certificates, which has to live until the selection below is done.
    for (const auto& certificate : certificates) {
        if (certificate &&
            (EqualsNoCase(certificate->getFingerprint(), wanted) || EqualsNoCase(certificate->getSerialNumber(), wanted))) {
            found = certificate.get();
        }
    }
    if (found == nullptr) {
        code = 300;
        text = "CERTIFICATE NOT FOUND";
        return;
    }
    code = 100;
    text = "SELECTED " + Outside(found->getFingerprint());
    core_->SelectCertificate(found);
}

void CmdProcessor::EventCount(int& code, std::string& text) const
{
    int count = 0;
    // Counted by visiting, under the buffer's lock. With an empty buffer the reply is 0 entries
    // and -1 for both FIRST and LAST.
    events_->ForEachEntry([&count](const EventEntry&) { ++count; });
    code = 100;
    text = std::to_string(count) + " LOG ENTRIES AVAILABLE\r\nFIRST \t " + std::to_string(events_->GetFirstEventId()) +
           " \r\nLAST \t " + std::to_string(events_->GetLastEventId());
}

// Returns the buffered events whose ids lie between the two bounds, both included. Without a
// second bound it goes up to the newest entry; a lower bound above the upper one gives a reply
// with 0 entries.
void CmdProcessor::EventLog(const Args& args, int& code, std::string& text) const
{
    const std::string from = Piece(args, 1);
    if (from.empty()) {
        code = 301;
        text = "AN INITIAL EVENT ID MUST BE GIVEN";
        return;
    }
    const int lower = Number(from);
    const std::string to = Piece(args, 2);
    // Read before the visit below, which runs with the buffer's lock held. An empty buffer gives
    // -1, which passes the test for 0 and leads to an empty list, not to a syntax error.
    const int upper = to.empty() ? events_->GetLastEventId() : Number(to);
    // Number gives 0 for a text without leading digits, so 0 stands for "not a number" and cannot
    // be used as a bound itself. "7abc" counts as 7.
    if (lower == 0 || upper == 0) {
        code = 301;
        text = "LOWER / UPPER BOUND MUST BE NUMERIC VALUES";
        return;
    }
    // The entries are copied under the buffer's lock and formatted after it.
    std::vector<EventEntry> taken;
    events_->ForEachEntry([&](const EventEntry& entry) {
        if (entry.GetId() >= lower && entry.GetId() <= upper) {
            taken.push_back(entry);
        }
    });
    // The buffer keeps file and message escaped as one field each
    // (CmdProcessorLogger): escaped again, every backslash would double.
    std::string lines;
    for (const auto& entry : taken) {
        lines += std::to_string(entry.GetId()) + "|" + std::to_string(entry.GetSeverity()) + "|" +
                 std::to_string(entry.GetModule()) + "|" + LocalTime(static_cast<std::time_t>(entry.GetTime()), kTimeFormat) +
                 "|" + entry.GetFile() + "|" + entry.GetMessage() + "\r\n";
    }
    code = 100;
    text = std::to_string(taken.size()) + " LOG ENTRIES\r\n" + lines + " EVENT-LOG-END";
}

void CmdProcessor::Sign(const Args& args, int& code, std::string& text)
{
    if (core_->GetStatus() != kCoreRunning) {
        code = 302;
        text = "SIGNATURE SESSION NOT RUNNING";
        return;
    }
    // Asked only once a session is known to be running, so a stopped core answers 302 whatever its
    // engine supports.
    if (!core_->IsRemoteSigningSupported()) {
        code = 502;
        text = "SELECTED ENGINE DOESN'T SUPPORT ENQUEUING";
        return;
    }
    const std::string file = Piece(args, 1);
    SignResultDescriptor result;
    // Only 1 means signed. With any other value the error code and message are read from result,
    // and the message is escaped so that its line ends cannot break the reply.
    if (core_->RemoteUserSignDocument(user_, file, &result) == 1) {
        code = 100;
        text = "DOCUMENT " + Outside(file) + " SUCCESFULLY SIGNED";
        return;
    }
    code = 200;
    text = "SIGNING DOCUMENT " + Outside(file) + " IS FAILED\r\nERRORCODE " + std::to_string(result.GetErrorCode()) +
           "\r\n" + Outside(result.GetMessage());
}
