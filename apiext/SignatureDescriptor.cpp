/*
 * Carries the settings of one signature request: reason, place, position, page, layout, time-stamp
 * address and credentials. The signing procedures read it and do not change it. Copies are deep,
 * so two descriptors never share a layout, and the password is wiped before it is replaced and
 * when the descriptor goes.
 */
#include "peltoapiext/SignatureDescriptor.h"

#include "Loggers.h"

#include <zvplatform/protection.h>

#include <utility>

namespace peltoapi::core {

CSignatureDescriptor::CSignatureDescriptor()
{
    ZV_TRACE_INFO(loggers::SignatureDescriptor(), "creating a signature descriptor");
}

// The layout is owned through a unique_ptr, so it is cloned here; a descriptor without one gives a
// copy without one. A new member has to be added to this list, to the move constructor and to the
// move assignment.
CSignatureDescriptor::CSignatureDescriptor(const CSignatureDescriptor& other)
    : m_properties(other.m_properties),
      m_reason(other.m_reason),
      m_location(other.m_location),
      m_anchor(other.m_anchor),
      m_xOrigin(other.m_xOrigin),
      m_yOrigin(other.m_yOrigin),
      m_boxWidth(other.m_boxWidth),
      m_boxHeight(other.m_boxHeight),
      m_pageId(other.m_pageId),
      m_pageNumber(other.m_pageNumber),
      m_formfields(other.m_formfields ? std::make_unique<CSignatureFormField>(*other.m_formfields) : nullptr),
      m_timestampUrl(other.m_timestampUrl),
      m_username(other.m_username),
      m_accountId(other.m_accountId),
      m_password(other.m_password),
      m_showLayer(other.m_showLayer),
      m_hashAlgo(other.m_hashAlgo)
{
    ZV_TRACE_INFO(loggers::SignatureDescriptor(), "creating a signature descriptor");
}

CSignatureDescriptor& CSignatureDescriptor::operator=(const CSignatureDescriptor& other)
{
    if (this != &other) {
        // The copy is finished before anything here changes, so an exception while copying leaves
        // this descriptor as it was. The move assignment then wipes the old password.
        CSignatureDescriptor copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CSignatureDescriptor::CSignatureDescriptor(CSignatureDescriptor&& other) noexcept
    : m_properties(other.m_properties),
      m_reason(std::move(other.m_reason)),
      m_location(std::move(other.m_location)),
      m_anchor(other.m_anchor),
      m_xOrigin(other.m_xOrigin),
      m_yOrigin(other.m_yOrigin),
      m_boxWidth(other.m_boxWidth),
      m_boxHeight(other.m_boxHeight),
      m_pageId(other.m_pageId),
      m_pageNumber(other.m_pageNumber),
      m_formfields(std::move(other.m_formfields)),
      m_timestampUrl(std::move(other.m_timestampUrl)),
      m_username(std::move(other.m_username)),
      m_accountId(std::move(other.m_accountId)),
      m_password(std::move(other.m_password)),
      m_showLayer(other.m_showLayer),
      m_hashAlgo(other.m_hashAlgo)
{
}

CSignatureDescriptor& CSignatureDescriptor::operator=(CSignatureDescriptor&& other) noexcept
{
    if (this != &other) {
        m_properties = other.m_properties;
        m_reason = std::move(other.m_reason);
        m_location = std::move(other.m_location);
        m_anchor = other.m_anchor;
        m_xOrigin = other.m_xOrigin;
        m_yOrigin = other.m_yOrigin;
        m_boxWidth = other.m_boxWidth;
        m_boxHeight = other.m_boxHeight;
        m_pageId = other.m_pageId;
        m_pageNumber = other.m_pageNumber;
        m_formfields = std::move(other.m_formfields);
        m_timestampUrl = std::move(other.m_timestampUrl);
        m_username = std::move(other.m_username);
        m_accountId = std::move(other.m_accountId);
        // Wiped first, because the move may free the old buffer or hand it to the other string
        // with its text still in it.
        zv::platform::wipe(m_password);
        m_password = std::move(other.m_password);
        m_showLayer = other.m_showLayer;
        m_hashAlgo = other.m_hashAlgo;
    }
    return *this;
}

CSignatureDescriptor::~CSignatureDescriptor()
{
    ZV_TRACE_INFO(loggers::SignatureDescriptor(), "destroying the signature descriptor");
    zv::platform::wipe(m_password);
}

void CSignatureDescriptor::setFormfieldOrigin(int anchor, int x, int y, int width, int height)
{
    m_anchor = anchor;
    m_xOrigin = x;
    m_yOrigin = y;
    m_boxWidth = width;
    m_boxHeight = height;
}

// signPdf uses the number only when the id is neither FirstPage nor LastPage. The number counts
// from 1: 3 reaches the library as 2.
void CSignatureDescriptor::setFormfieldPage(int pageId, int pageNumber)
{
    m_pageId = pageId;
    m_pageNumber = pageNumber;
}

void CSignatureDescriptor::setFormfields(std::unique_ptr<CSignatureFormField> formfields)
{
    m_formfields = std::move(formfields);
}

// Without a layout signPdf makes an invisible signature, even if a visible one is asked for.
void CSignatureDescriptor::clearFormfields()
{
    m_formfields.reset();
    m_xOrigin = 0;
    m_yOrigin = 0;
    m_boxWidth = 0;
    m_boxHeight = 0;
    m_pageNumber = 0;
}

void CSignatureDescriptor::setPassword(const std::string& password)
{
    zv::platform::wipe(m_password);
    m_password = password;
}

} // namespace peltoapi::core
