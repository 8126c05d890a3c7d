// The De-Mail reader on large files, for bench/demail_bench.sh:
//   demail_speed load FILE   LoadDeMail of the whole file, then the body's
//                            SHA-256 (the station's own digest) as the
//                            integrity check computes it; prints the digest
//                            in hex and the seconds taken
//   demail_speed items BOX   GetMailBoxItems; prints the number of items and
//                            the seconds taken

#include "hash/SHA.h"

#include <peltodemail/DeMail.h>
#include <peltodemail/DeMailVerifier.h>

#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int load(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    DeMail* loaded = nullptr;
    const int code = DeMailVerifier::LoadDeMail(path, &loaded, -1, -1);
    std::unique_ptr<DeMail> mail(loaded);
    if (!mail) {
        std::fprintf(stderr, "demail_speed: %s does not load: 0x%08x\n", path.c_str(), static_cast<unsigned>(code));
        return 1;
    }
    peltoapi::hash::CSHA digest(peltoapi::hash::CSHA::SHA256);
    mail->populateBodyHash(&digest);
    unsigned char value[32] = {};
    digest.FinalDigest(value);
    const double seconds = secondsSince(start);
    for (const unsigned char byte : value) std::printf("%02x", byte);
    std::printf(" %.3f\n", seconds);
    return 0;
}

int items(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, std::string> found;
    DeMailVerifier::GetMailBoxItems(path, &found);
    std::printf("%zu %.3f\n", found.size(), secondsSince(start));
    return found.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Warnings and worse to stderr: the reader's debug trace is no part of
    // the measurement.
    auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%-5p %c - %m%n"));
    auto root = log4cxx::Logger::getRootLogger();
    root->addAppender(std::make_shared<log4cxx::ConsoleAppender>(layout, LOG4CXX_STR("System.err")));
    root->setLevel(log4cxx::Level::getWarn());
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "load") return load(argv[2]);
    if (mode == "items") return items(argv[2]);
    std::fprintf(stderr, "usage: demail_speed load FILE | demail_speed items BOX\n");
    return 2;
}
