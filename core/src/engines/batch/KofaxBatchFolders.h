#pragma once
// What the two connectors whose settings share the capture index fields
// (the text index connector and the release-file connector) do alike with
// them: check their folders and fill the pipeline's settings.

#include "engines/batch/CBatchEngine.h"

#include "zorvalis/config/entities/EngineDescriptors.h"

#include <functional>
#include <string>

namespace zv::engines {

// The folder as configured without trailing "/" (the root stays "/").
std::string TrimFolder(std::string folder);
// Whether `path` names an existing folder.
bool IsFolder(const std::string& path);

// Checks every folder of the settings (the index backup folder only with
// index backup on, the document backup folder only with document backup
// on), never creating one; `missing` gets the message id of each missing
// folder. True when none is missing.
bool CheckKofaxFolders(const Zorvalis::Configuration::KofaxBatchFields& settings,
                       const std::function<void(unsigned)>& missing);

// The pipeline's settings from the fields; `settings` outlives the engine's
// use of the document types. Review of the first and last document and the
// internal viewer stay off. The batch records lie in the spool folder, as the batches' spool files do.
CBatchEngine::BatchSettings BatchSettingsFrom(const Zorvalis::Configuration::KofaxBatchFields& settings, int module);

} // namespace zv::engines
