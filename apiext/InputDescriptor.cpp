/*
 * Constructors that fill a descriptor of an input file, differing in which texts the caller
 * supplies.
 */
#include "peltoapiext/InputDescriptor.h"

namespace peltoapi::core {

CInputDescriptor::CInputDescriptor(const std::string& fileName, const std::string& sigName,
                                   const std::string& displayName, const std::string& authLink)
    : m_fileName(fileName), m_sigName(sigName), m_displayName(displayName), m_authLink(authLink)
{
}

// With three strings the second is the display name; with two, below, it is the signature name.
CInputDescriptor::CInputDescriptor(const std::string& fileName, const std::string& displayName,
                                   const std::string& authLink)
    : m_fileName(fileName), m_displayName(displayName), m_authLink(authLink)
{
}

// The file name doubles as display name when none is given.
CInputDescriptor::CInputDescriptor(const std::string& fileName, const std::string& sigName)
    : m_fileName(fileName), m_sigName(sigName), m_displayName(fileName)
{
}

CInputDescriptor::CInputDescriptor(const std::string& fileName) : m_fileName(fileName), m_displayName(fileName) {}

} // namespace peltoapi::core
