#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "data/models/patient_calendar_new_model.h"
#include "core/utils/one_submission.h"

class QVBoxLayout;

// The sessions of one calendar day, one card each: view them, edit a
// scheduled session's current, minutes and EEG, delete it (the protocol's
// only session deletes the protocol), open a run session's review or report.
//
// The dialog works on copies of the sessions it is given: closing it any way
// but a successful save leaves the opener's sessions as they were, so no later
// change can carry values the doctor did not confirm.
class SessionDetailsDialog final : public QWidget {
  Q_OBJECT
 public:
  using Insights = std::function<QCoro::Task<>(SessionDetailsDialog*, PatientCalendarNewSession)>;
  struct Params {
    QList<PatientCalendarNewSession> sessions;
    QDate date;
    std::function<void()> onRefresh;
    std::function<bool(const PatientCalendarNewSession&)> canViewSessionInsights;
    Insights onViewSessionInsights;
  };

  static constexpr double kNarrowWidth = 380;
  static constexpr double kWideWidth = 710;

  explicit SessionDetailsDialog(Params params, QWidget* parent = nullptr);
  // The card on a barrier over the whole window, which a tap outside does not close.
  static SessionDetailsDialog* showOver(QWidget* window, Params params);

  bool isEditing() const { return _isEditing; }
  // The dialog's own copies, in session-number order, with any edits.
  const QList<PatientCalendarNewSession>& sortedSessions() const { return _working; }
  double designWidth() const;

  // Editing rules; today is the local calendar date.
  static bool canEditSession(const PatientCalendarNewSession& session, const QDate& today);
  static QString getEditErrorMessage(const PatientCalendarNewSession& session, const QDate& today);
  static QString _statusTitle(const QString& status);
  static QColor _statusColor(const QString& status);

  void _startEditing();
  void _cancelOrClose();
  QCoro::Task<> _save();
  QCoro::Task<> _deleteSession(int cardIndex);
  void _closeThisDialog();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _rebuild();
  QWidget* _buildHeader();
  QWidget* _buildCard(int index);
  QWidget* _buildViewLayout(int index, QWidget* card);
  QWidget* _buildEditLayout(int index, QWidget* card);
  QWidget* _buildBottomButton(int index, QWidget* card);
  void _refit();

  Params _params;
  QList<PatientCalendarNewSession> _original;
  QList<PatientCalendarNewSession> _working;
  bool _isEditing = false;
  bool _closed = false;
  OneSubmission _saving;
  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _content;
};
