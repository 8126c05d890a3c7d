#pragma once
// The document: joins the main view to the core. It creates the two
// adapters, hands them to the core and starts it; it forwards status texts
// to the application's title.

#include <string>

class CZorvalisApp;
class CZVBaseView;
class ZorvalisCore;

class CZorvalisGuiDoc {
public:
    // Switches the language to the configured one (the core and its
    // configuration exist by now).
    explicit CZorvalisGuiDoc(CZorvalisApp* application);
    CZorvalisGuiDoc(const CZorvalisGuiDoc&) = delete;
    CZorvalisGuiDoc& operator=(const CZorvalisGuiDoc&) = delete;
    // Does not touch the core or the adapters.
    ~CZorvalisGuiDoc();

    void SetView(CZVBaseView* view) { view_ = view; }
    CZVBaseView* GetView() const { return view_; }
    ZorvalisCore* GetCore() const;
    CZorvalisApp* GetApp() const { return application_; }
    bool IsReduced() const;
    void SetAppTitle(const std::string& text);
    // Once, at the end of the view's first update: the view's log target,
    // then the view adapter, then the core's second start-up step.
    void StartApp();

private:
    CZorvalisApp* application_;
    CZVBaseView* view_ = nullptr;
};
