/*
 * Shows the page where the doctor chooses between a single session and an entire protocol, and
 * swaps past protocols or patient reports into the same space. What is visible follows from a few
 * flags and the patient controller's past sessions. Changes to the flags, the sessions or the
 * design scale lead to _rebuild, which discards the old content widget and makes a new one. A
 * coroutine started in the constructor fetches past sessions, then reports, and rebuilds after
 * each. The two choice buttons store the session type in the protocol controller and move it to
 * the next step.
 */
#include "features/protocols/screens/create_protocols/select_protocol_type.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/patients/screens/patient_right_panel/past_session_list.h"
#include "features/protocols/screens/create_protocols/protocol_type_reports_view.h"
#include "features/protocols/widgets/protocol_colors.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "state/patients/past_protocols_filter.h"
#include "state/patients/patient_controller.h"
#include "state/protocols/protocol_controller.h"

namespace {
// Both heights are in design units and go through design::h before use.
constexpr double kChoicesHeight = 700;
constexpr double kViewHeight = 650;

// One completed session in any protocol is enough. Without one, the past protocols view shows its
// empty message even when protocols exist.
bool _anyCompleted(const QList<PastSessionModel::Datum>& protocols) {
  for (const auto& protocol : protocols) {
    for (const auto& session : protocol.sessionPlan) {
      // Exactly as received: this view counts only a plain "COMPLETED".
      if (session.status == QStringLiteral("COMPLETED")) return true;
    }
  }
  return false;
}

QWidget* _closeButton(const QString& key, std::function<void()> onClose, QWidget* parent) {
  auto* close = new CloseCrossButton(design::h(28), QColor::fromRgba(AppColors::kScheduleDark), design::h(4), parent);
  close->setObjectName(key);
  // The handler is tied to the parent, so it is disconnected when the parent is destroyed.
  QObject::connect(close, &QAbstractButton::clicked, parent, std::move(onClose));
  return close;
}

QLabel* _value(const QString& caption, const QString& value, QWidget* parent) {
  auto* label = makeScaledLabel(caption + value, 15, QFont::Medium, AppColors::kScheduleDark, parent);
  return label;
}
}  // namespace

SelectProtocolTypeScreen::SelectProtocolTypeScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("select_protocol_type_screen"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  auto& hub = patientController();
  // The loading signal is needed as well as the data signal, because the past protocols view shows
  // a spinner while the fetch runs.
  connect(&hub, &PatientController::pastSessionsChanged, this, &SelectProtocolTypeScreen::_rebuild);
  connect(&hub, &PatientController::isPastSessionsLoadingChanged, this, &SelectProtocolTypeScreen::_rebuild);
  // Nothing on the page is typed: a window resized under it has it made again at the new units.
  design::follow(this, [this] { _rebuild(); });
  // The returned task is not awaited. A QCoro task starts at once, runs to its first real wait and
  // continues after the constructor has returned.
  _checkPastSessionsAndReports();
}

QCoro::Task<> SelectProtocolTypeScreen::_checkPastSessionsAndReports() {
  // The page and the patient controller can each be destroyed during a fetch, so both are held
  // weakly and tested after every wait.
  QPointer<SelectProtocolTypeScreen> self(this);
  QPointer<PatientController> hub(&patientController());
  const auto& patient = hub->selectedPatient();
  // The id is copied out here because the selection may change during the waits; both fetches then
  // use the same patient id.
  const QString id = patient ? patient->data.id.trimmed() : QString();
  // Without a usable id there is nothing to fetch, and loading counts as finished straight away.
  if (id.isEmpty()) {
    _loaded = true;
    co_return;
  }
  co_await hub->fetchPastSessions(id);
  if (!self || !hub) co_return;
  // The filtered list decides this, not the raw one, so protocols that the filter drops do not
  // enable the menu entry.
  _hasPastProtocols = !getFilteredPastProtocols(hub->pastSessions()).isEmpty();
  // Rebuilding between the two fetches lets the menu button appear for past protocols without
  // waiting for the reports.
  _rebuild();
  co_await hub->fetchPatientReports(id);
  if (!self || !hub) co_return;
  _hasPatientReports = !hub->patientReports().isEmpty();
  _loaded = true;
  _rebuild();
}

void SelectProtocolTypeScreen::setShowPastProtocols(bool show) {
  _showPastProtocols = show;
  // The two views exclude each other, so opening one closes the other. Closing a view leaves the
  // other flag alone, which brings back the choices.
  if (show) _showPatientReports = false;
  _rebuild();
}

void SelectProtocolTypeScreen::setShowPatientReports(bool show) {
  _showPatientReports = show;
  if (show) _showPastProtocols = false;
  _rebuild();
}

QMenu* SelectProtocolTypeScreen::buildMoreMenu() {
  // The menu is a child of the page, not of the replaceable content, so _rebuild does not remove
  // it and each new menu must retire the one before. Deferred deletion lets a menu that is still
  // handling an event finish.
  if (_menu) _menu->deleteLater();
  _menu = new QMenu(this);
  _menu->setObjectName(QStringLiteral("protocol_type_more_menu"));
  const QColor dimmed = QColor::fromRgba(ProtocolColors::kDisabledMenuText);
  // The arg calls bind to the literal alone, so a percent sign in the shared popup style would not
  // be taken as a placeholder.
  _menu->setStyleSheet(AppStyles::popupMenu() + QStringLiteral("QMenu::item:disabled { color: rgba(%1,%2,%3,%4); }")
                                                    .arg(dimmed.red())
                                                    .arg(dimmed.green())
                                                    .arg(dimmed.blue())
                                                    .arg(dimmed.alpha()));
  QAction* past = _menu->addAction(QStringLiteral("View Past Protocols"));
  past->setObjectName(QStringLiteral("view_past_protocols"));
  // The two entries differ when there is nothing to show: past protocols stays in the menu but
  // disabled, while reports is left out altogether.
  past->setEnabled(_hasPastProtocols);
  connect(past, &QAction::triggered, this, [this] { setShowPastProtocols(true); });
  if (_hasPatientReports) {
    QAction* reports = _menu->addAction(QStringLiteral("View Patient Reports"));
    reports->setObjectName(QStringLiteral("view_patient_reports"));
    connect(reports, &QAction::triggered, this, [this] { setShowPatientReports(true); });
  }
  return _menu;
}

// Wraps a spinner or a message in a page with a close button at the top right. The close button
// always leaves the past protocols view, so this wrapper suits only the states of that view.
QWidget* SelectProtocolTypeScreen::_fullPageState(QWidget* state, QWidget* parent) {
  // Unlike the bare state, ours keeps a way out, so an empty view cannot trap the doctor.
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addStretch(1);
  top->addWidget(_closeButton(QStringLiteral("past_protocols_close"), [this] { setShowPastProtocols(false); }, page));
  column->addLayout(top);
  column->addStretch(1);
  // Adding the state to this layout moves it from its first parent to the page, so the two are
  // deleted together. The equal stretches around it keep it vertically centred.
  column->addWidget(state, 0, Qt::AlignCenter);
  column->addStretch(1);
  // The minimum height gives these states the same height as the list they stand in for, however
  // small the spinner or label is.
  page->setMinimumHeight(qRound(design::h(kViewHeight)));
  return page;
}

void SelectProtocolTypeScreen::_rebuild() {
  // A rebuild can start from a click on a button inside the old content. Deleting that content at
  // once would destroy the button during its own signal, so it is hidden now and deleted later.
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  auto* content = new QWidget(this);
  _content = content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(10)));
  const auto& hub = patientController();
  bool fixedHeight = false;
  // Loading is tested before emptiness. Otherwise a list that is still empty during the fetch
  // would show the "will be displayed here" message instead of the spinner.
  if (_showPastProtocols && hub.isPastSessionsLoading()) {
    auto* spinner = new BusySpinner(QSizeF(design::h(40), design::h(40)), design::r(3),
                                    QColor::fromRgba(AppColors::kScheduleDark), content);
    spinner->setObjectName(QStringLiteral("past_protocols_loading"));
    column->addWidget(_fullPageState(spinner, content));
  } else if (_showPastProtocols && (hub.pastSessions().isEmpty() || !_anyCompleted(hub.pastSessions()))) {
    auto* empty = makeScaledLabel(QStringLiteral("Past Protocols will be displayed here"), 18, QFont::Medium,
                                AppColors::kScheduleDark, content);
    empty->setObjectName(QStringLiteral("past_protocols_empty"));
    column->addWidget(_fullPageState(empty, content));
  } else {
    auto* header = new QHBoxLayout;
    header->setSpacing(qRound(design::w(10)));
    header->addStretch(1);
    _more = nullptr;
    if (_showPastProtocols || _showPatientReports) {
      // The value is captured by the close handler, so the button closes the view it was made for.
      const bool past = _showPastProtocols;
      auto* title = makeScaledLabel(past ? QStringLiteral("Past Protocols") : QStringLiteral("Patient Reports"), 20,
                                  QFont::Bold, AppColors::kScheduleDark, content);
      title->setObjectName(QStringLiteral("protocol_type_view_title"));
      header->addWidget(title);
      header->addWidget(_closeButton(past ? QStringLiteral("past_protocols_close") : QStringLiteral("patient_reports_close"),
                                     [this, past] {
                                       if (past) setShowPastProtocols(false);
                                       else setShowPatientReports(false);
                                     },
                                     content));
    } else if (_hasPastProtocols || _hasPatientReports) {
      auto* more = new QToolButton(content);
      more->setObjectName(QStringLiteral("protocol_type_more"));
      more->setToolTip(QStringLiteral("Past protocols and reports"));
      more->setAutoRaise(true);
      more->setIcon(QIcon(assetResourcePath(QStringLiteral("assets/images/ic_more_vert.svg"))));
      more->setIconSize(QSize(qRound(design::h(28)), qRound(design::h(28))));
      connect(more, &QToolButton::clicked, this, [this, more] {
        // The menu is built on each click, so its entries reflect what has been loaded by then.
        QMenu* menu = buildMoreMenu();
        // The menu's top left corner goes to the button's bottom left. popup returns at once,
        // without waiting for a choice.
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
      });
      _more = more;
      header->addWidget(more);
    }
    column->addLayout(header);
    if (_showPastProtocols) {
      auto* list = new PastSessionList(hub.pastSessions(), design::h(kViewHeight), content);
      list->setFixedHeight(qRound(design::h(kViewHeight)));
      column->addWidget(list);
    } else if (_showPatientReports) {
      column->addWidget(makeProtocolTypeReportsView(content));
    } else {
      // The stretch factor lets the choices fill the fixed page height, which gives the stretches
      // around the picture room to share.
      column->addWidget(_scheduleCombinedContent(content), 1);
      fixedHeight = true;
    }
  }
  if (fixedHeight) {
    // setFixedHeight sets both the minimum and the maximum, so the other branch has to lift both.
    // Otherwise a view opened from the choices would stay locked at their height.
    setFixedHeight(qRound(design::h(kChoicesHeight)));
  } else {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
  _column->addWidget(content);
  // A child widget created after its parent is already visible stays hidden until it is shown, so
  // a rebuild on a visible page needs this call.
  content->show();
}

// The patient's details are read once, while the widgets are built; the labels do not follow later
// changes until the next rebuild. Without a patient the facts show "-".
QWidget* SelectProtocolTypeScreen::_scheduleCombinedContent(QWidget* parent) {
  auto* content = new QWidget(parent);
  content->setObjectName(QStringLiteral("schedule_combined_content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(10)));
  const auto& patient = patientController().selectedPatient();
  column->addWidget(makeScaledLabel(QStringLiteral("Let's Schedule"), 22, QFont::Light, AppColors::kScheduleDark, content));
  auto* title = makeScaledLabel(titleText(patient), 26, QFont::Bold, AppColors::kScheduleDark, content);
  title->setObjectName(QStringLiteral("protocol_type_title"));
  column->addWidget(title);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(qRound(design::w(36)));
  auto* id = _value(QStringLiteral("ID: "), patient ? patient->data.patientId : QStringLiteral("-"), content);
  id->setObjectName(QStringLiteral("protocol_type_id"));
  facts->addWidget(id);
  auto* age = _value(QStringLiteral("Age/Sex: "), ageText(patient), content);
  age->setObjectName(QStringLiteral("protocol_type_age"));
  facts->addWidget(age);
  auto* phone = _value(QStringLiteral("Phone: "), patient ? patient->data.phoneNumber : QStringLiteral("-"), content);
  phone->setObjectName(QStringLiteral("protocol_type_phone"));
  facts->addWidget(phone);
  facts->addStretch(1);
  column->addLayout(facts);
  auto* diagnosis = _value(QStringLiteral("Diagnosis: "), diagnosisText(patient), content);
  diagnosis->setObjectName(QStringLiteral("protocol_type_diagnosis"));
  column->addWidget(diagnosis);

  auto* picture = new LocalSvgView(QStringLiteral("assets/images/img_headband.svg"), design::w(440), design::h(270),
                                   std::nullopt, content);
  picture->setObjectName(QStringLiteral("protocol_type_headband"));
  // This stretch and its twin below centre the picture in the space between the patient's facts
  // and the buttons.
  column->addStretch(1);
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addStretch(1);

  auto* choices = new QWidget(content);
  choices->setObjectName(QStringLiteral("spotlight_protocol_choice_buttons"));
  auto* stack = new QVBoxLayout(choices);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(qRound(design::h(14)));
  AppButton::Params single;
  single.text = QStringLiteral("Add Single Session");
  single.width = design::w(270);
  single.height = design::h(50);
  single.color = QColor::fromRgba(AppColors::kWhite);
  single.borderColor = QColor::fromRgba(AppColors::kScheduleDark);
  single.showBorder = true;
  single.borderWidth = design::r(1.5);
  single.textColor = QColor::fromRgba(AppColors::kScheduleDark);
  single.fontSize = design::sp(15);
  single.padding = QMarginsF(design::w(6), design::h(6), design::w(6), design::h(6));
  single.onTap = [this] { onAddSingleSession(); };
  auto* singleButton = new AppButton(single, choices);
  singleButton->setObjectName(QStringLiteral("add_single_session"));
  stack->addWidget(singleButton, 0, Qt::AlignHCenter);
  // Starting from a copy keeps both buttons the same size. The colours are swapped, the border is
  // dropped and the handler is replaced, since the copied one would still add a single session.
  AppButton::Params entire = single;
  entire.text = QStringLiteral("Set Entire Treatment Protocol");
  entire.color = entire.borderColor = QColor::fromRgba(AppColors::kScheduleDark);
  entire.showBorder = false;
  entire.textColor = QColor::fromRgba(AppColors::kWhite);
  entire.onTap = [this] { onSetEntireProtocol(); };
  auto* entireButton = new AppButton(entire, choices);
  entireButton->setObjectName(QStringLiteral("set_entire_treatment_protocol"));
  stack->addWidget(entireButton, 0, Qt::AlignHCenter);
  column->addWidget(choices, 0, Qt::AlignHCenter);
  return content;
}

void SelectProtocolTypeScreen::onAddSingleSession() {
  auto& pc = protocolController();
  // The type is set before the step changes, so code that reacts to the new step already reads the
  // right type. The same holds for the entire protocol below.
  pc.sessionType.set(EnumSessionType::CUSTOM);
  pc.changeProtocolStepPatientDetails(3, 0);
}

void SelectProtocolTypeScreen::onSetEntireProtocol() {
  auto& pc = protocolController();
  pc.sessionType.set(EnumSessionType::ENTIRE);
  pc.changeProtocolStepPatientDetails(4, 0);
}

// Only the first character of the whole text is raised and the rest is lowered, so " mARY ANN "
// becomes "Mary ann". Blank text gives an empty string.
QString SelectProtocolTypeScreen::capitalize(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QString();
  return trimmed.left(1).toUpper() + trimmed.mid(1).toLower();
}

// Blank name parts are skipped, so no stray space appears: a patient with only the last name "doe"
// gives "Doe's Sessions".
QString SelectProtocolTypeScreen::titleText(const std::optional<PatientInformationData>& patient) {
  QStringList parts;
  if (patient) {
    for (const QString& part : {capitalize(patient->data.firstName), capitalize(patient->data.lastName)}) {
      if (!part.isEmpty()) parts << part;
    }
  }
  // The possessive ending belongs to the second branch only, so a title without a name is just
  // "Sessions".
  return parts.isEmpty() ? QStringLiteral("Sessions") : parts.join(QLatin1Char(' ')) + QStringLiteral("'s Sessions");
}

// Only the first letter of the sex counts, in either case: "female" at age 34 gives "34 yrs/F". If
// the age is zero or less, or the letter is neither F nor M, the whole text becomes "-" and no
// half is shown.
QString SelectProtocolTypeScreen::ageText(const std::optional<PatientInformationData>& patient) {
  if (!patient) return QStringLiteral("-");
  const QString sex = patient->data.sex.trimmed().toUpper();
  const QString letter = sex.startsWith(QLatin1Char('F'))   ? QStringLiteral("F")
                         : sex.startsWith(QLatin1Char('M')) ? QStringLiteral("M")
                                                            : QString();
  if (patient->data.age <= 0 || letter.isEmpty()) return QStringLiteral("-");
  return QString::number(patient->data.age) + QStringLiteral(" yrs/") + letter;
}

QString SelectProtocolTypeScreen::diagnosisText(const std::optional<PatientInformationData>& patient) {
  if (!patient) return QStringLiteral("-");
  const auto& diagnosis = patient->data.diagnosis;
  // A diagnosis with neither id nor name counts as none, even if it carries a code.
  if (diagnosis.id.isEmpty() && diagnosis.name.isEmpty()) return QStringLiteral("-");
  const QString name = diagnosis.name.trimmed();
  const QString code = diagnosis.code.trimmed();
  // An id alone gets past the first test, so blank name and code are caught again after trimming.
  if (name.isEmpty() && code.isEmpty()) return QStringLiteral("-");
  // With both present the code comes first, so code "A1" and name "Example" give "A1 | Example".
  // With only one present, it stands without the separator.
  if (!name.isEmpty() && !code.isEmpty()) return code + QStringLiteral(" | ") + name;
  return name.isEmpty() ? code : name;
}
