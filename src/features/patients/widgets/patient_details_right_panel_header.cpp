/*
 * Builds and paints the band at the top of a patient's page: avatar, name, a line of facts, a
 * kebab menu and three tabs. The constructor turns the patient record into finished strings and
 * hands them to small self-painting widgets, then one scaling pass sets the sizes that follow the
 * design scale. Tab taps and menu choices go out through the callbacks; the header itself does not
 * switch tabs or change the patient. The scaling pass runs again from the resize handler when the
 * height no longer fits the current scale.
 */
#include "features/patients/widgets/patient_details_right_panel_header.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/formatters.h"
#include "state/patients/profile_completion.h"

namespace {
const QString kViewPastProtocols = QStringLiteral("View Past Protocols");
const QString kResetProtocol = QStringLiteral("Reset Protocol");
const QStringList kTabTitles = {QStringLiteral("Ovra Sessions"), QStringLiteral("Treatment Reports"),
                                QStringLiteral("Patient Details")};
// Matched to the titles by index, so both lists must keep the same order and length. The index is
// also what the tab callback receives, and index 2 is the tab that can carry the red dot.
const QStringList kTabKeys = {QStringLiteral("schedule_tab_sessions"), QStringLiteral("spotlight_treatment_reports_tab"),
                              QStringLiteral("schedule_tab_patient_details")};
constexpr double kMenuItemHeight = 48;
constexpr double kGreyedOpacity = 0.35;

// Goes through fromRgba because the plain QColor constructor for a QRgb drops the alpha and makes
// the colour opaque.
QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

QColor _white(double alpha) {
  QColor colour = _rgb(AppColors::kWhite);
  colour.setAlphaF(alpha);
  return colour;
}

QFont _font(const QFont& base, double designSize, QFont::Weight weight) {
  QFont font = base;
  // The floor of 8 pixels keeps text readable at small scales: a scaled size of 6.4 rounds to 6
  // and becomes 8.
  font.setPixelSize(qMax(8, qRound(design::sp(designSize))));
  font.setWeight(weight);
  return font;
}

QString _capitalised(const QString& part) {
  if (part.isEmpty()) return part;
  // Lowers everything after the first letter, so "mARY" gives "Mary" and "anna maria" gives "Anna
  // maria".
  return part.left(1).toUpper() + part.mid(1).toLower();
}

// An SVG asset drawn in one colour.
QPixmap _tinted(const QString& resource, const QColor& colour, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined content, and the tint below depends on its alpha, so it must start
  // fully transparent.
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(resource);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(0, 0, size, size));
  // SourceIn keeps the alpha already drawn and replaces the colour, so the fill lands only on the
  // icon's shape. It must be set after the SVG is rendered.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), colour);
  return pixmap;
}

// The white circle with the initials in blue.
class PatientAvatar final : public QWidget {
 public:
  PatientAvatar(const QString& initials, QWidget* parent) : QWidget(parent), _initials(initials) {
    setObjectName(QStringLiteral("patient_header_avatar"));
  }
  QString initials() const { return _initials; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_rgb(AppColors::kWhite));
    // Half a pixel is taken off each side so that the smoothed edge of the circle stays inside the
    // widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(_rgb(AppColors::kAvatarText));
    painter.setFont(_font(font(), 18, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, _initials);
  }

 private:
  QString _initials;
};

// "ID: … | Phone: … | Diagnosis: …": labels white, values 70 % white; the
// diagnosis is cut with an ellipsis when the row is too narrow.
class PatientMetaRow final : public QWidget {
 public:
  PatientMetaRow(const PatientInformationData& patient, const QString& diagnosis, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("patient_header_meta"));
    // The separators are part of the labels, so joining the parts in order gives the whole line.
    // An empty phone number still leaves its label: "ID: 12 | Phone:  | Diagnosis: -".
    _parts = {{QStringLiteral("ID: "), patient.data.patientId},
              {QStringLiteral(" | Phone: "), patient.data.phoneNumber},
              {QStringLiteral(" | Diagnosis: "), diagnosis}};
  }
  // Returns the full values, even where painting cuts the diagnosis short.
  QString text() const {
    QString all;
    for (const auto& [label, value] : _parts) all += label + value;
    return all;
  }
  // The hinted width is 0 so that a long diagnosis does not widen the header; the row takes the
  // width its layout gives it and shortens the text to fit.
  QSize sizeHint() const override { return {0, QFontMetrics(_font(font(), 14, QFont::Medium)).height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont medium = _font(font(), 14, QFont::Medium);
    const QFont semiBold = _font(font(), 14, QFont::DemiBold);
    double x = 0;
    for (int i = 0; i < _parts.size(); ++i) {
      const auto& [label, value] = _parts.at(i);
      // Only the diagnosis label is semi-bold.
      const QFont labelFont = i == 2 ? semiBold : medium;
      painter.setFont(labelFont);
      painter.setPen(_rgb(AppColors::kWhite));
      const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
      // The box is one pixel wider than the measured text to leave room for rounding, while x
      // advances by the exact width, so no gap builds up between the parts.
      painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
      x += labelWidth;
      painter.setFont(medium);
      painter.setPen(_white(0.7));
      const QFontMetricsF metrics(medium);
      // Only the last part gives way; ID and phone are drawn in full. In a row 500 wide with x at
      // 320, the diagnosis gets 180. Once the earlier parts have used up the row, the limit stays
      // at 0 instead of going negative.
      const QString shown = i == 2 ? metrics.elidedText(value, Qt::ElideRight, qMax(0.0, width() - x)) : value;
      const double valueWidth = metrics.horizontalAdvance(shown);
      painter.drawText(QRectF(x, 0, valueWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
      x += valueWidth;
    }
  }

 private:
  QList<QPair<QString, QString>> _parts;
};

// One tab: white text over a white underline when selected, 50 % white
// otherwise, and an optional red dot at the title's upper right.
class ScheduleTab final : public QAbstractButton {
 public:
  ScheduleTab(const QString& title, bool selected, bool showDot, QWidget* parent)
      : QAbstractButton(parent), _selected(selected), _showDot(showDot) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    // The selected tab takes no taps.
    setEnabled(!selected);
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  bool isSelected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = _font(this->font(), 15, _selected ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(_selected ? _white(1) : _white(0.5));
    // The strip for the underline is left out on every tab, selected or not, so all titles sit at
    // the same height.
    const QRectF textBox(0, 0, width(), height() - design::h(3));
    painter.drawText(textBox, Qt::AlignCenter, text());
    if (_showDot) {
      const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
      const double dot = design::r(7);
      // The title is centred, so its right end lies at half the sum of both widths. At scale 1, a
      // tab 200 wide with a title of 100 ends its text at 150 and starts the dot at 152.
      const double left = (width() + textWidth) / 2 + design::w(2);
      // Puts the dot's centre half an ascent above the middle of the text box: with a middle of
      // 18.5, an ascent of 14 and a dot of 7, the top is 8.
      const double top = textBox.center().y() - QFontMetricsF(font).ascent() / 2 - dot / 2;
      painter.setPen(Qt::NoPen);
      painter.setBrush(_rgb(AppColors::kProfileDot));
      painter.drawEllipse(QRectF(left, top, dot, dot));
    }
    if (_selected) painter.fillRect(QRectF(0, height() - design::h(3), width(), design::h(3)), _white(1));
  }

 private:
  bool _selected;
  bool _showDot;
};

// One entry of the kebab menu: an icon before a label, 48 units high.
class KebabMenuRow final : public QAbstractButton {
 public:
  KebabMenuRow(const QString& text, const QString& icon, QColor colour, bool enabled, QWidget* parent)
      : QAbstractButton(parent), _icon(icon), _colour(colour) {
    setText(text);
    setEnabled(enabled);
    // Makes Qt repaint the row when the pointer enters or leaves, which the hover fill in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(qRound(design::w(220)));
    setFixedHeight(qRound(design::h(kMenuItemHeight)));
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the icon and the label alike.
    if (!isEnabled()) painter.setOpacity(kGreyedOpacity);
    if (isEnabled() && underMouse()) painter.fillRect(rect(), _rgb(AppColors::kTapHoverOverlayOnLight));
    const int icon = qRound(design::r(18));
    const int left = qRound(design::w(16));
    painter.drawPixmap(left, (height() - icon) / 2, _tinted(_icon, _colour, icon));
    painter.setPen(_colour);
    painter.setFont(_font(font(), 14, QFont::Medium));
    painter.drawText(QRect(left + icon + qRound(design::w(12)), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
  }

 private:
  QString _icon;
  QColor _colour;
};

// Wraps a painted row in a menu action. The action's text is not what the user sees, since the row
// paints its own copy, but the menu's handler identifies the choice by it. The menu owns the
// action, and the action takes over the row, so both go when the menu does.
QWidgetAction* _menuEntry(QMenu* menu, const QString& text, const QString& icon, QColor colour, bool enabled) {
  auto* action = new QWidgetAction(menu);
  action->setText(text);
  action->setEnabled(enabled);
  auto* row = new KebabMenuRow(text, icon, colour, enabled, menu);
  row->setObjectName(text == kResetProtocol ? QStringLiteral("kebab_reset_protocol")
                                            : QStringLiteral("kebab_view_past_protocols"));
  // The embedded row receives the mouse click itself, so it has to pass it on; triggering the
  // action is what makes the menu emit its triggered signal.
  QObject::connect(row, &QAbstractButton::clicked, action, &QAction::trigger);
  action->setDefaultWidget(row);
  menu->addAction(action);
  return action;
}
}  // namespace

// "mary" and "SMITH" give "Mary Smith"; without a last name there is no trailing space.
QString PatientDetailsRightPanelHeader::_buildFullName(const PatientInformationData& patient) {
  const QString first = _capitalised(patient.data.firstName);
  if (patient.data.lastName.isEmpty()) return first;
  return first + QLatin1Char(' ') + _capitalised(patient.data.lastName);
}

QString PatientDetailsRightPanelHeader::_buildInitials(const PatientInformationData& patient) {
  const QString& first = patient.data.firstName;
  const QString& last = patient.data.lastName;
  // With no last name, two letters come from the first: "Anna" gives "AN". Other cases, including
  // a one-letter first name alone, go to the shared helper.
  if (last.isEmpty() && first.size() >= 2) return first.left(2).toUpper();
  return initialsFrom(first, last);
}

// Shows the trimmed code, or a dash when it is blank. A diagnosis with neither id nor name counts
// as absent, so its code is not shown even if one is set.
QString PatientDetailsRightPanelHeader::_buildDiagnosisText(const PatientInformationData& patient) {
  const PatientDetailModel::Diagnosis& diagnosis = patient.data.diagnosis;
  if (diagnosis.id.isEmpty() && diagnosis.name.isEmpty()) return QStringLiteral("-");
  const QString code = diagnosis.code.trimmed();
  return code.isEmpty() ? QStringLiteral("-") : code;
}

// Gives, for example, "Mary Smith, (64 yrs/ F)". An empty sex leaves the place after the slash
// blank.
QString PatientDetailsRightPanelHeader::nameLine(const PatientInformationData& patient) {
  const QString sex = patient.data.sex.isEmpty() ? QString() : patient.data.sex.left(1).toUpper();
  return _buildFullName(patient) + QStringLiteral(", (") + QString::number(patient.data.age) + QStringLiteral(" yrs/ ") +
         sex + QLatin1Char(')');
}

PatientDetailsRightPanelHeader::PatientDetailsRightPanelHeader(const PatientInformationData& patient, int selectedTab,
                                                               PatientDetailsRightPanelHeaderCallbacks callbacks,
                                                               bool showResetProtocol, bool hasPastProtocols,
                                                               QWidget* parent)
    : QWidget(parent),
      _patient(patient),
      _selectedTab(selectedTab),
      _callbacks(std::move(callbacks)),
      _showResetProtocol(showResetProtocol),
      _hasPastProtocols(hasPastProtocols),
      _profileIncomplete(calculateProfileCompletion(patient) < 100) {
  setObjectName(QStringLiteral("patient_details_right_panel_header"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);

  // This row must stay the first item of the column, because _applyScale fetches it by position
  // and casts it to a horizontal layout.
  auto* top = new QHBoxLayout();
  _avatar = new PatientAvatar(_buildInitials(patient), this);
  top->addWidget(_avatar, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(qRound(design::h(4)));
  _name = new QLabel(nameLine(patient), this);
  _name->setObjectName(QStringLiteral("patient_header_name"));
  QPalette namePalette = _name->palette();
  namePalette.setColor(QPalette::WindowText, _rgb(AppColors::kWhite));
  _name->setPalette(namePalette);
  texts->addWidget(_name);
  _meta = new PatientMetaRow(patient, _buildDiagnosisText(patient), this);
  texts->addWidget(_meta);
  top->addLayout(texts, 1);

  _kebab = new QToolButton(this);
  _kebab->setObjectName(QStringLiteral("spotlight_patient_kebab_menu"));
  _kebab->setToolTip(QStringLiteral("More options"));
  _kebab->setAutoRaise(true);
  _kebab->setCursor(Qt::PointingHandCursor);
  connect(_kebab, &QToolButton::clicked, this, [this] {
    QMenu* menu = buildKebabMenu();
    // Lines up the menu's right edge with the button's: a button 24 wide and a menu 220 wide give
    // an offset of -196. The call returns at once, and the choice arrives later through the menu's
    // signal.
    menu->popup(_kebab->mapToGlobal(QPoint(_kebab->width() - menu->sizeHint().width(), _kebab->height())));
  });
  top->addWidget(_kebab, 0, Qt::AlignTop);
  column->addLayout(top, 1);

  auto* tabs = new QHBoxLayout();
  tabs->setSpacing(0);
  for (int i = 0; i < kTabTitles.size(); ++i) {
    auto* tab = new ScheduleTab(kTabTitles.at(i), i == selectedTab, i == 2 && _profileIncomplete, this);
    tab->setObjectName(kTabKeys.at(i));
    connect(tab, &QAbstractButton::clicked, this, [this, i] {
      // Only reports the tap. The selected look was fixed when the tabs were built and does not
      // change here.
      if (i != _selectedTab && _callbacks.onTabSelected) _callbacks.onTabSelected(i);
    });
    tabs->addWidget(tab, 1);
    _tabs << tab;
  }
  column->addLayout(tabs);
  // Has to come last, as it sizes the avatar, texts, kebab and tabs created above.
  _applyScale();
}

// The cast holds because the constructor is what fills _avatar, with a PatientAvatar; metaText
// relies on _meta in the same way.
QString PatientDetailsRightPanelHeader::initialsText() const { return static_cast<PatientAvatar*>(_avatar)->initials(); }

QString PatientDetailsRightPanelHeader::nameText() const { return _name->text(); }

QString PatientDetailsRightPanelHeader::metaText() const { return static_cast<PatientMetaRow*>(_meta)->text(); }

QMenu* PatientDetailsRightPanelHeader::buildKebabMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("patient_kebab_menu"));
  // Each click on the kebab builds a new menu, so closed ones must delete themselves or they would
  // pile up as children of the header.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(AppStyles::popupMenu());
  // Without past protocols this entry stays visible but greyed, whereas the reset entry is left
  // out together with its separator.
  _menuEntry(menu, kViewPastProtocols, QStringLiteral(":/images/ic_history.svg"), _rgb(AppColors::kPrimaryButton),
             _hasPastProtocols);
  if (_showResetProtocol) {
    menu->addSeparator();
    _menuEntry(menu, kResetProtocol, QStringLiteral(":/images/ic_restart.svg"), _rgb(AppColors::kDangerText), true);
  }
  // Entries are told apart by their text.
  connect(menu, &QMenu::triggered, this, [this, menu](QAction* action) {
    // A click inside an embedded row does not close the menu by itself. Deletion on close is
    // deferred, so the action's text can still be read below.
    menu->close();
    if (action->text() == kViewPastProtocols && _callbacks.onViewPastProtocols) _callbacks.onViewPastProtocols();
    if (action->text() == kResetProtocol && _callbacks.onResetProtocol) _callbacks.onResetProtocol();
  });
  return menu;
}

// Reads the design scale afresh and resizes what depends on it, including the kebab icon, which is
// rendered again at its new pixel size.
void PatientDetailsRightPanelHeader::_applyScale() {
  setFixedHeight(qRound(design::h(kHeight)));
  layout()->setContentsMargins(qRound(design::w(24)), qRound(design::h(14)), qRound(design::w(16)), 0);
  _avatar->setFixedSize(qRound(design::r(48)), qRound(design::r(48)));
  static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())->setSpacing(qRound(design::w(14)));
  _name->setFont(_font(font(), 18, QFont::Bold));
  _meta->setMinimumHeight(_meta->sizeHint().height());
  const int icon = qRound(design::r(24));
  _kebab->setIcon(QIcon(_tinted(QStringLiteral(":/images/ic_more_vert.svg"), _rgb(AppColors::kWhite), icon)));
  _kebab->setIconSize(QSize(icon, icon));
  for (QAbstractButton* tab : _tabs) tab->setFixedHeight(qRound(design::h(40)));
}

void PatientDetailsRightPanelHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height is fixed, so a mismatch means the scale has changed since the last pass. Applying
  // it sets the matching height, so the resize event this causes finds nothing to do and the calls
  // do not repeat endlessly.
  if (height() != qRound(design::h(kHeight))) _applyScale();
}

void PatientDetailsRightPanelHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Runs diagonally from corner to corner. Only the rounded path is filled, so the area outside
  // the corners keeps the background behind it.
  QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
  gradient.setColorAt(0, _rgb(AppColors::kHeaderGradientStart));
  gradient.setColorAt(1, _rgb(AppColors::kHeaderGradientEnd));
  QPainterPath band;
  const double radius = design::r(12);
  band.addRoundedRect(QRectF(rect()), radius, radius);
  painter.fillPath(band, gradient);
}
