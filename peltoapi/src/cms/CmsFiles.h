#pragma once
// Signature files: a detached signature (.p7s, DER) and an enveloping one
// (.p7m) that carries the content. The content is streamed in chunks, never
// held whole: the .p7m is written in BER with indefinite lengths around the
// content (as OpenSSL streams it), its content as a constructed OCTET
// STRING of chunks; everything else in it is DER.

#include "cms/FileIo.h"
#include "cms/SignedData.h"

#include <filesystem>

namespace peltoapi::cms {

enum class CmsFileKind { Detached, Enveloping };

// Digests everything `source` gives and writes the detached SignedData.
void writeDetached(ByteSource& source, OutputFile& out, SignedDataBuilder& builder);
// Writes the SignedData with everything `source` gives as its content.
void writeEnveloping(ByteSource& source, OutputFile& out, SignedDataBuilder& builder);

// Signs the file `in` into `out`. Throws CmsError: PELTO_E_INPUT_OPEN (no
// regular file that can be read), PELTO_E_SAME_FILE (`out` names `in`, also
// through a link), PELTO_E_OUTPUT_WRITE, or what SignedDataBuilder throws.
// On failure nothing is left at `out` (a file that was there stays as it
// was).
void signFile(const std::filesystem::path& in, const std::filesystem::path& out, CmsFileKind kind,
              SignatureKey& key, const EVP_MD* md, const SignedDataOptions& options = {});

} // namespace peltoapi::cms
