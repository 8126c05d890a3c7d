#include "CZorvalisGuiDoc.h"

#include "CZVBaseView.h"
#include "CZVView.h"
#include "CZorvalisApp.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <log4cxx/logger.h>

namespace {

log4cxx::LoggerPtr Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("CZorvalisGuiDoc");
    return logger;
}

} // namespace

CZorvalisGuiDoc::CZorvalisGuiDoc(CZorvalisApp* application) : application_(application)
{
    LOG4CXX_DEBUG(Logger(), "entering CZorvalisGuiDoc::CZorvalisGuiDoc()");
    if (auto* core = GetCore()) {
        if (const auto configuration = core->GetConfigShared()) {
            application_->SetLanguage(configuration->GetLanguage());
        }
    }
}

CZorvalisGuiDoc::~CZorvalisGuiDoc() { LOG4CXX_DEBUG(Logger(), "entering CZorvalisGuiDoc::~CZorvalisGuiDoc()"); }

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
    LOG4CXX_DEBUG(Logger(), "entering CZorvalisGuiDoc::StartApp()");
    auto* core = GetCore();
    if (core == nullptr || view_ == nullptr) {
        return;
    }
    auto target = std::make_unique<CBaseViewLogger>(view_, view_->Requests());
    target->Initialize(core);
    core->SetViewLog(std::move(target));
    auto adapter = std::make_unique<CZVView>(view_, view_->Requests());
    adapter->Initialize(core);
    core->SetView(std::move(adapter));
    core->StartApp();
}
