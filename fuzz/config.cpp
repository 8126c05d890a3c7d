// The configuration reader and writer: a file the reader accepts is written
// back by the writer so that reading it again gives the same settings, as
// ListConfiguration lists them (the listing `zvtool config dump` prints).

#include "FuzzSupport.h"

#include <zorvalis/config/CConfiguration.h>
#include <zorvalis/config/ConfigurationListing.h>
#include <zorvalis/config/writer/ConfigSerializers.h>

#include <memory>

using namespace Zorvalis::Configuration;

namespace {

// A configuration as the reader finds it before its first value: no
// context, no file.
std::unique_ptr<CConfiguration> unread()
{
    return std::make_unique<CConfiguration>(static_cast<const CConfiguration*>(nullptr));
}

bool readFile(CConfiguration& configuration, const std::filesystem::path& path)
{
    const auto reader = CConfigReaderFactory::GetReader(kXmlConfigFile);
    reader->SetSource(path.string());
    std::string status;
    return reader->Read(&configuration, status);
}

std::string describe(const SettingsListing& a, const SettingsListing& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return a[i].first + "=" + a[i].second + " became " + b[i].first + "=" + b[i].second;
    }
    return "the listings differ in length";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto in = zv::fuzz::home() / "config2.xml";
    const auto out = zv::fuzz::home() / "written.xml";
    zv::fuzz::writeFile(in, data, size);

    const auto first = unread();
    if (!readFile(*first, in)) return 0;
    const SettingsListing listing = ListConfiguration(*first);

    const auto writer = CConfigWriterFactory::GetWriter(kXmlConfigFile);
    writer->SetTarget(out.string());
    ZV_FUZZ_CHECK(writer->Serialize(first.get()), "the writer failed");
    const auto second = unread();
    ZV_FUZZ_CHECK(readFile(*second, out), "the written file does not read:\n" + zv::fuzz::readFile(out));
    const SettingsListing again = ListConfiguration(*second);
    ZV_FUZZ_CHECK(again == listing, describe(listing, again));
    return 0;
}
