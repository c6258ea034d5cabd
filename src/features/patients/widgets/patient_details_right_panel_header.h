#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

#include "data/models/patient_detail_model.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

// The header's three actions, in this order.
struct PatientDetailsRightPanelHeaderCallbacks {
  std::function<void()> onViewPastProtocols;
  std::function<void()> onResetProtocol;
  std::function<QCoro::Task<>(int)> onTabSelected;
};

// The band at the top of the patient right panel: initials, name with age
// and sex, the ID / phone / diagnosis line, the kebab menu and the three
// tabs. It shows things and reports taps; the panel decides what they do.
class PatientDetailsRightPanelHeader final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kHeight = 108;

  PatientDetailsRightPanelHeader(const PatientInformationData& patient, int selectedTab,
                                 PatientDetailsRightPanelHeaderCallbacks callbacks, bool showResetProtocol,
                                 bool hasPastProtocols, QWidget* parent = nullptr);

  static QString _buildFullName(const PatientInformationData& patient);
  static QString _buildInitials(const PatientInformationData& patient);
  static QString _buildDiagnosisText(const PatientInformationData& patient);
  // "Anna Lee, (34 yrs/ F)".
  static QString nameLine(const PatientInformationData& patient);

  QString initialsText() const;
  QString nameText() const;
  // The meta row as plain text, uncut.
  QString metaText() const;
  QToolButton* kebabButton() const { return _kebab; }
  // The menu the kebab opens; made afresh on every opening.
  QMenu* buildKebabMenu();
  QAbstractButton* tab(int index) const { return _tabs.value(index); }
  int selectedTab() const { return _selectedTab; }
  bool showsProfileDot() const { return _profileIncomplete; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _applyScale();

  PatientInformationData _patient;
  int _selectedTab;
  PatientDetailsRightPanelHeaderCallbacks _callbacks;
  bool _showResetProtocol;
  bool _hasPastProtocols;
  bool _profileIncomplete = false;
  QWidget* _avatar = nullptr;
  QLabel* _name = nullptr;
  QWidget* _meta = nullptr;
  QToolButton* _kebab = nullptr;
  QList<QAbstractButton*> _tabs;
};
