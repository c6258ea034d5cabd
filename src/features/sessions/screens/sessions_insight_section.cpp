/*
 * Shows the recorded sessions with status, timeline and search filters, a table and an export
 * button, building its widgets at the first show and not in the constructor. Control and data run
 * in a circle: filter inputs call the controller, its signals lead back to _refresh, and that
 * writes the controller's state into the widgets. The table's cells, including a chip that acts as
 * a button, are painted by a delegate that reads the page's current scale through a callback.
 * Sizes are set apart from content: _build records each label's design size, and _applyScale turns
 * those into pixels whenever the page is resized.
 */
#include "features/sessions/screens/sessions_insight_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QtMath>
#include <QTableView>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/registry.h"
#include "features/sessions/widgets/date_picker_dialog.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/assistance_header.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/rounded_fill.h"
#include "kit/widgets/screen_scale.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/sessions/session_log_table_model.h"
#include "state/sessions/sessions_insight_controller.h"

// Resources compiled into a static library must be pulled in by hand.
static void _registerSessionLogAssets() { Q_INIT_RESOURCE(session_logs); }

namespace {

constexpr QRgb kCardBorder = 0xFFE4E8E6;
constexpr QRgb kHeaderFill = 0xFFF9FAFB;
constexpr QRgb kAmber = 0xFFFFC300;
constexpr QRgb kExpandedTint = 0x32A8A8A8;  // alpha 50 of 255
constexpr QRgb kDetailTint = 0x0DFFFFFF;    // white at 5 %
constexpr QRgb kCompletedInk = 0xFF00BC35;
constexpr QRgb kInProgressInk = 0xFF024397;
constexpr QRgb kOtherInk = 0xFFB3CDA0;
// The earliest day both date pickers offer; the latest is today.
const QDate kFirstPickableDay(2020, 1, 1);

// Replaces the colour's own alpha. Adding 50 before the integer division rounds to the nearest
// step: 20 % gives 5150 / 100 = 51, and 10 % gives 2600 / 100 = 26.
QColor _withAlphaPercent(QRgb colour, int percent) {
  QColor c = QColor::fromRgba(colour);
  c.setAlpha((255 * percent + 50) / 100);
  return c;
}

// Text and background of a status badge, by the status upper-cased.
std::pair<QColor, QColor> _badgeColours(const QString& status) {
  // Upper-casing makes the match ignore case, so "Completed" and "completed" get the same colours.
  // The rest of the spelling must fit exactly: "In Progress" with a space falls through to the
  // last pair, as does an empty status.
  const QString key = status.toUpper();
  if (key == QLatin1String("COMPLETED")) return {QColor::fromRgba(kCompletedInk), _withAlphaPercent(kCompletedInk, 20)};
  if (key == QLatin1String("INPROGRESS")) return {QColor::fromRgba(kInProgressInk), _withAlphaPercent(kInProgressInk, 20)};
  return {QColor::fromRgba(kOtherInk), _withAlphaPercent(kOtherInk, 10)};
}

// Badges, the View All / Hide chip and the row tints of the session table.
class SessionRowDelegate final : public QStyledItemDelegate {
 public:
  // The scale comes as a function, not a number, because the delegate is created once while the
  // page's scale changes with its size; each paint and each click asks for the present value.
  SessionRowDelegate(std::function<double()> scale, std::function<void(const QString&)> onChip, QObject* parent)
      : QStyledItemDelegate(parent), _scale(std::move(scale)), _onChip(std::move(onChip)) {}

  // Where the chip of a Session Count cell sits.
  QRectF chipRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Painting, click testing and chipRectAt all take the chip's place from here, so what is drawn
    // and what reacts stay the same. A row without chip text gets an empty rectangle, which
    // contains no point.
    const QString chip = index.data(SessionLogTableModel::ChipRole).toString();
    if (chip.isEmpty()) return {};
    const QFontMetricsF metrics(option.font);
    const double s = _scale();
    const double countWidth = metrics.horizontalAdvance(index.data().toString());
    const double chipWidth = metrics.horizontalAdvance(chip) + 20 * s;
    const double chipHeight = metrics.height() + 6 * s;
    const double total = countWidth + 10 * s + chipWidth;
    // Count, gap and chip are centred in the cell as one group. At scale 1 with a 10 wide count, a
    // 60 wide chip text and the centre at 200: the chip is 80 wide, the total 100, the count
    // starts at 150 and the chip at 200 - 50 + 10 + 10 = 170.
    const double left = option.rect.center().x() - total / 2 + countWidth + 10 * s;
    return {left, option.rect.center().y() - chipHeight / 2, chipWidth, chipHeight};
  }

  // Draws the whole cell itself and never calls the base class, so the style adds no hover, focus
  // or selection look. Order matters: tints go down first, then the bottom line, then the content
  // over both.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool detail = index.data(SessionLogTableModel::IsDetailRole).toBool();
    if (index.data(SessionLogTableModel::IsExpandedRole).toBool()) painter->fillRect(option.rect, QColor::fromRgba(kExpandedTint));
    if (detail) painter->fillRect(option.rect, QColor::fromRgba(kDetailTint));
    // The table's own grid is off, so each cell draws its piece of the line under the row.
    painter->setPen(QColor::fromRgba(AppColors::kRowBorder));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const double s = _scale();
    const QString text = index.data().toString();
    painter->setFont(option.font);
    const QFontMetricsF metrics(option.font);
    if (index.column() == SessionLogTableModel::latestStatus) {
      // The colours follow StatusRole while the text is the cell's display value, so the wording
      // can differ from the key that _badgeColours compares.
      const auto [ink, fill] = _badgeColours(index.data(SessionLogTableModel::StatusRole).toString());
      const double w = metrics.horizontalAdvance(text) + 24 * s;
      const double h = metrics.height() + 8 * s;
      const QRectF badge(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
      painter->setPen(Qt::NoPen);
      painter->setBrush(fill);
      // A radius of half the height rounds the ends into half circles, giving a pill at any scale.
      painter->drawRoundedRect(badge, h / 2, h / 2);
      painter->setPen(ink);
      painter->drawText(badge, Qt::AlignCenter, text);
    } else if (index.column() == SessionLogTableModel::sessionCount &&
               !index.data(SessionLogTableModel::ChipRole).toString().isEmpty()) {
      const QRectF chip = chipRect(option, index);
      painter->setPen(QColor::fromRgba(AppColors::kValueText));
      // The count is right-aligned in the space that ends one gap before the chip, which is
      // exactly where chipRect reserved its width. In the example there it ends at 170 - 10 = 160.
      // Changing the gap of 10 here or in chipRect alone would pull the two apart.
      painter->drawText(QRectF(option.rect.left(), option.rect.top(), chip.left() - 10 * s - option.rect.left(),
                               option.rect.height()),
                        Qt::AlignRight | Qt::AlignVCenter, text);
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor::fromRgba(AppColors::kPrimaryButton));
      painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
      painter->setPen(QColor::fromRgba(AppColors::kWhite));
      painter->drawText(chip, Qt::AlignCenter, index.data(SessionLogTableModel::ChipRole).toString());
    } else {
      const bool left = index.column() == SessionLogTableModel::patientName;
      // Detail rows start further in (40 against 16) so that they read as nested under their
      // patient's row. The other columns are centred and just keep 4 free at each side.
      const double indent = left ? (detail ? 40 : 16) * s : 4 * s;
      const QRectF box = QRectF(option.rect).adjusted(indent, 0, -4 * s, 0);
      painter->setPen(QColor::fromRgba(detail ? AppColors::kBodyDarkGrey : AppColors::kValueText));
      // A text wider than its box ends in an ellipsis instead of running into the next column.
      const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
      painter->drawText(box, (left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, shown);
    }
    painter->restore();
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    // An item view offers mouse events to the delegate before it looks at the edit triggers, so
    // this still runs although _build turns editing off. Acting on the release, not the press,
    // makes the chip behave like a button.
    if (event->type() == QEvent::MouseButtonRelease && index.column() == SessionLogTableModel::sessionCount) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The mouse position and option.rect are both in the viewport's coordinates, so they can be
      // compared directly.
      if (chipRect(option, index).contains(mouse->position()) && _onChip) {
        // Hands over the group's key and not the row number; _build connects this to the model's
        // toggleExpanded. Returning true tells the view that the event has been used.
        _onChip(index.data(SessionLogTableModel::GroupKeyRole).toString());
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

 private:
  std::function<double()> _scale;
  std::function<void(const QString&)> _onChip;
};

// The box of a custom date: the date or "Select Date", and a calendar icon at the right.
class DateFieldButton final : public QAbstractButton {
 public:
  explicit DateFieldButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // The button is the renderer's parent, so the two are deleted together.
    _icon = new QSvgRenderer(QStringLiteral(":/session_logs/ic_calendar.svg"), this);
  }
  void setDate(const std::optional<QDate>& date) {
    // Kept apart from the text because paintEvent needs to know whether the text is a date, drawn
    // in black, or the "Select Date" prompt, drawn in the label colour.
    _hasDate = date.has_value();
    setText(date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("Select Date"));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one pixel pen is centred on its path; moving the box in by half a pixel puts the outline
    // on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor::fromRgba(underMouse() ? AppColors::kRowSelectedBorder : AppColors::kFieldOutline));
    painter.setBrush(QColor::fromRgba(AppColors::kWhite));
    painter.drawRoundedRect(box, 8, 8);
    // Half the field's height, but at most 18: a field 40 high gets 18, one 30 high gets 15.
    const double icon = qMin(18.0, height() * 0.5);
    const double pad = 12;
    painter.setPen(QColor::fromRgba(_hasDate ? AppColors::kBlack : AppColors::kFieldLabel));
    // The right margin keeps the text clear of the icon: with an 18 wide icon it is 12 + 18 + 8 =
    // 38.
    painter.drawText(box.adjusted(pad, 0, -(pad + icon + 8), 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The icon is coloured in an image of its own, since the SourceIn step below would otherwise
    // also work on the box already painted. The image is sized in device pixels to stay sharp: at
    // a ratio of 2, an 18 wide icon gets 36 pixels while drawing still counts in 18 units.
    QImage tinted(QSize(qCeil(icon), qCeil(icon)) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(devicePixelRatioF());
    tinted.fill(Qt::transparent);
    {
      QPainter iconPainter(&tinted);
      _icon->render(&iconPainter, QRectF(0, 0, icon, icon));
      // SourceIn keeps the alpha of what the SVG drew and replaces its colour, so the icon's shape
      // remains in the muted ink. The inner scope ends this painter before the image is drawn onto
      // the widget.
      iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      iconPainter.fillRect(QRectF(0, 0, icon, icon), QColor::fromRgba(AppColors::kMutedText));
    }
    painter.drawImage(QPointF(box.right() - pad - icon, box.center().y() - icon / 2), tinted);
  }
  void enterEvent(QEnterEvent* event) override {
    // The border colour depends on underMouse(), so entering and leaving must each ask for a
    // repaint.
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    update();
    QAbstractButton::leaveEvent(event);
  }

 private:
  QSvgRenderer* _icon = nullptr;
  bool _hasDate = false;
};

QLabel* _label(const QString& text, const char* key, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // With a null key the label stays without an object name, as the titles made by _labelled do.
  if (key != nullptr) label->setObjectName(QString::fromLatin1(key));
  return label;
}

void _setInk(QWidget* widget, QRgb colour) {
  // Changes two roles in a copy of the widget's palette and leaves its other colours alone. QLabel
  // draws plain text with WindowText.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  palette.setColor(QPalette::Text, QColor::fromRgba(colour));
  widget->setPalette(palette);
}

// A label over a control, the way the filter row shows each one.
QWidget* _labelled(const QString& title, QWidget* control, QList<QPair<QWidget*, std::pair<double, int>>>& fonts,
                   QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* label = _label(title, nullptr, box);
  _setInk(label, AppColors::kBodyDarkGrey);
  // The label is entered in the caller's list so that _applyScale can size it; at this point it
  // still has the default font.
  fonts.append({label, {13, QFont::Medium}});
  column->addWidget(label);
  // The control moves from the parent it was made with to the new box. Code that reaches a widget
  // through parentWidget() has to reckon with this extra level.
  control->setParent(box);
  column->addWidget(control);
  return box;
}

QWidget* _iconLine(const QString& icon, QRgb colour, QLabel* text, double iconSize, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(showLocalSvg(icon, iconSize, iconSize, QColor::fromRgba(colour)));
  // The line becomes the parent of the text passed in, so the caller must not delete it
  // separately. The stretch after it keeps icon and text together at the left.
  text->setParent(line);
  row->addWidget(text);
  row->addStretch(1);
  return line;
}

}  // namespace

SessionsInsightSection::SessionsInsightSection(SessionsExportEnvironment environment, QWidget* parent)
    : QWidget(parent), _environment(std::move(environment)) {
  // A static local is initialised once per process, so the resources are registered by the first
  // page created and not again by later ones. It has to happen before an icon under
  // ":/session_logs/" is loaded.
  static const bool assets = (_registerSessionLogAssets(), true);
  Q_UNUSED(assets)
  setObjectName(QStringLiteral("session_logs_page"));
  _r = screenResponsive(this);
}

SessionsInsightSection::~SessionsInsightSection() = default;

QString SessionsInsightSection::choiceLabel(const QString& value) {
  // Makes the shown form of a filter value: "CUSTOM DATE" is split into two words, each becomes a
  // capital plus lower case, and the result is "Custom Date". Empty words from doubled spaces are
  // skipped but still joined, so the spacing is unchanged.
  QStringList words = value.split(QLatin1Char(' '));
  for (QString& word : words) {
    if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}

QString SessionsInsightSection::dateLine(const QDateTime& start, const QDateTime& end) {
  const QString pattern = QStringLiteral("dd MMM yyyy");
  // A fixed English locale keeps the month names the same whatever the system language: 1 to 31
  // March 2024 gives "Date: 01 Mar 2024 to 31 Mar 2024".
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  return QStringLiteral("Date: ") + english.toString(start, pattern) + QStringLiteral(" to ") +
         english.toString(end, pattern);
}

void SessionsInsightSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs at every show, but _bind returns at once while a controller is held.
  _bind();
}

void SessionsInsightSection::_bind() {
  if (_controller) return;
  auto& registry = Registry::instance();
  // The dashboard registers the controller on the first visit; a page shown
  // on its own makes one the same way.
  _controller = registry.find<SessionsInsightController>();
  if (!_controller) _controller = registry.put(std::make_unique<SessionsInsightController>());
  // The widgets must exist before the connections below, which use _header, and before _refresh,
  // which does nothing until the page is built. The separate _built flag keeps a later binding
  // from building them twice.
  if (!_built) _build();
  auto* controller = _controller.data();
  // Whatever changes, the same full _refresh runs, so an input's handler just tells the controller
  // and does not update other widgets itself.
  connect(controller, &SessionsInsightController::isLoadingChanged, this, &SessionsInsightSection::_refresh);
  connect(controller, &SessionsInsightController::statusFilterChanged, this, &SessionsInsightSection::_refresh);
  connect(controller, &SessionsInsightController::timelineFilterChanged, this, &SessionsInsightSection::_refresh);
  connect(controller, &SessionsInsightController::customDatesChanged, this, &SessionsInsightSection::_refresh);
  connect(controller, &SessionsInsightController::searchQueryChanged, this, &SessionsInsightSection::_refresh);
  connect(&doctorController(), &DoctorController::allSessionsChanged, this, &SessionsInsightSection::_refresh);
  // There may be no dashboard, when the page stands on its own; the header then keeps the page
  // given to it in _build. With _header as the context object, the connection ends when the header
  // is deleted.
  if (auto* dashboard = registry.find<DashboardController>()) {
    connect(dashboard, &DashboardController::pageIndexChanged, _header,
            [this](int page) { _header->setCurrentPage(page); });
    _header->setCurrentPage(dashboard->pageIndex(), false);
  }
  // The signals report later changes only, so the present state has to be fetched once here.
  _refresh();
}

void SessionsInsightSection::_build() {
  // Set first because _applyScale, the last call of this method, returns early without it. That
  // call must stay last: it uses the combo boxes, date fields, export button and table without
  // checking them for null.
  _built = true;
  auto* page = new QVBoxLayout(this);

  // The header the settings page shows too, so that switching between them moves nothing.
  auto* dashboard = Registry::instance().find<DashboardController>();
  _header = new AssistanceHeader(QStringLiteral("Session Logs"),
                                 {DashboardController::sessionLogs, DashboardController::settings},
                                 dashboard != nullptr ? dashboard->pageIndex() : DashboardController::sessionLogs,
                                 [](int page) { DashboardController::to().changePage(page); }, this);
  page->addWidget(_header);

  // The white card with the filters and the sessions.
  auto* card = new RoundedFill(AppColors::kPanelSurface, RoundedFill::designRadius(16), this);
  card->setObjectName(QStringLiteral("sessionLogsCard"));
  page->addWidget(card, 1);
  auto* body = new QVBoxLayout(card);

  auto* filtersLine = new QHBoxLayout();
  auto* filters = _label(QStringLiteral("Filters"), "filtersTitle", card);
  _setInk(filters, AppColors::kValueText);
  // Holds the design size and weight for _applyScale. A label left out of _scaledFonts would keep
  // its default font and not follow the window's size.
  _scaledFonts.append({filters, {18, QFont::DemiBold}});
  filtersLine->addWidget(filters);
  filtersLine->addStretch(1);
  _dateLine = _label(QString(), "sessionLogsDateLine", card);
  _setInk(_dateLine, AppColors::kBodyDarkGrey);
  _scaledFonts.append({_dateLine, {14, QFont::Medium}});
  filtersLine->addWidget(_dateLine);
  body->addLayout(filtersLine);

  auto* controls = new QHBoxLayout();
  _status = new QComboBox(card);
  _status->setObjectName(QStringLiteral("statusFilter"));
  // The item shows the tidy label but carries the unchanged choice as its data; the controller
  // gets that value, and _refreshFilters finds the item by it.
  for (const QString& choice : SessionsInsightController::statusChoices()) _status->addItem(choiceLabel(choice), choice);
  // QComboBox::activated is sent for a choice by the user and not for setCurrentIndex, so
  // _refreshFilters can set the box without calling back into the controller.
  connect(_status, &QComboBox::activated, this, [this](int index) {
    if (_controller) _controller->updateStatusFilter(_status->itemData(index).toString());
  });
  _timeline = new QComboBox(card);
  _timeline->setObjectName(QStringLiteral("timelineFilter"));
  for (const QString& choice : SessionsInsightController::timelineChoices()) {
    _timeline->addItem(choiceLabel(choice), choice);
  }
  connect(_timeline, &QComboBox::activated, this, [this](int index) {
    if (_controller) _controller->updateTimelineFilter(_timeline->itemData(index).toString());
  });

  // Search: icon, field, and a clear icon while there is a query.
  auto* searchBox = new RoundedFill(AppColors::kSearchFill, RoundedFill::designRadius(10), card);
  searchBox->setObjectName(QStringLiteral("searchBox"));
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(10, 0, 6, 0);
  searchRow->addWidget(showLocalSvg(QStringLiteral("assets/images/ic_search.svg"), 16, 16,
                                    QColor::fromRgba(AppColors::kMutedText)));
  _search = new QLineEdit(searchBox);
  _search->setObjectName(QStringLiteral("searchField"));
  _search->setPlaceholderText(QStringLiteral("Search patient"));
  _search->setFrame(false);
  _search->setStyleSheet(QStringLiteral("background: transparent;"));
  searchRow->addWidget(_search, 1);
  // textEdited is sent for typing but not for setText, so copying a cleared query back into the
  // field does not start another update.
  connect(_search, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (_controller) _controller->updateSearchQuery(text);
  });
  AppButton::Params clear;
  clear.isFilled = false;
  clear.onTap = [this] {
    if (_controller) _controller->clearSearch();
    // The next keys go into the search, also after the × was reached with Tab.
    _search->setFocus(Qt::OtherFocusReason);
  };
  clear.leading = showLocalSvg(QStringLiteral("assets/images/ic_close.svg"), 14, 14, QColor::fromRgba(AppColors::kMutedText));
  clear.width = 28;
  clear.height = 28;
  clear.padding = QMarginsF(4, 4, 4, 4);
  auto* clearIcon = new AppButton(clear, searchBox);
  clearIcon->setObjectName(QStringLiteral("clearSearchIcon"));
  searchRow->addWidget(clearIcon);
  _clearSearchIcon = clearIcon;

  // A first look without a tap handler; _refreshExportButton supplies the text, colours, icon and
  // handler that fit the sessions.
  AppButton::Params exportParams;
  exportParams.text = QStringLiteral("No Data");
  _export = new AppButton(exportParams, card);
  _export->setObjectName(QStringLiteral("exportButton"));

  // The three filters share the spare width equally, while the export button, with stretch 0,
  // takes what it needs.
  controls->addWidget(_labelled(QStringLiteral("Status"), _status, _scaledFonts, card), 1);
  controls->addWidget(_labelled(QStringLiteral("Timeline"), _timeline, _scaledFonts, card), 1);
  controls->addWidget(_labelled(QStringLiteral("Search"), searchBox, _scaledFonts, card), 1);
  controls->addWidget(_labelled(QStringLiteral("Export"), _export, _scaledFonts, card), 0);
  body->addLayout(controls);

  // Only for a custom period: the two dates, then Clear Dates or the amber line.
  _customDates = new QWidget(card);
  _customDates->setObjectName(QStringLiteral("customDates"));
  auto* customColumn = new QVBoxLayout(_customDates);
  customColumn->setContentsMargins(0, 0, 0, 0);
  auto* dateRow = new QHBoxLayout();
  const auto dateField = [&](const char* key, bool isStart) {
    auto* field = new DateFieldButton(_customDates);
    field->setObjectName(QString::fromLatin1(key));
    field->setDate(std::nullopt);
    // isStart is copied into the handler because the click comes long after this helper has
    // returned.
    connect(field, &QAbstractButton::clicked, this, [this, isStart] { _openDatePicker(isStart); });
    return field;
  };
  _startField = dateField("startDateField", true);
  _endField = dateField("endDateField", false);
  dateRow->addWidget(_labelled(QStringLiteral("Start Date"), _startField, _scaledFonts, _customDates), 1);
  dateRow->addWidget(_labelled(QStringLiteral("End Date"), _endField, _scaledFonts, _customDates), 1);
  customColumn->addLayout(dateRow);

  AppButton::Params clearDates;
  clearDates.text = QStringLiteral("Clear Dates");
  clearDates.fontSize = 13;
  clearDates.fontWeight = QFont::DemiBold;
  clearDates.padding = QMarginsF(12, 6, 12, 6);
  clearDates.leading = showLocalSvg(QStringLiteral("assets/images/ic_close.svg"), 14, 14, QColor::fromRgba(AppColors::kWhite));
  clearDates.onTap = [this] {
    if (_controller) _controller->clearCustomDates();
  };
  auto* clearDatesChip = new AppButton(clearDates, _customDates);
  clearDatesChip->setObjectName(QStringLiteral("clearDatesChip"));
  // _refreshFilters shows either this button or the amber line, depending on whether both dates
  // are set.
  _clearDates = clearDatesChip;
  auto* clearRow = new QHBoxLayout();
  clearRow->addStretch(1);
  clearRow->addWidget(_clearDates);
  customColumn->addLayout(clearRow);
  auto* amberText = _label(QStringLiteral("Please select both start and end dates to view sessions"), "amberText", _customDates);
  _setInk(amberText, kAmber);
  _scaledFonts.append({amberText, {13, QFont::Medium}});
  _amberLine = _iconLine(QStringLiteral(":/session_logs/ic_warning.svg"), kAmber, amberText, 16, _customDates);
  _amberLine->setObjectName(QStringLiteral("customDateWarning"));
  customColumn->addWidget(_amberLine);
  body->addWidget(_customDates);

  // The sessions: loading, none, no match, or the table.
  _area = new QStackedWidget(card);
  // The pages must be added in the order of the Area values, because _refreshArea passes an Area
  // straight to setCurrentIndex: loading, no sessions, no matches, table.
  _area->setObjectName(QStringLiteral("sessionsArea"));
  auto* loading = new QWidget(_area);
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch(1);
  loadingColumn->addWidget(new BusySpinner(QSizeF(36, 36), 3, QColor::fromRgba(AppColors::kPrimaryButton), loading), 0,
                           Qt::AlignCenter);
  loadingColumn->addStretch(1);
  _area->addWidget(loading);

  const auto centred = [&](const QString& icon, const QList<QWidget*>& below) {
    auto* panel = new QWidget(_area);
    auto* column = new QVBoxLayout(panel);
    column->addStretch(1);
    column->addWidget(showLocalSvg(icon, 56, 56, QColor::fromRgba(AppColors::kMutedButton)), 0, Qt::AlignCenter);
    for (QWidget* widget : below) {
      // The widgets handed in were made without a parent; from here the panel owns them.
      widget->setParent(panel);
      column->addWidget(widget, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    _area->addWidget(panel);
  };
  auto* none = _label(QStringLiteral("No sessions found"), "noSessionsText", nullptr);
  _setInk(none, AppColors::kMutedText);
  _scaledFonts.append({none, {16, QFont::Medium}});
  centred(QStringLiteral(":/session_logs/ic_inbox.svg"), {none});
  auto* noPatients = _label(QStringLiteral("No patients found"), "noPatientsText", nullptr);
  _setInk(noPatients, AppColors::kValueText);
  _scaledFonts.append({noPatients, {18, QFont::DemiBold}});
  // Left empty here; _refreshArea writes the query into it whenever this page is to be shown.
  _noMatchText = _label(QString(), "noMatchText", nullptr);
  _setInk(_noMatchText, AppColors::kMutedText);
  _scaledFonts.append({_noMatchText, {14, QFont::Normal}});
  AppButton::Params clearSearch;
  clearSearch.text = QStringLiteral("Clear Search");
  clearSearch.fontSize = 14;
  clearSearch.fontWeight = QFont::DemiBold;
  clearSearch.padding = QMarginsF(18, 10, 18, 10);
  clearSearch.onTap = [this] {
    if (_controller) _controller->clearSearch();
    // With the query gone the stack can leave this page and hide the button, so the focus is
    // passed to the search field instead of being lost.
    _search->setFocus(Qt::OtherFocusReason);
  };
  auto* clearSearchButton = new AppButton(clearSearch, nullptr);
  clearSearchButton->setObjectName(QStringLiteral("clearSearchButton"));
  centred(QStringLiteral(":/session_logs/ic_search_off.svg"), {noPatients, _noMatchText, clearSearchButton});

  _model = new SessionLogTableModel(this);
  _table = new QTableView(_area);
  _table->setObjectName(QStringLiteral("sessionsTable"));
  _table->setModel(_model);
  // setItemDelegate does not take ownership, hence the table as parent. chipRectAt casts the
  // table's delegate back to SessionRowDelegate, so another delegate type here would break it.
  _table->setItemDelegate(new SessionRowDelegate([this] { return _r.scale; },
                                                 [this](const QString& key) { _model->toggleExpanded(key); }, _table));
  _table->setShowGrid(false);
  _table->setSelectionMode(QAbstractItemView::NoSelection);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->setFocusPolicy(Qt::NoFocus);
  _table->setFrameShape(QFrame::NoFrame);
  _table->verticalHeader()->hide();
  // Users cannot drag the columns; their widths come from _fitColumns alone.
  _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  _table->horizontalHeader()->setHighlightSections(false);
  // Nothing is cut off without this bar, since _fitColumns makes the widths add up to exactly the
  // viewport's width.
  _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _area->addWidget(_table);
  body->addWidget(_area, 1);
  // The columns share the table's width by their weights, whatever it becomes.
  _table->viewport()->installEventFilter(this);

  const QString fieldStyle = QStringLiteral(
      "QComboBox { background: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 8px; padding-left: 12px; color: #101828; }"
      "QComboBox::drop-down { border: none; width: 32px; }"
      "QComboBox::down-arrow { image: url(:/session_logs/ic_arrow_drop_down.svg); width: 22px; height: 22px; }");
  _status->setStyleSheet(fieldStyle);
  _timeline->setStyleSheet(fieldStyle);

  _applyScale();
}

void SessionsInsightSection::_applyScale() {
  // A resize can arrive before the first show, when there is no layout and no widget to style yet.
  if (!_built) return;
  // Stored in the member, so the row delegate's callback sees the new scale at its next paint.
  _r = screenResponsive(this);
  const double s = _r.scale;
  // Rounds a design length to whole pixels: at scale 0.8 a 52 high row becomes 41.6 and so 42.
  const auto px = [s](double x) { return qRound(x * s); };
  // The settings page's margins and gap, in the same units: the shared header stays put.
  layout()->setContentsMargins(qRound(design::w(32)), qRound(design::h(28)), qRound(design::w(32)),
                               qRound(design::h(28)));
  layout()->setSpacing(qRound(design::h(20)));
  for (const auto& [widget, style] : _scaledFonts) {
    QFont font = widget->font();
    font.setPixelSize(qRound(_r.sp(style.first)));
    font.setWeight(static_cast<QFont::Weight>(style.second));
    widget->setFont(font);
  }
  QFont control = font();
  control.setPixelSize(qRound(_r.sp(14)));
  for (QWidget* widget : {static_cast<QWidget*>(_status), static_cast<QWidget*>(_timeline),
                          static_cast<QWidget*>(_search)}) {
    widget->setFont(control);
  }
  const int controlHeight = px(40);
  _status->setFixedHeight(controlHeight);
  _timeline->setFixedHeight(controlHeight);
  // The visible box is the field's parent, so that is what gets the height of the other controls.
  _search->parentWidget()->setFixedHeight(controlHeight);
  _export->setFixedHeight(controlHeight + px(10));
  _startField->setFixedHeight(controlHeight);
  _endField->setFixedHeight(controlHeight);
  _startField->setFont(control);
  _endField->setFont(control);
  // _area was made with the card as its parent and is added to the card's layout, so this reaches
  // the card without a member for it.
  auto* card = _area->parentWidget();
  card->layout()->setContentsMargins(px(20), px(16), px(20), px(16));
  card->layout()->setSpacing(px(14));
  QFont tableFont = font();
  tableFont.setPixelSize(qRound(_r.sp(14)));
  _table->setFont(tableFont);
  const int headerPx = qRound(_r.sp(13));
  if (headerPx != _headerFontPx) {
    // Set again only when the size changes: every new sheet re-polishes the whole table.
    _headerFontPx = headerPx;
    _table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: #F9FAFB; border: none; border-bottom: 1px solid #EAECF0;"
                       " color: #4F4F4F; padding: 6px; font-weight: 600; font-size: %1px; }")
            .arg(headerPx));
  }
  // The vertical header is hidden, but its section size still decides how high the rows are.
  _table->verticalHeader()->setDefaultSectionSize(px(52));
  _table->horizontalHeader()->setFixedHeight(px(44));
  // The button's font size and padding depend on the scale too and are part of its parameters, so
  // they have to be set again.
  _refreshExportButton();
  _fitColumns();
}

void SessionsInsightSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Restyling rebuilds buttons, which must not happen inside the layout pass
  // that resized the page (a button may be in the middle of building itself).
  if (_scalePending) return;
  // Several resizes before the event loop runs again lead to one restyling, which then uses the
  // final size.
  _scalePending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so that a resize caused by the restyling can queue another
        // pass.
        _scalePending = false;
        _applyScale();
      },
      Qt::QueuedConnection);
}

bool SessionsInsightSection::eventFilter(QObject* watched, QEvent* event) {
  // Watching the viewport and not the table also catches the width lost or gained when the
  // vertical scroll bar comes or goes. The event is passed on, so the table still handles it.
  if (_table != nullptr && watched == _table->viewport() && event->type() == QEvent::Resize) _fitColumns();
  return QWidget::eventFilter(watched, event);
}

void SessionsInsightSection::_fitColumns() {
  if (_table == nullptr) return;
  const QList<double> weights = SessionLogTableModel::columnWeights();
  double total = 0;
  for (double w : weights) total += w;
  const int width = _table->viewport()->width();
  int used = 0;
  for (int c = 0; c < weights.size(); ++c) {
    // The last column takes what is left, so rounding never leaves a gap or an overhang: a width
    // of 1000 over three equal weights gives 333, 333 and 334.
    const int w = c + 1 == weights.size() ? width - used : qRound(width * weights.at(c) / total);
    _table->setColumnWidth(c, w);
    used += w;
  }
}

QRect SessionsInsightSection::chipRectAt(int row) const {
  // Needs a page that has been built, as _model and _table are made there. The result is in the
  // viewport's coordinates, and is empty for a row without a chip.
  const QModelIndex index = _model->index(row, SessionLogTableModel::sessionCount);
  const auto* delegate = static_cast<const SessionRowDelegate*>(_table->itemDelegate());
  QStyleOptionViewItem option;
  // Fills in by hand the parts of the option that chipRect reads, font and cell rectangle, with
  // the table's own values, so that the measured chip matches the painted one.
  option.initFrom(_table->viewport());
  option.font = _table->font();
  option.rect = _table->visualRect(index);
  return delegate->chipRect(option, index).toAlignedRect();
}

// -1 means not built yet; otherwise the number is the Area shown.
int SessionsInsightSection::shownArea() const { return _area != nullptr ? _area->currentIndex() : -1; }

QString SessionsInsightSection::dateLineText() const { return _dateLine != nullptr ? _dateLine->text() : QString(); }

void SessionsInsightSection::_refresh() {
  // _applyScale and signals can come at odd moments, so both the controller and the widgets are
  // required; the helpers below rely on this check for the widgets they use.
  if (!_controller || !_built) return;
  _refreshFilters();
  _refreshArea();
  _refreshExportButton();
}

void SessionsInsightSection::_refreshFilters() {
  const QString status = _controller->statusFilter();
  // A value that is not among the items gives -1 from findData, which leaves the box with no
  // selection.
  _status->setCurrentIndex(_status->findData(status));
  _timeline->setCurrentIndex(_timeline->findData(_controller->timelineFilter()));
  const DateRange range = _controller->getDateRangeForTimeline();
  _dateLine->setText(dateLine(range.startDate, range.endDate));
  // Copies a cleared or reset query into the field; typing is left alone.
  if (_search->text() != _controller->searchQuery()) _search->setText(_controller->searchQuery());
  _clearSearchIcon->setVisible(!_controller->searchQuery().isEmpty());

  const bool custom = _controller->timelineFilter() == SessionsInsightController::kCustomDate;
  _customDates->setVisible(custom);
  const auto showDate = [](QAbstractButton* field, const std::optional<QDateTime>& date) {
    // The members are plain QAbstractButton pointers because DateFieldButton is private to this
    // source file; _build stores nothing else in them, which makes the cast valid. The time of day
    // is dropped.
    static_cast<DateFieldButton*>(field)->setDate(date ? std::optional<QDate>(date->date()) : std::nullopt);
  };
  showDate(_startField, _controller->customStartDate());
  showDate(_endField, _controller->customEndDate());
  // With one date or none the amber line asks for both and Clear Dates stays hidden; with both set
  // it is the other way round.
  const bool both = _controller->customStartDate() && _controller->customEndDate();
  _clearDates->setVisible(both);
  _amberLine->setVisible(!both);
}

void SessionsInsightSection::_refreshArea() {
  const auto& all = doctorController().allSessions();
  Area area = tableArea;
  // The order of the tests is their priority: loading hides older sessions, and having no sessions
  // at all wins over a search without matches. Filters that leave no rows while no search is
  // active still lead to the table, then without rows.
  if (_controller->isLoading()) {
    area = loadingArea;
  } else if (!all || all->data.isEmpty()) {
    area = noSessionsArea;
  } else if (_controller->isSearching() && !_controller->hasSearchResults()) {
    area = noMatchesArea;
    _noMatchText->setText(QStringLiteral("No patients match \"") + _controller->searchQuery() + QLatin1Char('"'));
  }
  // The model is filled before the stack switches, so the table appears with the new rows. For the
  // other areas it keeps its former rows, which are out of sight.
  if (area == tableArea) _model->setSessions(_controller->getFilteredSessions());
  _area->setCurrentIndex(area);
}

void SessionsInsightSection::_refreshExportButton() {
  if (!_controller || _export == nullptr) return;
  // Starts from the button's present parameters, so that those not set below keep their values.
  AppButton::Params params = _export->params();
  // While loading, the count is taken as 0 and the sessions are not filtered.
  const qsizetype count = _controller->isLoading() ? 0 : _controller->getFilteredSessions().size();
  const bool enabled = !_controller->isLoading() && count > 0;
  QString tooltip;
  if (_controller->isLoading()) {
    params.text = QStringLiteral("Loading...");
    tooltip = QStringLiteral("Loading sessions...");
  } else if (enabled) {
    params.text = QStringLiteral("Export to Excel");
    tooltip = QStringLiteral("Export ") + QString::number(count) + QStringLiteral(" sessions to Excel");
  } else {
    params.text = QStringLiteral("No Data");
    tooltip = QStringLiteral("No sessions available to export");
  }
  const QRgb ink = enabled ? AppColors::kWhite : AppColors::kSubtleText;
  params.color = QColor::fromRgba(enabled ? AppColors::kPrimaryButton : AppColors::kChipFill);
  params.borderColor = params.color;
  params.textColor = QColor::fromRgba(ink);
  params.fontSize = _r.sp(14);
  params.fontWeight = QFont::DemiBold;
  params.padding = QMarginsF(16 * _r.scale, 8 * _r.scale, 16 * _r.scale, 8 * _r.scale);
  // The icon is made anew each time because its colour is given at creation and differs between
  // the enabled and the disabled look.
  params.leading = showLocalSvg(QStringLiteral(":/session_logs/ic_download.svg"), 18, 18, QColor::fromRgba(ink));
  // Without sessions the callback is empty, so a tap cannot start an export.
  params.onTap = enabled ? AppButton::Callback([this] { exportToExcel(); }) : AppButton::Callback();
  _export->setParams(std::move(params));
  _export->setToolTip(tooltip);
}

void SessionsInsightSection::_openDatePicker(bool isStart) {
  if (!_controller) return;
  const auto current = isStart ? _controller->customStartDate() : _controller->customEndDate();
  const QDate today = _today();
  auto* dialog = new DatePickerDialog(
      isStart ? QStringLiteral("Select Start Date") : QStringLiteral("Select End Date"), kFirstPickableDay, today,
      current ? current->date() : today,
      [self = QPointer<SessionsInsightSection>(this), isStart](QDate picked) {
        // The picker may answer after the page or its controller has gone; the QPointer and this
        // check then drop the date.
        if (!self || !self->_controller) return;
        const QDateTime day(picked, QTime(0, 0));
        auto* controller = self->_controller.data();
        // Each picker changes its own end of the range and passes the other back as it is, even
        // when that one is still unset, because the controller takes both together.
        if (isStart) {
          controller->updateCustomDateRange(day, controller->customEndDate());
        } else {
          controller->updateCustomDateRange(controller->customStartDate(), day);
        }
      },
      this);
  dialog->open();
}

void SessionsInsightSection::exportToExcel() {
  if (!_controller) return;
  // The export runs as a coroutine, so this method returns before it is done. It works on the
  // sessions that pass the filters at the moment of the tap. With the page as context, the
  // callback is not run once the page is deleted; a result without a path is reported as an empty
  // string.
  QCoro::connect(SessionsWorkbookExport::run(_controller->getFilteredSessions(), _environment), this,
                 [this](const std::optional<QString>& path) { emit exportFinished(path.value_or(QString())); });
}
