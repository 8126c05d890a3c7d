/*
 * Joins the main view to the core for the application object. Construction applies the configured
 * language; later, once SetView has supplied a view, StartApp builds both adapters on that view's
 * Requests(), gives them to the core and starts it.
 */
#include "CZorvalisGuiDoc.h"

#include "CZVBaseView.h"
#include "CZVView.h"
#include "CZorvalisApp.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("CZorvalisGuiDoc");
    return logger;
}

} // namespace

CZorvalisGuiDoc::CZorvalisGuiDoc(CZorvalisApp* application) : application_(application)
{
    ZV_TRACE_DEBUG(Logger(), "entering CZorvalisGuiDoc::CZorvalisGuiDoc()");
    // A core found here implies a non-null application_, because GetCore goes through it; the call
    // to SetLanguage therefore needs no check of its own.
    if (auto* core = GetCore()) {
        if (const auto configuration = core->GetConfigShared()) {
            application_->SetLanguage(configuration->GetLanguage());
        }
    }
}

CZorvalisGuiDoc::~CZorvalisGuiDoc() { ZV_TRACE_DEBUG(Logger(), "entering CZorvalisGuiDoc::~CZorvalisGuiDoc()"); }

ZorvalisCore* CZorvalisGuiDoc::GetCore() const { return application_ != nullptr ? application_->GetCore() : nullptr; }

bool CZorvalisGuiDoc::IsReduced() const { return CSetup::APPLICATION_MODE == 2; }

void CZorvalisGuiDoc::SetAppTitle(const std::string& text)
{
    if (application_ != nullptr) {
        application_->SetAppTitle(text);
    }
}

void CZorvalisGuiDoc::StartApp()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZorvalisGuiDoc::StartApp()");
    auto* core = GetCore();
    // Without a core or a view nothing is created, so SetView has to come before this call.
    if (core == nullptr || view_ == nullptr) {
        return;
    }
    auto target = std::make_unique<CBaseViewLogger>(view_, view_->Requests());
    target->Initialize(core);
    // Each adapter is initialised while still owned here, then moved into the core;
    // core->StartApp() comes last so that the core starts with log target and view in place.
    core->SetViewLog(std::move(target));
    auto adapter = std::make_unique<CZVView>(view_, view_->Requests());
    adapter->Initialize(core);
    core->SetView(std::move(adapter));
    core->StartApp();
}
