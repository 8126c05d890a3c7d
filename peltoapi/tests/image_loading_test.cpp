// The image libraries come with the first image of their kind: a process
// that signs and checks PDF documents never maps libtiff or libpng (nor the
// compression libraries libtiff brings), and converting an image maps the
// one library its kind needs. This program links neither library itself.

#include "peltoapi.h"

#include "PdfMaker.h"
#include "StoreTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace peltoapi::test;

// The file names of the objects mapped into this process.
std::set<std::string> mappedFiles()
{
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos) files.insert(fs::path(line.substr(slash)).filename().string());
    }
    return files;
}

// Whether an object whose name starts with `prefix` (as "libtiff.so") is
// mapped.
bool mapped(const std::string& prefix)
{
    for (const std::string& file : mappedFiles()) {
        if (file.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

class ImageLibraries : public StoreTest {};

TEST_F(ImageLibraries, AreLoadedByTheFirstImageOfTheirKind)
{
    // libtiff and what it brings with it (libjpeg comes with qpdf, which
    // every process of the library has loaded).
    const char* const tiffAndItsLibraries[] = {"libtiff.so", "libwebp.so", "libLerc.so", "libjbig.so",
                                               "libdeflate.so"};
    const auto expectNoImageLibrary = [&](const char* after) {
        SCOPED_TRACE(after);
        for (const char* library : tiffAndItsLibraries) EXPECT_FALSE(mapped(library)) << library;
        EXPECT_FALSE(mapped("libpng")) << "libpng";
    };
    expectNoImageLibrary("at start");

    // A PDF signed and its signature checked.
    writeFile(scratch / "input.pdf", makePdf({}));
    PELTO_SESSION session = OpenSignSessionWithPINEx(kQualified, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SignPDFDocument2008((scratch / "input.pdf").c_str(), (scratch / "signed.pdf").c_str(), kQualified,
                                  "Freigabe", "Köln", "Erika Mustermann", nullptr, session, PELTO_HASH_SHA256),
              PELTO_OK);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    fs::create_directories(scratch / "trust");
    fs::copy_file(pki.dir / "root" / "ca.crt", scratch / "trust" / "root.pem");
    ScopedEnv trust{"PELTOAPI_TRUST", (scratch / "trust").string()};
    char desc[4096] = {};
    EXPECT_EQ(CheckSignatureExt((scratch / "signed.pdf").c_str(), 0, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, 0),
              PELTO_OK)
        << desc;
    expectNoImageLibrary("after signing and checking a PDF");

    // Images of each kind, made by poppler from the signed page.
    const std::string page = quote((scratch / "signed.pdf").string());
    for (const char* kind : {"tiff", "png", "jpeg"}) {
        const CommandResult made = run(std::string("pdftoppm -r 20 -singlefile -") + kind + " " + page + " " +
                                       quote((scratch / kind).string()));
        ASSERT_EQ(made.status, 0) << made.output;
    }
    struct Case {
        const char* image;
        const char* library;
    };
    const Case cases[] = {{"tiff.tif", "libtiff.so"}, {"png.png", "libpng"}, {"jpeg.jpg", "libjpeg.so"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].image);
        const fs::path out = scratch / (std::string(cases[i].image) + ".pdf");
        EXPECT_EQ(Image2Pdf((scratch / cases[i].image).c_str(), out.c_str()), PELTO_OK);
        EXPECT_TRUE(mapped(cases[i].library)) << cases[i].library;
        // The libraries of the kinds still to come are not (libjpeg was
        // there from the start).
        for (std::size_t later = i + 1; later + 1 < std::size(cases); ++later) {
            EXPECT_FALSE(mapped(cases[later].library)) << cases[later].library;
        }
    }
}

} // namespace
