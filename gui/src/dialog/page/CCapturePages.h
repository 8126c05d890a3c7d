#pragma once
// The pages of the three capture connectors' sheets, built by one builder
// over the connector's descriptor type. The Kofax text-index connector's
// pages are the model: folders of the index files, folders of the
// documents, and the review and polling intervals ("Steuerung"). Capture
// XML adds the two XPath expressions, the review of the first and the last
// document, the internal PDF viewer and the end of the session after each
// index file; Kodak Capture Pro has no index page, one polling interval,
// and its check-every-batch box reads "the first and the last document",
// which is what its engine does with the flag.

#include "dialog/SettingsSheet.h"
#include "dialog/page/PageBinding.h"

class CCapturePage : public CSettingsPage {
    Q_OBJECT
public:
    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

protected:
    // `className` names the page in the trace.
    CCapturePage(CSettingsSheet& sheet, const char* className, const char* loggerName);

public:
    // For the builder, which lays out the page and binds its controls.
    zvbinding::PageBinding& Binding() { return binding_; }

private:
    zvbinding::PageBinding binding_;
    const char* className_;
    const char* loggerName_;
};

// Sheet "Kofax Textplus Konnektor".
class CKofaxDirPage final : public CCapturePage {
public:
    explicit CKofaxDirPage(CSettingsSheet& sheet);
};
class CKofaxDocumentDirPage final : public CCapturePage {
public:
    explicit CKofaxDocumentDirPage(CSettingsSheet& sheet);
};
class CKofaxSettingsPage final : public CCapturePage {
public:
    explicit CKofaxSettingsPage(CSettingsSheet& sheet);
};

// Sheet "Capture XML Konnektor".
class CKofaxXmlDirPage final : public CCapturePage {
public:
    explicit CKofaxXmlDirPage(CSettingsSheet& sheet);
};
class CKofaxXmlDocumentDirPage final : public CCapturePage {
public:
    explicit CKofaxXmlDocumentDirPage(CSettingsSheet& sheet);
};
class CKofaxXmlSettingsPage final : public CCapturePage {
public:
    explicit CKofaxXmlSettingsPage(CSettingsSheet& sheet);
};

// Sheet "Kodak Capture Pro Konnektor".
class CKodakDocumentDirPage final : public CCapturePage {
public:
    explicit CKodakDocumentDirPage(CSettingsSheet& sheet);
};
class CKodakSettingsPage final : public CCapturePage {
public:
    explicit CKodakSettingsPage(CSettingsSheet& sheet);
};
