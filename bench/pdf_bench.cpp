// Signing throughput of the incremental PDF writer (documents per second
// for 1,000 copies of a 1-page and of a 100-page document) and its peak
// memory for a 500 MB document, which must stay far below the file size:
// the original bytes are streamed, never loaded whole.
//
// Each document is opened, prepared, written while its byte ranges are
// digested (SHA-256), and completed with an RSA-2048 signature of that
// digest in place of the CMS (encoding a CMS around it costs microseconds).
// ZV_BENCH_LARGE_MB sets the size of the large document (default 500).

#include "Digest.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfSignature.h"

#include <peltoapi/ossl/Ossl.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace peltoapi::pdf;

struct Scratch {
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "zv-pdf-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

// Writes a document of `pages` pages with a cross-reference table; with
// `imageBytes`, the first page shows a gray image of about that size, whose
// data is written in chunks.
void writePdf(const fs::path& path, int pages, std::uint64_t imageBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = 0;
    const auto put = [&](const std::string& text) {
        out << text;
        at += text.size();
    };
    const auto object = [&](const std::string& body) {
        offsets.push_back(at);
        put(std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The image: a gray square whose data makes up the document's size.
    const std::uint64_t width = 20000;
    const std::uint64_t height = imageBytes / width;
    offsets.push_back(at);
    put("4 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
        std::to_string(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
        std::to_string(width * height) + " >>\nstream\n");
    const std::string chunk(1 << 20, '\x80');
    for (std::uint64_t left = width * height; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        at += n;
        left -= n;
    }
    put("\nendstream\nendobj\n");
    for (int i = 0; i < pages; ++i) {
        const std::string image = imageBytes > 0 && i == 0 ? " /XObject << /Im1 4 0 R >>" : "";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(6 + 2 * i) +
               " 0 R /Resources << /Font << /F1 3 0 R >>" + image + " >> >>");
        const std::string text = "BT /F1 18 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET" +
                                 (image.empty() ? "" : " q 500 0 0 500 50 50 cm /Im1 Do Q");
        object("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    const std::uint64_t xref = at;
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n");
    for (std::uint64_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

EVP_PKEY* signingKey()
{
    static peltoapi::ossl::Ptr<EVP_PKEY> key(EVP_RSA_gen(2048));
    return key.get();
}

void signOnce(const fs::path& in, const fs::path& out)
{
    auto document = PdfDocument::open(in);
    SignatureRequest request;
    request.signerName = "Bench Signer";
    request.reason = "Throughput";
    request.signingTime = "D:20240131120000+01'00'";
    request.contentsSize = reservedContentsSize(3000);
    auto prepared = PreparedSignature::prepare(*document, request);
    peltoapi::Digest digest("SHA256");
    auto output = prepared->writeOutput(out, digest.sink());
    const std::vector<unsigned char> value = digest.finish();

    peltoapi::ossl::Ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(signingKey(), nullptr));
    std::size_t size = 0;
    if (EVP_PKEY_sign_init(context.get()) != 1 || EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &size, value.data(), value.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    std::vector<unsigned char> signature(size);
    if (EVP_PKEY_sign(context.get(), signature.data(), &size, value.data(), value.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    signature.resize(size);
    output->complete(signature);
}

void SignCopies(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const fs::path in = scratch().dir / ("pages" + std::to_string(pages) + ".pdf");
    const fs::path out = scratch().dir / "signed.pdf";
    writePdf(in, pages, 0);
    for (auto _ : state) signOnce(in, out);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(fs::file_size(in));
}
BENCHMARK(SignCopies)->Arg(1)->Arg(100)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

long peakKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void SignLargeDocument(benchmark::State& state)
{
    const char* configured = std::getenv("ZV_BENCH_LARGE_MB");
    const std::uint64_t megabytes = configured != nullptr ? std::strtoull(configured, nullptr, 10) : 500;
    const fs::path in = scratch().dir / "large.pdf";
    const fs::path out = scratch().dir / "large-signed.pdf";
    writePdf(in, 1, megabytes << 20);
    const long before = peakKiB();
    for (auto _ : state) signOnce(in, out);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(in)) / (1 << 20);
    state.counters["peak_rss_MB_before"] = static_cast<double>(before) / 1024;
    state.counters["peak_rss_MB"] = static_cast<double>(peakKiB()) / 1024;
    fs::remove(in);
    fs::remove(out);
}
BENCHMARK(SignLargeDocument)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
