// soap_probe: builds one SOAP call from its arguments and prints its
// envelope, or sends it with the portal client's transport, for the
// integration scripts.
//
//   soap_probe [--trace FILE] envelope CALL...
//   soap_probe [--trace FILE] send PROTOCOL HOST PORT PATH CALL...
//
// CALL, in this order:
//   --ns PREFIX URI...        envelope namespaces, in the order given
//   --request KIND PREFIX URI NAME XSITYPE
//   --string NAME VALUE | --int NAME N | --bool NAME 0|1 | --bytes NAME COUNT
//                             parameters in the order given; --bytes sends
//                             COUNT bytes 0, 1, 2, ... (modulo 256)
// send prints the body on stdout and "error: TEXT" on stderr; it ends with
// 0 when the error text is empty, else 1. --trace FILE appends every event
// of the portal client's loggers, at TRACE level, to FILE.

#include "SoapCall.h"
#include "WinInetSoapConnectorImpl.h"
#include "peltotsa/soap/URL.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace peltotsa::soap;

namespace {

int usage()
{
    std::fputs("usage: soap_probe [--trace FILE] envelope CALL... | send PROTOCOL HOST PORT PATH CALL...\n", stderr);
    return 2;
}

void traceTo(const std::string& file)
{
    auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%d %-5p %c - %m%n"));
    auto appender = std::make_shared<log4cxx::FileAppender>(layout, LOG4CXX_STR("") + file, true);
    auto root = log4cxx::Logger::getRootLogger();
    root->addAppender(appender);
    root->setLevel(log4cxx::Level::getTrace());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    if (args.size() >= 2 && args[0] == "--trace") {
        traceTo(args[1]);
        i = 2;
    } else {
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
    }
    if (i >= args.size()) return usage();
    const std::string command = args[i++];
    std::unique_ptr<URL> url;
    if (command == "send") {
        if (i + 4 > args.size()) return usage();
        url = std::make_unique<URL>(args[i], args[i + 1], std::atoi(args[i + 2].c_str()), args[i + 3]);
        i += 4;
    } else if (command != "envelope") {
        return usage();
    }

    SoapCall call;
    auto* body = new Body(kSoapEncodingNs);
    call.setBody(body);
    Request* request = nullptr;
    const auto need = [&](std::size_t n) { return i + n <= args.size(); };
    while (i < args.size()) {
        const std::string option = args[i++];
        if (option == "--ns" && need(2)) {
            call.addNamespace(args[i], args[i + 1]);
            i += 2;
        } else if (option == "--request" && need(5)) {
            request = new Request(std::atoi(args[i].c_str()), new Namespace(args[i + 1], args[i + 2]), args[i + 3],
                                  args[i + 4]);
            body->setRequest(request);
            i += 5;
        } else if (request != nullptr && need(2) && option == "--string") {
            request->addStringParam(args[i], args[i + 1]);
            i += 2;
        } else if (request != nullptr && need(2) && option == "--int") {
            request->addIntParam(args[i], std::atoi(args[i + 1].c_str()));
            i += 2;
        } else if (request != nullptr && need(2) && option == "--bool") {
            request->addBoolParam(args[i], args[i + 1] == "1");
            i += 2;
        } else if (request != nullptr && need(2) && option == "--bytes") {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(std::atoi(args[i + 1].c_str())));
            for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(k % 256);
            request->addBinaryParam(args[i], bytes.data(), static_cast<int>(bytes.size()));
            i += 2;
        } else {
            return usage();
        }
    }

    if (!url) {
        std::cout << call.getCall();
        return 0;
    }
    WinInetSoapConnectorImpl connector;
    std::string error;
    std::cout << connector.execute(&call, url.get(), error);
    std::cerr << "error: " << error << "\n";
    return error.empty() ? 0 : 1;
}
