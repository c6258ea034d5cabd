#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "data/models/patient_calendar_new_model.h"

class QVBoxLayout;

// Adds one session to the current protocol: current, minutes, EEG and day.
// It stores nothing: on "Add Session" it hands the four values to its action,
// waits for it and closes. Closing it any other way calls nothing.
//
// Days are local calendar days: today (at any hour) up to today + 45 are
// open, and a day holding 2 sessions of any status is full.
class AddSessionDialog final : public QWidget {
  Q_OBJECT
 public:
  // False when nothing could be sent: the dialog then stays open.
  using OnAddSession = std::function<QCoro::Task<bool>(double current, int minutes, bool eeg, QDateTime day)>;
  struct Params {
    QList<PatientCalendarNewSession> existingSessions;
    OnAddSession onAddSession;
  };
  static constexpr int kDaysAhead = 45;
  static constexpr int kMaxSessionsPerDay = 2;

  explicit AddSessionDialog(Params params, QWidget* parent = nullptr);
  // At the window's right edge over a barrier; a press outside closes it.
  static AddSessionDialog* showOver(QWidget* window, Params params);

  double selectedCurrent() const { return _selectedCurrent; }
  int selectedDuration() const { return _selectedDuration; }
  bool prePostEEGIncluded() const { return _prePostEEGIncluded; }
  QDateTime selectedDate() const { return _selectedDate; }

  bool isDateValidForNewSessions(const QDateTime& date) const;
  bool isDateValid() const { return isDateValidForNewSessions(_selectedDate); }
  QString _getDateStatusText(const QDateTime& date) const;
  QString _getSessionCountText(const QDateTime& date) const;
  // Opens the date picker; its answer goes to _applyPickedDate.
  void _selectDate();
  void _applyPickedDate(const QDateTime& picked);
  QCoro::Task<> _confirm();
  void _close();

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _countOn(const QDateTime& date) const;
  void _rebuild();
  QWidget* _buildHeader(QWidget* parent);
  QWidget* _buildOptions(QWidget* parent);
  QWidget* _buildEeg(QWidget* parent);
  QWidget* _buildDate(QWidget* parent);
  void _refit();

  Params _params;
  double _selectedCurrent = 2.0;
  int _selectedDuration = 20;
  bool _prePostEEGIncluded = false;
  QDateTime _selectedDate;
  QHash<QString, int> _sessionCountByDay;
  bool _submitting = false;
  bool _closed = false;
  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _content;
};
