/*
 * Lays out one month as a header band, a row of weekday names and a grid of day cells, and turns
 * mouse releases into one tap callback. The constructor makes the lasting widgets once and ends in
 * showMonthOf, which the arrows call too. That method settles _month, updates arrows and title,
 * hands the visible dates to the owner and lets _build replace the cells. _shown pairs each date
 * with its cell, and both cellFor and the hit test read it. Weekday row and grid let the mouse
 * through, so the view itself works out what was hit.
 */
#include "features/patients/screens/patient_right_panel/session_month_view.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/chevron_button.h"

namespace {
// Months are stored and compared as their first day, so 2024-03-17 becomes 2024-03-01. An invalid
// date has year 0 and month 0 and so stays invalid.
QDate _firstOf(const QDate& day) { return QDate(day.year(), day.month(), 1); }
}  // namespace

SessionMonthView::SessionMonthView(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("session_month_view"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new QWidget(this);
  _header->setObjectName(QStringLiteral("month_view_header"));
  auto* headerRow = new QHBoxLayout(_header);
  _title = new QLabel(_header);
  _title->setObjectName(QStringLiteral("month_view_title"));
  headerRow->addWidget(_title);
  // Chevrons a doctor can see and hit, also in a small window.
  const auto arrow = [this, headerRow](ChevronButton::Direction direction, const char* name, int step) {
    auto* button = new ChevronButton(direction, design::r(12), design::r(28), _header);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QToolButton::clicked, this, [this, step] { showMonthOf(_month.addMonths(step)); });
    headerRow->addWidget(button);
    return button;
  };
  _previous = arrow(ChevronButton::Direction::left, "month_view_previous", -1);
  _next = arrow(ChevronButton::Direction::right, "month_view_next", 1);
  // Hidden rather than left out, because showMonthOf enables and disables both arrows without a
  // null check.
  _previous->setVisible(_params.showArrows);
  _next->setVisible(_params.showArrows);
  headerRow->addStretch(1);
  if (_params.headerAccessory) {
    // The header becomes the parent, so the accessory is destroyed with the view.
    _params.headerAccessory->setParent(_header);
    headerRow->addWidget(_params.headerAccessory);
  }
  column->addWidget(_header);

  auto* weekdays = new QWidget(this);
  weekdays->setObjectName(QStringLiteral("month_view_weekdays"));
  auto* weekdayRow = new QHBoxLayout(weekdays);
  weekdayRow->setContentsMargins(0, 0, 0, 0);
  weekdayRow->setSpacing(0);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QList<QLabel*> heads;
  for (int d = 0; d < 7; ++d) {
    // Qt numbers Monday 1 to Sunday 7, so column 0 asks for day 7 and columns 1 to 6 for Monday to
    // Saturday.
    const int dayOfWeek = d == 0 ? 7 : d;  // Sunday first
    auto* label = new QLabel(english.dayName(dayOfWeek, QLocale::ShortFormat), weekdays);
    label->setAlignment(Qt::AlignCenter);
    weekdayRow->addWidget(label, 1);
    heads << label;
  }
  design::follow(this, [this, headerRow, weekdays, heads] {
    _header->setFixedHeight(qRound(design::h(_params.headerHeight)));
    headerRow->setContentsMargins(qRound(design::w(4)), 0, 0, 0);
    headerRow->setSpacing(qRound(design::w(6)));
    QFont titleFont = _title->font();
    titleFont.setPixelSize(qMax(8, qRound(design::sp(16))));
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    // As wide as the widest month's name, so that the arrows after it stay put.
    const QFontMetrics metrics(titleFont);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
      widest = qMax(widest, metrics.horizontalAdvance(english.toString(QDate(2000, month, 1), QStringLiteral("MMMM yyyy"))));
    }
    _title->setMinimumWidth(widest + 1);
    for (QToolButton* arrow : {_previous, _next}) {
      // The cast holds because the arrow lambda makes both buttons as ChevronButton. The cap keeps
      // their second size within a low header band.
      static_cast<ChevronButton*>(arrow)->setSizes(design::r(12), qMin(design::r(28), design::h(_params.headerHeight)));
    }
    for (QLabel* label : heads) {
      QFont font = label->font();
      font.setPixelSize(qMax(8, qRound(design::sp(13))));
      font.setWeight(QFont::DemiBold);
      label->setFont(font);
    }
    weekdays->setFixedHeight(qRound(design::h(26)));
  });
  weekdays->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(weekdays);

  _grid = new QWidget(this);
  _grid->setObjectName(QStringLiteral("month_view_grid"));
  _grid->setAttribute(Qt::WA_TransparentForMouseEvents);
  _cells = new QGridLayout(_grid);
  _cells->setContentsMargins(0, 0, 0, 0);
  _cells->setSpacing(0);
  for (int c = 0; c < 7; ++c) _cells->setColumnStretch(c, 1);
  for (int r = 0; r < kWeeks; ++r) _cells->setRowStretch(r, 1);
  column->addWidget(_grid, 1);

  // Must come last, as it uses the title, arrows and cell layout. onViewChanged and cellBuilder
  // therefore already run while the view is being constructed.
  showMonthOf(_params.displayDate.isValid() ? _params.displayDate : QDate::currentDate());
}

QDate SessionMonthView::_firstMonth() const {
  // With neither date set the result is invalid, which showMonthOf reads as no limit.
  const QDate bound = _params.firstMonth.isValid() ? _params.firstMonth : _params.minDate;
  return bound.isValid() ? _firstOf(bound) : QDate();
}

QDate SessionMonthView::_lastMonth() const {
  const QDate bound = _params.lastMonth.isValid() ? _params.lastMonth : _params.maxDate;
  return bound.isValid() ? _firstOf(bound) : QDate();
}

// With a last month of May 2024, a day in July 2024 shows May and disables the next arrow. Should
// the two limits cross, the last month wins, as it is tested second.
void SessionMonthView::showMonthOf(const QDate& day) {
  QDate month = _firstOf(day);
  const QDate first = _firstMonth();
  const QDate last = _lastMonth();
  if (first.isValid() && month < first) month = first;
  if (last.isValid() && month > last) month = last;
  _month = month;
  _previous->setEnabled(!first.isValid() || _month > first);
  _next->setEnabled(!last.isValid() || _month < last);
  _title->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(_month, QStringLiteral("MMMM yyyy")));
  // The owner learns the shown month before the cells are drawn for it.
  if (_params.onViewChanged) _params.onViewChanged(visibleDates());
  _build();
}

QList<QDate> SessionMonthView::visibleDates() const {
  QList<QDate> dates;
  // The remainder turns Sunday's 7 into 0. 1 March 2024 is a Friday (5), so the grid starts five
  // days earlier on 25 February and its 42 days end on 6 April.
  const QDate start = _month.addDays(-(_month.dayOfWeek() % 7));
  for (int i = 0; i < kWeeks * 7; ++i) dates << start.addDays(i);
  return dates;
}

QWidget* SessionMonthView::cellFor(const QDate& day) const {
  for (const auto& [date, cell] : _shown) {
    if (date == day) return cell;
  }
  return nullptr;
}

void SessionMonthView::_build() {
  for (const auto& shown : _shown) {
    // Deletion waits for the event loop, and until then the old cell still sits in the grid
    // layout. Hiding it makes the layout pass over it.
    shown.second->hide();
    shown.second->deleteLater();
  }
  _shown.clear();
  const QList<QDate> dates = visibleDates();
  for (int i = 0; i < dates.size(); ++i) {
    // A builder must return a widget, as the result is used without a null check.
    QWidget* cell = _params.cellBuilder ? _params.cellBuilder(dates[i], _grid) : new QWidget(_grid);
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cells->addWidget(cell, i / 7, i % 7);
    _shown << qMakePair(dates[i], cell);
  }
}

// The view takes the press so that the release, which reports the tap, comes back to it.
void SessionMonthView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SessionMonthView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_params.onTap) return;
  const QPoint at = event->position().toPoint();
  if (_header->geometry().contains(at)) {
    _params.onTap(true, std::nullopt);
    return;
  }
  // Cell geometry is relative to the grid, not to the view.
  const QPoint inGrid = _grid->mapFrom(this, at);
  for (const auto& [date, cell] : _shown) {
    if (cell->geometry().contains(inGrid)) {
      const bool inRange = (!_params.minDate.isValid() || date >= _params.minDate) &&
                           (!_params.maxDate.isValid() || date <= _params.maxDate);
      const bool offered = inRange || !_params.refusesOutsideRange;
      // The handler may call showMonthOf, which clears _shown under this loop, so nothing here may
      // touch the list or the cell after the call.
      _params.onTap(false, offered ? std::optional<QDate>(date) : std::nullopt);
      return;
    }
  }
  // Reached from the weekday row, or when a press inside the view is released outside it.
  _params.onTap(false, std::nullopt);
}
