#pragma once
// An XPath of the Capture XML settings split into its steps, for the Capture
// XML engine. "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/@ID" gives the
// four steps "kfx:XMLRELEASE", "kfx:KOFAXXML", "kfx:BATCHCLASS" and "@ID",
// depth 4 and the attribute flag set.

#include <string>
#include <vector>

namespace Zorvalis::Configuration {

class CXpathDescriptor {
public:
    // Stores the text and splits it.
    explicit CXpathDescriptor(std::string xpath = {});

    std::string getXpath() const { return xpath_; }
    // Stores the text and splits it again.
    void setXpath(std::string xpath);

    int getDepth() const { return depth_; }
    // Overwrites the depth only; the steps stay.
    void setDepth(int depth) { depth_ = depth; }
    // True when any step begins with "@".
    bool isLastOption() const { return lastOption_; }
    // Overwrites the flag only; the steps stay.
    void setLastOption(bool lastOption) { lastOption_ = lastOption; }

    std::vector<std::string>& getPathArray() { return steps_; }
    const std::vector<std::string>& getPathArray() const { return steps_; }
    // A copy of the step at `index`; an empty text at or beyond the last
    // step. Throws std::invalid_argument for a negative index.
    std::string getPathpartAt(int index) const;

private:
    // Steps are the texts between "/"; runs of separators and separators at
    // the ends give no empty step.
    void Init();

    std::string xpath_;
    int depth_ = 0;
    bool lastOption_ = false;
    std::vector<std::string> steps_;
};

} // namespace Zorvalis::Configuration
