/*
 * Passes analytics calls on to a ClarityService that it refers to but does not own, so the service
 * must outlive it. Most of the logic sits in trackLogin(), which ties the session to the doctor's
 * record.
 */
#include "state/clarity_controller.h"

#include "data/network/clarity_service.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"

namespace {
// Turns a blank record field into an absent one, so that no empty tag is passed on.
std::optional<QString> _given(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }
}  // namespace

ClarityController::ClarityController(ClarityService& service, QObject* parent) : QObject(parent), _service(service) {}

// Looks for a registered controller first and makes one on the shared service only when there is
// none.
ClarityController& ClarityController::to() {
  auto& registry = Registry::instance();
  if (auto* found = registry.find<ClarityController>()) return *found;
  return *registry.put(std::make_unique<ClarityController>(ClarityService::shared()));
}

void ClarityController::onInit() { _service.trackSessionStart(); }

void ClarityController::trackPageView(const QString& screenName) { _service.trackPageView(screenName); }

void ClarityController::trackPatientEvent() { _service.trackPatientEvent(); }

void ClarityController::trackEvent(const QString& name) { _service.trackEvent(name); }

void ClarityController::setDoctorUserProperties(const std::optional<QString>& department, const QString& doctorId,
                                                const QString& email, const std::optional<QString>& hospitalName,
                                                const std::optional<QString>& name) {
  _service.setDoctorUserProperties(department, doctorId, email, hospitalName, name);
}

void ClarityController::trackLogin(const QString& typedEmail, bool success) {
  _service.trackLogin(success);
  // A failed sign-in is still counted above, but sets no doctor properties.
  if (!success) return;
  const auto& record = doctorController().doctor().data;
  // The record should be in place before this call: without one the typed email becomes the id and
  // department, hospital and name are left absent.
  const QString id = record && !record->id.isEmpty() ? record->id : typedEmail;
  _service.setDoctorUserProperties(record ? _given(record->department) : std::nullopt, id, typedEmail,
                                   record ? _given(record->hospitalName) : std::nullopt,
                                   record ? _given(record->name) : std::nullopt);
}

void ClarityController::forgetDoctor() { _service.clearDoctorUserProperties(); }

void ClarityController::trackLogout(const QString& reason) {
  _service.trackLogout(reason);
  // Comes after the logout call, which is thus made while the leaving doctor's id is still set.
  _service.setUserId(QString());
}
