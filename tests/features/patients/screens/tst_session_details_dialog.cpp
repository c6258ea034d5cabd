// The session details dialog: its layouts, editing rules, save and delete.
#include <QComboBox>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "features/patients/screens/patient_right_panel/session_details_dialog.h"
#include "support/schedule_fixture.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/confirm_box.h"
#include "core/constants/theme.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/new_app_button.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"
#include "support/readable_text.h"

using nlohmann::json;
// Lets aDeleteWithoutIdsKeepsTheDialog pass a whole meta object as a data column.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {
// Sets the parsed time and its original text together, as well as the status; the remaining fields
// keep their defaults. That is enough for the static editing rules, which need no dialog.
PatientCalendarNewSession _session(const QString& at, const QString& status) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::parse(at);
  s.scheduledAtText = at;
  s.status = status;
  return s;
}
}  // namespace

// Each test starts with a new fixture and patient p1 open, then shows the dialog over the
// fixture's window with the sessions of one day. A test that changes the stored plan calls the
// fixture's open() again, because the dialog gets its sessions from what the controller has
// loaded. Saves and deletes are then judged by the requests sent, the last message shown and
// whether the dialog is still there.
class TestSessionDetailsDialog : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;

  // The sessions of p1 on one day, as the calendar hands them over.
  QList<PatientCalendarNewSession> sessionsOn(const QDate& day) {
    // Keeps the controller's order; putting the cards in order is left to the dialog, whose result
    // the tests read through sortedSessions().
    QList<PatientCalendarNewSession> out;
    for (const auto& s : _f->controller().patientSessionsV3()) {
      if (s.scheduledDate() == day) out << s;
    }
    return out;
  }
  // The test doesn't own the returned dialog, which deletes itself after a save, a delete or the
  // closing cross. Tests that go that far keep it in a QPointer and wait for null.
  SessionDetailsDialog* open(const QDate& day) {
    SessionDetailsDialog::Params params;
    params.sessions = sessionsOn(day);
    params.date = day;
    auto* dialog = SessionDetailsDialog::showOver(_f->window.get(), std::move(params));
    return dialog;
  }
  template <class T>
  T* child(QWidget* in, const QString& name) {
    // Names the missing child in the log before returning null, since some callers use the result
    // without checking it.
    auto* found = in->findChild<T*>(name);
    if (found == nullptr) qWarning() << "no child" << name;
    return found;
  }
  void click(QWidget* in, const QString& name) {
    auto* button = child<QAbstractButton>(in, name);
    // A failed check leaves this helper only, and the test goes on to its next line.
    QVERIFY(button);
    button->click();
  }
  void choose(QWidget* in, const QString& name, const QString& text) {
    auto* combo = child<QComboBox>(in, name);
    QVERIFY(combo);
    const int index = combo->findText(text);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice made by the user, so
    // it is sent by hand to make the dialog treat this as a real choice.
    emit combo->activated(index);
  }
  // Answers the delete question the dialog asks.
  void answerDelete(bool yes) {
    ConfirmCard* card = nullptr;
    // Waits for the card, as it may appear only after the click that asks for it has returned.
    QTRY_VERIFY((card = _f->window->findChild<ConfirmCard*>(QStringLiteral("delete_session_dialog"))));
    // The destructive answer reads as such; the safe one is the quiet outline.
    QCOMPARE(card->yesButton()->params().color, QColor::fromRgba(AppColors::kError));
    QVERIFY(!card->noButton()->params().isFilled);
    auto* button = card->findChild<QAbstractButton*>(yes ? QStringLiteral("delete_session_dialog_yes")
                                                         : QStringLiteral("delete_session_dialog_no"));
    QVERIFY(button);
    button->click();
  }
  // The session plan from the last PATCH, or a null value when none was sent. A null value has
  // size 0, so a size check on it fails cleanly.
  json patchedPlan() {
    const auto patches = _f->sent("PATCH");
    if (patches.isEmpty()) return json();
    return patches.last().json()["session_plan"];
  }

 private slots:
  // Sets the zone once, before the first fixture exists, because the day of a session depends on
  // it: 23:30 UTC on 5 March falls on 6 March here.
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() {
    _f = std::make_unique<ScheduleFixture>();
    _f->open(QStringLiteral("p1"));
  }
  void cleanup() { _f.reset(); }

  // The design width depends on the number of sessions alone, 380 for one and 710 for two. The
  // window size changes just the scaled width on screen.
  void widthFollowsTheNumberOfSessions_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<double>("designWidth");
    QTest::newRow("one, full HD") << QSize(1920, 1080) << 1 << 380.0;
    QTest::newRow("two, full HD") << QSize(1920, 1080) << 2 << 710.0;
    QTest::newRow("one, laptop") << QSize(1366, 768) << 1 << 380.0;
    QTest::newRow("two, laptop") << QSize(1366, 768) << 2 << 710.0;
  }
  void widthFollowsTheNumberOfSessions() {
    QFETCH(QSize, window);
    QFETCH(int, sessions);
    QFETCH(double, designWidth);
    _f->resize(window);
    // The fixture's plan has one session on 7 March, so a second at 15:00 that day makes the
    // two-card case. Opening the patient again loads it into the controller.
    if (sessions == 2) {
      _f->protocolOf(QStringLiteral("p1"))["sessions"].push_back(
          scheduleSession("ps-7", "2025-03-07T15:00:00.000Z", "SCHEDULED"));
      _f->open(QStringLiteral("p1"));
    }
    SessionDetailsDialog* dialog = open(QDate(2025, 3, 7));
    QCOMPARE(dialog->sortedSessions().size(), sessions);
    QCOMPARE(dialog->designWidth(), designWidth);
    // The width on screen is the design width passed through the current scale and rounded to
    // whole pixels.
    QCOMPARE(dialog->width(), qRound(design::w(designWidth)));
    // The anchors and the single digit keep other names that start the same way, such as
    // "session_card_refusal_0", out of the count.
    QCOMPARE(dialog->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^session_card_\\d$"))).size(), sessions);
  }

  // The first rule that holds gives the text under the card.
  void editRefusalPriority_data() {
    // Completed comes first, then the past, then the other statuses. A completed session of 3
    // March therefore gets the completed text, and a missed one of 5 March the past text; "Missed"
    // appears only for a day that isn't over. An unknown status can't be edited either, but gets
    // no text.
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("message");
    QTest::newRow("past completed") << "2025-03-03T09:00:00Z" << "COMPLETED" << false << "Completed sessions cannot be edited";
    QTest::newRow("past scheduled") << "2025-03-05T09:00:00Z" << "SCHEDULED" << false << "Past sessions cannot be edited";
    QTest::newRow("past missed") << "2025-03-05T09:00:00Z" << "MISSED" << false << "Past sessions cannot be edited";
    QTest::newRow("today completed, lower case") << "2025-03-06T09:00:00Z" << "completed" << false
                                                 << "Completed sessions cannot be edited";
    QTest::newRow("today in progress") << "2025-03-06T09:00:00Z" << "INPROGRESS" << false
                                       << "In-Progress sessions cannot be edited";
    QTest::newRow("future partial") << "2025-03-09T09:00:00Z" << "PARTIALLY_COMPLETED" << false
                                    << "Partially completed sessions cannot be edited";
    QTest::newRow("future missed") << "2025-03-09T09:00:00Z" << "MISSED" << false << "Missed sessions cannot be edited";
    QTest::newRow("today scheduled") << "2025-03-06T23:30:00" << "SCHEDULED" << true << "";
    QTest::newRow("unknown status") << "2025-03-09T09:00:00Z" << "PAUSED" << false << "";
    // 23:30 UTC on 5 March is 00:30 on 6 March here: today, as the calendar shows it.
    QTest::newRow("a UTC time counts by the clinic's day") << "2025-03-05T23:30:00Z" << "SCHEDULED" << true << "";
  }
  void editRefusalPriority() {
    QFETCH(QString, at);
    QFETCH(QString, status);
    QFETCH(bool, editable);
    QFETCH(QString, message);
    const QDate today(2025, 3, 6);
    // Today is passed in, so the rules can be checked without the fixture's clock.
    QCOMPARE(SessionDetailsDialog::canEditSession(_session(at, status), today), editable);
    QCOMPARE(SessionDetailsDialog::getEditErrorMessage(_session(at, status), today), message);
  }

  // Days are calendar dates: just after midnight on the night the clocks go
  // forward, a session of the evening before is already in the past.
  void pastAcrossTheDaylightSavingChange() {
    // In this zone 30 March has 23 hours. Counting whole 24-hour days from midnight to midnight
    // would give 0 and make the evening session look like today's, so the rule has to compare
    // dates.
    _f->setNow(QDateTime(QDate(2025, 3, 31), QTime(0, 30)));
    const QDate today = QDate(2025, 3, 31);
    QCOMPARE(_f->now.date(), today);
    QCOMPARE(SessionDetailsDialog::getEditErrorMessage(_session(QStringLiteral("2025-03-30T23:50:00"), "SCHEDULED"),
                                                       today),
             QStringLiteral("Past sessions cannot be edited"));
    // The session began twenty minutes before the clock set above, yet it can still be edited: the
    // day decides, not the hour.
    QVERIFY(SessionDetailsDialog::canEditSession(_session(QStringLiteral("2025-03-31T00:10:00"), "SCHEDULED"), today));
  }

  void viewLayoutShowsTheSession() {
    SessionDetailsDialog* dialog = open(QDate(2025, 3, 4));
    QCOMPARE(child<QLabel>(dialog, "session_status_0")->text(), QStringLiteral("Partially Completed"));
    QCOMPARE(child<QLabel>(dialog, "session_current_0")->text(), QStringLiteral("2mA"));
    QCOMPARE(child<QLabel>(dialog, "session_duration_0")->text(), QStringLiteral("20 min"));
    // Day, month and two-digit year, so 4 March 2025 reads 04/03/25.
    QCOMPARE(child<QLabel>(dialog, "session_details_date")->text(), QStringLiteral("04/03/25"));
    // On the card the text from getEditErrorMessage() carries a leading asterisk.
    QCOMPARE(child<QLabel>(dialog, "session_card_refusal_0")->text(),
             QStringLiteral("*Past sessions cannot be edited"));
    // A partially completed session has insights to show, but this one has no report, and being in
    // the past it gets no edit button.
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("session_insights_0")));
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("session_report_0")));
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("edit_session_button_0")));
  }

  // A session that ran offers its insights and its report side by side: the
  // two labels read at one size, at either window size.
  void insightsAndReportReadAtOneSize_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void insightsAndReportReadAtOneSize() {
    QFETCH(QSize, window);
    // Adds a completed session with both a session instance and a report, since the one already on
    // 4 March has no report to compare.
    _f->protocolOf(QStringLiteral("p1"))["sessions"].push_back(
        scheduleSession("ps-7", "2025-03-04T15:00:00.000Z", "COMPLETED", "si-7", "rep-7"));
    _f->open(QStringLiteral("p1"));
    _f->resize(window);
    SessionDetailsDialog* dialog = open(QDate(2025, 3, 4));
    QWidget* report = nullptr;
    QWidget* insights = nullptr;
    // Doesn't assume which card comes first. The loop stops at the first card with a report, so
    // both buttons are taken from the same session.
    for (int i = 0; i < dialog->sortedSessions().size() && report == nullptr; ++i) {
      report = dialog->findChild<QWidget*>(QStringLiteral("session_report_") + QString::number(i));
      insights = dialog->findChild<QWidget*>(QStringLiteral("session_insights_") + QString::number(i));
    }
    QVERIFY(report != nullptr && insights != nullptr);
    const auto sizeOf = [](QWidget* button) {
      double pixels = 0;
      // The label may be painted by the button or by a widget inside it, so the largest text found
      // in any of them counts as its size.
      for (QWidget* part : QList<QWidget*>{button} + button->findChildren<QWidget*>()) {
        for (const ReadableText::Finding& run : ReadableText::paintedBy(*part)) pixels = qMax(pixels, run.pixels);
      }
      return pixels;
    };
    // If no text were found both sizes would be 0 and equal, so the comparison means something
    // only after this check.
    QVERIFY(sizeOf(insights) > 0);
    QCOMPARE(sizeOf(report), sizeOf(insights));
  }

  void editingIsRefusedWhileThePatientIsOnline() {
    // The status is changed before the patient is opened again, which brings it into the loaded
    // list. The edit button is still there; the refusal comes on the click.
    _f->hub->patients.patients[0]["patientStatus"] = 1;
    _f->open(QStringLiteral("p1"));
    SessionDetailsDialog* dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    QVERIFY(!dialog->isEditing());
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error Patient is online can't edit sessions"));
  }

  // The dialog edits its own copies: after the cross, nothing edited before
  // can ride along with a later save.
  void closingWithTheCrossSendsNoneOfTheDroppedEdits() {
    // The test keeps this list and hands the dialog a copy, so it can check at the end that the
    // opener's sessions were left alone.
    QList<PatientCalendarNewSession> handed = sessionsOn(QDate(2025, 3, 7));
    SessionDetailsDialog::Params params;
    params.sessions = handed;
    params.date = QDate(2025, 3, 7);
    QPointer<SessionDetailsDialog> dialog = SessionDetailsDialog::showOver(_f->window.get(), params);
    click(dialog, QStringLiteral("edit_session_button_0"));
    QVERIFY(dialog->isEditing());
    choose(dialog, QStringLiteral("current_dropdown_0"), QStringLiteral("1.0 mA"));
    choose(dialog, QStringLiteral("eeg_dropdown_0"), QStringLiteral("No"));
    // A choice goes into the dialog's copy at once, before any save: "1.0 mA" is read as 1.0.
    QCOMPARE(dialog->sortedSessions().first().tdcsCurrent, 1.0);
    QVERIFY(!dialog->sortedSessions().first().postEEG);
    QTRY_VERIFY(!dialog->findChild<QWidget*>(QStringLiteral("eeg_note_0")));
    // While editing, the cross only leaves edit mode. The dialog stays open and its sessions
    // return to 2.0 mA with the EEG on.
    click(dialog, QStringLiteral("session_details_close"));
    QVERIFY(dialog && !dialog->isEditing());
    QCOMPARE(dialog->sortedSessions().first().tdcsCurrent, 2.0);
    QVERIFY(dialog->sortedSessions().first().postEEG);

    // A second round of editing changes the duration alone, so a current of 1.0 or a "No" for the
    // EEG in the request could come only from the dropped edits.
    click(dialog, QStringLiteral("edit_session_button_0"));
    choose(dialog, QStringLiteral("duration_dropdown_0"), QStringLiteral("30 min"));
    click(dialog, QStringLiteral("session_details_save"));
    QTRY_VERIFY(!dialog);
    const json plan = patchedPlan();
    // The whole plan of six sessions is sent, not just the changed one. The edited session of 7
    // March, ps-5, is at index 4 with 30 minutes and its original current.
    QCOMPARE(plan.size(), std::size_t(6));
    QCOMPARE(plan[4]["id"], json("ps-5"));
    QCOMPARE(plan[4]["current"], json(2.0));
    QCOMPARE(plan[4]["preEEG"], json(true));
    QCOMPARE(plan[4]["protocol_duration"], json(30));
    // The other days go back as they came, with the same totals.
    QCOMPARE(plan[0]["date"], json("2025-03-03T09:00:00.000Z"));
    QCOMPARE(plan[0]["status"], json("COMPLETED"));
    QCOMPARE(plan[5]["protocol_duration"], json(20));
    const json body = _f->sent("PATCH").last().json();
    QCOMPARE(body["total_session"], json(6));
    QCOMPARE(body["total_days"], json(6));
    QCOMPARE(body["sessionType"], json("OVRA"));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Success! Session details updated successfully"));
    // The opener's sessions were never written.
    QCOMPARE(handed.first().duration, qint64(20));
    // The reload brings the changed session.
    QTRY_VERIFY(_f->controller().patientSessionsV3().size() == 6 &&
                _f->controller().patientSessionsV3().at(4).duration == 30);
    // The stand-in keeps what only the backend writes: the report of a session that ran.
    QCOMPARE(_f->controller().patientSessionsV3().at(0).sessionReportId, std::optional<QString>("rep-si-101"));
  }

  void anUnknownStatusGoesBackAsReceived() {
    // Index 5 is a session of another day, one the dialog doesn't show. Saving sends every day, so
    // a status the program doesn't know must survive the trip unchanged beside a known one.
    _f->protocolOf(QStringLiteral("p1"))["sessions"][5]["status"] = "PAUSED_BY_CLINIC";
    _f->open(QStringLiteral("p1"));
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    // Nothing was edited, and the save still sends the plan.
    click(dialog, QStringLiteral("session_details_save"));
    QTRY_VERIFY(!dialog);
    QCOMPARE(patchedPlan()[5]["status"], json("PAUSED_BY_CLINIC"));
    QCOMPARE(patchedPlan()[1]["status"], json("PARTIALLY_COMPLETED"));
  }

  void anUnreadableProtocolTypeStopsTheSave() {
    // Replaces the protocol's type with one the save can't turn into its own session type. It must
    // stop before the request and not send a guess.
    _f->protocolOf(QStringLiteral("p1"))["type"] = "EXPERIMENTAL";
    _f->open(QStringLiteral("p1"));
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    _f->backend().clearRequests();
    click(dialog, QStringLiteral("session_details_save"));
    QTRY_COMPARE(_f->snacks().lastText(),
                 QStringLiteral("Error! Failed to update session details. Please try again."));
    // The dialog stays in edit mode, so the user can try again or leave with the cross.
    QVERIFY(dialog && dialog->isEditing());
    QVERIFY(_f->sent("PATCH").isEmpty());
  }

  void aRefusedSaveKeepsTheEdits() {
    // The failure is scripted before the dialog opens and answers the PATCH with status 500.
    _f->backend().script("PATCH", QStringLiteral("/api/v3/protocol"), StandInBackend::failure(500, "Down"));
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    choose(dialog, QStringLiteral("current_dropdown_0"), QStringLiteral("0.5 mA"));
    click(dialog, QStringLiteral("session_details_save"));
    QTRY_COMPARE(_f->snacks().lastText(),
                 QStringLiteral("Error! Failed to update session details. Please try again."));
    QVERIFY(dialog && dialog->isEditing());
    // The chosen 0.5 mA is still in the dialog's copy, so a retry wouldn't need it entered again.
    QCOMPARE(dialog->sortedSessions().first().tdcsCurrent, 0.5);
  }

  // Save pressed again while the first save waits for its answer sends
  // nothing more.
  void aSecondSaveWhileTheFirstRunsIsDropped() {
    StandInBackend::Answer held = StandInBackend::failure(500, "Down");
    // A held answer keeps the first save waiting until release(), which gives the second press a
    // definite moment to fall into.
    held.held = true;
    _f->backend().script("PATCH", QStringLiteral("/api/v3/protocol"), held, 1);
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    choose(dialog, QStringLiteral("current_dropdown_0"), QStringLiteral("0.5 mA"));
    _f->backend().clearRequests();
    click(dialog, QStringLiteral("session_details_save"));
    // The first request must have reached the backend before the second press; otherwise the test
    // wouldn't show two saves overlapping.
    QTRY_COMPARE(_f->backend().heldCount(), 1);
    click(dialog, QStringLiteral("session_details_save"));
    // One answer released means that one request was waiting, so the second press hadn't added
    // another.
    QCOMPARE(_f->backend().release("PATCH", QStringLiteral("/api/v3/protocol")), 1);
    QTRY_COMPARE(_f->snacks().lastText(),
                 QStringLiteral("Error! Failed to update session details. Please try again."));
    // Lets everything outstanding finish before counting, so a late second PATCH would be seen.
    QTRY_VERIFY(_f->hub->api->settled());
    QCOMPARE(_f->sent("PATCH").size(), 1);
  }

  void deletingOneOfSeveralSessions() {
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    click(dialog, QStringLiteral("delete_session_0"));
    answerDelete(true);
    QTRY_VERIFY(!dialog);
    // With other sessions left in the plan, the request names the session in its path and the
    // protocol in its query. The reload then brings five sessions instead of six.
    QTRY_COMPARE(_f->hub->requestCount("DELETE", QStringLiteral("/api/v3/protocol/session/ps-5")), 1);
    const auto request = _f->sent("DELETE").last();
    QCOMPARE(request.query.queryItemValue(QStringLiteral("protocol")), QStringLiteral("proto-p1-2"));
    QTRY_COMPARE(_f->controller().patientSessionsV3().size(), 5);
  }

  void cancellingTheDeleteSendsNothing() {
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    click(dialog, QStringLiteral("delete_session_0"));
    answerDelete(false);
    // Timers first, then the backend: a DELETE that started late would have been recorded by the
    // time the list is checked.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_f->hub->api->settled());
    QVERIFY(dialog && dialog->isEditing());
    QVERIFY(_f->sent("DELETE").isEmpty());
  }

  void deletingTheLastSessionDeletesTheProtocol() {
    // Reduces the plan to a single session, the case in which the dialog deletes the whole
    // protocol instead.
    _f->protocolOf(QStringLiteral("p1"))["sessions"] =
        json::array({scheduleSession("ps-9", "2025-03-07T09:00:00.000Z", "SCHEDULED")});
    _f->open(QStringLiteral("p1"));
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    click(dialog, QStringLiteral("delete_session_0"));
    // The card is looked up here as well, because its text must be read before answerDelete()
    // presses a button.
    ConfirmCard* card = nullptr;
    QTRY_VERIFY((card = _f->window->findChild<ConfirmCard*>(QStringLiteral("delete_session_dialog"))));
    QCOMPARE(card->text()->text(), QStringLiteral("Deleting the only session in protocol will reset the protocol"));
    answerDelete(true);
    QTRY_VERIFY(!dialog);
    // The path ends in the patient's id, not the session's. The next check makes sure that no
    // session delete was sent alongside it.
    QTRY_COMPARE(_f->hub->requestCount("DELETE", QStringLiteral("/api/v3/protocol/p1")), 1);
    QCOMPARE(_f->hub->requestCount("DELETE", QStringLiteral("/api/v3/protocol/session/ps-9")), 0);
    QTRY_VERIFY(!_f->hub->protocols.current.contains(QStringLiteral("p1")));
  }

  // A delete needs both the session's id and the protocol id from the record. Each row takes away
  // one and keeps the other, so either gap alone must stop it.
  void aDeleteWithoutIdsKeepsTheDialog_data() {
    QTest::addColumn<bool>("sessionId");
    QTest::addColumn<json>("meta");
    QTest::newRow("session without id") << false << json({{"protocol_id", "proto-p1-2"}});
    QTest::newRow("record without protocol id") << true << json::object();
  }
  void aDeleteWithoutIdsKeepsTheDialog() {
    QFETCH(bool, sessionId);
    QFETCH(json, meta);
    // Index 4 is the session of 7 March, the one the dialog opens with below.
    if (!sessionId) _f->protocolOf(QStringLiteral("p1"))["sessions"][4]["id"] = nullptr;
    _f->hub->patients.records[QStringLiteral("p1")]["meta"] = meta;
    _f->open(QStringLiteral("p1"));
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    click(dialog, QStringLiteral("delete_session_0"));
    // The question is still asked and answered with yes; the missing id shows only in the message
    // that follows.
    answerDelete(true);
    QTRY_COMPARE(_f->snacks().lastText(),
                 QStringLiteral("Error! This session cannot be deleted: its record is incomplete."));
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(_f->sent("DELETE").isEmpty());
  }

  void deletingIsRefusedWhileThePatientIsOnline() {
    QPointer<SessionDetailsDialog> dialog = open(QDate(2025, 3, 7));
    click(dialog, QStringLiteral("edit_session_button_0"));
    // The patient goes into a session after editing has begun. fetchPatient() brings the new
    // status to the controller, so the delete has to look at it again and can't rely on the check
    // made at the edit button.
    _f->hub->patients.patients[0]["patientStatus"] = 2;
    finish(_f->controller().fetchPatient());
    click(dialog, QStringLiteral("delete_session_0"));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error Patient is online can't delete sessions"));
    // The refusal comes before the question, so no confirmation is left open.
    QVERIFY(!QApplication::activeModalWidget());
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // A missing folder fails the test with this hint, so a run that saved nothing isn't taken for
    // a good one.
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the session details dialog");
    // Adds a second session on 4 March so that the first picture shows the two-card layout.
    _f->protocolOf(QStringLiteral("p1"))["sessions"].push_back(
        scheduleSession("ps-7", "2025-03-04T15:00:00.000Z", "COMPLETED", "si-7", "rep-7"));
    _f->open(QStringLiteral("p1"));
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      _f->resize(size);
      QPointer<SessionDetailsDialog> wide = open(QDate(2025, 3, 4));
      QTest::qWait(50);
      QVERIFY(_f->window->grab().save(dir + QStringLiteral("/details_two") + suffix));
      // This dialog is only being viewed, so a single click on the cross closes it.
      click(wide, QStringLiteral("session_details_close"));
      QTRY_VERIFY(!wide);
      QPointer<SessionDetailsDialog> one = open(QDate(2025, 3, 7));
      click(one, QStringLiteral("edit_session_button_0"));
      QTest::qWait(50);
      QVERIFY(_f->window->grab().save(dir + QStringLiteral("/details_edit") + suffix));
      // Two clicks are needed here: the first leaves edit mode and the second closes the dialog.
      // It must be gone before the next size is drawn.
      click(one, QStringLiteral("session_details_close"));
      click(one, QStringLiteral("session_details_close"));
      QTRY_VERIFY(!one);
    }
  }
};

// Holds the picture slot's name as plain text, which has to follow any renaming of that slot.
OVRA_TEST_MAIN_WITH_PICTURES(TestSessionDetailsDialog, "grabForReview")
#include "tst_session_details_dialog.moc"
