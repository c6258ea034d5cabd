#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

class LeftSection;
class NewAppButton;
class PatientSearchBar;
class QAbstractButton;
class QLabel;

// The home page's main view: the greeting with the doctor's name and
// hospital, the refresh button, the patient search and, while sessions run,
// the two shortcuts; under it the body with the live-session card and the
// right-hand section.
class HomePatientDashboardScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit HomePatientDashboardScreen(QWidget* parent = nullptr);

  // "Morning, " (0 to 11), "Afternoon, " (12 to 17) or "Evening, ".
  static QString greetingFor(const QTime& time);
  // What the guided tours run after the body's first frame; nothing until they exist.
  static void setFirstFrameHooks(std::function<void()> hooks);

  LeftSection* leftSection() const { return _left; }
  PatientSearchBar* searchBar() const { return _search; }
  QAbstractButton* refreshButton() const { return _refresh; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refreshGreeting();
  void _refreshHeaderRight();
  void _onFirstFrame();

  QString _greeting;
  bool _firstFrameDone = false;
  QLabel* _hello = nullptr;
  QLabel* _hospital = nullptr;
  QAbstractButton* _refresh = nullptr;
  PatientSearchBar* _search = nullptr;
  NewAppButton* _addPatient = nullptr;
  NewAppButton* _schedule = nullptr;
  QWidget* _shortcuts = nullptr;
  LeftSection* _left = nullptr;
  QWidget* _right = nullptr;
};
