#pragma once
// SoftHSM2 tokens for C++ tests, made by tests/support/softhsm_tokens.sh
// (the one place that knows how) in a folder of the test's own.
//
//   zvtest::SoftHsmTokens tokens(dir);   // dir/softhsm2.conf, dir/tokens;
//                                        // sets SOFTHSM2_CONF for the process
//   tokens.addToken("Karte A", "123456");
//   tokens.addSigner("Karte A", "123456", pkiDir, "qualified", "01");
//   tokens.addCertificate("Karte A", "123456", pkiDir / "inter/ca.crt", "99");
//   tokens.addKeyPair("Karte A", "123456", pkiDir, "ec", "21", "/CN=Karten EC", dir / "ec.pem");
//   zvtest::SoftHsmTokens::module();     // SoftHSM2's absolute path
//
// The signer's key, public key and certificate carry CKA_ID = the hex id and
// CKA_LABEL = the alias of pkiDir/store/NAME.crt (none without alias).
// Every method fails the running test (ADD_FAILURE) and returns false when
// the script fails. The test PKI is scripts/make-test-pki.sh's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zvtest {

class SoftHsmTokens {
public:
    explicit SoftHsmTokens(const std::filesystem::path& dir) : dir_(dir)
    {
        run({"init", dir.string()});
        conf_ = dir / "softhsm2.conf";
        ::setenv("SOFTHSM2_CONF", conf_.c_str(), 1);
    }

    bool addToken(const std::string& label, const std::string& pin, const std::string& soPin = "87654321") const
    {
        return run({"token", label, pin, soPin});
    }

    bool addSigner(const std::string& label, const std::string& pin, const std::filesystem::path& pki,
                   const std::string& name, const std::string& idHex) const
    {
        return run({"signer", label, pin, pki.string(), name, idHex});
    }

    bool addCertificate(const std::string& label, const std::string& pin, const std::filesystem::path& cert,
                        const std::string& idHex) const
    {
        return run({"cert", label, pin, cert.string(), idHex});
    }

    // A key pair generated on the token ("rsa" or "ec") and a certificate
    // of the test PKI's intermediate CA over its public key, on the token and
    // in `out` (PEM).
    bool addKeyPair(const std::string& label, const std::string& pin, const std::filesystem::path& pki,
                    const std::string& kind, const std::string& idHex, const std::string& subject,
                    const std::filesystem::path& out) const
    {
        return run({"keypair", label, pin, pki.string(), kind, idHex, subject, out.string()});
    }

    const std::filesystem::path& conf() const { return conf_; }

    static std::filesystem::path module()
    {
        for (const char* m : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"}) {
            if (std::filesystem::exists(m)) return m;
        }
        return {};
    }

    static std::filesystem::path script() { return std::filesystem::path(ZV_SOURCE_DIR) / "tests/support/softhsm_tokens.sh"; }

private:
    bool run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), script().string());
        args.insert(args.begin(), "bash");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execvp("bash", argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "softhsm_tokens.sh " << args[2] << " failed";
            return false;
        }
        return true;
    }

    std::filesystem::path dir_;
    std::filesystem::path conf_;
};

} // namespace zvtest
