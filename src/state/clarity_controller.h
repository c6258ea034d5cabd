#pragma once

#include <QObject>
#include <optional>

#include "core/utils/registry.h"

class ClarityService;

// The analytics entry point the rest of the console calls.
class ClarityController : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  explicit ClarityController(ClarityService& service, QObject* parent = nullptr);
  static ClarityController& to();

  void onInit() override;

  void trackPageView(const QString& screenName);
  void trackPatientEvent();
  void trackEvent(const QString& name);
  void setDoctorUserProperties(const std::optional<QString>& department, const QString& doctorId, const QString& email,
                               const std::optional<QString>& hospitalName, const std::optional<QString>& name);
  // typedEmail: what was typed at sign-in; stands in for an empty doctor id.
  void trackLogin(const QString& typedEmail, bool success);
  void trackLogout(const QString& reason);
  // Signing out: nothing recorded afterwards carries the leaving doctor's id or tags.
  void forgetDoctor();

  ClarityService& service() { return _service; }

 private:
  ClarityService& _service;
};
