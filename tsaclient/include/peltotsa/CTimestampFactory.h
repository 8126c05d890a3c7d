#pragma once
// Makes the portal engine of a generation: kind 1 a CKelmoraTSA, kind 2 a
// CKelmoraTSA_V2, built with the constructor of the same argument; any
// other kind null. The caller owns the engine and deletes it through
// ITimestampBaseEngine. One thread at a time (ITimestampBaseEngine.h).

#include "peltotsa/ITimestampBaseEngine.h"
#include "peltotsa/soap/URL.h"

#include <string>

namespace peltotsa {

class PELTOTSA_EXPORT CTimestampFactory {
public:
    static ITimestampBaseEngine* GetEngine(int kind, soap::URL* url);
    static ITimestampBaseEngine* GetEngine(int kind, std::string host);

    CTimestampFactory& operator=(const CTimestampFactory& other);
};

} // namespace peltotsa
