/*
 * Builds the getting-started page and drives its search. The constructor lays out a banner with
 * the search field above a stack of three pages: section cards, results and a no-match message.
 * _sections() supplies the titles, labels and click actions for both the cards and the search
 * index. Typing restarts a timer; when it fires, the trimmed lower-case text becomes _query and
 * _rebuild() picks the page to show. A click on a row or result runs its stored action, which
 * starts a guide, opens a page or dialog, or shows a notice.
 */
#include "features/how_to/screens/how_to_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSvgWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/build_settings.h"
#include "core/utils/design_scale.h"
#include "core/utils/link_opener.h"
#include "core/utils/owned_delay.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/spotlight_walkthrough/walkthroughs/case1_new_doctor_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_action_guides.h"
#include "features/spotlight_walkthrough/walkthroughs/protocol_guides.h"
#include "features/spotlight_walkthrough/walkthroughs/resources_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"
#include "features/spotlight_walkthrough/widgets/guide_snack.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "kit/widgets/local_assets.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/spotlight_controller.h"

namespace {
const QString kFamily = QStringLiteral("PlusJakartaSans");

// Makes a wrapping label whose font is set inside the follow callback, so its pixel size is worked
// out again from the design size when the scale changes. The colour goes into a style sheet, so a
// hex value and a name such as "white" both work. An empty name leaves the object name unset.
QLabel* text(const QString& value, double size, QFont::Weight weight, const char* color, QWidget* parent,
             const QString& name = {}) {
  auto* label = new QLabel(value, parent);
  design::follow(label, [label, size, weight] {
    QFont font(kFamily);
    // QFont refuses a pixel size of zero or less, so a very small window still gets 1.
    font.setPixelSize(qMax(1, qRound(design::sp(size))));
    font.setWeight(weight);
    label->setFont(font);
  });
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(QString::fromLatin1(color)));
  label->setWordWrap(true);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

// The page's own colour shows through: a scroll area paints the window grey.
void seeThrough(QScrollArea* scroll) {
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  // The viewport is a widget of its own with its own fill, so the style rule on the scroll area
  // alone would leave it grey.
  scroll->viewport()->setAutoFillBackground(false);
}

// Switches to the patients page first, then waits for the settle delay before the walkthrough
// starts there. If the wait gives false the coroutine ends: the page has changed but no guide
// appears.
QCoro::Task<> addPatientGuide() {
  DashboardController::to().changePage(DashboardController::patients);
  OwnedDelay settle(&SpotlightController::to(), SpotlightController::settleDelay);
  if (!co_await settle) co_return;
  co_await Case1NewDoctorWalkthrough::startAddPatientGuide();
}

// A clickable row or card: the whole area runs the item.
class ItemButton final : public QPushButton {
 public:
  ItemButton(const QString& name, QWidget* parent) : QPushButton(parent) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
  }
  // As tall as what it holds: a label that wraps in a narrow window takes its
  // second line with it instead of being cut at top and bottom.
  QSize sizeHint() const override { return layout() != nullptr ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
  // The button carries no text or icon of its own, so the QPushButton hints would ignore the
  // labels inside. They are the fallback just for the time before the caller has installed a
  // layout on the button.
  QSize minimumSizeHint() const override {
    return layout() != nullptr ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
  }
  // A parent layout asks this first and uses heightForWidth() when the answer is true. Without it
  // a row whose label wraps would be given a height that ignores its width.
  bool hasHeightForWidth() const override { return layout() != nullptr && layout()->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    return layout() != nullptr ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
  }
};
}  // namespace

HowToPanel::HowToPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("how_to_panel"));
  OnboardingCarouselView::ensureAssets();
  // A QWidget subclass does not paint a style sheet background by itself; this attribute makes it
  // do so. The banner, the search box and the section cards need it for the same reason.
  setAttribute(Qt::WA_StyledBackground);
  // The dashboard renames its pages, so the look follows the class.
  setStyleSheet(QStringLiteral("HowToPanel{background:#F4F7F8;}"));
  auto* column = new QVBoxLayout(this);
  design::follow(column, [column] {
    column->setContentsMargins(qRound(design::w(30)), qRound(design::h(24)), qRound(design::w(30)),
                               qRound(design::h(24)));
    column->setSpacing(qRound(design::h(24)));
  });

  // Banner: pill, headline, search field.
  auto* banner = new QWidget(this);
  banner->setObjectName(QStringLiteral("how_to_banner"));
  banner->setAttribute(Qt::WA_StyledBackground);
  auto* bannerRow = new QHBoxLayout(banner);
  auto* heading = new QVBoxLayout();
  design::follow(banner, [banner, bannerRow, heading] {
    banner->setStyleSheet(
        QStringLiteral("#how_to_banner{background:#18292E;border-radius:%1px;}").arg(qRound(design::r(16))));
    bannerRow->setContentsMargins(qRound(design::w(32)), qRound(design::h(28)), qRound(design::w(32)),
                                  qRound(design::h(28)));
    heading->setSpacing(qRound(design::h(10)));
  });
  auto* pill = text(QStringLiteral("GETTING STARTED"), 12, QFont::DemiBold, "#18292E", banner,
                    QStringLiteral("how_to_pill"));
  // text() turns wrapping on; the pill has to stay on one line, and a wrapping label could also be
  // given a narrower width than its words.
  pill->setWordWrap(false);
  design::follow(pill, [pill] {
    // This replaces the whole sheet that text() set, so the text colour has to be given again
    // here.
    pill->setStyleSheet(QStringLiteral("color:#18292E;background:#CFE6FB;border-radius:%1px;padding:%2px %3px;")
                            .arg(qRound(design::r(12)))
                            .arg(qRound(design::h(4)))
                            .arg(qRound(design::w(12))));
  });
  // Maximum stops the pill at the width of its words, so the blue background does not run across
  // the whole banner.
  pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  heading->addWidget(pill, 0, Qt::AlignLeft);
  heading->addWidget(text(QStringLiteral("Everything you need to know!"), 30, QFont::Bold, "white", banner,
                          QStringLiteral("how_to_headline")));
  bannerRow->addLayout(heading, 1);

  auto* searchBox = new QWidget(banner);
  searchBox->setObjectName(QStringLiteral("how_to_search_box"));
  searchBox->setAttribute(Qt::WA_StyledBackground);
  auto* searchRow = new QHBoxLayout(searchBox);
  design::follow(searchBox, [searchBox, searchRow] {
    searchBox->setStyleSheet(
        QStringLiteral("#how_to_search_box{background:white;border-radius:%1px;}").arg(qRound(design::r(12))));
    // The search box keeps a fixed width of 420 design units while the heading, added with stretch
    // 1, takes what is left of the banner.
    searchBox->setFixedWidth(qRound(design::w(420)));
    searchRow->setContentsMargins(qRound(design::w(14)), qRound(design::h(6)), qRound(design::w(8)),
                                  qRound(design::h(6)));
  });
  // The same magnifier as the other search fields: the theme font has no such
  // glyph, and the fallback drew one a few pixels high.
  auto* glass = showLocalSvg(QStringLiteral("assets/images/ic_search.svg"), design::r(18), design::r(18),
                             QColor(0x6B, 0x7B, 0x80));
  glass->setParent(searchBox);
  glass->setObjectName(QStringLiteral("how_to_search_icon"));
  // The picture was made at the scale in force during construction; this keeps the widget's size
  // in step with the window afterwards.
  design::follow(glass, [glass] { glass->setFixedSize(qRound(design::r(18)), qRound(design::r(18))); });
  searchRow->addWidget(glass);
  _search = new QLineEdit(searchBox);
  _search->setObjectName(QStringLiteral("how_to_search"));
  _search->setPlaceholderText(QStringLiteral("Search how to..."));
  _search->setFrame(false);
  design::follow(_search, [search = _search] {
    QFont fieldFont(kFamily);
    fieldFont.setPixelSize(qMax(1, qRound(design::sp(15))));
    search->setFont(fieldFont);
    search->setMinimumHeight(qRound(design::h(36)));
  });
  searchRow->addWidget(_search, 1);
  _clear = new QToolButton(searchBox);
  _clear->setObjectName(QStringLiteral("how_to_search_clear"));
  _clear->setText(QStringLiteral("\u00D7"));
  _clear->setCursor(Qt::PointingHandCursor);
  _clear->setAutoRaise(true);
  _clear->hide();
  searchRow->addWidget(_clear);
  bannerRow->addWidget(searchBox, 0, Qt::AlignVCenter);
  column->addWidget(banner);

  // The order in which pages are added is fixed: 0 is the sections, 1 the results, 2 the no-match
  // page. _rebuild() switches to the last two by number, so a page put in between would make it
  // show the wrong one.
  _body = new QStackedWidget(this);
  _body->setObjectName(QStringLiteral("how_to_body"));
  column->addWidget(_body, 1);

  // Sections, side by side.
  _sectionsRow = new QWidget(_body);
  _sectionsRow->setObjectName(QStringLiteral("how_to_sections"));
  auto* sectionsLayout = new QHBoxLayout(_sectionsRow);
  sectionsLayout->setContentsMargins(0, 0, 0, 0);
  design::follow(sectionsLayout, [sectionsLayout] { sectionsLayout->setSpacing(qRound(design::w(16))); });
  // Counts items across the sections, so each card starts where the previous one ended. The first
  // five sections have two items each and the cards start at 0, 2, 4, 6, 8 and 10; the last card's
  // four rows are then how_to_item_10 to how_to_item_13. Adding an item shifts the object names
  // after it.
  int index = 0;
  for (const Section& section : _sections()) {
    // Stretch 1 gives the cards equal shares of the width, and the top alignment lets each keep
    // its own height instead of growing to the tallest.
    sectionsLayout->addWidget(_sectionCard(section, index), 1, Qt::AlignTop);
    index += static_cast<int>(section.items.size());
  }
  _body->addWidget(_sectionsRow);

  // Results.
  auto* resultsScroll = new QScrollArea(_body);
  resultsScroll->setObjectName(QStringLiteral("how_to_results"));
  resultsScroll->setWidgetResizable(true);
  resultsScroll->setFrameShape(QFrame::NoFrame);
  seeThrough(resultsScroll);
  _resultsHost = new QWidget();
  // QScrollArea::setWidget() turns on the background fill of the widget it is given, so clearing
  // the viewport is not enough. The rule has no selector and therefore reaches the children too,
  // which is why the result cards name their own background.
  _resultsHost->setStyleSheet(QStringLiteral("background:transparent;"));
  auto* resultsColumn = new QVBoxLayout(_resultsHost);
  resultsColumn->setContentsMargins(0, 0, 0, 0);
  design::follow(resultsColumn, [resultsColumn] { resultsColumn->setSpacing(qRound(design::h(16))); });
  // Left empty here; _rebuild() writes the number of matches into it before the results page is
  // shown.
  _resultsHeading = text({}, 18, QFont::DemiBold, "#18292E", _resultsHost, QStringLiteral("how_to_results_heading"));
  resultsColumn->addWidget(_resultsHeading);
  _resultsGrid = new QGridLayout();
  design::follow(_resultsGrid, [grid = _resultsGrid] { grid->setSpacing(qRound(design::w(16))); });
  resultsColumn->addLayout(_resultsGrid);
  // Takes the spare height, so a single row of results stays at the top instead of being spread
  // over the page.
  resultsColumn->addStretch(1);
  resultsScroll->setWidget(_resultsHost);
  _body->addWidget(resultsScroll);

  // No result.
  auto* noResultScroll = new QScrollArea(_body);
  noResultScroll->setObjectName(QStringLiteral("how_to_no_result"));
  noResultScroll->setWidgetResizable(true);
  noResultScroll->setFrameShape(QFrame::NoFrame);
  seeThrough(noResultScroll);
  auto* noResult = new QWidget();
  noResult->setStyleSheet(QStringLiteral("background:transparent;"));
  auto* noResultColumn = new QVBoxLayout(noResult);
  noResultColumn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The spacer is created by hand because its height follows the scale: addSpacing() would not
  // hand back the item that changeSize() needs.
  auto* noResultTop = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  noResultColumn->addItem(noResultTop);
  design::follow(noResultColumn, [noResultColumn, noResultTop] {
    noResultColumn->setSpacing(qRound(design::h(12)));
    noResultTop->changeSize(0, qRound(design::h(60)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout caches its geometry and does not notice changeSize() on a spacer it already holds.
    // Without this call the old gap would stay until something else caused a new layout.
    noResultColumn->invalidate();
  });
  // The picture the session search shows for no match: the theme font has no such glyph.
  auto* icon = showLocalSvg(QStringLiteral("assets/session_logs/ic_search_off.svg"), design::r(48), design::r(48),
                            QColor(0x9A, 0xA7, 0xAB));
  icon->setParent(noResult);
  icon->setObjectName(QStringLiteral("how_to_no_result_icon"));
  design::follow(icon, [icon] { icon->setFixedSize(qRound(design::r(48)), qRound(design::r(48))); });
  noResultColumn->addWidget(icon, 0, Qt::AlignHCenter);
  _noResultTitle = text({}, 20, QFont::DemiBold, "#18292E", noResult, QStringLiteral("how_to_no_result_title"));
  _noResultTitle->setAlignment(Qt::AlignHCenter);
  noResultColumn->addWidget(_noResultTitle);
  auto* line = text(QStringLiteral("We couldn't find a guide matching that search. Raise an issue if you're finding "
                                   "any difficulty with this."),
                    14, QFont::Normal, "#5B6B70", noResult);
  line->setAlignment(Qt::AlignHCenter);
  design::follow(line, [line] { line->setMaximumWidth(qRound(design::w(520))); });
  noResultColumn->addWidget(line, 0, Qt::AlignHCenter);
  auto* raise = new QPushButton(QStringLiteral("Raise an Issue"), noResult);
  raise->setObjectName(QStringLiteral("how_to_raise_issue"));
  raise->setCursor(Qt::PointingHandCursor);
  design::follow(raise, [raise] {
    raise->setStyleSheet(QStringLiteral("QPushButton{background:#18292E;color:white;border:none;border-radius:%1px;"
                                        "padding:%2px %3px;font-family:PlusJakartaSans;font-size:%4px;font-weight:600;}")
                             .arg(qRound(design::r(20)))
                             .arg(qRound(design::h(10)))
                             .arg(qRound(design::w(24)))
                             .arg(qMax(1, qRound(design::sp(14)))));
  });
  noResultColumn->addWidget(raise, 0, Qt::AlignHCenter);
  noResultScroll->setWidget(noResult);
  _body->addWidget(noResultScroll);

  _debounce = new QTimer(this);
  // Single shot, and started again by each change of the text: the search runs once after a pause
  // in typing, not once per key.
  _debounce->setSingleShot(true);
  connect(_debounce, &QTimer::timeout, this, [this] {
    // The lower case matters, since _matchesFor() lowers the labels but not the query. Text made
    // of spaces alone trims to an empty query and brings the sections back.
    _query = _search->text().trimmed().toLower();
    _rebuild();
  });
  connect(_search, &QLineEdit::textChanged, this, &HowToPanel::_onSearchChanged);
  connect(_clear, &QToolButton::clicked, this, [this] {
    _clearSearch();
    // The next keys go into the search, also after the × was reached with Tab.
    _search->setFocus(Qt::OtherFocusReason);
  });
  connect(raise, &QPushButton::clicked, this, [this] { openRaiseAnIssueDialog(this); });
  // The query is still empty, so this first call shows the sections page.
  _rebuild();
}

// The way every guide on this page is started. The introduction gives way before the guide is
// requested, and the hold is checked in between just to tell the doctor about the wait.
void HowToPanel::_runGuide(const std::function<QCoro::Task<>()>& start) {
  // Asked for while the introduction waits for a patient, the guide would come back with it, one over the other.
  HomeWalkthrough::giveWayToAGuide();
  SpotlightController& spotlight = SpotlightController::to();
  // Neither the guide's page switch nor its layer may come between the
  // doctor and a patient in trouble: the guide waits, and says so.
  if (spotlight.isHeld()) GuideSnack::show(kGuidePausedTitle, QStringLiteral("The guide starts once that is done."), window());
  // Requested in both cases: the notice above does not replace the request, it explains why
  // nothing starts yet.
  spotlight.requestGuide(start);
}

// Builds the whole list anew on each call: once for the cards in the constructor and again for
// each search that has a query. The actions capture the panel, so they may run only while it
// exists. The order here sets the order of the cards, of the search results and of the item
// numbers.
QList<HowToPanel::Section> HowToPanel::_sections() {
  // The inner function keeps its own copy of the label, because the reference parameter is gone by
  // the time of the click. window() is also asked at the click, when the panel sits in its final
  // window.
  const auto comingSoon = [this](const QString& label) {
    return [this, label] {
      GuideSnack::show(QStringLiteral("Coming soon"),
                       QStringLiteral("\"%1\" walkthrough is on its way.").arg(label), window());
    };
  };
  // Turns a guide's start function into a click action. Nothing of the guide runs while the list
  // is being built; the start function is kept by value until the click.
  const auto guide = [this](std::function<QCoro::Task<>()> start) {
    return [this, start] { _runGuide(start); };
  };
  // Takes the function that gives the address, not the address itself, so it is read at the moment
  // of the click. The click handler cannot await the launch, so the task is handed to
  // runDetached().
  const auto open = [](QString (*address)(), const QString& name) {
    return [address, name] { HomeActions::runDetached(launchURL(address(), name)); };
  };
  return {
      {QStringLiteral("Patient Creation"),
       QStringLiteral("Add new patients to your dashboard and keep their information accurate and up to date."),
       {{QStringLiteral("How to add a new patient"), guide([] { return addPatientGuide(); })},
        {QStringLiteral("How to edit an existing patient's details"),
         guide([] { return PatientActionGuides::startEditPatientDetailsGuide(); })}}},
      {QStringLiteral("Patient Reports"),
       QStringLiteral("Generate shareable reports to track a patient's progress over a single visit or across "
                      "multiple sessions."),
       {{QStringLiteral("How to generate a single-session report"),
         comingSoon(QStringLiteral("How to generate a single-session report"))},
        {QStringLiteral("How to generate a multi-session report"),
         guide([] { return TreatmentReportsWalkthrough::startTreatmentReportsGuide(); })}}},
      {QStringLiteral("Session Management"),
       QStringLiteral("Schedule, add, and manage patient sessions without the back-and-forth."),
       {{QStringLiteral("How to schedule a session"),
         guide([] { return PatientActionGuides::startScheduleSessionGuide(); })},
        {QStringLiteral("How to reschedule a session"),
         guide([] { return PatientActionGuides::startRescheduleSessionGuide(); })}}},
      {QStringLiteral("Protocol Management"),
       QStringLiteral("Create and manage personalized treatment protocols tailored to each patient's needs."),
       {{QStringLiteral("How to add a treatment protocol for a patient"),
         guide([] { return ProtocolGuides::startAddProtocolGuide(); })},
        {QStringLiteral("How to delete or reset a patient's protocol"),
         guide([] { return ProtocolGuides::startResetProtocolGuide(); })}}},
      {QStringLiteral("Resources"), QStringLiteral("Find and download helpful resources to support your patients' care."),
       {{QStringLiteral("Where can I find resources?"),
         guide([] { return ResourcesWalkthrough::startResourcesLocationGuide(); })},
        {QStringLiteral("How to download available resources"),
         guide([] { return ResourcesWalkthrough::startDownloadResourcesGuide(); })}}},
      {QStringLiteral("Support"),
       QStringLiteral("Get help when you need it, and keep your Ovra apps running on the latest version."),
       {{QStringLiteral("How to raise a support ticket"), [this] { openRaiseAnIssueDialog(this); }},
        {QStringLiteral("Where to find the latest app downloads"),
         open(&BuildSettings::downloadsUrl, QStringLiteral("Downloads"))},
        {QStringLiteral("Terms and Conditions"), open(&BuildSettings::termsUrl, QStringLiteral("Terms and Conditions"))},
        {QStringLiteral("Privacy Policy"), open(&BuildSettings::privacyUrl, QStringLiteral("Privacy Policy"))}}},
  };
}

// Flattens the sections into one list in page order. Each entry holds a copy of the item with its
// action and the section's title, so a result card can be built and run without the section.
QList<HowToPanel::SearchResult> HowToPanel::_searchIndex() {
  QList<SearchResult> index;
  for (const Section& section : _sections()) {
    for (const Item& item : section.items) index.append({item, section.title});
  }
  return index;
}

// Finds the query anywhere in an item's label, keeping page order. The query must already be lower
// case. Section titles and descriptions are not searched: "protocol" gives the two items with that
// word in their label. An empty query would match every item, but _rebuild() returns before
// calling this.
QList<HowToPanel::SearchResult> HowToPanel::_matchesFor(const QString& query) {
  QList<SearchResult> matches;
  for (const SearchResult& result : _searchIndex()) {
    if (result.item.label.toLower().contains(query)) matches.append(result);
  }
  return matches;
}

void HowToPanel::_onSearchChanged(const QString& value) {
  // Follows the raw text at once, without waiting for the timer. A field with just spaces
  // therefore shows the button although its query will be empty.
  _clear->setVisible(!value.isEmpty());
  // Starting a running timer sets it back to the full delay, so earlier keys do not trigger a
  // search of their own.
  _debounce->start(searchDebounceMs);
}

// Goes back to the sections at once. The pending timer is stopped first, so that a search begun
// just before does not fire afterwards.
void HowToPanel::_clearSearch() {
  _debounce->stop();
  // With signals on, clear() would reach _onSearchChanged() and start the timer again for a
  // rebuild that is done right here. Because that slot is skipped, the button has to be hidden and
  // the query emptied by hand.
  _search->blockSignals(true);
  _search->clear();
  _search->blockSignals(false);
  _clear->hide();
  _query.clear();
  _rebuild();
}

// Builds one white card with a title, a description and a button row per item. firstIndex is the
// number of the section's first item on the whole page; it names the card and is where the row
// names start.
QWidget* HowToPanel::_sectionCard(const Section& section, int firstIndex) {
  auto* card = new QWidget(_sectionsRow);
  card->setObjectName(QStringLiteral("how_to_section_%1").arg(firstIndex));
  card->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(card);
  column->addWidget(text(section.title, 17, QFont::Bold, "#18292E", card));
  column->addWidget(text(section.description, 12.5, QFont::Normal, "#5B6B70", card));
  auto* gap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  column->addItem(gap);
  design::follow(card, [card, column, gap] {
    // The rule is tied to the card's object name, so it does not spill over to the labels and rows
    // inside. The name must be set before this runs, and it must differ from card to card.
    card->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:%2px;}")
                            .arg(card->objectName())
                            .arg(qRound(design::r(16))));
    column->setContentsMargins(qRound(design::w(18)), qRound(design::h(18)), qRound(design::w(18)),
                               qRound(design::h(18)));
    column->setSpacing(qRound(design::h(8)));
    gap->changeSize(0, qRound(design::h(8)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->invalidate();
  });
  int index = firstIndex;
  for (const Item& item : section.items) {
    auto* row = new ItemButton(QStringLiteral("how_to_item_%1").arg(index++), card);
    // The words are in a child label and the button's own text is empty, so a screen reader would
    // otherwise have no name for the row.
    row->setAccessibleName(item.label);
    auto* rowLayout = new QHBoxLayout(row);
    auto* label = text(item.label, 13.5, QFont::Medium, "#18292E", row);
    // Mouse events over the label go to the row button instead, so the words and the arrow are as
    // clickable as the space around them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLayout->addWidget(label, 1);
    auto* arrow = text(QStringLiteral("\u2192"), 15, QFont::Normal, "#18292E", row);
    arrow->setWordWrap(false);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLayout->addWidget(arrow);
    design::follow(row, [row, rowLayout] {
      rowLayout->setContentsMargins(qRound(design::w(10)), qRound(design::h(10)), qRound(design::w(10)),
                                    qRound(design::h(10)));
      row->setStyleSheet(QStringLiteral("QPushButton{background:#F4F7F8;border:none;border-radius:%1px;text-align:left;}"
                                        "QPushButton:hover{background:#EAF3FC;}")
                             .arg(qRound(design::r(10))));
    });
    // The action is copied into the connection because the section belongs to a temporary list
    // that is gone once the constructor's loop ends. It is called without a check, so an item must
    // come with an action.
    connect(row, &QPushButton::clicked, this, [onTap = item.onTap] { onTap(); });
    column->addWidget(row);
  }
  column->addStretch(1);
  return card;
}

// Shows the page that fits _query: the sections when it is empty, the no-match page when no label
// contains it, otherwise the results. Result cards are made anew each time, while the section
// cards stay as the constructor built them.
void HowToPanel::_rebuild() {
  if (_query.isEmpty()) {
    _body->setCurrentWidget(_sectionsRow);
    return;
  }
  const QList<SearchResult> matches = _matchesFor(_query);
  if (matches.isEmpty()) {
    // The title quotes the cleaned query, not the typed text: " EEG " reads as No results found
    // for "eeg".
    _noResultTitle->setText(QStringLiteral("No results found for \"%1\"").arg(_query));
    _body->setCurrentIndex(2);
    return;
  }
  _resultsHeading->setText(QString::number(matches.size()) +
                           (matches.size() == 1 ? QStringLiteral(" result") : QStringLiteral(" results")));
  // takeAt() hands the layout item over but leaves its card a visible child of _resultsHost, so
  // both are deleted. Without this the old cards would lie under the new ones. It returns null
  // once the grid is empty, which ends the loop.
  while (QLayoutItem* item = _resultsGrid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  constexpr int kColumns = 3;
  for (int i = 0; i < matches.size(); ++i) {
    const SearchResult& match = matches[i];
    // Numbered by its place among the matches, not by the item's number on the page, so the same
    // guide can have another name after a different search.
    auto* card = new ItemButton(QStringLiteral("how_to_result_%1").arg(i), _resultsHost);
    card->setAccessibleName(match.item.label);
    auto* row = new QHBoxLayout(card);
    auto* texts = new QVBoxLayout();
    auto* section = text(match.sectionTitle.toUpper(), 11.5, QFont::DemiBold, "#4C9BE8", card,
                         QStringLiteral("how_to_result_section"));
    auto* label = text(match.item.label, 15, QFont::DemiBold, "#18292E", card, QStringLiteral("how_to_result_label"));
    section->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(section);
    texts->addWidget(label);
    row->addLayout(texts, 1);
    auto* arrow = new QSvgWidget(QStringLiteral(":/new_ui/ic_arrow_up_right.svg"), card);
    design::follow(card, [card, row, texts, arrow] {
      card->setStyleSheet(QStringLiteral("QPushButton{background:white;border:none;border-radius:%1px;}"
                                         "QPushButton:hover{background:#EAF3FC;}")
                              .arg(qRound(design::r(14))));
      row->setContentsMargins(qRound(design::w(18)), qRound(design::h(16)), qRound(design::w(18)),
                              qRound(design::h(16)));
      texts->setSpacing(qRound(design::h(6)));
      arrow->setFixedSize(qRound(design::r(22)), qRound(design::r(22)));
      card->setMinimumHeight(qRound(design::h(84)));
    });
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
    // The list of matches ends with this function, so the card's connection keeps its own copy of
    // the action.
    connect(card, &QPushButton::clicked, this, [onTap = match.item.onTap] { onTap(); });
    // Fills three columns from left to right. "session" has four matches: numbers 0 to 2 fill row
    // 0, and number 3 goes to 3 / 3 = row 1, 3 % 3 = column 0.
    _resultsGrid->addWidget(card, i / kColumns, i % kColumns);
  }
  // Switched last, when the heading and the cards are already in place, so the previous results
  // are not shown under the new query.
  _body->setCurrentIndex(1);
}
