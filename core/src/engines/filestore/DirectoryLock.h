#pragma once
// One blocked folder of the file-system scanner: which folder, and when the
// block was first seen (wall time of the core's clock).

#include <ctime>
#include <string>
#include <utility>

class DirectoryLock {
public:
    DirectoryLock(std::string directory, std::time_t lockTime)
        : directory_(std::move(directory)), lockTime_(lockTime)
    {
    }

    const std::string& GetDirectory() const { return directory_; }
    std::time_t GetLockTime() const { return lockTime_; }

private:
    std::string directory_;
    std::time_t lockTime_;
};
