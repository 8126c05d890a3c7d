#pragma once
// Reading an XML file that is untrusted input, for libraries that should
// not bind the XML library when they are loaded: Xerces-C brings ICU and a
// network stack of its own, whose binding would cost every program that
// loads them, also the many calls that read no XML. The parse runs in the
// module libZvXml.so, which the first parse loads from the folder of the
// library that makes it, and which then stays loaded (a program without it
// ends at its first parse, see FileHandler::parse). Its guarantees are
// those of parseUntrustedFile (SafeSax.h): no external entity, external
// DTD or network resource is ever fetched, a document type declaration that
// declares entities is refused, the text directly inside one element is
// bounded, and a parse counts only when the end of the document was
// reached. The handler receives names and text as UTF-8.

#include <zvtrace/trace.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zv::xml {

// The most characters (UTF-16 units) of text an element may hold directly,
// unless a reader asks for less: our values are paths, names, passwords,
// addresses and short messages, so a megabyte is far beyond any of them.
constexpr std::size_t kMaxElementText = std::size_t{1} << 20;

// The attributes of a start tag, valid during the startElement call.
class Attributes {
public:
    // The value of the attribute `name`; none when the tag has no such one.
    virtual std::optional<std::string> value(const char* name) const = 0;

protected:
    Attributes() = default;
    Attributes(const Attributes&) = default;
    Attributes& operator=(const Attributes&) = default;
    ~Attributes() = default;
};

// The base of a SAX handler that reads one untrusted file. The text of an
// element may arrive in several pieces (at an entity reference, at the end
// of the parser's buffer); each piece is whole characters, and the module
// wipes its own copies of the text after each call (settings files may
// hold passwords).
class FileHandler {
public:
    // `logger` must outlive the handler (our loggers live for the process).
    FileHandler(std::string path, const zv::trace::LoggerPtr& logger);
    virtual ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // Parses the file with this handler; false, traced to the logger
    // naming the file, when it cannot be read or is no well-formed XML
    // within the bounds. Never throws. When the XML module cannot be
    // loaded, the program ends (exit status 1) with "Das XML-Modul wurde
    // nicht geladen." and the reason on standard error and in the system
    // log: every file would otherwise count as broken.
    bool parse(std::size_t maxElementText = kMaxElementText);

    virtual void startElement(const std::string& name, const Attributes& attributes) = 0;
    virtual void characters(std::string_view text) = 0;
    virtual void endElement(const std::string& name) = 0;

    const std::string& path() const { return path_; }
    const zv::trace::LoggerPtr& tracer() const { return logger_; }

private:
    std::string path_;
    const zv::trace::LoggerPtr& logger_;
};

// True, with the failure traced to `logger`, when `path` names something
// other than a regular file: a named pipe would hold the reader forever and
// the XML library does not clean up after a folder. A missing path is left
// to the parse, which fails on it.
bool refuseIfNotRegular(const std::string& path, const zv::trace::LoggerPtr& logger);

// The entry of the XML module (libZvXml.so), looked up by this name: parses
// `handler`'s file as FileHandler::parse describes.
using ReadUntrustedFile = bool (*)(FileHandler& handler, std::size_t maxElementText);
inline constexpr const char* kReadUntrustedFileEntry = "zv_xml_read_untrusted_file";

} // namespace zv::xml
