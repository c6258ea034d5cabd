/*
 * Shows the home page's header and body and keeps the header in step with the running sessions,
 * the doctor's record and the window's width. Controller signals and resizes lead to the same two
 * refresh methods, which read the current state anew instead of taking it from the signal.
 * DoctorController may be missing from the registry, and the greeting then goes without name and
 * hospital. Work that should wait until the view is up, the tour hooks and the fetch of the
 * doctor's statistics, is queued by the first show event and runs once per screen.
 */
#include "features/home/screens/home_patient_dashboard_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/home_right_section.h"
#include "features/home/screens/left_section.h"
#include "features/home/widgets/home_text.h"
#include "features/home/widgets/patient_search_bar.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/rounded_fill.h"
#include "state/doctor_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"

namespace {
std::function<void()>& firstFrameHooks() {
  static std::function<void()> hooks;
  return hooks;
}

// Round, 52 units; a refresh arrow, or a small progress circle while loading.
class RefreshButton final : public QAbstractButton {
 public:
  explicit RefreshButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("home_refresh_button"));
    setCursor(Qt::PointingHandCursor);
    _spinner = new BusySpinner(QSizeF(design::r(20), design::r(20)), 2, QColor::fromRgba(AppColors::kPrimaryButton),
                               this);
    _spinner->setObjectName(QStringLiteral("home_refresh_progress"));
    design::follow(this, [this] {
      const int side = qRound(design::r(52));
      setFixedSize(side, side);
      // At least one pixel, however small the scale gets.
      const int spinnerSide = qMax(1, qRound(design::r(20)));
      _spinner->setFixedSize(spinnerSide, spinnerSide);
      // Centres the spinner by hand, as no layout holds it: a side of 52 and a spinner of 20 give
      // an offset of 16.
      _spinner->move((side - spinnerSide) / 2, (side - spinnerSide) / 2);
    });
    auto& home = HomeController::to();
    connect(&home, &HomeController::isLoadingChanged, this, &RefreshButton::_refresh);
    connect(this, &QAbstractButton::clicked, this, [] {
      // Backs up the disabled state set in _refresh, so that a click during loading does not start
      // a second refresh.
      if (HomeController::to().isLoading()) return;
      HomeActions::runDetached(HomeController::to().refreshAllComponents());
    });
    // The signal reports changes, so the state at construction is applied here.
    _refresh();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kWhite));
    painter.drawEllipse(QRectF(rect()));
    // While loading, the white disc is all that is painted here; the spinner is a child widget and
    // draws itself on top.
    if (HomeController::to().isLoading()) return;
    // Cuts 32% off each side, which leaves the middle 36%: a button 50 wide gets an arc 18 wide,
    // starting 16 in.
    const QRectF arc = QRectF(rect()).adjusted(width() * 0.32, height() * 0.32, -width() * 0.32, -height() * 0.32);
    painter.setPen(QPen(QColor::fromRgba(AppColors::kBodyDarkGrey), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
    // runs from 60 to 350 degrees and leaves a gap of 70 for the arrowhead.
    painter.drawArc(arc, 60 * 16, 290 * 16);
    // The arc's starting point: the cosine of 60 degrees is 0.5, and (1 - sine of 60 degrees) / 2
    // is about 0.07 of the height. The two strokes of the arrowhead are drawn from here, so a new
    // start angle needs new factors.
    const QPointF tip(arc.center().x() + arc.width() / 2 * 0.5, arc.top() + arc.height() * 0.07);
    painter.drawLine(tip, tip + QPointF(arc.width() * 0.3, 0));
    painter.drawLine(tip + QPointF(arc.width() * 0.3, 0), tip + QPointF(arc.width() * 0.3, arc.height() * 0.3));
  }

 private:
  void _refresh() {
    const bool loading = HomeController::to().isLoading();
    _spinner->setVisible(loading);
    setEnabled(!loading);
    update();
  }

  BusySpinner* _spinner = nullptr;
};

}  // namespace

void HomePatientDashboardScreen::setFirstFrameHooks(std::function<void()> hooks) { firstFrameHooks() = std::move(hooks); }

// The ending of comma and blank is part of the result: _refreshGreeting cuts off exactly two
// characters when there is no name. An invalid time has the hour -1 and counts as morning.
QString HomePatientDashboardScreen::greetingFor(const QTime& time) {
  const int hour = time.hour();
  if (hour < 12) return QStringLiteral("Morning, ");
  if (hour < 18) return QStringLiteral("Afternoon, ");
  return QStringLiteral("Evening, ");
}

// The time of day is read once, here. Later refreshes reuse _greeting, so a screen left open past
// noon keeps its morning greeting.
HomePatientDashboardScreen::HomePatientDashboardScreen(QWidget* parent)
    : QWidget(parent), _greeting(greetingFor(QTime::currentTime())) {
  setObjectName(QStringLiteral("home_patient_dashboard_screen"));
  auto* column = new QVBoxLayout(this);

  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  auto* greeting = new QVBoxLayout();
  _hello = homeText("home_greeting", 28, QFont::Bold, AppColors::kValueText, this);
  greeting->addWidget(_hello);
  _hospital = homeText("home_hospital", 16, QFont::Normal, AppColors::kMutedText, this);
  // The name comes from the doctor's record, so characters that look like markup are shown as they
  // are.
  _hospital->setTextFormat(Qt::PlainText);
  greeting->addWidget(_hospital);
  header->addLayout(greeting, 1);
  _refresh = new RefreshButton(this);
  header->addWidget(_refresh, 0, Qt::AlignVCenter);
  auto* refreshGap = new QSpacerItem(0, 0);
  header->addSpacerItem(refreshGap);
  _search = new PatientSearchBar(this);
  header->addWidget(_search, 0, Qt::AlignVCenter);
  // One container for both shortcuts, so that a single setVisible shows or hides them together
  // with their margin.
  _shortcuts = new QWidget(this);
  auto* shortcuts = new QHBoxLayout(_shortcuts);
  _addPatient = new NewAppButton({.label = QStringLiteral("Add New Patient"),
                                  .fontSize = 16,
                                  .height = design::h(50),
                                  .onTap = [] { HomeActions::onAddPatient(); }},
                                 _shortcuts);
  _addPatient->setObjectName(QStringLiteral("home_add_new_patient"));
  shortcuts->addWidget(_addPatient);
  _schedule = new NewAppButton({.label = QStringLiteral("Schedule Session"),
                                .textColor = QColor::fromRgba(AppColors::kPrimaryButton),
                                .fontSize = 16,
                                .height = design::h(50),
                                .isFilled = false,
                                .onTap = [] { HomeActions::onScheduleSession(); }},
                               _shortcuts);
  _schedule->setObjectName(QStringLiteral("home_schedule_session"));
  shortcuts->addWidget(_schedule);
  header->addWidget(_shortcuts, 0, Qt::AlignVCenter);
  column->addLayout(header);

  auto* body = new QHBoxLayout();
  _left = new LeftSection(this);
  // The body is split 29 to 11. _refreshHeaderRight repeats this split as 11/40 to line the header
  // up with the right-hand section, so the two have to change together.
  body->addWidget(_left, 29);
  _right = new HomeRightSection(this);
  body->addWidget(_right, 11);
  column->addLayout(body, 1);
  design::follow(this, [=] {
    column->setContentsMargins(qRound(design::w(30)), qRound(design::h(24)), qRound(design::w(30)),
                               qRound(design::h(24)));
    column->setSpacing(qRound(design::h(30)));
    greeting->setSpacing(qRound(design::h(2)));
    refreshGap->changeSize(qRound(design::w(18)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    shortcuts->setContentsMargins(qRound(design::w(20)), 0, 0, 0);
    shortcuts->setSpacing(qRound(design::w(13)));
    body->setSpacing(qRound(design::w(30)));
  });

  auto& home = HomeController::to();
  connect(&home, &HomeController::activePatientsChanged, this, &HomePatientDashboardScreen::_refreshHeaderRight);
  if (auto* doctor = Registry::instance().find<DoctorController>()) {
    connect(doctor, &DoctorController::doctorChanged, this, &HomePatientDashboardScreen::_refreshGreeting);
  }
  // Both run once by hand, because the signals above report later changes and not the present
  // state.
  _refreshGreeting();
  _refreshHeaderRight();
}

void HomePatientDashboardScreen::_refreshGreeting() {
  auto* doctor = Registry::instance().find<DoctorController>();
  // A missing controller and a record not yet loaded both end up as an empty optional, so the code
  // below has one case to handle.
  const auto& data = doctor != nullptr ? doctor->doctor().data : std::nullopt;
  // Until the record is loaded the greeting goes without a name: "Morning!".
  const QString name = (data ? data->name : QString()).trimmed();
  // "Morning, " becomes "Morning!" without a name and "Morning, Ada!" with the name Ada. A name of
  // blanks counts as none because of the trim above.
  _hello->setText(name.isEmpty() ? _greeting.chopped(2) + QLatin1Char('!') : _greeting + name + QLatin1Char('!'));
  const bool hospital = data && !data->hospitalName.isEmpty();
  _hospital->setVisible(hospital);
  if (hospital) {
    // Cut to a third of the screen's width but not below 80 pixels: 900 wide leaves 300 for the
    // name. The full name is read from the record each time, so it can grow back when the window
    // widens.
    _hospital->setText(
        _hospital->fontMetrics().elidedText(data->hospitalName, Qt::ElideRight, qMax(80, width() / 3)));
  }
}

// Works out the width of the right-hand section from the screen's own width rather than from the
// layout, then fits the search bar and the shortcuts to it. Running sessions bring the shortcuts
// in and change how the search bar is configured.
void HomePatientDashboardScreen::_refreshHeaderRight() {
  const bool running = !HomeController::to().activePatients().isEmpty();
  // Takes off the two side margins of 30 and then the gap of 30 in the body. At a scale of one, a
  // width of 1490 gives 1430, then 1400, and 11/40 of that is 385.
  const double w0 = qMax(0, contentsRect().width() - qRound(design::w(60)));
  const double right = (w0 - design::w(30)) * 11.0 / 40.0;
  _search->configure(!running, running ? right : right - design::w(63));
  _shortcuts->setVisible(running);
  // Two buttons share the width less the gap of 13 between them: 385 gives 186 each. The lower
  // bound catches a window so narrow that the width above turns negative.
  const double buttonWidth = qBound(0.0, (right - design::w(13)) / 2, design::w(250));
  _addPatient->setFixedWidth(qRound(buttonWidth));
  _schedule->setFixedWidth(qRound(buttonWidth));
}

void HomePatientDashboardScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _refreshHeaderRight();
  // The hospital's name is cut to a share of the width, so it has to be cut again after a resize.
  _refreshGreeting();
}

void HomePatientDashboardScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the screen is hidden and shown, for instance on a change of
  // page; the flag lets the first one through.
  if (_firstFrameDone) return;
  _firstFrameDone = true;
  // A zero timer runs after the current event has been dealt with. With this as its context, the
  // call is dropped if the screen is destroyed first.
  QTimer::singleShot(0, this, &HomePatientDashboardScreen::_onFirstFrame);
}

void HomePatientDashboardScreen::_onFirstFrame() {
  if (const auto& hooks = firstFrameHooks()) hooks();
  // Not awaited: the figures arrive later, and the right-hand section rebuilds itself on the
  // controller's statsChanged.
  if (auto* doctor = Registry::instance().find<DoctorController>()) HomeActions::runDetached(doctor->fetchDoctorStats());
}
