#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "data/dto/create_protocol_dto.h"
#include "data/models/patient_calendar_new_model.h"

class AppButton;
class QHBoxLayout;

// The counters of the current protocol above the session calendar, and the
// two schedule changes that start here: the Add Session menu (one session or
// several) and "Reschedule Sessions". Every change is sent as the whole
// protocol through PatientController::updateProtocol.
class SessionScheduleStatsBar final : public QWidget {
  Q_OBJECT
 public:
  struct Counters {
    int totalSessions = 0;
    int spreadOver = 0;
    int completedSessions = 0;
    int missedSessions = 0;
  };
  static inline const QString kAddSingle = QStringLiteral("Add Single Session");
  static inline const QString kAddMultiple = QStringLiteral("Add Multiple Sessions");

  explicit SessionScheduleStatsBar(bool hideActions, QWidget* parent = nullptr);

  void setHideActions(bool hide);
  bool hideActions() const { return _hideActions; }
  // "Spread Over" counts distinct calendar dates: 28 April and 28 May are two.
  static Counters countersOf(const QList<PatientCalendarNewSession>& sessions);
  QMenu* addSessionMenu() const { return _menu; }

  void _onAddSessionSelected(const QString& value);
  void _onReschedule();

  // The save actions handed to the dialogs.
  // False when no body could be formed, so nothing was sent and the dialog stays.
  static QCoro::Task<bool> onAddSession(double current, int minutes, bool eeg, QDateTime day);
  static QCoro::Task<bool> onAddSessions(QList<CreateSessionPlanDTO> added);
  static QCoro::Task<> onUpdate(QList<CreateSessionPlanDTO> plan, qint64 firstSessionDuration);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _rebuild();
  QWidget* _buildCounters(QWidget* parent);
  QWidget* _buildActions(QWidget* parent);
  void _openMenu();

  bool _hideActions;
  QHBoxLayout* _row = nullptr;
  QPointer<QWidget> _content;
  QPointer<AppButton> _addButton;
  QPointer<QMenu> _menu;
};
