/*
 * Registers a TraceCheck during static initialisation; GoogleTest then owns and deletes it.
 */
#include "TraceCheck.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kTraceCheck =
    ::testing::AddGlobalTestEnvironment(new peltotsa::soap::test::TraceCheck);
} // namespace
