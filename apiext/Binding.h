#pragma once
// The process-wide table of our signing library's entry points. It is filled
// once, when the process loads libPeltoApiExt.so, and only read afterwards,
// so readers on any thread need no lock.
//
// Every other class of the layer calls the signing library through this
// table. A slot is empty (nullptr) when its library is not loaded or does not
// export the name: reader-side slots must be tested before each call; the
// main library exports every name the layer uses.

#include "peltoapi.h"

namespace peltoapi::binding {

struct Table {
#define PELTOAPI_SLOT(name) decltype(&::name) name = nullptr;
    PELTOAPI_MAIN_ENTRIES(PELTOAPI_SLOT)
    PELTOAPI_SSL_ENTRIES(PELTOAPI_SLOT)
#undef PELTOAPI_SLOT
    bool mainLoaded = false;
    bool sslLoaded = false;
};

// The table; its slots are valid from the moment the library is loaded until
// the process unloads it.
const Table& table();

} // namespace peltoapi::binding
