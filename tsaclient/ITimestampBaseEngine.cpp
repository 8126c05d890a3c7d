/*
 * The interface's constructors, copy operations and destructor do no work of their own, as the
 * class declares no data; concrete engines must copy their own endpoint.
 */
#include "peltotsa/ITimestampBaseEngine.h"

namespace peltotsa {

ITimestampBaseEngine::ITimestampBaseEngine(soap::URL*) {}
ITimestampBaseEngine::ITimestampBaseEngine(std::string) {}
ITimestampBaseEngine::ITimestampBaseEngine(const ITimestampBaseEngine&) = default;
ITimestampBaseEngine& ITimestampBaseEngine::operator=(const ITimestampBaseEngine&) = default;
ITimestampBaseEngine::~ITimestampBaseEngine() = default;

} // namespace peltotsa
