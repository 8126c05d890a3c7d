// Base64 and data protection: encoding and protecting are undone exactly by
// decoding and unprotecting; any text given to the decoders fails cleanly,
// no text but a value protected with the key unprotects, and a value bound
// to an element opens in that element only.

#include "FuzzSupport.h"

#include <zvplatform/base64.h>
#include <zvplatform/protection.h>

#include <string>

using zv::platform::DataProtector;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)zv::fuzz::home(); // the user key lives in the scratch home
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string encoded = zv::platform::base64Encode(input);
    const auto decoded = zv::platform::base64Decode(encoded);
    ZV_FUZZ_CHECK(decoded && std::string(decoded->begin(), decoded->end()) == input, "Base64 does not round-trip");
    if (const auto any = zv::platform::base64Decode(input)) {
        const auto twice = zv::platform::base64Decode(zv::platform::base64Encode(any->data(), any->size()));
        ZV_FUZZ_CHECK(twice && *twice == *any, "decoded bytes do not round-trip");
    }

    static const DataProtector user = DataProtector::forUser();
    std::string error;
    const auto sealed = user.protect(input, &error);
    ZV_FUZZ_CHECK(sealed, "protect failed: " + error);
    ZV_FUZZ_CHECK(DataProtector::scopeOf(*sealed) == zv::platform::ProtectionScope::User, "wrong scope");
    const auto opened = user.unprotect(*sealed, &error);
    ZV_FUZZ_CHECK(opened && *opened == input, "unprotect does not give the clear text back: " + error);

    // Bound to the input as its element: it opens there and nowhere else.
    const std::string element = "e/" + std::string(input);
    const auto bound = user.protect(input, element, &error);
    ZV_FUZZ_CHECK(bound, "protect for an element failed: " + error);
    bool unbound = true;
    const auto there = user.unprotect(*bound, element, &error, &unbound);
    ZV_FUZZ_CHECK(there && *there == input && !unbound, "a bound value does not open in its element: " + error);
    ZV_FUZZ_CHECK(!user.unprotect(*bound, element + "x"), "a bound value opened in another element");
    ZV_FUZZ_CHECK(!user.unprotect(input, element), "an outside text unprotected for an element");

    // The key is made afresh in this process: no input can hold a value it
    // protected.
    ZV_FUZZ_CHECK(!user.unprotect(input), "an outside text unprotected");
    (void)DataProtector::scopeOf(input);
    static const DataProtector machine = DataProtector::forMachine();
    ZV_FUZZ_CHECK(!machine.unprotect(input), "a text unprotected without a machine key");
    return 0;
}
