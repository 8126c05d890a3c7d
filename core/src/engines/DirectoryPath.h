#pragma once
// Making the mirrored sub-folder of a document below an output, error or
// backup folder, shared by the engines that mirror their input tree.

#include <string>
#include <vector>

class ZorvalisCore;

namespace zv::engines {

// Creates each missing level of `subPath` (a document's path offset:
// "/", folder names each followed by "/", or empty) below `base`, the first
// level looked at being `base` itself. Each folder made raises (0, 8,
// folder, 10114); one that cannot be made raises (3, 8, folder, 10113) and
// ends the walk with false. A symbolic link is no folder here, so nothing
// is ever created through one. `made` (when given) gets every folder
// created, outermost first. Events go to `core` when it is not null.
bool BuildDirectoryPath(ZorvalisCore* core, const std::string& base, const std::string& subPath,
                        std::vector<std::string>* made = nullptr);

} // namespace zv::engines
