/*
 * Shows session counts for the current patient next to buttons for adding and rescheduling
 * sessions. The content is not updated in place: _rebuild throws it away and makes it anew when
 * the controller's session list changes, the design sizes are applied or the actions are hidden or
 * shown. The buttons open dialogs, which get the save coroutines as callbacks. Those build a
 * protocol body with ScheduleChange and send it through the patient controller. They use no member
 * of the bar, so a save does not depend on the bar still being there.
 */
#include "features/patients/screens/patient_right_panel/session_schedule_stats_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/error_handling.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/snackbar.h"
#include "features/patients/screens/patient_right_panel/add_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/add_multi_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/reschedule_sessions_dialog.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "state/patients/patient_controller.h"
#include "state/patients/schedule_change.h"

namespace {
constexpr QRgb kStatsDark = 0xFF18292E;
constexpr QRgb kStatsMuted = 0xFF565656;
constexpr QRgb kBand = 0x1A496C9E;  // 0xFF496C9E at 10 %
const QString kRescheduleOffline = QStringLiteral("Cannot reschedule sessions while patient is online");
const QString kAddFailed = QStringLiteral("Failed to update session details. Please try again.");

// Draws the plus sign from its SVG and recolours it, so one asset serves both the enabled and the
// greyed menu.
QIcon _addIcon(QRgb colour) {
  const int size = 32;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QSvgRenderer(assetResourcePath(QStringLiteral("assets/images/ic_add.svg"))).render(&painter);
  // SourceIn keeps the transparency of what is already drawn and replaces its colour, so filling
  // the whole image tints only the sign.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), QColor::fromRgba(colour));
  // The painter must let go of the image before it is turned into a pixmap.
  painter.end();
  return QIcon(QPixmap::fromImage(image));
}

// The small down-pointing triangle of the menu button.
class DownArrow final : public QWidget {
 public:
  // The size is fixed once; after a change of scale the bar's rebuild makes a new arrow.
  explicit DownArrow(QRgb colour) : _colour(colour) { setFixedSize(qRound(design::r(12)), qRound(design::r(12))); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_colour));
    const double w = width();
    const double h = height();
    // The corners are fractions of the widget's size. At 12 by 12 pixels they are (1.2, 3.6),
    // (10.8, 3.6) and (6, 9.36).
    const QPointF points[3] = {{w * 0.1, h * 0.3}, {w * 0.9, h * 0.3}, {w * 0.5, h * 0.78}};
    painter.drawPolygon(points, 3);
  }

 private:
  QRgb _colour;
};
}  // namespace

SessionScheduleStatsBar::SessionScheduleStatsBar(bool hideActions, QWidget* parent)
    : QWidget(parent), _hideActions(hideActions) {
  setObjectName(QStringLiteral("session_schedule_stats_bar"));
  // Must exist before design::follow is given its function, which sets margins on this layout and
  // adds the content to it.
  _row = new QHBoxLayout(this);
  connect(&patientController(), &PatientController::patientSessionsV3Changed, this, &SessionScheduleStatsBar::_rebuild);
  // Its parts are sized as they are made: a resized window has them made again.
  design::follow(this, [this] {
    _row->setContentsMargins(qRound(design::w(16)), qRound(design::h(8)), qRound(design::w(16)), qRound(design::h(8)));
    _rebuild();
  });
}

void SessionScheduleStatsBar::setHideActions(bool hide) {
  if (hide == _hideActions) return;
  _hideActions = hide;
  _rebuild();
}

// Sessions on 1, 1 and 3 March give a total of 3 spread over 2 days. Statuses other than the two
// tested count in the total alone, so completed and missed need not add up to it.
SessionScheduleStatsBar::Counters SessionScheduleStatsBar::countersOf(const QList<PatientCalendarNewSession>& sessions) {
  Counters counters;
  counters.totalSessions = sessions.size();
  QSet<QDate> days;
  for (const PatientCalendarNewSession& session : sessions) {
    days.insert(session.scheduledDate());
    // Exactly as received: a lower-case status is not counted.
    if (session.status == QLatin1String("COMPLETED")) ++counters.completedSessions;
    if (session.status == QLatin1String("MISSED")) ++counters.missedSessions;
  }
  counters.spreadOver = days.size();
  return counters;
}

void SessionScheduleStatsBar::_rebuild() {
  if (_content) {
    _content->hide();
    // Deletion waits for the event loop, so a widget of the old content that is still in the
    // middle of a signal or event is not destroyed under it. Hidden, it takes no room beside the
    // new content meanwhile.
    _content->deleteLater();
  }
  _content = new QWidget(this);
  auto* row = new QHBoxLayout(_content);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_buildCounters(_content));
  row->addStretch(1);
  if (!_hideActions) row->addWidget(_buildActions(_content));
  _row->addWidget(_content);
  // A child made after its parent became visible is not shown by itself.
  _content->show();
}

QWidget* SessionScheduleStatsBar::_buildCounters(QWidget* parent) {
  // Read afresh at each build. The labels keep no link to the list, which is why the bar listens
  // for patientSessionsV3Changed.
  const Counters counters = countersOf(patientController().patientSessionsV3());
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(20)));
  // Adds one column of two lines to the row. The lambdas capture by reference, which holds because
  // they are called only within this method.
  const auto pair = [&](const QString& topName, int top, const QString& topKey, const QString& bottomName, int bottom,
                        const QString& bottomKey) {
    auto* grid = new QVBoxLayout;
    grid->setSpacing(qRound(design::h(4)));
    const auto line = [&](const QString& name, int value, const QString& key) {
      auto* lineRow = new QHBoxLayout;
      lineRow->setSpacing(qRound(design::w(6)));
      lineRow->addWidget(makeScaledLabel(name, 14, QFont::Medium, kStatsMuted, box));
      auto* number = makeScaledLabel(QString::number(value), 14, QFont::Bold, kStatsDark, box);
      number->setObjectName(key);
      lineRow->addWidget(number);
      lineRow->addStretch(1);
      grid->addLayout(lineRow);
    };
    line(topName, top, topKey);
    line(bottomName, bottom, bottomKey);
    row->addLayout(grid);
  };
  pair(QStringLiteral("Total Sessions:"), counters.totalSessions, QStringLiteral("stats_total_sessions"),
       QStringLiteral("Spread Over:"), counters.spreadOver, QStringLiteral("stats_spread_over"));
  auto* divider = new QFrame(box);
  divider->setFrameShape(QFrame::VLine);
  divider->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
  row->addWidget(divider);
  pair(QStringLiteral("Completed Sessions:"), counters.completedSessions, QStringLiteral("stats_completed_sessions"),
       QStringLiteral("Missed Sessions:"), counters.missedSessions, QStringLiteral("stats_missed_sessions"));
  return box;
}

// While the patient is online, both menu items and the reschedule button are greyed and disabled.
// The Add Session button itself stays active, so the menu can still be opened.
QWidget* SessionScheduleStatsBar::_buildActions(QWidget* parent) {
  // The online test is made now, when the actions are built.
  const bool online = ScheduleChange::isSelectedPatientOnline();
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(12)));
  // The handlers below hold this guarded pointer and test it, so a call that comes after the bar
  // is gone does nothing.
  QPointer<SessionScheduleStatsBar> self(this);

  auto* addTarget = new QWidget(box);
  addTarget->setObjectName(QStringLiteral("spotlight_add_session_cta"));
  auto* addRow = new QHBoxLayout(addTarget);
  addRow->setContentsMargins(0, 0, 0, 0);
  AppButton::Params add;
  add.text = QStringLiteral("Add Session");
  add.isFilled = true;
  add.color = QColor::fromRgba(kStatsDark);
  add.textColor = Qt::white;
  add.fontSize = design::sp(14);
  add.fontWeight = QFont::DemiBold;
  add.radius = design::r(20);
  add.height = design::h(40);
  add.padding = QMarginsF(design::w(18), 0, design::w(14), 0);
  add.trailingIcon = new DownArrow(0xFFFFFFFF);
  add.onTap = [self] {
    if (self) self->_openMenu();
  };
  _addButton = new AppButton(std::move(add), addTarget);
  _addButton->setObjectName(QStringLiteral("add_session_menu"));
  _addButton->setToolTip(QStringLiteral("Add Session"));
  addRow->addWidget(_addButton);
  row->addWidget(addTarget);

  // The menu is a child of the bar and not of the content, so replacing the content does not
  // remove it. Without this line each rebuild would leave one more menu behind.
  if (_menu) _menu->deleteLater();
  _menu = new QMenu(this);
  _menu->setObjectName(QStringLiteral("add_session_menu_items"));
  const QRgb itemColour = online ? kStatsMuted : kStatsDark;
  // The single arg call fills both %1 marks. Disabled items thus get the same colour as enabled
  // ones, and the online state alone decides which colour that is.
  _menu->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid #E0E0E0; border-radius: 8px; "
                                      "padding: 6px; } QMenu::item { padding: 8px 18px 8px 10px; color: %1; "
                                      "font-weight: 600; } QMenu::item:selected { background: #F0F3F6; } "
                                      "QMenu::item:disabled { color: %1; }")
                           .arg(QColor::fromRgba(itemColour).name()));
  for (const QString& value : {kAddSingle, kAddMultiple}) {
    QAction* action = _menu->addAction(_addIcon(itemColour), value);
    action->setObjectName(value == kAddSingle ? QStringLiteral("add_single_session")
                                              : QStringLiteral("add_multiple_sessions"));
    action->setEnabled(!online);
    // The value is copied into the handler, because the loop variable refers to a list that is
    // gone once the loop ends.
    connect(action, &QAction::triggered, this, [self, value] {
      if (self) self->_onAddSessionSelected(value);
    });
  }

  auto* rescheduleTarget = new QWidget(box);
  rescheduleTarget->setObjectName(QStringLiteral("spotlight_reschedule_session_cta"));
  auto* rescheduleRow = new QHBoxLayout(rescheduleTarget);
  rescheduleRow->setContentsMargins(0, 0, 0, 0);
  const QColor colour = QColor::fromRgba(online ? kStatsMuted : kStatsDark);
  AppButton::Params reschedule;
  reschedule.text = QStringLiteral("Reschedule Sessions");
  reschedule.isFilled = false;
  reschedule.showBorder = true;
  reschedule.borderColor = colour;
  reschedule.textColor = colour;
  reschedule.fontSize = design::sp(14);
  reschedule.fontWeight = QFont::DemiBold;
  reschedule.radius = design::r(20);
  reschedule.height = design::h(40);
  reschedule.padding = QMarginsF(design::w(18), 0, design::w(18), 0);
  // Online, the button gets no handler at all, besides being disabled below.
  if (!online) {
    reschedule.onTap = [self] {
      if (self) self->_onReschedule();
    };
  }
  auto* rescheduleButton = new AppButton(std::move(reschedule), rescheduleTarget);
  rescheduleButton->setObjectName(QStringLiteral("reschedule_sessions_button"));
  // Qt shows tooltips on disabled widgets too, so the reason can be read there. An empty text
  // means no tooltip.
  rescheduleButton->setToolTip(online ? kRescheduleOffline : QString());
  rescheduleButton->setEnabled(!online);
  rescheduleRow->addWidget(rescheduleButton);
  row->addWidget(rescheduleTarget);
  return box;
}

void SessionScheduleStatsBar::_openMenu() {
  if (!_menu || !_addButton) return;
  // Lines up the right edges of menu and button, with a gap of 4 pixels between them. With a
  // button 160 wide and a menu 200 wide, x is -40, so the menu reaches 40 pixels to the left of
  // the button. popup returns at once, and the choice arrives through the actions' triggered
  // signal.
  _menu->popup(_addButton->mapToGlobal(QPoint(_addButton->width() - _menu->sizeHint().width(), _addButton->height() + 4)));
}

void SessionScheduleStatsBar::_onAddSessionSelected(const QString& value) {
  const auto& data = patientController().currentProtocolData();
  // Taken from the loaded protocol, not from the list that the counters use. Without a protocol
  // the dialog starts from an empty list.
  const QList<PatientCalendarNewSession> existing = data ? data->sessions : QList<PatientCalendarNewSession>();
  if (value == kAddSingle) {
    AddSessionDialog::showOver(window(), {existing, &SessionScheduleStatsBar::onAddSession});
  } else if (value == kAddMultiple) {
    AddMultiSessionDialog::showOver(window(), {existing, &SessionScheduleStatsBar::onAddSessions});
  }
}

void SessionScheduleStatsBar::_onReschedule() {
  auto& hub = patientController();
  if (!hub.currentProtocolData()) return;
  const QList<PatientCalendarNewSession> sessions = hub.patientSessionsV3();
  // Fixed when the dialog opens, so the save uses this duration even if the session list changes
  // meanwhile. An empty list gives 0.
  const qint64 firstDuration = sessions.isEmpty() ? 0 : sessions.first().duration;
  RescheduleSessionsDialog::showOver(
      window(), {sessions, [firstDuration](QList<CreateSessionPlanDTO> plan) { return onUpdate(std::move(plan), firstDuration); }});
}

// False comes back only when the body cannot be built. Without a protocol or a patient nothing is
// sent and the answer is true. What updateProtocol returns does not enter into it.
QCoro::Task<bool> SessionScheduleStatsBar::onAddSession(double current, int minutes, bool eeg, QDateTime day) {
  auto& hub = patientController();
  if (!hub.currentProtocolData() || !hub.selectedPatient()) co_return true;
  // Copied before the wait, as another patient may be selected while the save is under way.
  const QString id = hub.selectedPatient()->data.id;
  CreateProtocolDTO body;
  try {
    // Only building the body is inside the try; what updateProtocol throws goes on to whoever
    // awaits this task. The time of day in `day` is dropped here.
    body = ScheduleChange::addOneSessionBody(*hub.currentProtocolData(), id, current, minutes, eeg, day.date());
  } catch (...) {
    // A protocol type the console cannot name: no body, nothing sent, and the doctor must know.
    errorHandling(std::current_exception());
    showError(kAddFailed);
    co_return false;
  }
  co_await hub.updateProtocol(std::move(body), id);
  co_return true;
}

// Takes the same steps as onAddSession, with the same meaning of its answer, but puts the whole
// list into one body and so into a single updateProtocol call.
QCoro::Task<bool> SessionScheduleStatsBar::onAddSessions(QList<CreateSessionPlanDTO> added) {
  auto& hub = patientController();
  if (!hub.currentProtocolData() || !hub.selectedPatient()) co_return true;
  const QString id = hub.selectedPatient()->data.id;
  CreateProtocolDTO body;
  try {
    body = ScheduleChange::addSessionsBody(*hub.currentProtocolData(), id, added);
  } catch (...) {
    errorHandling(std::current_exception());
    showError(kAddFailed);
    co_return false;
  }
  co_await hub.updateProtocol(std::move(body), id);
  co_return true;
}

// Handles its own failures: exceptions are caught here, and the code after the try both reports
// the error and takes the overlay away. An early co_return added above that point would leave the
// overlay on the screen.
QCoro::Task<> SessionScheduleStatsBar::onUpdate(QList<CreateSessionPlanDTO> plan, qint64 firstSessionDuration) {
  LoadingOverlay::show();
  // The controller may be gone when the save answers (sign-out, shut-down).
  QPointer<PatientController> hub(&patientController());
  // Starts as false, so a missing protocol or patient also ends in the error message, unlike in
  // the two add methods.
  bool ok = false;
  try {
    if (hub->currentProtocolData() && hub->selectedPatient()) {
      const QString id = hub->selectedPatient()->data.id;
      CreateProtocolDTO body = ScheduleChange::rescheduleBody(*hub->currentProtocolData(), id, plan, firstSessionDuration);
      ok = co_await hub->updateProtocol(std::move(body), id);
      // hub is tested again because it may have become null during the wait. The sessions are
      // fetched anew only after a successful save, so that the list shows the new plan.
      if (ok && hub) co_await hub->fetchPatientProtocolSessionsV3(id);
    }
  } catch (...) {
    errorHandling(std::current_exception());
    ok = false;
  }
  if (!ok) showError(QStringLiteral("Failed to update protocol"));
  LoadingOverlay::dismiss();
}

void SessionScheduleStatsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // With no outline the shape can fill the whole rectangle, without the half-pixel inset that a
  // border line would need. The fill is translucent, so the parent's background shows through.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kBand));
  painter.drawRoundedRect(QRectF(rect()), design::r(10), design::r(10));
}
