#pragma once
// The layout of a visible PDF signature: a background element, a signature
// element that gives the size of the signature area, and any number of text
// elements whose content may be a placeholder that the signing fills in.

#include <memory>
#include <string>
#include <vector>

namespace peltoapi::core {

class CSignatureFormFieldElement {
public:
    // Content ids of the placeholders (getContentId); 0 is plain content.
    enum ContentId {
        Plain = 0,
        CertDN = 1,
        CertSerial = 2,
        CertIssuer = 3,
        CertOrg = 4,
        CertOU = 5,
        CertEmail = 6,
        CertFingerprint = 7,
        SigDate = 10,
        SigReason = 11,
        SigLocation = 12,
    };

    const std::string& getFieldId() const { return m_fieldId; }
    void setFieldId(const std::string& fieldId) { m_fieldId = fieldId; }
    // The background's image path, a fixed text or one placeholder.
    const std::string& getContent() const { return m_content; }
    void setContent(const std::string& content) { m_content = content; }
    int getXPosition() const { return m_xPosition; }
    void setXPosition(int x) { m_xPosition = x; }
    int getYPosition() const { return m_yPosition; }
    void setYPosition(int y) { m_yPosition = y; }
    int getWidth() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    // Text placement, font and border codes pass to the signing library as
    // they stand.
    int getTextPos() const { return m_textPos; }
    void setTextPos(int textPos) { m_textPos = textPos; }
    int getTextSize() const { return m_textSize; }
    void setTextSize(int textSize) { m_textSize = textSize; }
    int getFontName() const { return m_fontName; }
    void setFontName(int fontName) { m_fontName = fontName; }
    int getFontStyle() const { return m_fontStyle; }
    void setFontStyle(int fontStyle) { m_fontStyle = fontStyle; }
    int getBorder() const { return m_border; }
    void setBorder(int border) { m_border = border; }

    // The placeholder the whole content names, compared without regard to
    // case ("CERT:DN" .. "SIG:LOCATION"); 0 for anything else.
    int getContentId() const;

private:
    std::string m_fieldId;
    std::string m_content;
    int m_xPosition = 0;
    int m_yPosition = 0;
    int m_width = 0;
    int m_height = 0;
    int m_textPos = 0;
    int m_textSize = 8;
    int m_fontName = 0;
    int m_fontStyle = 0;
    int m_border = 0;
};

// Owns every element it holds. Copies are deep.
class CSignatureFormField {
public:
    CSignatureFormField() = default;
    CSignatureFormField(const CSignatureFormField& other);
    CSignatureFormField& operator=(const CSignatureFormField& other);
    CSignatureFormField(CSignatureFormField&&) noexcept = default;
    CSignatureFormField& operator=(CSignatureFormField&&) noexcept = default;
    virtual ~CSignatureFormField() = default;

    // Appends a text element at the tail of the list.
    void addElement(std::unique_ptr<CSignatureFormFieldElement> element);
    // Replace the element held before, which is deleted.
    void setBackground(std::unique_ptr<CSignatureFormFieldElement> element);
    void setSignature(std::unique_ptr<CSignatureFormFieldElement> element);

    // Views of the elements the layout owns, or null.
    CSignatureFormFieldElement* getBackground() const { return m_background.get(); }
    CSignatureFormFieldElement* getSignature() const { return m_signature.get(); }
    // Listed elements; background and signature element not counted.
    int getElementCount() const;

    // Iteration with a caller-held position: getFirstElement returns the
    // first listed element (null for an empty list) and sets the position to
    // 1, or -1 when there is at most one element; getNextElement with a
    // position from 0 to count - 1 returns that element and advances the
    // position, which becomes -1 at the end; any other position gives null
    // and -1.
    CSignatureFormFieldElement* getFirstElement(int& position) const;
    CSignatureFormFieldElement* getNextElement(int& position) const;

private:
    std::vector<std::unique_ptr<CSignatureFormFieldElement>> m_elements;
    std::unique_ptr<CSignatureFormFieldElement> m_background;
    std::unique_ptr<CSignatureFormFieldElement> m_signature;
};

} // namespace peltoapi::core
