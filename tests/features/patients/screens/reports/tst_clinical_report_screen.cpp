/*
 * Drives the clinical report page and two of its input fields, and checks what the doctor sees
 * against what the controller stores and what is requested over the network. A helper plants a
 * past protocol with five countable sessions, opens a signed-in hub on its patient and builds the
 * page on demand. Tests act either through widgets or straight on the controller, then read the
 * other side. The protocol id has to be set before the page is built, and the page has to go
 * before its controller. Much of the page's work is asynchronous, so results are awaited with
 * retrying checks or by waiting for a coroutine.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <memory>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/text_controller.h"
#include "features/patients/screens/patient_right_panel/reports/assessment_type_field.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_form.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_screen.h"
#include "features/patients/screens/patient_right_panel/reports/score_stepper_field.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/confirm_box.h"
#include "state/clinical_report_controller.h"
#include "support/timer_sentinel.h"
#include "support/layout_checks.h"
#include "support/patient_hub_fixture.h"

using nlohmann::json;

namespace {
// Pairs that start with a string become a JSON object, not an array. The session instance is null
// throughout, so the status is all that tells these sessions apart as done.
json plannedSession(const char* date, const char* status) {
  return {{"date", date}, {"status", status}, {"session_instance", nullptr}};
}

// Patient p1 open on a signed-in hub; its past protocol "proto-p1-1" has a
// plan of 4 COMPLETED and one partially completed session (lower case).
class ReportPage final {
 public:
  ReportPage() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    // Planted before the patient's controller is asked for, so the plan is in place when the
    // details load. Three "COMPLETED", one "Completed" and one "partially_completed" make five,
    // exactly the minimum for a report: if one spelling were missed, the page would no longer be
    // eligible.
    hub.protocols.past[QStringLiteral("p1")][0]["session_plan"] = json::array(
        {plannedSession("2024-11-04T09:00:00.000Z", "COMPLETED"), plannedSession("2024-11-05T09:00:00.000Z", "COMPLETED"),
         plannedSession("2024-11-06T09:00:00.000Z", "Completed"), plannedSession("2024-11-07T09:00:00.000Z", "COMPLETED"),
         plannedSession("2024-11-08T09:00:00.000Z", "partially_completed")});
    finish(hub.hub().patientDetailsController(QStringLiteral("p1")));
    controller = &ClinicalReportController::to();
  }
  ~ReportPage() {
    // Done here rather than left to the member's destructor, which runs only after this body: the
    // page must be gone before the controller it uses is removed. Removing the controller from the
    // registry gives the next test an empty form.
    screen.reset();
    Registry::instance().remove<ClinicalReportController>(true);
  }
  ClinicalReportScreen& open(const QString& protocolId) {
    // Set before the page is constructed, so the page finds its protocol from the start. The
    // returned reference is valid until the screen is reset or opened again.
    controller->setProtocolId(protocolId);
    hub.hub().setPatientScreenPage(4);
    screen = std::make_unique<ClinicalReportScreen>();
    screen->resize(1600, 900);
    screen->show();
    return *screen;
  }
  QString count() const {
    // Needs a page opened before, as the screen pointer is null until then.
    return screen->findChild<QLabel*>(QStringLiteral("sessions_selected_value"))->text();
  }
  // A running total since the fixture was built. Tests that care about new requests take the value
  // first and compare the difference.
  int pastRequests() { return hub.requestCount("GET", QStringLiteral("/api/v3/protocol/p1")); }
  QStringList snacks() { return hub.api->snacks.texts(); }

  PatientHub hub;
  // Not owned: the registry holds it, and the destructor above removes it there.
  ClinicalReportController* controller = nullptr;
  std::unique_ptr<ClinicalReportScreen> screen;
};

// Finds a child by its object name at any depth. The result is null when the name or the type does
// not match, and most callers use it unchecked, so renaming a widget makes these tests crash
// rather than fail.
template <class T>
T* named(QWidget* root, const QString& name) {
  return root->findChild<T*>(name);
}
}  // namespace

class TestClinicalReportScreen : public QObject {
  Q_OBJECT
  std::unique_ptr<ReportPage> _f;

 private slots:
  void init() { _f = std::make_unique<ReportPage>(); }
  void cleanup() { _f.reset(); }

  void thePastPlanCountsCompletedSessionsInAnyCase() {
    auto& page = _f->open(QStringLiteral("proto-p1-1"));
    // Retried, because the count follows from data that may arrive after the page is shown. The
    // label gives the range from first to last session, not the bare number.
    QTRY_COMPARE(_f->count(), QStringLiteral("1-5"));
    QVERIFY(page.isEligible());
    auto* generate = named<QPushButton>(&page, QStringLiteral("report_generate_button"));
    QVERIFY(generate->isEnabled());
    QCOMPARE(generate->toolTip(), QStringLiteral("Generate clinical report"));
  }

  void anUnknownPastProtocolCountsNothing() {
    // An id that matches none of the past protocols gives a count of "0" and no error. The button
    // is then disabled and its tooltip states the minimum.
    auto& page = _f->open(QStringLiteral("proto-unknown"));
    QTRY_COMPARE(_f->count(), QStringLiteral("0"));
    auto* generate = named<QPushButton>(&page, QStringLiteral("report_generate_button"));
    QVERIFY(!generate->isEnabled());
    QCOMPARE(generate->toolTip(), QStringLiteral("Minimum 5 completed or partially completed sessions required"));
  }

  void anEmptyProtocolIdEndsInInvalidProtocol() {
    auto& page = _f->open(QString());
    // Called directly, because the button is the usual way in and would be subject to the page's
    // own checks first. The wait lets the coroutine finish, so the absence of a POST below is
    // final.
    QCoro::waitFor(page.handleGenerateReport());
    QCOMPARE(_f->snacks(), QStringList{"Error! Invalid protocol information"});
    QCOMPARE(_f->hub.requestCount("POST", QStringLiteral("/api/v3/session-report/multi/generate")), 0);
  }

  void typingNeverFloodsThePastProtocolRequest() {
    // No past protocols at all: the list stays empty whatever is asked.
    _f->hub.protocols.past.remove(QStringLiteral("p1"));
    // Taken before the page opens, so that the opening request and those caused by typing are
    // counted together.
    const int before = _f->pastRequests();
    auto& page = _f->open(QStringLiteral("proto-gone"));
    QTRY_COMPARE(_f->count(), QStringLiteral("0"));
    auto* remarks = named<QPlainTextEdit>(&page, QStringLiteral("additional_remarks"));
    remarks->setFocus();
    for (int i = 0; i < 20; ++i) QTest::keyClick(remarks, Qt::Key_A);
    // Work put off by a timer or still on its way must be finished before counting; otherwise a
    // late request would be missed.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_f->hub.api->settled());
    // Shows that all 20 keystrokes reached the controller, so the low request count is not just
    // the result of typing that went nowhere.
    QCOMPARE(_f->controller->additionalRemarksController()->text().size(), 20);
    // One request at most for opening the page and 20 changes. An empty answer must not be taken
    // as "not loaded yet" and asked for again on each change.
    QVERIFY(_f->pastRequests() - before <= 1);
  }

  void validationMarksFollowTheEmptyMandatoryFields() {
    auto& page = _f->open(QStringLiteral("proto-p1-1"));
    QTRY_VERIFY(page.isEligible());
    // With the mandatory fields empty the coroutine ends at validation without asking anything, so
    // waiting for it here does not hang.
    QCoro::waitFor(page.onGeneratePressed());
    QVERIFY(_f->controller->showValidationErrors());
    QVERIFY(page.findChild<ConfirmCard*>() == nullptr);
    for (const char* line : {"symptom_error", "tolerability_error", "trajectory_error"}) {
      QVERIFY2(named<QLabel>(&page, QString::fromLatin1(line))->isVisible(), line);
    }
    auto* trajectory = named<QComboBox>(&page, QStringLiteral("clinical_trajectory_dropdown"));
    // The error colour is looked for in the style sheet in the same #AARRGGBB form in which the
    // field writes it.
    QVERIFY(trajectory->styleSheet().contains(QColor::fromRgba(AppColors::kReportError).name(QColor::HexArgb)));
    // Filling in one field clears only that field's mark. The other two must stay, so the marks
    // follow each field and not one common state.
    trajectory->setCurrentIndex(1);
    QCOMPARE(_f->controller->clinicalTrajectory(), QStringLiteral("Stable"));
    QVERIFY(!named<QLabel>(&page, QStringLiteral("trajectory_error"))->isVisible());
    QVERIFY(!trajectory->styleSheet().contains(QColor::fromRgba(AppColors::kReportError).name(QColor::HexArgb)));
    QVERIFY(named<QLabel>(&page, QStringLiteral("symptom_error"))->isVisible());
    QVERIFY(named<QLabel>(&page, QStringLiteral("tolerability_error"))->isVisible());
  }

  // The question before a report is asked for reads as one that goes on with
  // what the doctor asked: "Yes" filled dark, "No" as red text without fill;
  // "No" sends nothing.
  void theReportQuestionReadsYesDarkAndNoRed() {
    auto& page = _f->open(QStringLiteral("proto-p1-1"));
    QTRY_VERIFY(page.isEligible());
    auto& c = *_f->controller;
    // Fills what validation asks for, so that pressing the button gets as far as the question.
    c.toggleCoreSymptom(QStringLiteral("Sleep"));
    c.toggleTreatmentTolerability(QStringLiteral("Good Tolerance"));
    c.setClinicalTrajectory(QStringLiteral("Improving"));
    c.setPlanRecommendation(QStringLiteral("Continue Current Plan"));
    // Kept and not awaited: the coroutine starts at once, shows the question and then hangs on the
    // answer. Waiting here would block the test before it could click.
    QCoro::Task<> asking = page.onGeneratePressed();
    auto* card = page.window()->findChild<ConfirmCard*>(QStringLiteral("generate_report_confirm"));
    QVERIFY(card != nullptr);
    const AppButton::Params& yes = card->yesButton()->params();
    QVERIFY(yes.isFilled);
    QCOMPARE(yes.color, QColor::fromRgba(AppColors::kPrimaryButton));
    QCOMPARE(yes.textColor, QColor::fromRgba(AppColors::kWhite));
    const AppButton::Params& no = card->noButton()->params();
    QVERIFY(!no.isFilled);
    QVERIFY(!no.showBorder);
    QCOMPARE(no.textColor, QColor::fromRgba(AppColors::kError));
    QTest::mouseClick(card->noButton(), Qt::LeftButton);
    // The click on "No" lets the coroutine go on to its end. The task can only be moved, not
    // copied, and once it has finished no request can follow.
    QCoro::waitFor(std::move(asking));
    QCOMPARE(_f->hub.requestCount("POST", QStringLiteral("/api/v3/session-report/multi/generate")), 0);
  }

  void scoreField_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");  // empty: no typing
    QTest::addColumn<int>("steps");      // +n up, -n down
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    // Scores are held to 0 to 5000, so 6000 is brought down to 5000 both in the field and in what
    // is stored.
    QTest::newRow("6000 typed") << "" << "6000" << 0 << "5000" << "5000";
    // Leading zeros stay in the field as typed, while the stored score is the plain number.
    QTest::newRow("007 typed") << "" << "007" << 0 << "007" << "7";
    QTest::newRow("down at 0") << "0" << "" << -1 << "0" << "0";
    QTest::newRow("up at 5000") << "5000" << "" << 1 << "5000" << "5000";
    // A leading backspace character stands for pressing the Backspace key. The emptied field
    // counts as 0, so one step up gives 1.
    QTest::newRow("emptied then up") << "5" << "\b" << 1 << "1" << "1";
    // The "0" shown at the start is only display: nothing is reported until the doctor does
    // something.
    QTest::newRow("untouched") << "" << "" << 0 << "0" << "<none>";
  }
  void scoreField() {
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    // A marker that no score can equal, so "never reported" differs from an empty text being
    // reported.
    QString last = QStringLiteral("<none>");
    ScoreStepperField field(initial, [&](const QString& text) { last = text; });
    field.show();
    if (typed.startsWith(QLatin1Char('\b'))) {
      field.line()->setFocus();
      field.line()->end(false);
      for (int i = 0; i < typed.size(); ++i) QTest::keyClick(field.line(), Qt::Key_Backspace);
      QCOMPARE(last, QStringLiteral("<none>"));  // an empty field keeps the last score
    } else if (!typed.isEmpty()) {
      field.line()->selectAll();  // typed over the shown "0"
      QTest::keyClicks(field.line(), typed);
    }
    // The sign of steps picks the button and its size the number of clicks: -1 is one click down,
    // 0 is none.
    for (int i = 0; i < qAbs(steps); ++i) QTest::mouseClick(steps > 0 ? field.upButton() : field.downButton(), Qt::LeftButton);
    QCOMPARE(field.line()->text(), shown);
    QCOMPARE(last, stored);
  }

  void aTypedNameBecomesACustomAssessment() {
    // Shared with the field, which writes the choice straight into it. The checks below read the
    // entry and not only the widgets.
    auto entry = std::make_shared<AssessmentEntry>();
    AssessmentTypeField field(entry, ClinicalReportForm::kAssessmentTypes, ClinicalReportController::kOtherAssessment,
                              *_f->controller);
    field.show();
    QTest::mouseClick(field.searchField(), Qt::LeftButton);
    // Lower case on purpose: the search finds "PHQ-9" whatever the case.
    QTest::keyClicks(field.searchField(), QStringLiteral("phq"));
    QCOMPARE(field.shownRows(), QStringList{"PHQ-9"});
    field.searchField()->clear();
    QTest::keyClicks(field.searchField(), QStringLiteral("xyz"));
    QCOMPARE(field.shownRows(), QStringList{"Use \"xyz\" as custom assessment"});
    // A list view lays out its rows lazily. The layout is forced so that visualItemRect gives the
    // row's real place, and the click goes to the viewport because that is where item views take
    // mouse events.
    field.optionsList()->doItemsLayout();
    QTest::mouseClick(field.optionsList()->viewport(), Qt::LeftButton, {},
                      field.optionsList()->visualItemRect(field.optionsList()->item(0)).center());
    // The typed name is kept apart from the type: the type holds the fixed "other" text, the name
    // goes into customTypeName, and the display type puts the name first.
    QCOMPARE(entry->type, QStringLiteral("Other (Custom Input)"));
    QCOMPARE(entry->customTypeName, QStringLiteral("xyz"));
    QCOMPARE(field.searchField()->text(), QStringLiteral("Other (Custom Input)"));
    QVERIFY(field.customField()->isVisible());
    QCOMPARE(field.customField()->text(), QStringLiteral("xyz"));
    QCOMPARE(ClinicalReportController::assessmentDisplayType(*entry), QStringLiteral("xyz"));
    // Picking a listed type must drop the custom name, or the old name would linger in the entry.
    // Clearing the search field afterwards clears the type as well.
    field.selectOption(QStringLiteral("GAD-7"));
    QVERIFY(entry->customTypeName.isEmpty());
    field.searchField()->clear();
    QVERIFY(entry->type.isEmpty());
  }

  void removingTheFirstAssessmentShowsTheSecondInItsPlace() {
    auto& page = _f->open(QStringLiteral("proto-p1-1"));
    _f->controller->addAssessment();
    _f->controller->addAssessment();
    // Holds the entry itself, not its place in the list, so the values go with it when it moves
    // from index 1 to index 0.
    auto second = _f->controller->assessments()[1];
    second->type = QStringLiteral("MoCA");
    second->baselineScore = QStringLiteral("21");
    second->currentScore = QStringLiteral("26");
    second->interpretation = QStringLiteral("clearer");
    _f->controller->assessments()[0]->type = QStringLiteral("PHQ-9");
    _f->controller->removeAssessment(-1);  // ignored
    // A widget given to deleteLater is still found by findChildren until its deferred delete is
    // handled. Handling it now makes sure that first() below is the button of a card still in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(page.findChildren<QToolButton*>(QStringLiteral("assessment_remove")).first(), Qt::LeftButton);
    QCOMPARE(_f->controller->assessments().size(), 1);
    // The controller's list shrinks at once, but the old card may go only later, so the number of
    // cards is retried.
    QTRY_COMPARE(page.findChildren<QWidget*>(QStringLiteral("assessment_card")).size(), 1);
    QWidget* card = page.findChildren<QWidget*>(QStringLiteral("assessment_card")).first();
    QCOMPARE(named<QLineEdit>(card, QStringLiteral("assessment_type_search"))->text(), QStringLiteral("MoCA"));
    const auto scores = card->findChildren<QLineEdit*>(QStringLiteral("score_input"));
    QCOMPARE(scores.size(), 2);
    // Baseline comes first, current second. Both must be the second entry's values, which shows
    // that the remaining card was not left with the texts of the removed one.
    QCOMPARE(scores[0]->text(), QStringLiteral("21"));
    QCOMPARE(scores[1]->text(), QStringLiteral("26"));
    QCOMPARE(named<QPlainTextEdit>(card, QStringLiteral("assessment_interpretation"))->toPlainText(),
             QStringLiteral("clearer"));
  }

  // Long chip rows wrap inside their card at both window sizes; with
  // OVRA_SHOTS_DIR set the page is also saved as pictures to look at.
  void chipsWrapAndThePageIsDrawn_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void chipsWrapAndThePageIsDrawn() {
    QFETCH(QSize, size);
    // Replaces the scale the helper set for 1920x1080, and must come before the page is built so
    // that its sizes are worked out for this window.
    DesignScale::setWindowSize(QSizeF(size));
    auto& page = _f->open(QStringLiteral("proto-p1-1"));
    page.resize(size);
    QTRY_VERIFY(page.isEligible());
    const QString dir = qEnvironmentVariable("OVRA_SHOTS_DIR");
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // A failing QVERIFY in here leaves only the lambda. Settling the layout comes before the early
    // return, so the geometry checks at the end hold whether or not pictures are saved.
    const auto shoot = [&](const QString& name) {
      // What the last change queued is drawn, and laid out.
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      LayoutChecks::settle();
      if (dir.isEmpty()) return;
      page.grab().save(dir + QStringLiteral("/report_page_") + name + QLatin1Char('_') + tag + ".png");
      // The whole form column, below the fold included.
      page.form()->grab().save(dir + QStringLiteral("/report_form_") + name + QLatin1Char('_') + tag + ".png");
    };
    shoot(QStringLiteral("empty"));
    QCoro::waitFor(page.onGeneratePressed());
    shoot(QStringLiteral("validation"));
    auto& c = *_f->controller;
    for (const char* s : {"Low Mood", "Anxiety", "Sleep", "Cognitive Slowing", "Emotional Regulation"}) c.toggleCoreSymptom(QString::fromLatin1(s));
    // Long enough to push the chips that follow onto another row, which the last check relies on.
    c.addCustomTreatmentTolerability(QStringLiteral("Occasional scalp warmth after the longer sessions"));
    c.toggleTreatmentTolerability(QStringLiteral("Good Tolerance"));
    c.setClinicalTrajectory(QStringLiteral("Improving"));
    c.setPlanRecommendation(QStringLiteral("Continue Current Plan"));
    c.symptomsRemarksController()->setText(QStringLiteral("Sleep onset still slow on weekends."));
    c.addAssessment();
    // Written straight into the entry rather than through a controller setter; notifyTextChange
    // comes after the last value, just before the page is drawn.
    c.assessments()[0]->type = QStringLiteral("PHQ-9");
    c.assessments()[0]->baselineScore = QStringLiteral("18");
    c.assessments()[0]->currentScore = QStringLiteral("9");
    c.addFunctionalImprovement();
    c.setFunctionalChange(QStringLiteral("Improved"));
    c.toggleFunctionalDomain(QStringLiteral("Work"));
    c.toggleFunctionalDomain(QStringLiteral("Social Interaction"));
    c.notifyTextChange();
    shoot(QStringLiteral("filled"));
    for (const QString& holderChip : {QStringLiteral("tolerability_chip"), QStringLiteral("domain_chip")}) {
      for (QWidget* chip : page.findChildren<QWidget*>(holderChip)) {
        // Both values are relative to the chip's parent. right() is x + width - 1, so a chip at
        // 200 that is 100 wide has 299 and fits a parent 300 wide.
        QVERIFY2(chip->geometry().right() <= chip->parentWidget()->width(), qPrintable(chip->property("text").toString()));
      }
    }
    auto chips = page.findChildren<QWidget*>(QStringLiteral("tolerability_chip"));
    QVERIFY(chips.first()->y() < chips.last()->y());  // the row wrapped
  }

  void leavingThePageEmptiesTheForm() {
    _f->open(QStringLiteral("proto-p1-1"));
    _f->controller->toggleCoreSymptom(QStringLiteral("Sleep"));
    // Destroying the page is what leaving it amounts to here. The form's answers are cleared,
    // while the protocol id stays, as it was set from outside before the page existed.
    _f->screen.reset();
    QVERIFY(_f->controller->symptoms().isEmpty());
    QCOMPARE(_f->controller->protocolId(), QStringLiteral("proto-p1-1"));
  }
};

// Builds a QApplication, as widgets need one, and runs each slot with its own init and cleanup.
QTEST_MAIN(TestClinicalReportScreen)
#include "tst_clinical_report_screen.moc"
