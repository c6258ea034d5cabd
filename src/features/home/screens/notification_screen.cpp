/*
 * Builds the notifications page: a header with a back and a profile button, and under it a white
 * panel whose rows scroll. The rows come from the NotificationController found in the Registry;
 * its updated signal runs rebuild, which discards the old row widgets and makes new ones from the
 * current notices. The classes and functions in the anonymous namespace paint the badge and the
 * round buttons and prepare the labels. The clock behind "hours ago" is shared by the whole
 * process, so setClock reaches every page, but a row shows the change only once it is built again.
 */
#include "features/home/screens/notification_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "kit/widgets/rounded_fill.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "state/home/notification_controller.h"

namespace {
constexpr QRgb kPage = 0xFFF5F7FA;
constexpr QRgb kLine = 0xFFE5E7EB;
constexpr QRgb kNoticeBlue = 0xFF2563EB;
constexpr QRgb kGreyBadge = 0xFFF3F4F6;
constexpr QRgb kGreyRing = 0xFFD1D5DB;
constexpr QRgb kText = 0xFF111827;
constexpr QRgb kLight = 0xFF9CA3AF;

// Holds the replacement clock, empty until setClock fills it. As a function-local static it is
// created on first use, so setClock may run before any page exists.
std::function<QDateTime()>& noticeClock() {
  static std::function<QDateTime()> source;
  return source;
}

// Calling an empty std::function would throw, so it is tested first and the system time is used
// instead. Passing an empty function to setClock brings the system time back.
QDateTime now() { return noticeClock() ? noticeClock()() : QDateTime::currentDateTime(); }

// A round badge: an upward arrow on blue, or initials on grey with a ring.
class NoticeBadge final : public QWidget {
 public:
  NoticeBadge(bool update, QString initials, QWidget* parent)
      : QWidget(parent), _update(update), _initials(std::move(initials)) {
    setObjectName(QStringLiteral("notification_badge"));
    // The initials are painted, not held by a child label; this dynamic property lets code outside
    // the class read them.
    setProperty("text", _initials);
    const int side = qRound(design::r(56));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pulled in by a pixel on each side, because the 1.5 pixel ring is drawn half outside the
    // circle's edge and would be cut off at the widget's bounds.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_update) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kNoticeBlue));
      painter.drawEllipse(circle);
      painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF c = circle.center();
      // Half the arrow's height: a badge 56 pixels wide gives about 10, so the shaft is about 20
      // long. Y grows downwards, so the tip is at c.y() - a and both head strokes end there.
      const double a = width() * 0.18;
      painter.drawLine(QPointF(c.x(), c.y() + a), QPointF(c.x(), c.y() - a));
      painter.drawLine(QPointF(c.x() - a * 0.7, c.y() - a * 0.3), QPointF(c.x(), c.y() - a));
      painter.drawLine(QPointF(c.x() + a * 0.7, c.y() - a * 0.3), QPointF(c.x(), c.y() - a));
      return;
    }
    painter.setPen(QPen(QColor::fromRgba(kGreyRing), 1.5));
    painter.setBrush(QColor::fromRgba(kGreyBadge));
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPixelSize(qRound(design::sp(18)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF4B5563));
    painter.drawText(rect(), Qt::AlignCenter, _initials);
  }

 private:
  bool _update;
  QString _initials;
};

// Round white button with a drawn glyph.
class RoundButton final : public QPushButton {
 public:
  RoundButton(bool arrow, QWidget* parent) : QPushButton(parent), _arrow(arrow) {
    setCursor(Qt::PointingHandCursor);
    const int side = qRound(design::r(52));
    setFixedSize(side, side);
  }

 protected:
  // Draws the whole button without the base class's painting, so QPushButton contributes its
  // clicks but not its frame or text.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(QPen(QColor::fromRgba(kText), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(rect()).center();
    const double a = width() * 0.18;
    if (_arrow) {
      painter.drawLine(QPointF(c.x() + a, c.y()), QPointF(c.x() - a, c.y()));
      painter.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() - a * 0.3, c.y() - a * 0.7));
      painter.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() - a * 0.3, c.y() + a * 0.7));
    } else {
      painter.setBrush(Qt::NoBrush);
      // The circle ends 0.05 of a below the centre and the arc's top lies 0.2 of a below it, which
      // leaves a narrow gap between the two shapes.
      painter.drawEllipse(QPointF(c.x(), c.y() - a * 0.45), a * 0.5, a * 0.5);
      // Qt measures arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
      // this span is the upper half of the ellipse.
      painter.drawArc(QRectF(c.x() - a, c.y() + a * 0.2, 2 * a, 1.6 * a), 0, 180 * 16);
    }
  }

 private:
  bool _arrow;
};

// The label belongs to the parent passed in. The size is in design units and goes through
// design::sp here, so callers pass it unscaled.
QLabel* noticeText(const QString& value, double size, QFont::Weight weight, QRgb colour, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  QFont font = label->font();
  font.setPixelSize(qRound(design::sp(size)));
  font.setWeight(weight);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  label->setPalette(palette);
  return label;
}
}  // namespace

void NotificationScreen::setClock(std::function<QDateTime()> source) { noticeClock() = std::move(source); }

// "Ann Marie Cole" gives "AC". A single word serves as both first and last, so "Ann" gives "AA";
// an empty name gives an empty badge text.
QString NotificationScreen::initialsOf(const QString& name) {
  if (name.isEmpty()) return {};
  const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // A name of spaces alone leaves no words, and constLast needs a list that is not empty, so the
  // name itself stands in.
  const QString last = words.isEmpty() ? name : words.constLast();
  return name.left(1) + last.left(1);
}

// Integer division drops the remainder: 7199 seconds give 1 and 7200 give 2.
qint64 NotificationScreen::hoursAgo(const QDateTime& then, const QDateTime& at) { return then.secsTo(at) / 3600; }

NotificationScreen::NotificationScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_notifications_page"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kPage));
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(qRound(design::w(30)), qRound(design::h(24)), qRound(design::w(30)), qRound(design::h(24)));
  column->setSpacing(qRound(design::h(24)));
  auto* header = new QHBoxLayout();
  header->setSpacing(qRound(design::w(16)));
  auto* back = new RoundButton(true, this);
  back->setObjectName(QStringLiteral("notifications_back"));
  // The main page and the home sub-page are separate states, so going back sets both. The
  // controllers are looked up at the click, not kept by this page.
  connect(back, &QPushButton::clicked, this, [] {
    DashboardController::to().changePage(DashboardController::home);
    HomeController::to().setHomeSubPage(0);
  });
  header->addWidget(back);
  auto* title = noticeText(QStringLiteral("Notifications"), 28, QFont::Bold, kText, this);
  title->setObjectName(QStringLiteral("notifications_title"));
  header->addWidget(title, 1);
  auto* profile = new RoundButton(false, this);
  profile->setObjectName(QStringLiteral("notifications_profile"));
  connect(profile, &QPushButton::clicked, this, [] { HomeController::to().setHomeSubPage(9); });
  header->addWidget(profile);
  column->addLayout(header);
  auto* panel = new RoundedFill(0xFFFFFFFF, RoundedFill::designRadius(20), this);
  panel->setOutline(kLine);
  panel->setObjectName(QStringLiteral("notifications_panel"));
  // 1405 by 855 units, or what the page leaves; the rows scroll inside.
  panel->setMaximumSize(qRound(design::w(1405)), qRound(design::h(855)));
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(qRound(design::w(8)), qRound(design::h(8)), qRound(design::w(8)), qRound(design::h(8)));
  auto* scroll = new QScrollArea(panel);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the list follow the viewport's width. Without it the rows would keep their own width, and
  // with the horizontal bar off a cut-off part could not be scrolled to.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _rows = new QWidget(scroll);
  _rows->setObjectName(QStringLiteral("notifications_list"));
  _list = new QVBoxLayout(_rows);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(0);
  scroll->setWidget(_rows);
  panelColumn->addWidget(scroll);
  column->addWidget(panel, 1);
  // Without a registered controller at this moment nothing is connected, and the page does not
  // look for one again by itself; rebuild then leaves the list empty.
  if (auto* notices = Registry::instance().find<NotificationController>()) {
    connect(notices, &NotificationController::updated, this, &NotificationScreen::rebuild);
  }
  // The signal reports later changes only, so the notices already there are shown by this first
  // call. It needs _list and _rows, which is why it comes last.
  rebuild();
}

void NotificationScreen::rebuild() {
  // takeAt hands the layout item over to the caller, and deleting the item does not delete its
  // widget, so both are released here. The closing stretch has no widget, hence the test.
  while (QLayoutItem* item = _list->takeAt(0)) {
    // Deleted once control is back in the event loop. Until then an old row is still a child of
    // _rows, so a lookup by object name can meet two rows with the same index.
    if (QWidget* old = item->widget()) old->deleteLater();
    delete item;
  }
  auto* notices = Registry::instance().find<NotificationController>();
  if (notices == nullptr) return;
  int index = 0;
  for (const NotificationModel& notice : notices->notifications()) _list->addWidget(_row(notice, index++, _rows));
  // Takes up the spare height so that a short list stays at the top instead of spreading its rows
  // over the panel.
  _list->addStretch(1);
}

// Builds one row, owned by the parent; the caller adds it to the layout. The index only serves the
// object name, and counts both kinds of notice together.
QWidget* NotificationScreen::_row(const NotificationModel& notice, int index, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("notification_row_%1").arg(index));
  auto* outer = new QVBoxLayout(row);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* line = new QHBoxLayout();
  line->setContentsMargins(qRound(design::w(24)), qRound(design::h(18)), qRound(design::w(24)), qRound(design::h(18)));
  line->setSpacing(qRound(design::w(18)));
  line->addWidget(new NoticeBadge(notice.isSoftwareUpdate, initialsOf(notice.patientName), row));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(qRound(design::h(4)));
  QString buttonText;
  if (notice.isSoftwareUpdate) {
    auto* message = noticeText(QStringLiteral("Software Updates are available for version ") + notice.version, 17,
                         QFont::Medium, kText, row);
    message->setObjectName(QStringLiteral("notification_text"));
    texts->addWidget(message);
    buttonText = QStringLiteral("Download");
  } else {
    auto* message = noticeText(QString(), 17, QFont::Normal, kText, row);
    message->setObjectName(QStringLiteral("notification_text"));
    // Set before the text so that the bold tags are read as markup without relying on the label's
    // own detection.
    message->setTextFormat(Qt::RichText);
    // The values are escaped because the label reads markup: a "<" in a name must show as a
    // character. The sex is cut to one letter before escaping, since cutting afterwards could
    // split an entity. Passing the values in one arg call keeps a "%2" inside a name from being
    // replaced. A result reads "Ann Lee(42/F)".
    message->setText(QStringLiteral("New patient <b>%1(%2/%3) </b>signed up using your Access Code")
                         .arg(notice.patientName.toHtmlEscaped(), notice.patientAge.toHtmlEscaped(),
                              notice.patientSex.left(1).toHtmlEscaped()));
    texts->addWidget(message);
    // Worked out when the row is built, so the figure stands still until the next rebuild.
    auto* ago = noticeText(QString::number(hoursAgo(notice.time, now())) + QStringLiteral(" hours ago"), 14, QFont::Normal,
                     kLight, row);
    ago->setObjectName(QStringLiteral("notification_time"));
    texts->addWidget(ago);
    buttonText = QStringLiteral("Add Patient");
  }
  line->addLayout(texts, 1);
  // No action yet: the notice is for reading.
  auto* button = new QPushButton(buttonText, row);
  button->setObjectName(QStringLiteral("notification_action"));
  button->setCursor(Qt::PointingHandCursor);
  const int height = qRound(design::h(42));
  button->setFixedSize(qRound(design::w(150)), height);
  // Half the height as radius gives round ends: 42 pixels give 21. Integer division keeps the
  // radius from exceeding half of an odd height.
  button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #18292E; border-radius: %1px; background: "
                                       "white; color: #18292E; font-size: %2px; font-weight: 500; }")
                            .arg(height / 2)
                            .arg(qRound(design::sp(15))));
  line->addWidget(button, 0, Qt::AlignVCenter);
  outer->addLayout(line);
  auto* divider = new QWidget(row);
  divider->setFixedHeight(1);
  // A plain QWidget paints no background of its own, so without this the palette colour below
  // would not show.
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kLine));
  divider->setPalette(palette);
  outer->addWidget(divider);
  return row;
}
