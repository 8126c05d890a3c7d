/*
 * Carries one document through the engines: the task owns the document's descriptor and hands a
 * new path on to it, where the other paths are derived.
 */
#include "zorvalis/engines/entities/CTaskDescriptor.h"

#include "core/Loggers.h"

CTaskDescriptor::CTaskDescriptor() : document_(std::make_unique<TaskDocumentDescriptor>())
{
    ZV_TRACE_DEBUG(Zorvalis::Loggers::TaskDescriptor(), "entering CTaskDescriptor::ctor()");
}

// A null other gives the same state as the default constructor; otherwise each task still owns a
// descriptor of its own.
CTaskDescriptor::CTaskDescriptor(const CTaskDescriptor* other)
    : document_(std::make_unique<TaskDocumentDescriptor>(other != nullptr ? other->document_.get() : nullptr))
{
    ZV_TRACE_DEBUG(Zorvalis::Loggers::TaskDescriptor(), "entering CTaskDescriptor::ctor(copy)");
    if (other != nullptr) {
        state_ = other->state_;
        converted_ = other->converted_;
        reason_ = other->reason_;
        location_ = other->location_;
    }
}

CTaskDescriptor::~CTaskDescriptor() = default;

void CTaskDescriptor::SetDocument(const std::string& path) { document_->processFilename(path); }
