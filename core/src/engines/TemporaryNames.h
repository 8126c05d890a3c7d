#pragma once
// The names under which a station writes a signed result before it takes its
// final name: the final name, a station tag and ".processing", which stays
// last so that every reader of an output folder still passes them over:
//
//   NAME.<instance>-<pid>.processing
//
// The tag makes the name the writer's own: two stations (or two processes of
// one instance) writing the result of the same document never write, rename
// or remove each other's temporary. What a killed process of this instance
// left is recognised by its tag and removed by the next start.

#include <string>
#include <sys/types.h>

namespace zv::engines {

// The instance id as it may stand in a file name: letters, digits, "-" and
// "_" kept, everything else (the "." that separates the parts included)
// becomes "_"; "default" for an empty id.
std::string InstanceTag(const std::string& instanceId);

// "<InstanceTag>-<pid>".
std::string StationTag(const std::string& instanceId, pid_t pid);

// The temporary of `finalFile` for the station tag `stationTag`.
std::string TemporaryOf(const std::string& finalFile, const std::string& stationTag);

// The process id of a temporary named `name` (a file name, no folder) that a
// process of the instance `instanceTag` wrote, or 0 when the name is not one.
pid_t WriterOf(const std::string& name, const std::string& instanceTag);

// Removes the temporaries that processes of the instance `instanceTag` other
// than this one and no longer running left below `folder` (and, with
// `recursive`, every folder below it; links are not followed). Temporaries
// of other instances, and of processes of this instance that still run, are
// never touched. Returns how many were removed.
int RemoveLeftovers(const std::string& folder, const std::string& instanceTag, bool recursive);

// The same for the temporaries of one final file only (its folder is read,
// not below).
int RemoveLeftoversOf(const std::string& finalFile, const std::string& instanceTag);

} // namespace zv::engines
