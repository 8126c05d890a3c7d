#include "config/reader/ReaderConfigParser.h"

#include <zvxml/Reader.h>
#include <zvxml/Values.h>


#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace Zorvalis::Configuration {

namespace {


const zv::trace::LoggerPtr& logger()
{
    // Never destroyed: a parser may still be deleted while the process ends.
    static const zv::trace::LoggerPtr* const instance =
        new zv::trace::LoggerPtr(zv::trace::getLogger("Zorvalis.ReaderConfigParser"));
    return *instance;
}

// The SAX handler of one parse. Completed entries go to the list it is
// given; the entry being read belongs to the handler and is dropped with it
// when the parse breaks off.
class ReadersHandler : public zv::xml::FileHandler {
public:
    ReadersHandler(const std::string& path, ReaderEntryList& entries)
        : FileHandler(path, logger()), entries_(entries)
    {
    }

    void startElement(const std::string& element, const zv::xml::Attributes& /*attributes*/) override
    {
        if (value_ != Value::None) {
            // Markup inside a value element is part of that value: its text
            // is collected, its tags change nothing.
            ++valueDepth_;
            return;
        }
        if (entry_) {
            if (element == "reader") {
                // Not an entry of its own: the entry being read goes on, and
                // the matching end tag does not end it.
                ++nestedReaders_;
            } else if (element == "id") {
                startValue(Value::Id);
            } else if (element == "alias") {
                startValue(Value::Alias);
            } else if (element == "name") {
                startValue(Value::Name);
            }
        } else if (element == "readers") {
            inReaders_ = true;
        } else if (element == "reader" && inReaders_) {
            entry_ = std::make_unique<ReaderEntry>();
            nestedReaders_ = 0;
        }
    }

    void characters(std::string_view text) override
    {
        // A value may arrive in several pieces (at an entity reference, at
        // the end of the parser's buffer).
        if (value_ != Value::None) {
            text_.append(text);
        }
    }

    void endElement(const std::string& element) override
    {
        if (value_ != Value::None) {
            if (valueDepth_ > 0) {
                --valueDepth_;
            } else {
                storeValue();
            }
            return;
        }
        if (entry_ && element == "reader") {
            if (nestedReaders_ > 0) {
                --nestedReaders_;
            } else {
                entries_.add(std::move(entry_));
                entry_.reset();
            }
        }
    }

private:
    enum class Value { None, Id, Alias, Name };

    void startValue(Value value)
    {
        value_ = value;
        valueDepth_ = 0;
        text_.clear();
    }

    void storeValue()
    {
        std::string text = std::move(text_);
        switch (value_) {
        case Value::Id: entry_->setId(zv::xml::decodeInt(text)); break;
        case Value::Alias: entry_->setAlias(std::move(text)); break;
        case Value::Name: entry_->setName(std::move(text)); break;
        case Value::None: break;
        }
        value_ = Value::None;
        text_.clear();
    }

    ReaderEntryList& entries_;

    bool inReaders_ = false;
    Value value_ = Value::None;
    // Start tags met inside the current value element and not yet closed.
    unsigned valueDepth_ = 0;
    // `reader` start tags met inside the entry being read and not yet closed.
    unsigned nestedReaders_ = 0;
    std::string text_;
    std::unique_ptr<ReaderEntry> entry_;
};

} // namespace

ReaderConfigParser::ReaderConfigParser(std::string file) : file_(std::move(file))
{
    ZV_TRACE_DEBUG(logger(), "entering ReaderConfigParser::ReaderConfigParser(" << file_ << ")");
    parseReaderList();
}

ReaderConfigParser::~ReaderConfigParser()
{
    ZV_TRACE_DEBUG(logger(), "entering ReaderConfigParser::~ReaderConfigParser()");
}

void ReaderConfigParser::parseReaderList()
{
    ZV_TRACE_DEBUG(logger(), "entering ReaderConfigParser::parseReaderList()");
    success_ = false;
    missing_ = false;
    entries_.clear();
    // The path is taken literally, never as a pattern: a list that is there
    // must never count as missing, as it would then be rebuilt over.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_type own = fs::symlink_status(fs::path(file_), ec).type();
    if (file_.empty() || own == fs::file_type::not_found) {
        missing_ = true;
        return;
    }
    // Only a regular file is read: a named pipe would hold the caller
    // forever, and the XML library does not clean up after a folder.
    if (ec || fs::status(fs::path(file_), ec).type() != fs::file_type::regular) {
        ZV_TRACE_FATAL(logger(), "fatal parsing error");
        ZV_TRACE_ERROR(logger(), file_ << ": not a regular file");
        return;
    }
    ReadersHandler handler(file_, entries_);
    success_ = handler.parse();
    if (!success_) {
        entries_.clear();
    }
}

ReaderEntryList ReaderConfigParser::copyReaderList() const
{
    ReaderEntryList copy;
    for (const auto& entry : entries_) {
        if (!entry) {
            continue;
        }
        auto fresh = std::make_unique<ReaderEntry>();
        fresh->setId(entry->getId());
        fresh->setAlias(entry->getAlias());
        fresh->setName(entry->getName());
        copy.add(std::move(fresh));
    }
    return copy;
}

} // namespace Zorvalis::Configuration
