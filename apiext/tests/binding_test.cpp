#include "Binding.h"

#include <peltoapiext/SignatureProvider.h>

#include <gtest/gtest.h>

namespace {

// Linked like the station: by the time the tests run, both halves of the
// signing library are bound from the folder of libPeltoApiExt.so.
TEST(Binding, EveryNameOfBothLibrariesIsBound)
{
    const auto& t = peltoapi::binding::table();
    EXPECT_TRUE(t.mainLoaded);
    EXPECT_TRUE(t.sslLoaded);
#define EXPECT_BOUND(name) EXPECT_NE(reinterpret_cast<const void*>(t.name), nullptr) << #name;
    PELTOAPI_MAIN_ENTRIES(EXPECT_BOUND)
    PELTOAPI_SSL_ENTRIES(EXPECT_BOUND)
#undef EXPECT_BOUND
}

TEST(Binding, ProviderSeesTheBoundLibrary)
{
    EXPECT_TRUE(peltoapi::core::CSignatureProvider::SSLSupport());
    const std::string version = peltoapi::core::CSignatureProvider::getVersion();
    EXPECT_NE(version.find("peltoapi"), std::string::npos) << version;
    EXPECT_LT(version.size(), 150u);
}

} // namespace
