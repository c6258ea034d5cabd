/*
 * Drives the session report button and the observation dialog it opens, from the click to the
 * opened report link, against a backend that runs in the test. Controls builds the shared scene
 * anew for each test: a patient hub, a report controller, a shown window and a URL opener that
 * records links and opens nothing. Tests either put a button in that window or call
 * showGenerateSessionReportDialog directly, then look at tooltips, dialog state, request counts
 * and recorded links. Tasks that were started are kept in a variable and finished before the test
 * ends, because the checks in between look at work that is still running.
 */
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <memory>

#include "core/utils/design_scale.h"
#include "core/utils/link_opener.h"
#include "features/patients/widgets/generate_session_report_dialog.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/widgets/busy_spinner.h"
#include "support/patient_hub_fixture.h"
#include "state/session_report_controller.h"
#include "support/readable_text.h"

using namespace std::chrono_literals;

namespace {
// Report controls in a shown window over a signed-in patient hub; session
// si-7 of Ben Ortiz (p2) can take an observation and a report.
class Controls final {
 public:
  Controls() {
    // The observation is saved through the patients' data while the report uses the sessions'
    // data, so si-7 has to exist in both.
    hub.patients.sessionInstances.insert(QStringLiteral("si-7"), hub.sessions.sessionInstances["si-7"]);
    // The job reports "queued" before "completed", so a report goes through a waiting step and the
    // busy state can be seen.
    hub.sessions.reportJobSteps = {"queued", "completed"};
    // The registry takes ownership and hands back a plain pointer, which is used here but not
    // deleted.
    reports = Registry::instance().put(std::make_unique<SessionReportController>());
    // Keeps the waiting short. Tests that look at a running job raise it to 50 ms.
    reports->setPollInterval(1ms);
    window = std::make_unique<QWidget>();
    window->resize(1366, 768);
    window->show();
    // Takes the place of the real opener, so no browser starts; returning true reports the link as
    // opened. It writes to this object, so it must not outlive it.
    setUrlOpener([this](const QUrl& url) {
      opened << url.toString();
      return true;
    });
  }
  ~Controls() {
    // Cleared first because the opener captures this object. The window then goes with its buttons
    // and dialogs while the hub they use is still alive.
    setUrlOpener({});
    window.reset();
  }

  void selectPatient(const QString& id) {
    // Just the id is filled in; the other fields keep their defaults.
    PatientDetailModel::Data data;
    data.id = id;
    hub.hub().setSelectedPatient(PatientInformationData::fromData(data));
  }
  SessionReportActionButton* button(SessionReportActionButton::Params params) {
    // The window owns the button. A child added to a window that is already shown stays hidden
    // until show(), and without a layout it needs its size set by hand.
    auto* made = new SessionReportActionButton(std::move(params), window.get());
    made->resize(made->sizeHint());
    made->show();
    return made;
  }
  GenerateSessionReportDialog* observationDialog() const {
    for (auto* d : window->findChildren<GenerateSessionReportDialog*>()) {
      // A closed dialog can still be a child of the window for a while, so hidden ones do not
      // count.
      if (d->isVisible()) return d;
    }
    return nullptr;
  }
  int patches() const { return hub.requestCount("PATCH", QStringLiteral("/api/v3/session-instance/doc/si-7")); }
  int starts() const { return hub.requestCount("POST", QStringLiteral("/api/v3/session-report/generate")); }

  PatientHub hub;
  // Not owned here; see the constructor.
  SessionReportController* reports = nullptr;
  std::unique_ptr<QWidget> window;
  QStringList opened;
};

// Carries no stored report id, so a click asks for a new report. Passing false gives a control
// that may not act.
SessionReportActionButton::Params withoutReport(bool canAct = true) {
  SessionReportActionButton::Params p;
  p.sessionInstanceId = QStringLiteral("si-7");
  p.canAct = canAct;
  return p;
}
}  // namespace

class TestSessionReportActionButton : public QObject {
  Q_OBJECT
  std::unique_ptr<Controls> _f;

 private slots:
  void init() { _f = std::make_unique<Controls>(); }
  void cleanup() { _f.reset(); }

  // A pill made inside a dialog that is not yet placed over the window takes the
  // window's size, and its label fits inside it, at both window sizes.
  void aPillMadeBeforeItIsPlacedFitsItsLabel_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void aPillMadeBeforeItIsPlacedFitsItsLabel() {
    QFETCH(QSize, window);
    // Set before the pill is made, because the pill has no window above it yet and can take its
    // size from nothing but this.
    DesignScale::setWindowSize(QSizeF(window));
    _f->window->resize(window);
    auto dialog = std::make_unique<QWidget>();
    SessionReportActionButton::Params params = withoutReport();
    params.label = QStringLiteral("Report");
    auto* pill = new SessionReportActionButton(std::move(params), dialog.get());
    // Measured before the dialog gets its parent, to be compared after it is placed.
    const int height = pill->sizeHint().height();
    // setParent() hides the widget, hence the show() after it. The unique_ptr still deletes the
    // dialog when the function ends, which is before cleanup() drops the window, and a deleted
    // child leaves its parent, so it is not deleted twice.
    dialog->setParent(_f->window.get());
    dialog->show();
    pill->resize(pill->sizeHint());
    QCOMPARE(pill->sizeHint().height(), height);
    const double label = ReadableText::smallestPaintedBy(*pill);
    QVERIFY(label >= ReadableText::kMinPixels);
    // A line of text needs more room than its pixel size, here 1.3 times as much: a 10 px label
    // needs a pill at least 13 px high.
    QVERIFY2(label * 1.3 <= height, qPrintable(QStringLiteral("%1 px in %2").arg(label).arg(height)));
    // The scale is global and init() does not set it, so it is put back for the tests that follow.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
  }

  void storedReportId_data() {
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("explicitId");
    QTest::addColumn<QString>("expected");  // "<none>" for none
    // The explicit id wins over the metadata and loses its surrounding spaces.
    QTest::newRow("explicit wins") << R"({"session_report_id":"rep-a"})" << " rep-x " << "rep-x";
    // An explicit id of spaces counts as none, and the id from the metadata is trimmed as well.
    QTest::newRow("blank explicit falls back") << R"({"session_report_id":" rep-a "})" << "  " << "rep-a";
    QTest::newRow("camel-case key") << R"({"sessionReportId":"rep-b"})" << "" << "rep-b";
    QTest::newRow("snake case first") << R"({"session_report_id":"rep-a","sessionReportId":"rep-b"})" << ""
                                      << "rep-a";
    QTest::newRow("blanks") << R"({"session_report_id":"   "})" << "" << "<none>";
    QTest::newRow("null") << R"({"session_report_id":null})" << "" << "<none>";
    // A JSON number is accepted and turned into text: 42 becomes "42".
    QTest::newRow("a number as text") << R"({"sessionReportId":42})" << "" << "42";
    QTest::newRow("no metadata") << "" << "" << "<none>";
  }
  void storedReportId() {
    QFETCH(QString, metadata);
    QFETCH(QString, explicitId);
    QFETCH(QString, expected);
    std::optional<json> map;
    if (!metadata.isEmpty()) map = json::parse(metadata.toStdString());
    // An empty column means that no id is given at all, while "  " is passed on as a real value.
    // That is what makes the blank row different from the others.
    const std::optional<QString> given = explicitId.isEmpty() ? std::nullopt : std::optional(explicitId);
    QCOMPARE(resolveSessionReportId(map, given).value_or(QStringLiteral("<none>")), expected);
  }

  void itsOwnSessionsJobShowsOnlyTheSpinner() {
    // At 1 ms the job could be over before the checks on the running state are done.
    _f->reports->setPollInterval(50ms);
    auto* control = _f->button(withoutReport());
    auto* spinner = control->findChild<BusySpinner*>();
    QVERIFY(!spinner->isVisible());
    // The task starts working at the call, so the spinner is checked right away, without running
    // the event loop.
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    QVERIFY(spinner->isVisible());
    QCOMPARE(control->toolTip(), QStringLiteral("Generating report…"));
    QVERIFY(!control->isEnabled());
    // A click during the job must not open the dialog and so offer a second report for the same
    // session.
    QTest::mouseClick(control, Qt::LeftButton);
    QVERIFY(_f->observationDialog() == nullptr);
    finish(std::move(running));
    QVERIFY(!spinner->isVisible());
    // The button's own parameters did not change, so it offers a new report again even though one
    // was just made.
    QCOMPARE(control->toolTip(), QStringLiteral("Generate Now"));
    QVERIFY(control->isEnabled());
  }

  void anotherSessionsJobGreysOnlyControlsWithoutAReport() {
    _f->reports->setPollInterval(50ms);
    // A copy under another id, so that a job can run for a session that neither button belongs to.
    _f->hub.sessions.sessionInstances["si-8"] = _f->hub.sessions.sessionInstances["si-7"];
    auto* without = _f->button(withoutReport());
    SessionReportActionButton::Params stored = withoutReport();
    stored.sessionReportId = QStringLiteral("rep-si-7");
    stored.label = QStringLiteral("Report");
    auto* with = _f->button(stored);
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-8"), QStringLiteral("p2"));
    // One report is made at a time, so a button that would have to start a new one waits. A stored
    // report needs no job and stays available.
    QVERIFY(!without->isActionable());
    QCOMPARE(without->toolTip(), QStringLiteral("Another report is being generated"));
    QVERIFY(with->isActionable());
    QCOMPARE(with->toolTip(), QStringLiteral("Download Report"));
    QTest::mouseClick(with, Qt::LeftButton);
    // The stored report has to open although the other session's job has not been finished yet.
    QTRY_VERIFY(_f->opened.contains(QStringLiteral("https://reports.test/p2/rep-si-7.pdf")));
    finish(std::move(running));
  }

  void whyAControlCannotAct_data() {
    QTest::addColumn<bool>("canAct");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("disabledTooltip");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not allowed") << false << "si-7" << "" << "Report not available";
    QTest::newRow("the caller's words") << false << "si-7" << "Report is available once the session is completed"
                                        << "Report is available once the session is completed";
    // Acting is allowed, but a session id made of spaces counts as missing.
    QTest::newRow("no session") << true << "  " << "" << "Report not available";
  }
  void whyAControlCannotAct() {
    QFETCH(bool, canAct);
    QFETCH(QString, session);
    QFETCH(QString, disabledTooltip);
    QFETCH(QString, expected);
    SessionReportActionButton::Params p = withoutReport(canAct);
    p.sessionInstanceId = session;
    // Left unset when the row gives no words, so that the button's default text is tested.
    if (!disabledTooltip.isEmpty()) p.disabledTooltip = disabledTooltip;
    auto* control = _f->button(p);
    QVERIFY(!control->isActionable());
    QCOMPARE(control->toolTip(), expected);
  }

  void withoutASelectedPatientNoDialogOpens() {
    // The session id is there but no patient was selected, so the click has to end in the error
    // message and not in a dialog.
    auto* control = _f->button(withoutReport());
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(_f->hub.api->snacks.lastText(), QStringLiteral("Error! Session or patient information is missing."));
    QVERIFY(_f->observationDialog() == nullptr);
  }

  void theButtonsLabelFollowsTheTyping() {
    _f->selectPatient(QStringLiteral("p2"));
    QTest::mouseClick(_f->button(withoutReport()), Qt::LeftButton);
    GenerateSessionReportDialog* dialog = _f->observationDialog();
    QVERIFY(dialog != nullptr);
    auto* action = dialog->observationPanel()->actionButton();
    QCOMPARE(action->text(), QStringLiteral("Continue anyway"));
    QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral("a"));
    QCOMPARE(action->text(), QStringLiteral("Generate"));
    QTest::keyClick(dialog->observationPanel()->box(), Qt::Key_Backspace);
    // Three spaces count as no observation, so the label goes back to the one for an empty box.
    QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral("   "));
    QCOMPARE(action->text(), QStringLiteral("Continue anyway"));
  }

  void theCloseIconSavesAndStartsNothing() {
    bool started = false;
    bool finished = false;
    // The two callbacks come last, first the one for the start and then the one for the end. They
    // write to local variables, so the task has to finish inside this test.
    auto shown = showGenerateSessionReportDialog(
        _f->window.get(), QStringLiteral("stored"), QStringLiteral("p2"), QStringLiteral("si-7"),
        [&] { started = true; }, [&] { finished = true; });
    GenerateSessionReportDialog* dialog = _f->observationDialog();
    QCOMPARE(dialog->observationPanel()->box()->toPlainText(), QStringLiteral("stored"));
    QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral(" and more"));
    // Typed after the stored observation, not into its first word.
    QCOMPARE(dialog->observationPanel()->box()->toPlainText(), QStringLiteral("stored and more"));
    QTest::mouseClick(dialog->observationPanel()->closeButton(), Qt::LeftButton);
    finish(std::move(shown));
    QTRY_VERIFY(_f->observationDialog() == nullptr);
    QVERIFY(!started);
    QVERIFY(!finished);
    // Neither a save nor a report start may reach the backend, even though the text was changed
    // before closing.
    QCOMPARE(_f->patches(), 0);
    QCOMPARE(_f->starts(), 0);
  }

  void confirmingSavesTheTextThenMakesTheReport_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("patches");
    // The number is the count of saves expected: text is saved once, an empty box sends no save at
    // all.
    QTest::newRow("with an observation") << "Better sleep" << 1;
    QTest::newRow("continue anyway") << "" << 0;
  }
  void confirmingSavesTheTextThenMakesTheReport() {
    QFETCH(QString, typed);
    QFETCH(int, patches);
    QStringList order;
    // Set to a known page, so that the check near the end would notice the dialog changing it.
    _f->hub.hub().setPatientScreenPage(0);
    auto shown = showGenerateSessionReportDialog(
        _f->window.get(), std::nullopt, QStringLiteral(" p2 "), QStringLiteral("si-7"),
        [&] { order << QStringLiteral("started") << QString::number(_f->patches()); },
        [&] { order << QStringLiteral("generated") << QString::number(_f->opened.size()); });
    GenerateSessionReportDialog* dialog = _f->observationDialog();
    QTest::keyClicks(dialog->observationPanel()->box(), typed);
    QTest::mouseClick(dialog->observationPanel()->actionButton(), Qt::LeftButton);
    finish(std::move(shown));
    // Two callbacks with two entries each make four. Retried, so that a report ending after the
    // dialog's task is still waited for.
    QTRY_COMPARE(order.size(), 4);
    QCOMPARE(order, QStringList({"started", "0", "generated", "1"}));
    QCOMPARE(_f->patches(), patches);
    if (patches == 1) {
      QCOMPARE(_f->hub.patients.sessionInstances.value(QStringLiteral("si-7"))["observation"],
               nlohmann::json(typed.toStdString()));
    }
    // This dialog never moves the patients section.
    QCOMPARE(_f->hub.hub().patientScreenPage(), 0);
    QCOMPARE(_f->starts(), 1);
  }

  void aFailedSaveStaysOnScreenAndTheReportIsStillMade() {
    // Makes the save fail with a server error; the report requests are left alone.
    _f->hub.backend().script("PATCH", QStringLiteral("/api/v3/session-instance/doc/:id"),
                             StandInBackend::failure(500, "Database unavailable"));
    auto shown = showGenerateSessionReportDialog(_f->window.get(), std::nullopt, QStringLiteral("p2"),
                                                 QStringLiteral("si-7"));
    GenerateSessionReportDialog* dialog = _f->observationDialog();
    QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral("Headache after session"));
    QTest::mouseClick(dialog->observationPanel()->actionButton(), Qt::LeftButton);
    // Read straight after the click, before the event loop can deliver the failed answer.
    QCOMPARE(dialog->state(), GenerateSessionReportDialog::State::saving);
    // One opened link proves that the report went through to its end in spite of the failed save.
    QTRY_COMPARE(_f->opened.size(), 1);
    QCOMPARE(dialog->state(), GenerateSessionReportDialog::State::saveFailed);
    // The doctor's text must still be in the dialog, because the backend did not store it.
    QCOMPARE(dialog->text(), QStringLiteral("Headache after session"));
    QVERIFY(dialog->observationPanel()->statusLine()->isVisible());
    // The button's place is converted to the dialog's coordinates to show that the visible status
    // line has not pushed it over the edge.
    const QRect placed(dialog->observationPanel()->actionButton()->mapTo(dialog, QPoint()),
                       dialog->observationPanel()->actionButton()->size());
    QVERIFY(dialog->rect().contains(placed));
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // The picture is saved just when the environment variable names a folder; the checks do not
    // depend on it.
    if (!grabDir.isEmpty()) _f->window->grab().save(grabDir + QStringLiteral("/observation_dialog_1366x768_failed.png"));
    // After a failed save the dialog stays open, so it is closed by hand before its task is
    // finished.
    QTest::mouseClick(dialog->observationPanel()->closeButton(), Qt::LeftButton);
    finish(std::move(shown));
  }
};

QTEST_MAIN(TestSessionReportActionButton)
#include "tst_session_report_action_button.moc"
