#pragma once
// The dialogs of the main views that are not built yet as their own classes
// (certificate selection, session limit, profile selection, about,
// statistics, event detail, settings sheets). The views reach them only
// through this interface, so that tests can answer them and the real dialogs
// can replace the plain forms of InterimDialogs one at a time.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QWidget;
class ZorvalisCore;
namespace peltoapi::core {
class CCertificate;
}
namespace Zorvalis::Configuration {
class ProfileSection;
class ProfileConfig;
} // namespace Zorvalis::Configuration

struct CertificateChoice {
    bool accepted = false;
    bool timestampOnly = false;
    // The chosen certificate; the core copies it.
    std::unique_ptr<peltoapi::core::CCertificate> certificate;
};

struct SessionConstraintChoice {
    int mode = 1;
    long limit = 0;
};

struct ProfileChoice {
    std::string name;
    std::string location;
    std::string homePath;
};

class IViewDialogs {
public:
    IViewDialogs() = default;
    IViewDialogs(const IViewDialogs&) = delete;
    IViewDialogs& operator=(const IViewDialogs&) = delete;
    virtual ~IViewDialogs();

    // The certificate for the next session, or a timestamp-only session.
    virtual CertificateChoice SelectCertificate(QWidget* parent, ZorvalisCore& core) = 0;
    // Mode 1 and limit 0 after Cancel.
    virtual SessionConstraintChoice SelectSessionConstraint(QWidget* parent) = 0;
    // None when cancelled or left without a selection.
    virtual std::optional<ProfileChoice> SelectProfile(
        const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections) = 0;
    virtual void ShowAbout(QWidget* parent, bool reduced) = 0;
    virtual void ShowStatistics(QWidget* parent, ZorvalisCore& core) = 0;
    // Texts in the order status, module, time, file, message.
    virtual void ShowEventDetail(QWidget* parent, const std::array<QString, 5>& texts) = 0;
    virtual void OpenSettings(QWidget* parent, ZorvalisCore& core, int sheet) = 0;
};

// The program's real dialogs.
class InterimDialogs final : public IViewDialogs {
public:
    CertificateChoice SelectCertificate(QWidget* parent, ZorvalisCore& core) override;
    SessionConstraintChoice SelectSessionConstraint(QWidget* parent) override;
    std::optional<ProfileChoice> SelectProfile(
        const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections) override;
    void ShowAbout(QWidget* parent, bool reduced) override;
    void ShowStatistics(QWidget* parent, ZorvalisCore& core) override;
    void ShowEventDetail(QWidget* parent, const std::array<QString, 5>& texts) override;
    void OpenSettings(QWidget* parent, ZorvalisCore& core, int sheet) override;
};
