/*
 * Shows one month as a grid of day buttons in a popup window and hands the picked day to the
 * schedule controller. openBeside() creates the popup, places it and then shows it; place() turns
 * the anchor's and the window's global geometry into a rectangle by way of placement() and
 * clearOf(), which depend only on their arguments. showMonth() sets _focused, kept at the first of
 * a month, and _build() fills the grid from it, from today and from the selected day. The popup
 * deletes itself when closed, so a pointer to it must not be used after that.
 */
#include "features/home/widgets/schedule_calendar_popup.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/responsive.h"
#include "kit/widgets/chevron_button.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/move_watch.h"
#include "state/home/home_actions.h"
#include "state/home/patient_schedule_controller.h"
#include "state/patients/schedule_clock.h"

namespace {
constexpr QRgb kSelected = AppColors::kCalendarPicked;
constexpr QRgb kPopupText = AppColors::kCalendarDay;
constexpr QRgb kMuted = AppColors::kCalendarMuted;

// Paints itself entirely, without the base class, so style effects such as hover do not appear. A
// selected day gets a filled circle, and today gets a ring only when it is not also selected.
class DayButton final : public QToolButton {
 public:
  DayButton(const QDate& day, bool selected, bool today, bool enabled, QWidget* parent)
      : QToolButton(parent), _selected(selected), _today(today) {
    // The ISO date in the name is the key by which dayButton() finds this button, so both must
    // build it alike.
    setObjectName(QStringLiteral("schedule_calendar_day_") + day.toString(Qt::ISODate));
    setText(QString::number(day.day()));
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setProperty("selectedDay", selected);
    setProperty("today", today);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle fits the shorter side less 4 pixels: a cell of 60 by 50 gives a diameter of 46,
    // placed at x 7 and y 2.
    const double side = qMin(width(), height()) - 4;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    if (_selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kSelected));
      painter.drawEllipse(circle);
    } else if (_today) {
      painter.setPen(QPen(QColor::fromRgba(kSelected), 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(circle);
    }
    // Selection wins over the disabled state, so a selected day outside the allowed range is still
    // white on its filled circle.
    painter.setPen(_selected ? QColor(Qt::white) : QColor::fromRgba(isEnabled() ? kPopupText : kMuted));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool _selected;
  bool _today;
};
}  // namespace

// As a Qt::Popup window it closes on a click outside it. The translucent background leaves the
// corners beyond the rounded panel clear. Padding, title font and chevron sizes are read from the
// design scale once here; place() later changes only the outer geometry.
ScheduleCalendarPopup::ScheduleCalendarPopup(QWidget* parent) : QWidget(parent, Qt::Popup) {
  setObjectName(QStringLiteral("schedule_calendar_popup"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  const int pad = qRound(design::r(16));
  column->setContentsMargins(pad, pad, pad, pad);
  auto* header = new QHBoxLayout();
  // Chevrons a doctor can see and hit, also in a small window.
  const double glyph = design::r(kChevronGlyph);
  const double box = design::r(kChevronBox);
  _previous = new ChevronButton(ChevronButton::Direction::left, glyph, box, this);
  _previous->setObjectName(QStringLiteral("schedule_calendar_previous"));
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("schedule_calendar_title"));
  _title->setAlignment(Qt::AlignCenter);
  QFont font = _title->font();
  font.setPixelSize(qRound(design::sp(17)));
  font.setWeight(QFont::DemiBold);
  _title->setFont(font);
  _next = new ChevronButton(ChevronButton::Direction::right, glyph, box, this);
  _next->setObjectName(QStringLiteral("schedule_calendar_next"));
  header->addWidget(_previous);
  header->addWidget(_title, 1);
  header->addWidget(_next);
  column->addLayout(header);
  _grid = new QWidget(this);
  _cells = new QGridLayout(_grid);
  _cells->setContentsMargins(0, 0, 0, 0);
  _cells->setSpacing(2);
  column->addWidget(_grid, 1);
  // Stepping from the first of a month cannot be cut short by a shorter month, as stepping from
  // the 31st would be.
  connect(_previous, &QToolButton::clicked, this, [this] { showMonth(_focused.addMonths(-1)); });
  connect(_next, &QToolButton::clicked, this, [this] { showMonth(_focused.addMonths(1)); });
  const auto* schedule = Registry::instance().find<PatientScheduleController>();
  showMonth(schedule != nullptr ? schedule->selectedDay() : ScheduleClock::today());
}

// QRect::right() is one less than the true edge, hence the added 1. With a window of 1200 by 800
// at the origin, a size of 450 by 400 and a gap of 8, an anchor ending at 300 gives x 308 and y
// 200. One ending at 900 would want 908 but is held to 742, over the anchor.
QRect ScheduleCalendarPopup::placement(const QRect& anchor, const QRect& window, const QSize& size, int gap) {
  const int left = anchor.right() + 1 + gap;
  const int top = window.top() + (window.height() - size.height()) / 2;
  // The inner qMax keeps the upper bound from falling below the lower one when the popup is wider
  // than the window; it then starts at the left margin.
  const int x = qBound(window.left() + kWindowMargin, left,
                       qMax(window.left() + kWindowMargin, window.right() + 1 - kWindowMargin - size.width()));
  const int y = qBound(window.top() + kWindowMargin, top,
                       qMax(window.top() + kWindowMargin, window.bottom() + 1 - kWindowMargin - size.height()));
  return {QPoint(x, y), size};
}

QRect ScheduleCalendarPopup::clearOf(const QRegion& live, const QRect& wanted, const QRect& window,
                                     const QSize& minimum, int gap) {
  if (!live.intersects(wanted)) return wanted;
  const QRect area = window.adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
  // Right of the live cards first: the side the selector opens it on.
  for (const QRect& room : LiveCover::roomsBeside(area, live, gap)) {
    // A wanted 450 by 400 in a room of 300 by 600 becomes 300 by 400, and the room is passed over
    // if the minimum width is 320.
    const QSize size = wanted.size().boundedTo(room.size());
    if (size.width() < minimum.width() || size.height() < minimum.height()) continue;
    // The size never exceeds the room, so the clamp bounds are in order. In a room from 700 to
    // 1200, a width of 450 may start between 700 and 750, so a wanted 308 becomes 700.
    const QPoint at(std::clamp(wanted.x(), room.left(), room.right() + 1 - size.width()),
                    std::clamp(wanted.y(), room.top(), room.bottom() + 1 - size.height()));
    return {at, size};
  }
  return wanted;
}

// The popup is a child of the anchor and goes with it. It is placed before show(), so it does not
// first appear somewhere else.
ScheduleCalendarPopup* ScheduleCalendarPopup::openBeside(QWidget* anchor) {
  if (anchor == nullptr || !anchor->isVisible() || anchor->width() <= 0) return nullptr;
  auto* popup = new ScheduleCalendarPopup(anchor);
  popup->_anchor = anchor;
  popup->place();
  popup->show();
  // A live card that comes or moves while it is open: placed clear of it before the window draws.
  new MoveWatch(
      anchor->window(), popup, [popup](const QWidget*) { return !popup->isVisible(); }, [popup] { popup->place(); });
  return popup;
}

// The size follows the window's current size. The live cards' region is shifted by the window's
// origin because the other rectangles are in global coordinates.
void ScheduleCalendarPopup::place() {
  if (!_anchor) return;
  QWidget* window = _anchor->window();
  const Responsive scale = Responsive::fromSize(window->size());
  const QSize size(qRound(kWidth * scale.scaleW), qRound(kHeight * scale.scaleH));
  const int gap = qRound(8 * scale.scaleW);
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  const QRect windowRect(origin, window->size());
  const QRect wanted = placement(QRect(_anchor->mapToGlobal(QPoint(0, 0)), _anchor->size()), windowRect, size, gap);
  const QRect spot =
      clearOf(LiveCover::liveCardsOf(*window).translated(origin), wanted, windowRect, minimumSizeHint(), gap);
  // This runs again on later layouts of the window, so an unchanged rectangle is not applied
  // twice.
  if (geometry() != spot) setGeometry(spot);
}

// Takes any day of the month: 17 May becomes 1 May, which the month comparisons in _build() rely
// on.
void ScheduleCalendarPopup::showMonth(const QDate& day) {
  _focused = QDate(day.year(), day.month(), 1);
  _build();
}

QWidget* ScheduleCalendarPopup::dayButton(const QDate& day) const {
  return _grid->findChild<QWidget*>(QStringLiteral("schedule_calendar_day_") + day.toString(Qt::ISODate));
}

void ScheduleCalendarPopup::_build() {
  while (QLayoutItem* item = _cells->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  const QLocale locale;
  _title->setText(locale.toString(_focused, QStringLiteral("MMMM yyyy")));
  const QDate today = ScheduleClock::today();
  const QDate first = today.addDays(-kRangeDays);
  const QDate last = today.addDays(kRangeDays);
  // Whole months are compared. With today at 10 March 2025 the range starts on 10 March 2024, so
  // the back arrow stops at March 2024, whose first nine days are shown disabled.
  _previous->setEnabled(_focused > QDate(first.year(), first.month(), 1));
  _next->setEnabled(_focused < QDate(last.year(), last.month(), 1));
  const auto* schedule = Registry::instance().find<PatientScheduleController>();
  // Without a controller this is an invalid date, which equals no day of the month, so nothing is
  // marked as selected.
  const QDate selected = schedule != nullptr ? schedule->selectedDay() : QDate();
  // Sunday first, as the rest of the console's calendars.
  for (int column = 0; column < 7; ++column) {
    // Qt counts weekdays from Monday as 1 to Sunday as 7, so only the first column needs
    // translating.
    const int weekday = column == 0 ? 7 : column;
    auto* label = new QLabel(locale.dayName(weekday, QLocale::ShortFormat).toUpper(), _grid);
    label->setObjectName(QStringLiteral("schedule_calendar_weekday_%1").arg(column));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kMuted));
    label->setPalette(palette);
    _cells->addWidget(label, 0, column);
  }
  // The remainder turns Sunday's 7 into 0. For May 2025, which starts on a Thursday, lead is 4:
  // the 1st lands in row 1, column 4, and the 4th has slot 7, so row 2, column 0. The largest
  // slot, 6 + 30, still falls in row 6.
  const int lead = _focused.dayOfWeek() % 7;
  for (int d = 0; d < _focused.daysInMonth(); ++d) {
    const QDate day = _focused.addDays(d);
    const int slot = lead + d;
    auto* button = new DayButton(day, day == selected, day == today, day >= first && day <= last, _grid);
    connect(button, &QToolButton::clicked, this, [this, day] { pick(day); });
    _cells->addWidget(button, 1 + slot / 7, slot % 7);
  }
  // All six possible week rows share the height equally, also in shorter months, while the weekday
  // row keeps its own height.
  for (int row = 1; row <= 6; ++row) _cells->setRowStretch(row, 1);
}

// The grid is not rebuilt for the new month because the popup is about to go. Closing comes last,
// as it leads to deletion.
void ScheduleCalendarPopup::pick(const QDate& day) {
  _focused = QDate(day.year(), day.month(), 1);
  HomeActions::runDetached(PatientScheduleController::to().navigateToDay(day));
  close();
}

// With a translucent window this panel is the only background. The half-pixel inset keeps the
// one-pixel outline inside the widget.
void ScheduleCalendarPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), design::r(16), design::r(16));
}
