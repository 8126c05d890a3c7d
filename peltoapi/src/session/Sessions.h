#pragma once
// Sign sessions of store certificates, and the registry of sessions that
// both libraries use for their own kind.
//
// A session holds one unlocked key and belongs to the certificate it was
// opened for. Its handle (PELTO_SESSION) points to a handle cell of ours,
// never to caller memory, and is only ever looked up, never dereferenced:
// a handle that is not in the registry (closed, foreign, garbage) is
// refused. Closed cells are kept for the life of the library so that their
// addresses are never handed out again, which keeps a stale handle from
// naming a newer session (a few bytes per session ever opened).

#include "peltoapi.h"

#include "cms/SignatureKey.h"

#include <peltoapi/store/CertStore.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peltoapi::detail {

// What each signature needs of the key (the chain to carry, the
// signing-certificate attribute, the signing context of the session's
// digest) is prepared when the session opens, not per signature.
class Session {
public:
    Session(std::string storeName, std::vector<unsigned char> certificateDer, int hashAlgo,
            store::UnlockedKey key);

    const std::string& storeName() const { return storeName_; }
    const std::vector<unsigned char>& certificateDer() const { return certificateDer_; }
    int hashAlgo() const { return hashAlgo_; }

    // The key material. A signing call holds use() for as long as it uses
    // them, so that calls on one session from several threads take turns.
    std::unique_lock<std::mutex> use() { return std::unique_lock(mutex_); }
    EVP_PKEY* key() const { return key_.key.get(); }
    X509* certificate() const { return key_.certificate.get(); }
    stack_st_X509* chain() const { return key_.chain.get(); }
    const cms::PreparedSigner& prepared() const { return prepared_; }
    // The signature value over `data`; the caller holds use().
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data)
    {
        return signer_.sign(md, data);
    }

private:
    std::string storeName_;
    std::vector<unsigned char> certificateDer_;
    int hashAlgo_;
    std::mutex mutex_;
    store::UnlockedKey key_;
    cms::PreparedSigner prepared_;
    cms::ReadySigner signer_;
};

// The handles of one library's live sessions. Each library (main and
// reader side) has its own registry, of its own kind of session: a handle
// is closed only by the close function of the library that opened it
// (CloseSignSession, CloseSignSessionSSL); the other library's close
// refuses it as it refuses any unknown value. Handle cells of both come
// from the one heap of the process and are never freed, so no handle of
// one library can ever equal a handle of the other.
template <class S>
class HandleRegistry {
public:
    static HandleRegistry& instance()
    {
        static HandleRegistry registry;
        return registry;
    }

    PELTO_SESSION add(std::shared_ptr<S> session)
    {
        std::lock_guard lock(mutex_);
        auto cell = std::make_unique<unsigned long>(nextSerial_++);
        PELTO_SESSION handle = cell.get();
        live_.emplace(handle, Live{std::move(cell), std::move(session)});
        return handle;
    }

    // The live session of a handle; empty for any other value.
    std::shared_ptr<S> find(PELTO_SESSION handle) const
    {
        std::lock_guard lock(mutex_);
        auto it = live_.find(handle);
        return it == live_.end() ? nullptr : it->second.session;
    }

    // Closes a live session: it ends once no call uses it any more, outside
    // the registry's lock. False for any other handle.
    bool close(PELTO_SESSION handle)
    {
        std::shared_ptr<S> session;
        {
            std::lock_guard lock(mutex_);
            auto it = live_.find(handle);
            if (it == live_.end()) return false;
            session = std::move(it->second.session);
            retired_.push_back(std::move(it->second.cell));
            live_.erase(it);
        }
        session.reset();
        return true;
    }

private:
    struct Live {
        std::unique_ptr<unsigned long> cell;
        std::shared_ptr<S> session;
    };
    mutable std::mutex mutex_;
    unsigned long nextSerial_ = 1;
    std::map<const unsigned long*, Live> live_;
    std::vector<std::unique_ptr<unsigned long>> retired_;
};

using SessionRegistry = HandleRegistry<Session>;

// Unlocks store certificate `index` into a session that no handle names,
// for a call that signs in a session of its own. nullptr on failure, with
// *code set; never prompts.
std::shared_ptr<Session> unlockStoreSession(const char* entry, const std::filesystem::path& storeFolder, int index,
                                            int hashAlgo, int* code);

// Opens a session on store certificate `index` (settings read by the
// caller). nullptr on failure, with *code set; never prompts.
PELTO_SESSION openStoreSession(const char* entry, const std::filesystem::path& storeFolder, int index,
                               int hashAlgo, int* code);

} // namespace peltoapi::detail
