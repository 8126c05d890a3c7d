#pragma once
// Finishing, when an engine starts, the moves across file systems that a
// kill interrupted, shared by the engines that move documents into folders
// of their configuration (error, output).

#include <string>
#include <vector>

class ZorvalisCore;

namespace zv::engines {

// Completes the interrupted moves into each folder of `targets` (and the
// folders below it) whose documents came from one of `sources`
// (zv::platform::finishHandOffs): a document whose copy reached the target
// leaves its source, one whose copy never got that far stays at its source
// for the engine to handle again, so that no document ends in two places.
// To be called before the engine takes any document. Empty names are
// passed over; a folder where a move cannot be settled raises (3, 6,
// folder, 10134) to `core` when it is not null. False then.
bool FinishHandOffs(ZorvalisCore* core, const std::vector<std::string>& targets,
                    const std::vector<std::string>& sources);

} // namespace zv::engines
