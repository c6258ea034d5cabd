/*
 * Builds the patient list column: a counted title, a search field, course-status chips and a
 * stacked area that shows loading, error, empty or the rows. PatientController holds the data.
 * User input goes to it as a fetch, a search, a filter change or a record reload, and its change
 * signals come back to two refresh methods, one for the counts and chips, the other for the stack
 * page. Opening a patient and changing the filter are coroutines that first wait for the guard on
 * unsaved patient details. Sizes are in design units, so a change of window scale applies fonts
 * first, then measures the chips again.
 */
#include "features/patients/widgets/build_patient_view_left_section.h"


#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "features/patients/widgets/patient_list_delegate.h"
#include "features/patients/widgets/patient_list_model.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "state/session_completion_service.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/hover_info_tooltip.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/patient_list_horizontal_shimmer.h"
#include "kit/widgets/scroll_to_top_button.h"
#include "kit/widgets/unified_retry_button_error.h"

namespace {
constexpr std::chrono::seconds kScrollToTopIdle{3};
constexpr int kScrollToTopThreshold = 10;

// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor drops: 0x80FF0000 stays
// a half-transparent red here. A colour passed in therefore needs its alpha set, since 0x00FF0000
// would paint nothing.
QColor _sectionRgb(QRgb value) { return QColor::fromRgba(value); }

QFont _sectionFont(const QWidget* widget, double designSize, QFont::Weight weight) {
  QFont font = widget->font();
  // The size is set in pixels and never drops below 8: a scaled size of 6.4 rounds to 6 and is
  // raised to 8, so text stays legible in a small window.
  font.setPixelSize(qMax(8, qRound(design::sp(designSize))));
  font.setWeight(weight);
  return font;
}

QLabel* _label(const QString& text, QRgb colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, _sectionRgb(colour));
  label->setPalette(palette);
  return label;
}

// One course-status chip: dark and filled when selected, light otherwise.
class CourseStatusToggleChip final : public QAbstractButton {
 public:
  CourseStatusToggleChip(const QString& status, QWidget* parent) : QAbstractButton(parent), _status(status) {
    setObjectName(QStringLiteral("course_status_chip_") + status);
    // Not checkable, so a click alone never changes the look. Selection comes from setSelected,
    // which _refreshCounts calls with the controller's filter; if the leave guard refuses, the
    // chip stays as it was.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QString status() const { return _status; }
  void setSelected(bool selected) {
    _selected = selected;
    // The dynamic property lets code outside this anonymous namespace read the state through
    // QObject::property, as the class itself can't be named there.
    setProperty("selected", selected);
    update();
  }
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    // The width follows the current text and font, so it must be asked for again after either
    // changes. With a 40 px text and a scaled padding of 14 px the chip is 40 + 2 * 14 = 68 px
    // wide.
    return {metrics.horizontalAdvance(text()) + qRound(design::w(14)) * 2, qRound(design::h(32))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height gives fully round ends.
    pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    painter.fillPath(pill, _sectionRgb(_selected ? AppColors::kPrimaryButton : AppColors::kChipFill));
    painter.setPen(_sectionRgb(_selected ? AppColors::kWhite : AppColors::kPrimaryButton));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  // The controller's status value, kept apart from the visible text, which also carries a count
  // and changes with it.
  QString _status;
  bool _selected = false;
};

// The list with the scroll-to-top button at its bottom right corner.
class ListWithScrollButton final : public QWidget {
 public:
  // The layout holds only the list and takes over its parenthood. The button stays outside the
  // layout so that it can float over the rows, which is why _place positions it by hand.
  ListWithScrollButton(QListView* list, QWidget* parent) : QWidget(parent), _list(list) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
  }
  void setButton(QWidget* button) {
    _button = button;
    // Raised so that the button is drawn above the list and gets the clicks in its corner.
    _button->raise();
    _place();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _place();
  }

 private:
  void _place() {
    // A resize can arrive before setButton has been called, and then there is nothing to place.
    if (_button == nullptr) return;
    _button->adjustSize();
    const int margin = qRound(16 * design::r(1));
    // Runs on every resize because the corner moves with the widget. In a box 380 wide, with a
    // button of 40 and a margin of 16, the button's x is 380 - 40 - 16 = 324.
    _button->move(width() - _button->width() - margin, height() - _button->height() - margin);
  }
  QListView* _list;
  QWidget* _button = nullptr;
};

// Waits for the leave guard, sets the panel's views, then opens the record and its sessions.
QCoro::Task<> _openPatient(QString recordId) {
  // Nothing is touched before the guard answers, so a refusal leaves the open record and the
  // panel's views as they are. The id is taken by value: it is read after this wait, when the
  // caller's string may be gone.
  const bool mayLeave = co_await confirmLeaveIfEditingPatientDetails();
  if (!mayLeave) co_return;
  auto& values = patientPanelValues();
  // These shared values are set before the reload starts, so the new record doesn't come up in a
  // view left over from the previous patient.
  values.setSelectedScheduleView(PatientPanelValues::sessionsTab);
  values.setShowPastProtocolsTableFromSchedule(false);
  values.setShowResetPopUpCalendar(false);
  co_await patientController().reloadPatientRecord(recordId);
}

// A filter chip empties the panel as opening another patient does: the same guard asks first.
QCoro::Task<> _filterByCourseStatus(QString status) {
  // The status is a by-value parameter for the same reason as the record id: the coroutine keeps
  // its own copy across the wait. On refusal the filter, and with it the selected chip, does not
  // change.
  const bool mayLeave = co_await confirmLeaveIfEditingPatientDetails();
  if (!mayLeave) co_return;
  patientController().toggleCourseStatusFilter(status);
}
}  // namespace

const QStringList& BuildPatientViewLeftSection::statusFilterInfoMessages() {
  // Built once on the first call and kept for the life of the program, so the returned reference
  // stays valid for callers.
  static const QStringList messages = {
      QStringLiteral("What makes a patient \"Active\"?\n• A protocol is currently assigned to them\n"
                     "• They've completed a session recently, or have one scheduled"),
      QStringLiteral("What makes a patient \"Inactive\"?\n• Their protocol has ended, or they've been discharged\n"
                     "• No recent sessions, and none scheduled"),
  };
  return messages;
}

BuildPatientViewLeftSection::BuildPatientViewLeftSection(QWidget* parent)
    : QWidget(parent), _hub(patientController()) {
  setObjectName(QStringLiteral("patient_list_panel"));
  // Fills the panel with the palette's Window colour, set just below. The list further down is
  // made transparent so that this surface shows behind its rows.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, _sectionRgb(AppColors::kPanelSurface));
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  _column = column;

  // Title row.
  auto* titleRow = new QHBoxLayout();
  // Created empty: _refreshCounts writes the text at the end of the constructor and after each
  // change it listens to.
  _title = _label(QString(), AppColors::kNavUnselected, this);
  _title->setObjectName(QStringLiteral("patients_count_title"));
  titleRow->addWidget(_title);
  titleRow->addStretch(1);
  // The add-patient dialog comes with its own change; until then the button shows, inert.
  _addPatient = new AppButton(_addPatientParams(), this);
  _addPatient->setObjectName(QStringLiteral("spotlight_patients_section_add_patient_button"));
  titleRow->addWidget(_addPatient);
  column->addLayout(titleRow);

  // Search box.
  auto* searchBox = new QFrame(this);
  searchBox->setObjectName(QStringLiteral("spotlight_patients_section_search_bar"));
  searchBox->setAutoFillBackground(true);
  QPalette searchPalette = searchBox->palette();
  searchPalette.setColor(QPalette::Window, _sectionRgb(AppColors::kSearchFill));
  searchBox->setPalette(searchPalette);
  _searchBox = searchBox;
  auto* searchRow = new QHBoxLayout(searchBox);
  _searchRow = searchRow;
  _searchIcon = showLocalSvg(QStringLiteral("assets/images/ic_search.svg"), design::r(18), design::r(18),
                             _sectionRgb(AppColors::kMutedText));
  searchRow->addWidget(_searchIcon);
  _search = new QLineEdit(searchBox);
  _search->setObjectName(QStringLiteral("patient_search_field"));
  _search->setPlaceholderText(QStringLiteral("Search by Patient Name or ID..."));
  _search->setFrame(false);
  QPalette fieldPalette = _search->palette();
  fieldPalette.setColor(QPalette::Base, _sectionRgb(AppColors::kSearchFill));
  _search->setPalette(fieldPalette);
  searchRow->addWidget(_search, 1);
  auto* clear = new QToolButton(searchBox);
  clear->setObjectName(QStringLiteral("patient_search_clear"));
  clear->setIcon(QIcon(QStringLiteral(":/images/ic_close.svg")));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear->setToolTip(QStringLiteral("Clear"));
  clear->setVisible(false);
  _clear = clear;
  searchRow->addWidget(clear);
  column->addWidget(searchBox);
  // textChanged also fires when code changes the text, not only on typing. That is why
  // _clearSearch blocks the field's signals while it empties it.
  connect(_search, &QLineEdit::textChanged, this, &BuildPatientViewLeftSection::_handleSearchChange);
  connect(clear, &QToolButton::clicked, this, [this] {
    _clearSearch();
    // The next keys go into the search, also after the × was reached with Tab.
    _search->setFocus(Qt::OtherFocusReason);
  });

  // Filter row.
  auto* filterRow = new QHBoxLayout();
  _filterRow = filterRow;
  auto* chips = new QWidget(this);
  chips->setObjectName(QStringLiteral("spotlight_patients_status_filter_chips"));
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  _chipRow = chipRow;
  for (const QString& status : {PatientController::kCourseStatusAll, PatientController::kCourseStatusActive,
                                PatientController::kCourseStatusInactive}) {
    auto* chip = new CourseStatusToggleChip(status, chips);
    // The status is captured by value because the loop variable refers to a temporary list that is
    // gone once the loop ends.
    connect(chip, &QAbstractButton::clicked, this, [status] { _filterByCourseStatus(status); });
    chipRow->addWidget(chip);
    _chips << chip;
  }
  filterRow->addWidget(chips);
  filterRow->addStretch(1);
  _filterIcon = showLocalSvg(QStringLiteral("assets/images/ic_info_outline.svg"), design::r(18), design::r(18),
                             _sectionRgb(AppColors::kInfoIcon));
  _filterInfo = new HoverInfoTooltip({.id = QStringLiteral("patientStatusFilterInfo"),
                                      .messages = statusFilterInfoMessages(),
                                      .icon = _filterIcon,
                                      .autoShowLimit = 0,
                                      .autoShowDuration = std::chrono::seconds(3)},
                                     this);
  _filterInfo->setObjectName(QStringLiteral("patientStatusFilterInfo"));
  filterRow->addWidget(_filterInfo);
  column->addLayout(filterRow);

  // List area.
  _listArea = new QStackedWidget(this);
  _listArea->setObjectName(QStringLiteral("spotlight_patient_list_panel"));
  // The order in which pages are added here is a contract: _refreshListState casts ListState to a
  // stack index, so loading, error, empty and list must be added in the order of the enum's
  // values. A page inserted in between would make the later states show the wrong one.
  _listArea->addWidget(new PatientListHorizontalShimmer(_listArea));

  auto* error = new QWidget(_listArea);
  error->setObjectName(QStringLiteral("patient_list_error"));
  auto* errorColumn = new QVBoxLayout(error);
  errorColumn->addStretch(1);
  errorColumn->addWidget(showLocalSvg(QStringLiteral("assets/images/ic_error_outline.svg"), design::r(48),
                                      design::r(48), _sectionRgb(AppColors::kError)),
                         0, Qt::AlignHCenter);
  auto* oops = _label(QStringLiteral("Oops! Something went wrong"), AppColors::kNavUnselected, error);
  oops->setFont(_sectionFont(this, 16, QFont::Bold));
  errorColumn->addWidget(oops, 0, Qt::AlignHCenter);
  _errorMessage = _label(QString(), AppColors::kMutedText, error);
  _errorMessage->setObjectName(QStringLiteral("patient_list_error_message"));
  _errorMessage->setWordWrap(true);
  _errorMessage->setAlignment(Qt::AlignCenter);
  _errorMessage->setFont(_sectionFont(this, 13, QFont::Normal));
  errorColumn->addWidget(_errorMessage);
  _retry = new UnifiedRetryButtonError(
      {.onRetry = [this] {
        _hub.retryFetchPatients();
      }},
      error);
  _retry->setObjectName(QStringLiteral("patient_list_retry"));
  errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
  errorColumn->addStretch(1);
  _listArea->addWidget(error);

  auto* empty = new QWidget(_listArea);
  empty->setObjectName(QStringLiteral("patient_list_empty"));
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(showLocalSvg(QStringLiteral("assets/images/ic_people.svg"), design::r(48), design::r(48),
                                      _sectionRgb(AppColors::kMutedText)),
                         0, Qt::AlignHCenter);
  auto* none = _label(QStringLiteral("No Patients Found"), AppColors::kMutedText, empty);
  none->setFont(_sectionFont(this, 15, QFont::DemiBold));
  emptyColumn->addWidget(none, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  _listArea->addWidget(empty);

  _model = new PatientListModel(_hub, this);
  _list = new QListView();
  _list->setObjectName(QStringLiteral("patient_list_view"));
  _list->setModel(_model);
  // A view does not take ownership of its delegate, so the delegate is given the list as its
  // parent and is deleted with it.
  _list->setItemDelegate(new PatientListDelegate(_list));
  // Rows are all one height: the view lays out thousands without measuring each.
  _list->setUniformItemSizes(true);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows are never selected, but the view still emits clicked, and that signal is what opens a
  // patient. Without focus on the list, a click on a row also leaves the keyboard in the search
  // field.
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setFocusPolicy(Qt::NoFocus);
  _list->setFrameShape(QFrame::NoFrame);
  // Lets the view receive mouse moves with no button held, which hover effects on rows depend on.
  _list->setMouseTracking(true);
  _list->viewport()->setAutoFillBackground(false);
  _list->setAttribute(Qt::WA_TranslucentBackground);
  _list->setCursor(Qt::PointingHandCursor);
  auto* listBox = new ListWithScrollButton(_list, _listArea);
  // The button needs the box as its parent, so the box is made first and is handed the button
  // afterwards through setButton.
  _scrollToTop = new ScrollToTopButton(
      {.controller = _list, .threshold = kScrollToTopThreshold, .hideAfter = kScrollToTopIdle}, listBox);
  _scrollToTop->setObjectName(QStringLiteral("patient_list_scroll_to_top"));
  listBox->setButton(_scrollToTop);
  _listArea->addWidget(listBox);
  column->addWidget(_listArea, 1);
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row()); });

  connect(&_hub, &PatientController::allPatientDataChanged, this, &BuildPatientViewLeftSection::_refreshCounts);
  connect(&_hub, &PatientController::courseStatusFilterChanged, this, &BuildPatientViewLeftSection::_refreshCounts);
  connect(&_hub, &PatientController::hasPatientListErrorChanged, this, &BuildPatientViewLeftSection::_refreshCounts);
  // Each of these signals can change the answer of listState or the error text, so they share one
  // slot that works out the page afresh. A signal for a new input to listState belongs in this
  // list too.
  for (auto changed : {&PatientController::isPatientListLoadingChanged, &PatientController::hasPatientListErrorChanged,
                       &PatientController::patientListErrorMessageChanged, &PatientController::listPatientDataChanged,
                       &PatientController::courseStatusFilterChanged}) {
    connect(&_hub, changed, this, &BuildPatientViewLeftSection::_refreshListState);
  }
  if (auto* completion = Registry::instance().find<SessionCompletionService>()) {
    // The service is optional, so the connection is made only if it is registered. The panel
    // repaints when the dialogue opens, not when it closes.
    connect(completion, &SessionCompletionService::isDialogueOpenChanged, this, [this, completion] {
      if (completion->isDialogueOpen()) update();
    });
  }
  // The order matters: _applyScale sets the chip fonts, and _refreshCounts then fixes each chip's
  // size from its font and text. The two refreshes are called directly because the signals report
  // only later changes.
  _applyScale();
  _refreshCounts();
  _refreshListState();
}

BuildPatientViewLeftSection::~BuildPatientViewLeftSection() {
  // Only the open patient's own dialog goes with the list.
  auto* completion = Registry::instance().find<SessionCompletionService>();
  // With no patient selected there is no dialogue to close. The controller is read here through a
  // reference, so it must outlive this widget.
  const auto& patient = _hub.selectedPatient();
  if (completion != nullptr && patient) completion->closeDialogueOf(patient->data.id);
}

// The scaled sizes are fixed numbers once they are in the params, so resizeEvent builds a new set,
// with a new icon, after each scale change. The tap callback holds a QPointer and does nothing if
// the panel is already gone.
AppButton::Params BuildPatientViewLeftSection::_addPatientParams() {
  AppButton::Params params{.text = QStringLiteral("Add Patient"),
                           .padding = QMarginsF(design::w(14), design::h(8), design::w(14), design::h(8)),
                           .fontSize = design::sp(14),
                           .fontWeight = QFont::DemiBold,
                           .radius = design::r(8),
                           .leading = showLocalSvg(QStringLiteral("assets/images/ic_add.svg"), design::r(16),
                                                   design::r(16), _sectionRgb(AppColors::kWhite))};
  params.onTap = [self = QPointer<BuildPatientViewLeftSection>(this)] {
    if (self) NewAddPatientDialog::show(self);
  };
  return params;
}

void BuildPatientViewLeftSection::_applyScale() {
  // Remembers the scale these sizes were made for; resizeEvent compares against it to skip resizes
  // that leave the scale alone.
  _appliedScale = QSizeF(DesignScale::scaleWidth(), DesignScale::scaleHeight());
  _column->setContentsMargins(qRound(design::w(20)), qRound(design::h(24)), qRound(design::w(20)), 0);
  _column->setSpacing(qRound(design::h(14)));
  _searchBox->setFixedHeight(qRound(design::h(44)));
  _searchRow->setContentsMargins(qRound(design::w(12)), 0, qRound(design::w(8)), 0);
  _searchRow->setSpacing(qRound(design::w(8)));
  _chipRow->setSpacing(qRound(design::w(8)));
  _filterRow->setSpacing(qRound(design::w(8)));
  const int icon = qRound(design::r(18));
  for (QWidget* each : {_searchIcon, _filterIcon}) each->setFixedSize(icon, icon);
  _title->setFont(_sectionFont(this, 20, QFont::Bold));
  _search->setFont(_sectionFont(this, 14, QFont::Normal));
  for (QAbstractButton* chip : _chips) chip->setFont(_sectionFont(this, 13, QFont::DemiBold));
}

void BuildPatientViewLeftSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panel is laid out in design units: a window that changed size rescales it.
  if (_appliedScale == QSizeF(DesignScale::scaleWidth(), DesignScale::scaleHeight())) return;
  // Fonts and margins come first, then the button, and the counts last, because chips keep a fixed
  // size that is out of date as soon as their font changes.
  _applyScale();
  _addPatient->setParams(_addPatientParams());
  _refreshCounts();
  // Rows all share one size, which the view keeps until it lays its items out again.
  _list->doItemsLayout();
}

QAbstractButton* BuildPatientViewLeftSection::chip(const QString& status) const {
  for (QAbstractButton* chip : _chips) {
    // The cast holds because the constructor puts nothing but CourseStatusToggleChip objects into
    // _chips. An unknown status gives nullptr, so callers must check.
    if (static_cast<CourseStatusToggleChip*>(chip)->status() == status) return chip;
  }
  return nullptr;
}

void BuildPatientViewLeftSection::_refreshCounts() {
  // Counts come from the full patient data, not from the rows of the list model. A row with
  // neither status counts only towards the total: 10 rows with 6 active and 3 inactive give "All
  // (10)", "Active (6)" and "Inactive (3)".
  const QList<ShortPatientData>& all = _hub.allPatientData();
  int active = 0;
  int inactive = 0;
  for (const ShortPatientData& row : all) {
    if (row.courseStatus == PatientController::kCourseStatusActive) ++active;
    if (row.courseStatus == PatientController::kCourseStatusInactive) ++inactive;
  }
  // Over a list that failed to load, the last list's numbers would read as loaded: the labels go without them.
  const bool known = !_hub.hasPatientListError();
  const auto counted = [known](const QString& label, qsizetype count) {
    return known ? QStringLiteral("%1 (%2)").arg(label).arg(count) : label;
  };
  _title->setText(counted(QStringLiteral("Patients"), all.size()));
  for (QAbstractButton* button : _chips) {
    auto* chip = static_cast<CourseStatusToggleChip*>(button);
    const QString status = chip->status();
    if (status == PatientController::kCourseStatusAll) chip->setText(counted(QStringLiteral("All"), all.size()));
    if (status == PatientController::kCourseStatusActive) chip->setText(counted(QStringLiteral("Active"), active));
    if (status == PatientController::kCourseStatusInactive) chip->setText(counted(QStringLiteral("Inactive"), inactive));
    chip->setSelected(status == _hub.courseStatusFilter());
    // Must follow setText, since the hint measures the new text; going from "Active (9)" to
    // "Active (10)" needs a wider chip.
    chip->setFixedSize(chip->sizeHint());
  }
}

BuildPatientViewLeftSection::ListState BuildPatientViewLeftSection::listState() const {
  // The first match wins. Loading comes before the error, so a retry shows the shimmer even if the
  // error flag is still set, and both come before the row count, so "No Patients Found" appears
  // only when a load has neither failed nor is still running.
  if (_hub.isPatientListLoading()) return ListState::loading;
  if (_hub.hasPatientListError()) return ListState::error;
  if (_model->rowCount() == 0) return ListState::empty;
  return ListState::list;
}

void BuildPatientViewLeftSection::_refreshListState() {
  // Set in every state, not just on error, so the hidden error page already has its text when it
  // is shown.
  _errorMessage->setText(_hub.patientListErrorMessage());
  _listArea->setCurrentIndex(static_cast<int>(listState()));
}

void BuildPatientViewLeftSection::_handleSearchChange(const QString& text) {
  _hasSearchText = !text.isEmpty();
  _clear->setVisible(_hasSearchText);
  // Every change asks, once the next frame is out: no debounce, no minimum length.
  QTimer::singleShot(0, this, [this, text] {
    // The text is captured by value, so each change sends its own request: typing "an" searches
    // for "a" and then "an". An emptied field loads the list again instead of searching for
    // nothing. With this as the timer's context, a pending call is dropped if the panel is
    // destroyed.
    if (text.isEmpty()) {
      _hub.fetchPatient();
    } else {
      _hub.searchPatient(text);
    }
  });
}

void BuildPatientViewLeftSection::_clearSearch() {
  // Emptying the field alone would load the list too; one load is enough.
  const QSignalBlocker quiet(_search);
  _search->clear();
  // With the signals blocked, _handleSearchChange does not run, so its work on the flag and the
  // clear button is repeated here, followed by the single load.
  _hasSearchText = false;
  _clear->setVisible(false);
  _hub.fetchPatient();
}

void BuildPatientViewLeftSection::tapRow(int row) {
  // An invalid index has row -1, and the model may have shrunk since the row was shown. With 5
  // rows, 0 to 4 pass while -1 and 5 are ignored.
  if (row < 0 || row >= _model->rowCount()) return;
  _openPatient(_model->rowAt(row).id);
}
