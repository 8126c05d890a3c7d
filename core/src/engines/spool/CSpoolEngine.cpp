/*
 * Carries a spool task from poll to written outcome so that a kill at any point leaves enough in
 * the journal to settle it. OpenSpool brings up roots, journal and connection, and TakeGuard may
 * then keep other stations off. A claim is journalled inside its database transaction, the digest
 * of the signed file before it replaces the document, the outcome before the task's row is
 * updated; the entry goes last. SettleJournal reads those traces back. The connection is shared
 * under databaseMutex_, so code that already holds the mutex talks to database_ directly instead
 * of calling Execute.
 */
#include "engines/spool/CSpoolEngine.h"

#include "engines/TemporaryNames.h"

#include "engines/spool/CSpoolEngineWorker.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/OpenedDocument.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <zvplatform/beneath.h>
#include <zvplatform/protection.h>

#include <charconv>
#include <filesystem>
#include <limits>

using Zorvalis::Engines::SpoolJournal;
using Zorvalis::Engines::SpoolLockFile;
using Value = zv::platform::odbc::Value;

namespace {

// The advisory lock key of a guard's name: FNV-1a (64 bits) of
// "zorvalis:" + name, so that it meets no key another program derives from
// small numbers.
std::int64_t AdvisoryKey(const std::string& name)
{
    // The start value and the multiplier below are the published 64-bit FNV constants. Stations
    // agree on a key only while these and the prefix stay the same.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : "zorvalis:" + name) {
        // Without the cast a byte above 0x7F could be sign-extended and flip the upper bits of the
        // hash, giving another key where char is unsigned.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // PostgreSQL takes the key as a signed bigint; the bits are kept, so half of the hashes become
    // negative keys.
    return static_cast<std::int64_t>(hash);
}

// PostgreSQL's row versions carry the 32-bit id of the transaction that
// wrote them (xmin); txid_current() gives it with the epoch above.
constexpr long long kTransactionIdSpan = 4294967296LL;

} // namespace

// The password has to live as long as the settings, because each reconnect opens with it again.
SpoolDatabaseSettings::~SpoolDatabaseSettings() { zv::platform::wipe(password); }

CSpoolEngine::CSpoolEngine(const SpoolEngineTraits& traits)
    : traits_(traits), logger_(zv::trace::getLogger(traits.loggerName))
{
}

void CSpoolEngine::Trace(const char* method) const
{
    ZV_TRACE_DEBUG(logger_, "entering " << traits_.className << "::" << method);
}

void CSpoolEngine::Raise(int severity, int module, const std::string& file, const std::string& message)
{
    if (GetCore() != nullptr) {
        GetCore()->LogEvent(severity, module, file, message);
    }
}

void CSpoolEngine::EndSession()
{
    if (GetCore() != nullptr) {
        GetCore()->Abort();
    }
}

// Takes a whole decimal number from 1 to 2147483647 and nothing else: NULL, an empty text, "-5",
// "0", "12a" and "2147483648" all give none.
std::optional<int> CSpoolEngine::ParseId(const std::optional<std::string>& text)
{
    // from_chars would accept a minus sign, so the first character must already be a digit.
    if (!text || text->empty() || text->front() < '0' || text->front() > '9') {
        return std::nullopt;
    }
    long long value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // stop short of end means trailing characters, as in "12a". Parsing into long long lets a
    // value just above the int range be seen and refused instead of cut off.
    if (error != std::errc() || stop != end || value <= 0 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The order matters: OpenDatabase reads settings_, and the journal opens before the connection, so
// no task can be reached without a journal to record it. Each failure raises its own event and
// returns false.
bool CSpoolEngine::OpenSpool(ZorvalisCore* core, std::unique_ptr<SpoolDatabaseSettings> settings)
{
    spoolRoots_ = Zorvalis::Configuration::SpoolRoots();
    if (spoolRoots_.empty()) {
        Raise(kSeverityError, kModuleConfiguration, "SpoolRoots", CMsg(10094));
        return false;
    }
    settings_ = std::move(settings);

    const std::string instance = core->GetAppContext() != nullptr ? core->GetAppContext()->GetInstanceId() : "";
    const auto journalFile = SpoolJournal::FileFor(instance);
    std::string error;
    if (!journal_.Open(journalFile, &error)) {
        ZV_TRACE_ERROR(logger_, error);
        Raise(kSeverityError, kModuleConfiguration, journalFile.string(), CMsg(traits_.journalFailure));
        return false;
    }

    if (!OpenDatabase()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(traits_.connectFailure));
        return false;
    }
    Raise(kSeveritySuccess, kModuleApplication, "", CMsg(traits_.connected));
    return true;
}

// Also serves to reconnect: an advisory lock taken earlier is asked for again before databaseOpen_
// lets other methods use the new connection.
bool CSpoolEngine::OpenDatabase()
{
    Trace("OpenDatabase");
    std::string error;
    std::lock_guard lock(databaseMutex_);
    const bool opened = database_.open(settings_->dsn, settings_->user, settings_->password, &error);
    if (!opened) {
        ZV_TRACE_WARN(logger_, "the connection to " << settings_->dsn << " did not open: " << error);
    } else {
        const std::string system = database_.databaseSystem();
        system_ = system == "PostgreSQL" ? DatabaseSystem::PostgreSQL
                  : system == "SQLite"   ? DatabaseSystem::SQLite
                                         : DatabaseSystem::Other;
        RetakeAdvisoryLock();
    }
    databaseOpen_ = opened;
    return opened;
}

// Expects databaseMutex_ to be held by the caller.
void CSpoolEngine::RetakeAdvisoryLock()
{
    // There is no key until TakeGuard has taken an advisory lock, and none at all where the guard
    // is a lock file.
    if (!advisoryKey_) {
        return;
    }
    // The lock ended with the connection that held it: another station may
    // have taken it since.
    const auto taken =
        database_.execute("SELECT CASE WHEN pg_try_advisory_lock(CAST(? AS bigint)) THEN 1 ELSE 0 END", {*advisoryKey_});
    // A query that failed counts as a lost guard just like a refused one, since neither shows that
    // the lock is held. A later success here does not clear advisoryLost_: in the gap another
    // station may have worked on the same tasks.
    if (!taken.ok || taken.rows.empty() || taken.rows.front().empty() || taken.rows.front().front() != "1") {
        ZV_TRACE_ERROR(logger_, "a new connection could not take the guard of this engine again"
                                   << (taken.ok ? ": another station holds it" : ": " + taken.error));
        advisoryLost_ = true;
    }
}

CSpoolEngine::GuardOutcome CSpoolEngine::TakeGuard(const std::string& name, bool shared, std::string* error)
{
    std::lock_guard lock(databaseMutex_);
    if (system_ == DatabaseSystem::PostgreSQL) {
        // No lock is taken for a shared guard here: on PostgreSQL WriteClaimedStatus recognises
        // this station's claim by its transaction id, whereas SQLite needs the shared lock file
        // for SettlesUncommittedClaim.
        if (shared) {
            return GuardOutcome::Taken;
        }
        const std::int64_t key = AdvisoryKey(name);
        // The "try" form answers at once instead of waiting for the other station. The lock
        // belongs to the database session, so it lasts until the connection ends.
        const auto taken =
            database_.execute("SELECT CASE WHEN pg_try_advisory_lock(CAST(? AS bigint)) THEN 1 ELSE 0 END", {key});
        if (!taken.ok || taken.rows.empty() || taken.rows.front().empty()) {
            if (error != nullptr) {
                *error = "the advisory lock could not be asked for: " + taken.error;
            }
            return GuardOutcome::Failed;
        }
        if (taken.rows.front().front() != "1") {
            return GuardOutcome::HeldElsewhere;
        }
        // Kept so that every reconnect can ask for the same lock again.
        advisoryKey_ = key;
        advisoryLost_ = false;
        return GuardOutcome::Taken;
    }
    if (system_ == DatabaseSystem::SQLite) {
        // Each row holds a sequence number, the schema name and the file. The lock file's name is
        // derived from the file of "main", so stations that open the same database by the same
        // path meet at the same lock; a database without a file cannot be guarded and fails.
        const auto files = database_.execute("PRAGMA database_list");
        std::string file;
        for (const auto& row : files.rows) {
            if (row.size() >= 3 && row[1] == "main") {
                file = row[2].value_or("");
            }
        }
        if (!files.ok || file.empty()) {
            if (error != nullptr) {
                *error = "the database file could not be found: " + (files.ok ? "none named" : files.error);
            }
            return GuardOutcome::Failed;
        }
        switch (lockFile_.Lock(SpoolLockFile::FileFor(file, name), shared, error)) {
        case SpoolLockFile::Outcome::Taken:
            return GuardOutcome::Taken;
        case SpoolLockFile::Outcome::HeldElsewhere:
            return GuardOutcome::HeldElsewhere;
        case SpoolLockFile::Outcome::Failed:
            return GuardOutcome::Failed;
        }
        return GuardOutcome::Failed;
    }
    ZV_TRACE_WARN(logger_, "the database system \"" << database_.databaseSystem()
                                                  << "\" has no guard: nothing keeps a second station off " << name);
    return GuardOutcome::Taken;
}

CSpoolEngine::GuardState CSpoolEngine::CheckGuard()
{
    if (!advisoryKey_) {
        // A lock file is held as long as its descriptor.
        return GuardState::Held;
    }
    // Unsigned, so that the shift below fills with zeros for a negative key. Key
    // 0x0000000500000007, for example, is looked up as classid 5 and objid 7.
    const auto key = static_cast<std::uint64_t>(*advisoryKey_);
    // A bigint key shows as its upper half in classid, its lower half in
    // objid, with objsubid 1.
    const auto held = Execute("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                              "pid = pg_backend_pid() AND objsubid = 1 AND CAST(classid AS bigint) = ? AND "
                              "CAST(objid AS bigint) = ?",
                              {static_cast<std::int64_t>(key >> 32), static_cast<std::int64_t>(key & 0xFFFFFFFFULL)});
    // Read only after the query: Execute may have reconnected on the way, and it is then that
    // RetakeAdvisoryLock finds the lock gone.
    if (advisoryLost_.load()) {
        return GuardState::Lost;
    }
    // A failed query says nothing about the lock, so it is kept apart from Lost.
    if (!held.ok || held.rows.empty() || held.rows.front().empty()) {
        return GuardState::Unknown;
    }
    return held.rows.front().front() == "1" ? GuardState::Held : GuardState::Lost;
}

// The statement must change exactly one row when the claim succeeds, so its WHERE clause has to
// test the old status. The mutex is held from start to end, so no other statement on this
// connection slips into the transaction; record runs under it too and must not call Execute.
CSpoolEngine::ClaimOutcome CSpoolEngine::ClaimInTransaction(const std::string& sql, const std::vector<Value>& values,
                                                            const std::function<bool(std::optional<long long>)>& record)
{
    std::lock_guard lock(databaseMutex_);
    if (!databaseOpen_.load()) {
        return ClaimOutcome::NotClaimed;
    }
    auto warn = [&](const char* what, const zv::platform::odbc::Result& result) {
        ZV_TRACE_WARN(logger_, what << ": " << result.error);
    };
    if (const auto off = database_.setAutocommit(false); !off.ok) {
        warn("autocommit could not be turned off", off);
        return ClaimOutcome::NotClaimed;
    }
    ClaimOutcome outcome = ClaimOutcome::NotClaimed;
    bool recorded = false;
    // Not through Execute: its reconnect and second try would run the claim outside this
    // transaction.
    const auto changed = database_.execute(sql, values);
    if (!changed.ok) {
        warn("the claim failed", changed);
    } else if (changed.rowCount == 1) {
        std::optional<long long> transaction;
        bool ready = true;
        if (system_ == DatabaseSystem::PostgreSQL) {
            // Asked within the claim's own transaction, so the id is the one PostgreSQL stamps on
            // the changed row; WriteClaimedStatus compares the two after a kill.
            const auto id = database_.execute("SELECT txid_current()");
            const auto parsed = id.ok && !id.rows.empty() && !id.rows.front().empty() ? id.rows.front().front()
                                                                                      : std::nullopt;
            long long value = 0;
            if (parsed && std::from_chars(parsed->data(), parsed->data() + parsed->size(), value).ec == std::errc()) {
                transaction = value;
            } else {
                warn("the claim's transaction has no id", id);
                // Without its id the claim could not be recognised later, so it is given up before
                // the journal sees it.
                ready = false;
            }
        }
        if (ready) {
            recorded = record(transaction);
            // Still NotClaimed after a successful record: only the commit below makes it Claimed.
            outcome = recorded ? outcome : ClaimOutcome::RecordFailed;
        }
    }
    if (recorded) {
        const auto committed = database_.commit();
        if (committed.ok) {
            outcome = ClaimOutcome::Claimed;
        } else {
            warn("the claim could not be committed", committed);
            // When the connection broke during the commit, the server may or may not have carried
            // it out, hence Unknown. An error on a live connection means the claim did not take
            // effect.
            outcome = committed.lost ? ClaimOutcome::Unknown : ClaimOutcome::NotClaimed;
        }
    }
    // Covers a failed statement, a row another station claimed first (row count 0), a refused
    // record and a failed commit.
    if (outcome != ClaimOutcome::Claimed) {
        database_.rollback();
    }
    if (const auto on = database_.setAutocommit(true); !on.ok) {
        // A connection whose statements might not commit is not used
        // again: a new one commits each.
        warn("autocommit could not be turned on again", on);
        std::string error;
        // The outcome is not touched here: a claim already committed stays Claimed even if the new
        // connection fails.
        databaseOpen_ = database_.open(settings_->dsn, settings_->user, settings_->password, &error);
        if (databaseOpen_.load()) {
            RetakeAdvisoryLock();
        } else {
            ZV_TRACE_WARN(logger_, "the connection to " << settings_->dsn << " did not open: " << error);
        }
    }
    return outcome;
}

void CSpoolEngine::CloseConnection()
{
    std::lock_guard lock(databaseMutex_);
    databaseOpen_ = false;
    database_.close();
}

// The status goes first because SetEngineStatus does nothing once the connection is closed. The
// mutex is not taken here, since both calls take it themselves.
void CSpoolEngine::CloseDatabase()
{
    if (databaseOpen_.load()) {
        SetEngineStatus(1);
        CloseConnection();
    }
}

// With reopenLostConnection set, a statement may run twice: the connection can break after the
// server has done the work but before its answer arrives. Statements passed here must therefore
// bear repetition, as an UPDATE to a fixed status does. Without the trait the lost result goes
// back to the caller, who rebuilds the connection.
zv::platform::odbc::Result CSpoolEngine::Execute(const std::string& sql, const std::vector<Value>& values)
{
    std::lock_guard lock(databaseMutex_);
    auto result = database_.execute(sql, values);
    if (!result.ok && result.lost && traits_.reopenLostConnection) {
        // A server that restarted: one new connection, one more try.
        std::string error;
        if (database_.open(settings_->dsn, settings_->user, settings_->password, &error)) {
            // Before the second try, so that a guard lost to another station is already noted when
            // the result returns.
            RetakeAdvisoryLock();
            result = database_.execute(sql, values);
        }
    }
    if (!result.ok) {
        ZV_TRACE_WARN(logger_, "statement failed: " << sql << ": " << result.error);
    }
    return result;
}

// Documents come from the spool here, so signing a file on request is refused with 6 and the
// result, if given, is marked as an error.
int CSpoolEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    if (result != nullptr) {
        result->SetStatus(kResultError);
    }
    return 6;
}

int CSpoolEngine::Start(bool pinGiven) { return Start(pinGiven, std::string()); }

int CSpoolEngine::Start() { return Start(false, std::string()); }

// Does nothing before OpenSpool has stored the settings or while the connection is closed, so
// shutdown paths may call it at any time.
void CSpoolEngine::SetEngineStatus(int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return;
    }
    Execute("UPDATE engines SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{settings_->engineId}});
}

// True means the statement ran, not that a row changed: a task deleted meanwhile also gives true,
// and its journal entry can then go.
bool CSpoolEngine::SetTaskStatus(int taskId, int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return false;
    }
    return Execute("UPDATE tasks SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{taskId}}).ok;
}

// Every failed poll statement counts as a general failure unless an engine overrides this to
// rebuild a dead connection.
void CSpoolEngine::PollStatementFailed(CSpoolEngineWorker&, const std::string& error, std::stop_token)
{
    PollFailed(error);
}

std::optional<int> CSpoolEngine::AcceptTaskId(const std::optional<std::string>& id, const std::string& shownFile)
{
    const auto taskId = ParseId(id);
    if (!taskId) {
        // The same bad row comes back with each poll; the set lets only its first sight raise an
        // event. The line break keeps id and file name apart in the key.
        if (reportedRows_.insert(id.value_or("NULL") + "\n" + shownFile).second) {
            Raise(kSeverityError, kModuleApplication, shownFile, CMsg(10108));
        }
        return std::nullopt;
    }
    // An entry means the task was already taken in hand here, whatever its row says now. Accepting
    // it again could sign the document twice.
    if (journal_.Find(*taskId)) {
        return std::nullopt;
    }
    return taskId;
}

// Journal, then database, then removal of the entry. A kill or failed update between two of these
// steps leaves an entry from which the status can be written again.
void CSpoolEngine::FinishTask(int taskId, int status)
{
    // If the outcome cannot be kept, a later start could not tell that the task was finished, so
    // the session ends before the database is touched.
    if (!journal_.Outcome(taskId, status)) {
        Raise(kSeverityFatal, kModuleApplication, "", CMsg(traits_.journalFailure));
        EndSession();
        return;
    }
    if (SetTaskStatus(taskId, status)) {
        journal_.Done(taskId);
        // A task that fails to update again later is then reported anew; until it succeeds,
        // repeated failures raise one event only.
        reportedUpdates_.erase(taskId);
    } else if (reportedUpdates_.insert(taskId).second) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
    }
}

void CSpoolEngine::RetryPendingUpdates()
{
    for (const auto& entry : journal_.Entries()) {
        // Status 0 means no outcome is known yet; such entries are left to SettleJournal.
        if (entry.status != 0) {
            FinishTask(static_cast<int>(entry.task), entry.status);
        }
    }
}

// Writes only where the row is still this station's claim, as far as the entry can tell. True also
// when no row matched: the task then belongs to someone else and nothing remains to be written for
// it.
bool CSpoolEngine::WriteClaimedStatus(const SpoolJournal::Entry& entry, int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return false;
    }
    const std::int64_t task = entry.task;
    if (!entry.committed && entry.claimTransaction) {
        // Once the claim's transaction has ended (the row lock waits for
        // it: a server may still be taking in the killed station's last
        // words), the row is this station's claim only when its version is
        // the one that transaction wrote: otherwise the claim was rolled
        // back, and the task may since be another station's.
        if (!Execute("SELECT id FROM tasks WHERE id = ? FOR UPDATE", {task}).ok) {
            // Whether the transaction has ended is unknown, so nothing is written and the entry
            // stays for another attempt.
            return false;
        }
        // xmin lacks the epoch, so the recorded id is reduced to 32 bits first: 4294967396 is
        // compared as 100.
        return Execute("UPDATE tasks SET statusid = ? WHERE id = ? AND statusid = ? AND "
                       "CAST(CAST(xmin AS text) AS bigint) = ?",
                       {std::int64_t{status}, task, std::int64_t{traits_.taskBusy},
                        std::int64_t{*entry.claimTransaction % kTransactionIdSpan}})
            .ok;
    }
    // Only a task still busy is set back; one that has since been given another status must not
    // return to waiting and be signed again.
    if (status == traits_.taskWaiting) {
        return Execute("UPDATE tasks SET statusid = ? WHERE id = ? AND statusid = ?",
                       {std::int64_t{status}, task, std::int64_t{traits_.taskBusy}})
            .ok;
    }
    return SetTaskStatus(static_cast<int>(task), status);
}

bool CSpoolEngine::SettlesUncommittedClaim(const SpoolJournal::Entry& entry)
{
    if (entry.committed || entry.claimTransaction || !OnSQLite()) {
        // Committed; or told by the row itself (WriteClaimedStatus); or a
        // database that gives no transaction id, settled as before.
        return true;
    }
    // SQLite: the claim was rolled back by the kill or committed just
    // before it. While no other station serves the same engine row, a busy
    // task of this entry can only be this station's own claim.
    const bool alone = lockFile_.Held() && lockFile_.TryExclusive();
    // Being able to lock exclusively proves that no other station shares the lock file. Held comes
    // first, so TakeGuard must have locked the file beforehand; the lock is lowered again at once
    // so that others can join.
    if (alone) {
        lockFile_.Share();
    } else {
        ZV_TRACE_WARN(logger_, "task " << entry.task
                                      << ": whether its claim was committed cannot be told while another station "
                                         "serves the same engine; it is settled at a later start");
    }
    return alone;
}

// Decides by digest what became of each task left in the journal. With before A and result B
// recorded, a file that is now B was signed, one that is still A goes back to waiting, and one
// that is C has failed.
void CSpoolEngine::SettleJournal()
{
    Trace("SettleJournal");
    // Engines without a busy status make no claims, so the claim checks are skipped for them.
    const bool claims = traits_.taskBusy != 0;
    for (const auto& entry : journal_.Entries()) {
        const int taskId = static_cast<int>(entry.task);
        int status = entry.status;
        // With an outcome already recorded the document need not be read; only the database update
        // is outstanding.
        if (status == 0) {
            // Read as the engines read their documents: below a spool root
            // through no link; a file that cannot be reached so has no
            // digest, as a missing one.
            std::string now;
            for (const auto& root : spoolRoots_) {
                if (const auto opened = OpenedDocument::Open(root, entry.path)) {
                    now = DigestOf(*opened);
                    break;
                }
            }
            // Tested first: once the signed file is in place the task counts as signed, even if
            // the process died before recording it. The check for an empty digest keeps an
            // unreachable file from matching.
            if (entry.result && !now.empty() && now == *entry.result) {
                status = traits_.taskSigned;
            } else if (claims && !entry.claimed) {
                // Killed before the claim was made: the task waits, or
                // another station has it.
                journal_.Done(taskId);
                // Done without touching the row, which this station never changed.
                continue;
            } else if (claims && !SettlesUncommittedClaim(entry)) {
                continue;
            } else if (entry.before && now == *entry.before) {
                // Killed before the result took the file's place: the task
                // is signed again at a later poll; what the killed process
                // wrote under its temporary name goes.
                zv::engines::RemoveLeftoversOf(entry.path, InstanceTag());
                // If the row cannot be set back, the entry stays, and AcceptTaskId keeps passing
                // over the task until it is settled.
                if (ReleaseUnsignedTask(entry)) {
                    journal_.Done(taskId);
                }
                continue;
            } else {
                // Neither the document as it was nor its signed result:
                // someone else changed it; it is not signed again.
                status = traits_.taskFailed;
            }
        }
        // The decision is journalled before the row is written, so a kill in between does not
        // require judging the file again. If that fails, the entry is left as it was.
        if (!journal_.Outcome(taskId, status)) {
            continue;
        }
        if (claims ? WriteClaimedStatus(entry, status) : SetTaskStatus(taskId, status)) {
            journal_.Done(taskId);
        }
    }
}

// Goes by the open descriptor, not the path, so that the digest is of the very file that was
// checked when opened. Empty when the descriptor yields no name.
std::string CSpoolEngine::DigestOf(const OpenedDocument& opened)
{
    zv::platform::DescriptorName name;
    return name.assign(opened.Descriptor()) ? SpoolJournal::Digest(name.path()) : std::string();
}

// The folders are emptied so that the task carries no source, target, backup or error folder of
// its own, and the document passed on is the one already opened and checked.
int CSpoolEngine::SignInPlace(long long taskId, const std::string& file, std::shared_ptr<const OpenedDocument> opened,
                              CTaskDescriptor& task, SignResultDescriptor* result)
{
    TaskDocumentDescriptor* document = task.GetDocument();
    document->setSourcedir("");
    document->setDestdir("");
    document->setBackupdir("");
    document->setErrordir("");
    task.SetDocument(file);
    document->setOpened(std::move(opened));

    // Set only while SignTask runs, because OnResultReady takes from it the journal entry to which
    // the result belongs.
    taskInHand_ = taskId;
    const int signedResult = SignTask(&task, result);
    taskInHand_ = 0;
    return signedResult;
}

// Records the digest of the finished temporary file while the document is still the old one.
// Recorded any later, a kill after the replacement would leave a signed file that SettleJournal
// takes for a stranger's change. False when the journal could not store it.
bool CSpoolEngine::OnResultReady(const std::string& temporary, const std::string&)
{
    // A signature made outside SignInPlace has no journal entry, so there is nothing to record.
    if (taskInHand_ == 0) {
        return true;
    }
    return journal_.Result(taskInHand_, SpoolJournal::Digest(temporary));
}
