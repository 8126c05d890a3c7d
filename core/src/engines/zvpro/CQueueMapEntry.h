#pragma once
// One queue of the spool database as the node announces its tasks: the
// queue's id and its display name, "name(comment)".

#include <string>
#include <utility>

class CQueueMapEntry {
public:
    CQueueMapEntry(int id, std::string name) : id_(id), name_(std::move(name)) {}

    int GetId() const { return id_; }
    const std::string& GetName() const { return name_; }

private:
    int id_;
    std::string name_;
};
