#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "features/patients/widgets/patient_details_right_panel_header.h"

class QVBoxLayout;

// The upper part of the patient right panel for a patient with a protocol:
// the header with its kebab menu and tabs, the schedule title and statistics
// bar on the sessions tab, and the selected tab's content. It shows nothing
// for a patient without a protocol (the wizard below takes the panel).
class BuildPatientDetails final : public QWidget {
  Q_OBJECT
 public:
  explicit BuildPatientDetails(QWidget* parent = nullptr);

  PatientDetailsRightPanelHeader* header() const { return _header; }
  // The selected tab's content; nullptr while nothing is shown.
  QWidget* tabContent() const { return _content; }
  QWidget* scheduleBlock() const { return _scheduleBlock; }
  // True while the content takes all the height the panel has (the session
  // calendar page, whose table fills it); the panel then gives it the rest.
  bool fillsHeight() const { return _fillsHeight; }

  // The header's three actions.
  QCoro::Task<> onViewPastProtocols();
  void onResetProtocol();
  QCoro::Task<> onTabSelected(int tab);

  static constexpr double kTabContentHeight = 620;

 signals:
  void fillsHeightChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _placeContent();
  void _rebuild();
  void _setContent(const QString& key, const QString& title, bool boxed);
  // boxed: the page stands in the box of kTabContentHeight.
  void _setSchedulePage(const QString& key, const std::function<QWidget*(const QString&, QWidget*)>& make,
                        bool boxed = false);
  void _setDetailsTab(const QString& key, const PatientInformationData& patient);
  // Sizes a boxed page to the window's height factor.
  void _fitBox();

  QVBoxLayout* _column = nullptr;
  QPointer<PatientDetailsRightPanelHeader> _header;
  QWidget* _scheduleBlock = nullptr;
  QPointer<QWidget> _content;
  bool _contentBoxed = false;
  QPointer<QWidget> _watchedWindow;
  QString _contentKey;
  // The record id of the last past-protocols request.
  QString _pastProtocolsAskedFor;
  bool _fillsHeight = false;
};
