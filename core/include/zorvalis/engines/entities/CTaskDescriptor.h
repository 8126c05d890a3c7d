#pragma once
// One signing task: which kind of signature it got, whether its image was
// converted, reason and location that override the configured ones, and
// the document's path record (owned).

#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <memory>
#include <string>
#include <utility>

// TaskState
constexpr int kTaskNone = 0;
constexpr int kTaskFresh = 1;
constexpr int kTaskPdfEmbedded = 2;
constexpr int kTaskDetached = 3;
constexpr int kTaskEnveloped = 4;
constexpr int kTaskTimestamp = 5;
constexpr int kTaskTiffEmbedded = 6;

class CTaskDescriptor {
public:
    CTaskDescriptor();
    // Copies state, flags, texts and the document record into a record of
    // its own (the defaults for null).
    explicit CTaskDescriptor(const CTaskDescriptor* other);
    CTaskDescriptor(const CTaskDescriptor&) = delete;
    CTaskDescriptor& operator=(const CTaskDescriptor&) = delete;
    ~CTaskDescriptor();

    int GetState() const { return state_; }
    void SetState(int state) { state_ = state; }
    bool IsDetached() const { return state_ == kTaskDetached; }
    bool IsTimestamp() const { return state_ == kTaskTimestamp; }
    bool IsConverted() const { return converted_; }
    void SetConverted(bool converted) { converted_ = converted; }
    std::string GetReason() const { return reason_; }
    void SetReason(std::string reason) { reason_ = std::move(reason); }
    std::string GetLocation() const { return location_; }
    void SetLocation(std::string location) { location_ = std::move(location); }
    // Owned by the task, never null.
    TaskDocumentDescriptor* GetDocument() const { return document_.get(); }
    // Points the record at `path`: every derived name and the file type are
    // renewed, nothing else.
    void SetDocument(const std::string& path);

private:
    int state_ = kTaskFresh;
    bool converted_ = false;
    std::string reason_;
    std::string location_;
    std::unique_ptr<TaskDocumentDescriptor> document_;
};
