/*
 * Turns a kind number into a new engine, 1 for CKelmoraTSA and 2 for CKelmoraTSA_V2. Any other
 * number gives null, so callers test the result, and they own it. Both overloads must keep the
 * same numbering.
 */
#include "peltotsa/CTimestampFactory.h"

#include "peltotsa/CKelmoraTSA.h"
#include "peltotsa/CKelmoraTSA_V2.h"

#include <utility>

namespace peltotsa {

ITimestampBaseEngine* CTimestampFactory::GetEngine(int kind, soap::URL* url)
{
    switch (kind) {
    case 1: return new CKelmoraTSA(url);
    case 2: return new CKelmoraTSA_V2(url);
    default: return nullptr;
    }
}

ITimestampBaseEngine* CTimestampFactory::GetEngine(int kind, std::string host)
{
    switch (kind) {
    case 1: return new CKelmoraTSA(std::move(host));
    case 2: return new CKelmoraTSA_V2(std::move(host));
    default: return nullptr;
    }
}

CTimestampFactory& CTimestampFactory::operator=(const CTimestampFactory&) = default;

} // namespace peltotsa
