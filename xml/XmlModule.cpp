// The XML module (libZvXml.so): the parse of Reader.h, loaded by the first
// parse of a library that should not bind Xerces-C at load. It exports only
// its entry, zv_xml_read_untrusted_file.

#include "zvxml/Reader.h"
#include "zvxml/SafeSax.h"

#include "zvplatform/protection.h"

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// Xerces memory that is wiped before it is given back. The transcoder
// grows its output by copying into a larger buffer and dropping the old
// one (a value of fewer than four characters always takes that path, and
// so does one of many characters beyond ASCII), and the text it transcodes
// may be a secret.
class WipingMemoryManager final : public xercesc::MemoryManager {
public:
    xercesc::MemoryManager* getExceptionMemoryManager() override { return xercesc::XMLPlatformUtils::fgMemoryManager; }

    void* allocate(XMLSize_t size) override
    {
        if (size > std::numeric_limits<XMLSize_t>::max() - kHeader) {
            throw xercesc::OutOfMemoryException();
        }
        try {
            auto* block = static_cast<unsigned char*>(::operator new(kHeader + size));
            std::memcpy(block, &size, sizeof size);
            return block + kHeader;
        } catch (const std::bad_alloc&) {
            throw xercesc::OutOfMemoryException();
        }
    }

    void deallocate(void* data) override
    {
        if (data == nullptr) {
            return;
        }
        unsigned char* block = static_cast<unsigned char*>(data) - kHeader;
        XMLSize_t size = 0;
        std::memcpy(&size, block, sizeof size);
        zv::platform::wipe(data, size);
        ::operator delete(block);
    }

private:
    // The size of each block goes in front of it, keeping the block aligned.
    static constexpr std::size_t kHeader = alignof(std::max_align_t);
    static_assert(kHeader >= sizeof(XMLSize_t));
};

class AttributeView final : public zv::xml::Attributes {
public:
    explicit AttributeView(xercesc::AttributeList& list) : list_(list) {}

    std::optional<std::string> value(const char* name) const override
    {
        const XMLCh* value = list_.getValue(name);
        if (value == nullptr) return std::nullopt;
        return zv::xml::toUtf8(value);
    }

private:
    xercesc::AttributeList& list_;
};

bool highSurrogate(XMLCh unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Hands the parse of one file to a FileHandler: names and text in UTF-8,
// text in whole characters (a surrogate pair split between two pieces is
// joined first), transcoded in memory that is wiped.
class Adapter final : public zv::xml::UntrustedFileHandler {
public:
    explicit Adapter(zv::xml::FileHandler& target) : UntrustedFileHandler(target.path(), target.tracer()), target_(target)
    {
    }

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override
    {
        flush();
        const AttributeView view(attributes);
        target_.startElement(zv::xml::toUtf8(name), view);
    }

    void characters(const XMLCh* chars, XMLSize_t length) override
    {
        if (chars == nullptr || length == 0) return;
        if (pending_ != 0) {
            const XMLCh pair[2] = {pending_, chars[0]};
            pending_ = 0;
            deliver(pair, 2);
            ++chars;
            --length;
        }
        if (length > 0 && highSurrogate(chars[length - 1])) {
            pending_ = chars[length - 1];
            --length;
        }
        deliver(chars, length);
    }

    void endElement(const XMLCh* name) override
    {
        flush();
        target_.endElement(zv::xml::toUtf8(name));
    }

private:
    void flush()
    {
        if (pending_ == 0) return;
        const XMLCh lone = pending_;
        pending_ = 0;
        deliver(&lone, 1);
    }

    void deliver(const XMLCh* chars, XMLSize_t length)
    {
        if (length == 0) return;
        const xercesc::TranscodeToStr utf8(chars, length, "UTF-8", &memory_);
        target_.characters(std::string_view(reinterpret_cast<const char*>(utf8.str()), utf8.length()));
    }

    zv::xml::FileHandler& target_;
    WipingMemoryManager memory_;
    XMLCh pending_ = 0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool zv_xml_read_untrusted_file(zv::xml::FileHandler& handler,
                                                                                   std::size_t maxElementText)
{
    try {
        if (!zv::xml::initialiseXml(handler.tracer())) return false;
        Adapter adapter(handler);
        return adapter.parse(maxElementText);
    } catch (...) {
        ZV_TRACE_FATAL(handler.tracer(), "fatal parsing error");
        return false;
    }
}

// The entry has the type its callers look it up as.
static_assert(std::is_same_v<decltype(&zv_xml_read_untrusted_file), zv::xml::ReadUntrustedFile>);
