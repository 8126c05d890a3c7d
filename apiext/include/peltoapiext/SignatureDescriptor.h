#pragma once
// A signing or time-stamp request: the kind of signature (property bits),
// reason and location, where a visible signature goes and what it looks like,
// the time-stamp service and the digest algorithm.

#include "peltoapiext/SignatureFormField.h"

#include <memory>
#include <string>

namespace peltoapi::core {

// Corner from which the visible field's origin counts.
enum SignatureAnchor {
    RelativeBottomLeft = 0,
    AbsoluteBottomLeft = 1,
    AbsoluteTopLeft = 2,
    AbsoluteBottomRight = 3,
    AbsoluteTopRight = 4,
};

// Page of the visible field.
enum SignaturePageId {
    FirstPage = 0,
    LastPage = 1,
    PageInPageNumber = 2,
};

class CSignatureDescriptor {
public:
    // Property bits.
    static constexpr int kPdfEmbedded = 0x01;
    static constexpr int kVisible = 0x02;
    static constexpr int kTimestamped = 0x04;
    static constexpr int kEnveloped = 0x08;
    static constexpr int kTimestampOnly = 0x10;
    static constexpr int kIgnore = 0x20;
    static constexpr int kTiffEmbedded = 0x40;

    CSignatureDescriptor();
    // Copies every field; the copy gets its own deep copy of the layout.
    CSignatureDescriptor(const CSignatureDescriptor& other);
    CSignatureDescriptor& operator=(const CSignatureDescriptor& other);
    CSignatureDescriptor(CSignatureDescriptor&& other) noexcept;
    CSignatureDescriptor& operator=(CSignatureDescriptor&& other) noexcept;
    // Deletes the layout and wipes the password.
    ~CSignatureDescriptor();

    int getProperties() const { return m_properties; }
    void setProperties(int properties) { m_properties = properties; }
    bool isPdfEmbeddedSignature() const { return (m_properties & kPdfEmbedded) != 0; }
    bool isVisibleSignature() const { return (m_properties & kVisible) != 0; }
    bool isTimestampedSignature() const { return (m_properties & kTimestamped) != 0; }
    bool isEnvelopedSignature() const { return (m_properties & kEnveloped) != 0; }
    // These two compare the whole value: combined with any other bit they
    // are false.
    bool isTimestamp() const { return m_properties == kTimestampOnly; }
    bool isIgnore() const { return m_properties == kIgnore; }
    bool isTiffEmbeddedSignature() const { return (m_properties & kTiffEmbedded) != 0; }

    const std::string& getReason() const { return m_reason; }
    void setReason(const std::string& reason) { m_reason = reason; }
    const std::string& getLocation() const { return m_location; }
    void setLocation(const std::string& location) { m_location = location; }

    // Anchor (SignatureAnchor), origin and size of the visible field.
    void setFormfieldOrigin(int anchor, int x, int y, int width, int height);
    int getFormfieldAnchor() const { return m_anchor; }
    int getFormfieldXOrigin() const { return m_xOrigin; }
    int getFormfieldYOrigin() const { return m_yOrigin; }
    int getFormfieldBoxWidth() const { return m_boxWidth; }
    int getFormfieldBoxHeight() const { return m_boxHeight; }
    // Page id (SignaturePageId) and the page counted from 1 for page id 2.
    void setFormfieldPage(int pageId, int pageNumber);
    int getPageID() const { return m_pageId; }
    int getPageNumber() const { return m_pageNumber; }

    // The descriptor takes the layout and deletes the one it held.
    void setFormfields(std::unique_ptr<CSignatureFormField> formfields);
    // The owned layout (a view, not a copy), or null.
    CSignatureFormField* getFormfields() const { return m_formfields.get(); }
    // Deletes the layout and zeroes origin, size and page number; anchor and
    // page id stay.
    void clearFormfields();

    const std::string& getTimestampURL() const { return m_timestampUrl; }
    void setTimestampURL(const std::string& url) { m_timestampUrl = url; }
    // Carried and copied; no operation of the layer reads them.
    const std::string& getUsername() const { return m_username; }
    void setUsername(const std::string& username) { m_username = username; }
    const std::string& getAccountID() const { return m_accountId; }
    void setAccountID(const std::string& accountId) { m_accountId = accountId; }
    // A secret: never traced, wiped when replaced or destroyed.
    const std::string& getPassword() const { return m_password; }
    void setPassword(const std::string& password);

    bool isShowAdobeLayer() const { return m_showLayer; }
    void setShowAdobeLayer(bool show) { m_showLayer = show; }
    // 0 SHA-1, 1 SHA-256, 2 SHA-384, 3 SHA-512, 4 RIPEMD-160.
    int getSignatureHashAlgo() const { return m_hashAlgo; }
    void setSignatureHashAlgo(int algo) { m_hashAlgo = algo; }

private:
    // Every user sets these before the descriptor is used; they start with
    // no property bit, the first page and no field.
    int m_properties = 0;
    std::string m_reason;
    std::string m_location;
    int m_anchor = RelativeBottomLeft;
    int m_xOrigin = 0;
    int m_yOrigin = 0;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    int m_pageId = FirstPage;
    int m_pageNumber = 1;
    std::unique_ptr<CSignatureFormField> m_formfields;
    std::string m_timestampUrl;
    std::string m_username;
    std::string m_accountId;
    std::string m_password;
    bool m_showLayer = false;
    int m_hashAlgo = 0;
};

} // namespace peltoapi::core
