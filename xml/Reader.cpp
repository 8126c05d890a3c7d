#include "zvxml/Reader.h"

#include "zvplatform/dynlib.h"
#include "zvplatform/message.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zv::xml {

namespace {

struct XmlModule {
    ReadUntrustedFile read = nullptr;
    std::string error; // why `read` is null
    // Never unloaded: Xerces-C, once started, stays for the process.
    const zv::platform::DynamicLibrary* library = nullptr;
};

// The module beside the library that holds this code (every library of
// ours that reads XML lies in the same folder), loaded by the first parse.
const XmlModule& xmlModule()
{
    static const XmlModule module = [] {
        XmlModule m;
        auto* library = new zv::platform::DynamicLibrary();
        m.library = library;
        const std::filesystem::path folder =
            zv::platform::moduleDirectory(reinterpret_cast<const void*>(&refuseIfNotRegular));
        if (folder.empty()) {
            m.error = "the folder of the XML module cannot be told";
            return m;
        }
        const std::filesystem::path file = folder / "libZvXml.so";
        m.error = zv::platform::openLibrary(*library, "the XML module", file);
        if (!m.error.empty()) return m;
        m.read = reinterpret_cast<ReadUntrustedFile>(library->symbol(kReadUntrustedFileEntry));
        if (m.read == nullptr) m.error = file.string() + " has no function " + kReadUntrustedFileEntry;
        return m;
    }();
    return module;
}

// Without the module no XML file can be read, and a reader would take every
// file for a broken one (a settings file that cannot be read is kept aside
// as damaged): the program ends instead, as it would without a library it
// links.
[[noreturn]] void endWithoutModule(const std::string& error, const zv::trace::LoggerPtr& logger)
{
    ZV_TRACE_FATAL(logger, error);
    zv::platform::showMessage(
        {"Fehler", "Das XML-Modul wurde nicht geladen.\n" + error, zv::platform::MessageIcon::Error});
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

} // namespace

FileHandler::FileHandler(std::string path, const zv::trace::LoggerPtr& logger)
    : path_(std::move(path)), logger_(logger)
{
}

FileHandler::~FileHandler() = default;

bool FileHandler::parse(std::size_t maxElementText)
{
    const XmlModule& module = xmlModule();
    if (module.read == nullptr) endWithoutModule(module.error, logger_);
    return module.read(*this, maxElementText);
}

bool refuseIfNotRegular(const std::string& path, const zv::trace::LoggerPtr& logger)
{
    std::error_code ec;
    const auto type = std::filesystem::status(std::filesystem::path(path), ec).type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular) {
        return false;
    }
    ZV_TRACE_FATAL(logger, "fatal parsing error");
    ZV_TRACE_ERROR(logger, path << ": not a regular file");
    return true;
}

} // namespace zv::xml
