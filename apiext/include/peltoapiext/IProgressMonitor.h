#pragma once
// Progress of a check of the signatures inside a document. A caller that
// wants to follow a check implements it and passes it in; the check calls it
// on the caller's thread and keeps no pointer to it after returning.

#include <string>

namespace peltoapi::core {

class IProgressMonitor {
public:
    IProgressMonitor() = default;
    IProgressMonitor(const IProgressMonitor&) = default;
    IProgressMonitor& operator=(const IProgressMonitor&) = default;
    virtual ~IProgressMonitor() = default;

    // Once at the start: three steps per signature of the document.
    virtual void setTotalWork(int total) = 0;
    // Once, right after setTotalWork.
    virtual void start() = 0;
    // Once at the end of the check.
    virtual void done() = 0;
    // A step of a signature begins; `text` has two lines (UTF-8): which
    // signature of how many, and what the step does.
    virtual void setTask(int step, const std::string& text) = 0;
    // A detail line under the current task. The checks give none.
    virtual void setSubTask(const std::string& text) = 0;
    // A step of a signature has ended.
    virtual void stepDone(int step) = 0;
};

} // namespace peltoapi::core
