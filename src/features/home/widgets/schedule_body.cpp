/*
 * Builds the schedule area as one disposable content widget and swaps it whole when the doctor's
 * schedule, the selected date or the one-or-several state of the active patients changes.
 * rebuild() chooses between loading, failure and the filter-and-list layout, and in the last case
 * ends in _rebuildList(), which fills only the list side, so a filter change leaves the sidebar
 * standing. The chosen filter is kept outside the content and survives a rebuild, while the
 * pointers into the content are reset by _clear() first. A rebuild is held back while a card's
 * menu is on screen.
 */
#include "features/home/widgets/schedule_body.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/widgets/schedule_card.h"
#include "features/home/widgets/sidebar_filter.h"
#include "kit/widgets/appointment_shimmer.h"
#include "kit/widgets/unified_retry_button_error.h"
#include "state/doctor_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/patient_schedule_controller.h"

namespace {
constexpr QRgb kScheduleErrorRed = 0xFFDC2626;
constexpr QRgb kScheduleMuted = 0xFF6B7280;

// The size is in design units and becomes pixels inside the follow callback. The callback starts
// from the label's current font, so only its pixel size changes.
QLabel* message(const QString& text, const char* key, QRgb colour, double size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(key));
  label->setAlignment(Qt::AlignCenter);
  design::follow(label, [label, size] {
    QFont font = label->font();
    font.setPixelSize(qRound(design::sp(size)));
    label->setFont(font);
  });
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  label->setPalette(palette);
  return label;
}

// A drawn glyph over a message; the symbol tells the two empty cases apart.
QWidget* emptyState(const QString& icon, const QString& text, QWidget* parent) {
  // The equal stretches above and below keep the glyph and its text together in the middle of
  // whatever height the list area has.
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("schedule_empty_state"));
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(message(icon, "schedule_empty_icon", 0xFF9CA3AF, 34, box));
  column->addWidget(message(text, "schedule_empty_message", kScheduleMuted, 15, box));
  column->addStretch(1);
  return box;
}

PatientScheduleController* scheduleController() { return Registry::instance().find<PatientScheduleController>(); }
}  // namespace

// The connections are made only here, so both controllers must be registered before this widget is
// built if their changes are to reach it. rebuild() itself looks them up anew and copes with
// either being absent.
ScheduleBody::ScheduleBody(RowAction onOpenDetails, RowAction onGenerateReport, QWidget* parent)
    : QWidget(parent), _onOpenDetails(std::move(onOpenDetails)), _onGenerateReport(std::move(onGenerateReport)) {
  setObjectName(QStringLiteral("schedule_body"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  if (auto* doctor = Registry::instance().find<DoctorController>()) {
    connect(doctor, &DoctorController::scheduleChanged, this, &ScheduleBody::rebuild);
  }
  if (auto* schedule = scheduleController()) {
    connect(schedule, &PatientScheduleController::selectedDateChanged, this, &ScheduleBody::rebuild);
  }
  connect(&HomeController::to(), &HomeController::activePatientsChanged, this, &ScheduleBody::_onActivePatientsChanged);
  rebuild();
}

// Compares with the state the last rebuild drew: going from one active patient to two flips it and
// rebuilds, going from two to three does not.
void ScheduleBody::_onActivePatientsChanged() {
  if ((HomeController::to().activePatients().size() > 1) != _compact) rebuild();
}

// The old content is hidden at once, because deleteLater() leaves it alive until the event loop
// runs, which also spares a widget whose own signal led here. The pointers into it must be nulled
// now, since other methods read null as "no list shown".
void ScheduleBody::_clear() {
  if (_content != nullptr) {
    _column->removeWidget(_content);
    _content->hide();
    _content->deleteLater();
  }
  _content = nullptr;
  _sidebar = nullptr;
  _listArea = nullptr;
  _shown.clear();
}

// The search is recursive because the cards sit deep inside the scroll area. In the loading and
// failure states there is no list area and so no menu to wait for.
QMenu* ScheduleBody::_shownCardMenu() const {
  if (_listArea == nullptr) return nullptr;
  for (auto* card : _listArea->findChildren<ScheduleCard*>()) {
    if (QMenu* menu = card->shownMenu()) return menu;
  }
  return nullptr;
}

void ScheduleBody::rebuild() {
  // A reload (after a completion, say) would take the card, and the menu the
  // doctor is reading, away: the card stays until the menu closes, and the
  // schedule is shown anew on the turn after.
  if (QMenu* menu = _shownCardMenu()) {
    // However many reloads arrive while the menu is open, the flag lets only the first one
    // connect, so they end in a single rebuild.
    if (!_rebuildHeld) {
      _rebuildHeld = true;
      connect(
          menu, &QMenu::aboutToHide, this,
          [this] {
            // aboutToHide is sent while the menu is still visible, so a direct rebuild would find
            // it again and hold once more.
            QTimer::singleShot(0, this, [this] {
              // Cleared before the call, so that rebuild() can hold again if another card's menu
              // is open by then.
              _rebuildHeld = false;
              rebuild();
            });
          },
          Qt::SingleShotConnection);
    }
    return;
  }
  _clear();
  _compact = HomeController::to().activePatients().size() > 1;
  auto* doctor = Registry::instance().find<DoctorController>();
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(_content);
  // Loading is tested before the error, so a reload after a failure shows the placeholder even if
  // the error flag is still set. Both early returns leave _sidebar and _listArea null.
  if (doctor != nullptr && doctor->isScheduleLoading()) {
    column->addSpacing(qRound(design::h(8)));
    auto* shimmer = new AppointmentShimmer(_content);
    shimmer->setObjectName(QStringLiteral("schedule_loading"));
    column->addWidget(shimmer, 1);
    return;
  }
  if (doctor != nullptr && doctor->hasScheduleError()) {
    column->addStretch(1);
    column->addWidget(message(QStringLiteral("\u26A0"), "schedule_error_icon", kScheduleErrorRed, 34, _content));
    column->addWidget(message(QStringLiteral("Failed to load appointments"), "schedule_error", kScheduleErrorRed, 15, _content));
    auto& home = HomeController::to();
    auto* retry = new UnifiedRetryButtonError(
        {.onRetry = [] { HomeActions::runDetached(HomeController::to().refreshAllComponents()); },
         .isRetrying = home.isLoading()},
        _content);
    retry->setObjectName(QStringLiteral("schedule_retry"));
    // The button is the connection's context, so the connection ends with the button when the
    // content is replaced and the captured pointer is not used afterwards.
    connect(&home, &HomeController::isLoadingChanged, retry,
            [retry] { retry->setRetrying(HomeController::to().isLoading()); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return;
  }
  // Without a doctor or a schedule answer the list is simply empty, which _rebuildList() shows as
  // a day without appointments.
  const QList<ScheduleRows::Row> rows =
      doctor != nullptr && doctor->schedule() ? doctor->schedule()->data : QList<ScheduleRows::Row>();
  auto* schedule = scheduleController();
  const bool past = schedule != nullptr && schedule->isPast();
  auto* row = new QHBoxLayout();
  design::follow(_content, [row] {
    row->setContentsMargins(0, qRound(design::h(10)), 0, 0);
    row->setSpacing(qRound(design::w(12)));
  });
  const bool compact = _compact;
  // The counts are taken from all the day's rows, so the numbers beside the filters stay the same
  // whichever filter is active.
  _sidebar = new SidebarFilter(_selectedFilter, ScheduleRows::counts(rows), past, compact,
                               [this](int filter) { selectFilter(filter); }, _content);
  row->addWidget(_sidebar);
  auto* divider = new QFrame(_content);
  divider->setFrameShape(QFrame::VLine);
  divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
  row->addWidget(divider);
  _listArea = new QWidget(_content);
  _listArea->setObjectName(QStringLiteral("schedule_list_area"));
  auto* listColumn = new QVBoxLayout(_listArea);
  listColumn->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_listArea, 1);
  column->addLayout(row, 1);
  // Must come last: it needs _listArea with its layout in place.
  _rebuildList();
}

// Filters outside 0 to 3 are ignored. In the loading and failure states the choice is only stored,
// and the next full rebuild applies it.
void ScheduleBody::selectFilter(int filter) {
  if (filter < 0 || filter > 3) return;
  _selectedFilter = filter;
  if (_sidebar == nullptr) return;
  _sidebar->setActiveFilter(filter);
  _rebuildList();
}

QList<ScheduleRows::Row> ScheduleBody::shownRows() const { return _shown; }

void ScheduleBody::_rebuildList() {
  if (_listArea == nullptr) return;
  auto* layout = _listArea->layout();
  // takeAt() gives up the layout item but not the widget in it, so the two are released
  // separately.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  // Emptied before the early return below, so shownRows() does not report cards that are gone.
  _shown.clear();
  auto* doctor = Registry::instance().find<DoctorController>();
  const QList<ScheduleRows::Row> rows =
      doctor != nullptr && doctor->schedule() ? doctor->schedule()->data : QList<ScheduleRows::Row>();
  auto* schedule = scheduleController();
  const bool past = schedule != nullptr && schedule->isPast();
  if (rows.isEmpty()) {
    layout->addWidget(emptyState(QStringLiteral("\U0001F4C5"), QStringLiteral("No appointments today"), _listArea));
    return;
  }
  _shown = ScheduleRows::rowsFor(rows, _selectedFilter, past);
  if (_shown.isEmpty()) {
    layout->addWidget(
        emptyState(QStringLiteral("\U0001F5D3"), QStringLiteral("No sessions in this category"), _listArea));
    return;
  }
  auto* scroll = new QScrollArea(_listArea);
  scroll->setObjectName(QStringLiteral("schedule_list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* cards = new QWidget(scroll);
  cards->setObjectName(QStringLiteral("schedule_cards"));
  // The selector finds the inner widget by the object name set just above, so the two must change
  // together.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#schedule_cards { background: transparent; }"));
  auto* cardColumn = new QVBoxLayout(cards);
  design::follow(cards, [cardColumn] {
    cardColumn->setContentsMargins(0, 0, qRound(design::w(6)), 0);
    cardColumn->setSpacing(qRound(design::h(10)));
  });
  // Each callback holds its own copy of the row, so it stays valid after _shown is refilled.
  for (const ScheduleRows::Row& shown : _shown) {
    cardColumn->addWidget(new ScheduleCard(
        shown, past, [this, shown] { if (_onOpenDetails) _onOpenDetails(shown); },
        [this, shown] { if (_onGenerateReport) _onGenerateReport(shown); }, cards));
  }
  // Takes up the spare height when few cards are shown; without it the resizable inner widget
  // would spread them over the viewport.
  cardColumn->addStretch(1);
  scroll->setWidget(cards);
  layout->addWidget(scroll);
}
