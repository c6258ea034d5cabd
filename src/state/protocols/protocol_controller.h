#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "core/utils/enums.h"
#include "core/utils/reactive.h"
#include "core/utils/registry.h"
#include "data/models/patient_calendar_new_model.h"

class PageController;

// The one protocol the wizard builds, the wizard's position, and the three
// protocol-level requests: save (create or replace), delete the protocol,
// delete one session. Made on first use and kept for the whole run.
class ProtocolController final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  using Plan = QList<std::optional<PatientCalendarNewSession>>;

  explicit ProtocolController(QObject* parent = nullptr);
  ~ProtocolController() override;
  // The registered controller, made and registered on first read.
  static ProtocolController& to();

  Rx<int> sessionsPerDay{0};
  Rx<Plan> sessionPlan;
  Rx<int> totalDays{0};
  Rx<int> totalSessions{0};
  Rx<bool> baselineAssessment{true};
  Rx<bool> midlineAssessment{true};
  Rx<bool> endlineAssessment{true};
  Rx<double> current{2.0};
  Rx<int> defaultPlanDuration{20};
  Rx<int> sessionDuration{20};
  Rx<bool> prePostEeg{true};
  Rx<bool> applyToAllSessions{true};
  Rx<EnumSessionType> sessionType{EnumSessionType::OVRA};
  Rx<int> protocolStep{0};
  Rx<int> protocolSubStep{0};

  // Drives the wizard's page view; the view attaches itself.
  PageController& pageController() const { return *_pageController; }

  static constexpr int kPageCount = 5;
  // Records both steps; moves the page only for a page index, with a view
  // attached, and while the selected patient has no protocol.
  void changeProtocolStepPatientDetails(int step, int subStep);
  void resetCreateProtocolPatientDetails();

  // Days from the first plan entry's date to the last one's, both counted; 0
  // when either is absent. Throws std::out_of_range for an empty plan.
  int totalSessionDuration() const;

  // POST for a patient without sessions, PATCH otherwise, with the same body.
  // True once the backend took it and the patient has been reloaded.
  QCoro::Task<bool> createUpdateProtocol();
  // On true the working protocol is reset and the patient record reloaded.
  QCoro::Task<bool> deleteProtocol();
  QCoro::Task<bool> deleteSession(QString sessionId, QString protocolId);

 private:
  void _resetWorkingProtocol();
  QCoro::Task<> _reloadAfterDelete();

  PageController* _pageController;
};

// The registered ProtocolController, made on first use.
ProtocolController& protocolController();
