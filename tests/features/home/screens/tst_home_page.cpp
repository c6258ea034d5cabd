// The home page against the live core as start-up builds it: a real broker,
// the patient simulator and the stand-in backend; only the clocks are the
// test's. Cards, electrode view, error overlay and dialog, pager and header.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QStackedWidget>
#include <algorithm>
#include <functional>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "data/models/error_calculator.h"
#include "support/live_broker_steps.h"
#include "features/home/screens/home_patient_dashboard_screen.h"
#include "features/home/screens/left_section.h"
#include "features/home/screens/ongoing_session/brain_impedance_ui.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/home/screens/ongoing_session/error_dialog_component.h"
#include "features/home/screens/ongoing_session/ongoing_session_card.h"
#include "features/home/screens/ongoing_session/session_phase_strip.h"
#include "features/home/widgets/live_link_banner.h"
#include "features/home/widgets/pager_dots.h"
#include "features/home/widgets/patient_search_bar.h"
#include "features/home/widgets/session_nav_button.h"
#include "state/global_controller.h"
#include "live/mqtt_client_service.h"
#include "live/mqtt_message_router.h"
#include "live/session_command_service.h"
#include "kit/widgets/new_app_button.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "features/home/screens/ongoing_session/blank_session_card.h"
#include "support/backend_routes.h"
#include "support/display_keys.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/readable_text.h"
#include "support/recorders.h"
#include "support/timer_sentinel.h"
#include "support/layout_checks.h"
#include "support/pictures_main.h"

// Drives the home page's widgets and compares what they show with the console's state. A test puts
// data in by hand, through the cards' reactive session data and the error list, or lets the
// simulator send it through the broker, and then looks widgets up by object name. Commands go the
// other way: a click on a card or error page is followed until the simulator reports what it
// received. Each slot gets its own broker, console side and clock, but window scale, debounce and
// lockout times are static, so a value left changed reaches later slots. The metatype declarations
// let enums be columns of the data tables.
Q_DECLARE_METATYPE(EnumSessionState)
Q_DECLARE_METATYPE(EnumElectrodeQuality)
Q_DECLARE_METATYPE(EnumErrorProtocol)
Q_DECLARE_METATYPE(std::optional<PatientInactiveStage>)

namespace {
// Searches all descendants, not just direct children, and gives null when none has both this name
// and this type. Error pages and cards repeat the same names, so callers pass the one page or card
// they mean as root, not the whole window.
template <class T = QWidget>
T* child(const QWidget* root, const char* key) {
  return root->findChild<T*>(QLatin1String(key));
}

// A label that is not there yields a text naming its key, so a comparison fails with a message
// that says which widget was looked for.
QString labelText(const QWidget* root, const char* key) {
  auto* label = child<QLabel>(root, key);
  return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(key));
}

// Keeps only the search paths from all recorded requests. The home page also asks for other
// things, such as the statistics, and those must not count when a test checks what typing sent.
QStringList searches(const StandInBackend& backend) {
  QStringList paths;
  for (const auto& request : backend.requests()) {
    if (request.path.startsWith(QStringLiteral("/api/v3/patient/search/"))) paths << request.path;
  }
  return paths;
}

// Shown as the doctor would see it: every widget up to the root not hidden.
bool shown(const QWidget* root, const char* key) {
  // A widget that does not exist counts as not shown, so a check that something is not shown also
  // holds when no widget has that name. The type is left at QWidget, which lets one helper serve
  // labels, buttons and overlays alike.
  auto* widget = child(root, key);
  // Asks about visibility relative to the window, so the answer depends on the hidden flags
  // between widget and window and not on whether the window itself is on screen.
  return widget != nullptr && widget->isVisibleTo(root->window());
}

// Whether a page holds its Resume back, as each answer to a resume is told.
class AnswersTold final : public SnackPresenter {
 public:
  // Takes the place of whatever presenter is installed and remembers it. Presenters therefore nest
  // like scopes: this one has to go before the one it replaced, and while it lives the outer
  // recorder hears no messages.
  explicit AnswersTold(std::function<bool()> sending) : _previous(snackPresenter()), _sending(std::move(sending)) {
    setSnackPresenter(this);
  }
  // Puts the former presenter back, so an object of this class only listens within its own block.
  ~AnswersTold() override { setSnackPresenter(_previous); }
  void showSnack(const SnackRequest&) override {}
  void showPlainSnack(const QString&, int) override {}
  void showAlertSnack(const QString&, const QString&, int) override {}
  void hideCurrentSnack() override {}
  // Asks at the very moment the answer is announced. A check made after both answers could not
  // tell whether the first one had released the button for a while.
  void showTitledSnack(const TitledSnackRequest&) override { sendingAtEach << _sending(); }
  // One entry for each titled message, in the order they came. The other kinds of message are
  // dropped and leave no entry.
  QList<bool> sendingAtEach;

 private:
  SnackPresenter* _previous;
  std::function<bool()> _sending;
};
}  // namespace

// The live core, the broker, the simulator and steps such as heard() and step() are not declared
// here but come from LiveBrokerSteps. The helpers below add two ways to get a card: runningCard()
// goes over the wire, while handCard() and startedCard() write it straight into the list, which is
// quicker and leaves every value in the test's hands.
class TestHomePage : public QObject, protected LiveBrokerSteps {
  Q_OBJECT

  GlobalController* global = nullptr;

  // A session of this scenario heard by the console, with its card showing the session's data.
  bool runningCard(const QString& id, SimScenario scenario = SimScenario::normal) {
    // The order matters: the console has to hear the simulator before the first step, and the card
    // has to be there before the second step can fill it. The first stage that fails ends the
    // chain with false.
    if (!startSimulator(id, scenario) || !heard(id) || !step(id) || !live->cardAppears(id) || !step(id)) return false;
    // A card can appear before its session's data has arrived. Waiting for a non-empty session
    // instance makes sure that the commands a test sends can name the session. The card is looked
    // up again at each poll, and a missing one just means waiting on.
    return QTest::qWaitFor(
        [&] { return live->card(id) && !live->card(id)->sessionData.value().sessionInstanceId.isEmpty(); }, kArrival);
  }

  // A card made by hand for a patient of the list, with fresh live state.
  int handCard(const QString& patientId, const QString& sessionInstanceId = QStringLiteral("si-hand")) {
    // The odd letter case of the name is deliberate input: the card has to turn "aNNa" and "SMITH"
    // into "Anna Smith", and age 34 with "female" into "34/F".
    PatientDetailModel::Data record;
    record.id = QStringLiteral("id-") + patientId;
    record.patientId = patientId;
    record.firstName = QStringLiteral("aNNa");
    record.lastName = QStringLiteral("SMITH");
    record.age = 34;
    record.sex = QStringLiteral("female");
    PatientInformationData card = PatientInformationData::fromData(record);
    // Two cards made with the default share this instance, so tests that must tell sessions apart
    // pass their own.
    card.sessionData.edit().sessionInstanceId = sessionInstanceId;
    // The result is the key under which the card's errors are filed. It is neither the patient id
    // nor the position in the list, and tests need it for showErrors().
    return live->home->addActivePatient(card);
  }

  // The same card once the patient has started: no error of its own.
  int startedCard(const QString& patientId, const QString& sessionInstanceId = QStringLiteral("si-hand")) {
    const int key = handCard(patientId, sessionInstanceId);
    // Takes the last card of the list as the one just added. The Rx is copied out, and the tests
    // count on the copy still writing into the card's own session.
    Rx<SessionData> session = live->home->activePatients().constLast().sessionData;
    // edit() hands out a reference, so the Rx cannot know when the writing is done. refresh()
    // announces the finished change, and the widgets follow it from there.
    session.edit().patientStartedSession = true;
    session.refresh();
    return key;
  }

  // The patients' side of these cards, listening on each one's command topic.
  bool patientsListen(const QStringList& patientIds) {
    // Replaces any earlier simulator. Unlike runningCard(), this makes no cards: it only gives
    // hand-made cards a receiver on the far side, so that their commands can be counted.
    simulator = std::make_unique<PatientSimulator>(PatientHub::kDoctorId);
    // The patients are added before the connection is made, so that each one is known by the time
    // the simulator connects.
    for (const QString& id : patientIds) simulator->addPatient(id, SimScenario::normal);
    if (!QCoro::waitFor(simulator->connect(broker->config(QStringLiteral("simulator"))))) return false;
    // True only when each patient's command list can be read and is still empty. Later counts then
    // start from zero, and an unreadable list fails here and not in the middle of a test.
    return std::all_of(patientIds.cbegin(), patientIds.cend(), [this](const QString& id) {
      const auto heard = commandsSoFar(id);
      return heard && heard->isEmpty();
    });
  }

  // Adds to the errors already listed, so one call per card builds up a mixed list. Each error is
  // rebuilt with the given key, which wins over the key it was made with. Nothing is recalculated
  // here; tests that need the tick's work call calculateAllPatientErrors() themselves.
  void showErrors(int key, const QList<SessionErrorModel>& errors) {
    QList<SessionErrorModel> all = live->home->sessionErrors();
    for (const SessionErrorModel& e : errors) all << SessionErrorModel(key, e.protocol, e.title, e.message, e.stage);
    live->home->setSessionErrors(all);
  }

 private slots:
  // Runs once for the whole class and not before each slot. A slot that sets another window size
  // therefore has to put 1920x1080 back before it ends.
  void initTestCase() { DesignScale::setWindowSize(QSizeF(1920, 1080)); }

  // startConsoleSide() comes first, because the global controller's clock reads live->now. The
  // clock source is set before the console connects, so the time is the test's from the first
  // message on.
  void init() {
    QVERIFY2(startConsoleSide(), qPrintable(broker->failure()));
    global = Registry::instance().put(std::make_unique<GlobalController>());
    // The lambda reads live->now anew at each call, so a test moves time by assigning to it. It
    // also means the controller must not outlive the live core.
    global->setClockSource([this] { return live->now; });
    QVERIFY(connectConsole());
    // Tests shorten the lockout to 300 ms or stretch it to five minutes without putting it back,
    // so each slot starts from the real value here.
    ErrorDialogComponent::setResumeLockout(ErrorDialogComponent::kResumeLockout);
  }
  // Undone against the order of dependence: the simulator leaves while its broker still runs, the
  // global controller goes while the live core its clock reads still exists, and the broker goes
  // last.
  void cleanup() {
    simulator.reset();
    Registry::instance().remove<GlobalController>(true);
    live.reset();
    broker.reset();
  }

  // Uses handCard() and not startedCard(), so the patient has not begun. That is why exactly one
  // error is shown, patientNotStartedSession, although no device has reported a fault.
  void aFreshCardShowsItsStartValues() {
    handCard(LiveMonitoring::kOnline);
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    const OngoingSessionCard* card = item.card();
    QCOMPARE(labelText(card, "session_card_patient_name"), QStringLiteral("Anna Smith 34/F"));
    QCOMPARE(labelText(card, "session_card_patient_id"), LiveMonitoring::kOnline);
    QCOMPARE(labelText(card, "session_card_session_number"), QStringLiteral("0"));
    QCOMPARE(labelText(card, "session_card_mode"), QStringLiteral("Idle"));
    QCOMPARE(labelText(card, "session_card_serial"), QStringLiteral("SN -"));
    QCOMPARE(labelText(card, "session_card_device_status"), QStringLiteral("IDLE"));
    // Before the headband has said, its level is unknown, not empty.
    QCOMPARE(labelText(card, "session_card_battery"), QStringLiteral("-"));
    QVERIFY(!shown(card, "battery_icon"));
    QCOMPARE(labelText(card, "session_card_duration"), QStringLiteral("0 min"));
    QCOMPARE(labelText(card, "session_card_current"), QStringLiteral("0.00 mA"));
    QVERIFY(!shown(card, "session_card_current_task"));
    const auto& strip = child<SessionPhaseStrip>(card, "session_phase_strip")->currentLayout();
    QCOMPARE(strip.pill, QStringLiteral("00:00"));
    QCOMPARE(strip.labels.size(), 1);
    QCOMPARE(strip.labels[0].text, QStringLiteral("tDCS+CET (0 Min.)"));
    using E = SessionPhaseStrip::Element;
    using L = SessionPhaseStrip::MarkerLook;
    // The first field tells a bar (true) from a marker (false). Without EEG there is one phase,
    // hence marker, bar, marker, all pending and with nothing filled.
    QCOMPARE(strip.elements, (QList<E>{{false, L::pending, 0, false}, {true, L::pending, 0, false},
                                       {false, L::pending, 0, false}}));
    auto* electrodes = child<BrainImpedanceUI>(card, "brain_impedance_ui");
    // All eight electrodes start grey, the four that are measured as well as the four that are
    // not, because no quality has come in yet.
    for (const char* label : {"F7", "FP1", "FP2", "F8", "F3", "F4", "A1", "A2"}) {
      QCOMPARE(electrodes->electrodeColor(QLatin1String(label)), QColor::fromRgba(AppColors::kSessionGrey));
    }
    // No device error: a green frame, while the overlay asks for the start.
    QCOMPARE(card->borderColor(), QColor::fromRgba(AppColors::kSessionGreen));
    QVERIFY(item.showsErrors());
    QCOMPARE(item.shownErrors().size(), 1);
    QCOMPARE(item.shownErrors()[0].protocol, EnumErrorProtocol::patientNotStartedSession);

    auto& session = live->card(LiveMonitoring::kOnline)->sessionData;
    // Zero is a real reading and differs from no reading: the text goes from "-" to "0%" and the
    // icon appears. A test for non-zero in place of a test for presence would fail here.
    session.edit().battery = 0;
    session.refresh();
    QCOMPARE(labelText(card, "session_card_battery"), QStringLiteral("0%"));
    QVERIFY(shown(card, "battery_icon"));
  }

  void cardTextsFollowTheSession_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("interrupted");
    QTest::addColumn<QString>("intensity");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("deviceMode");
    QTest::addColumn<QString>("task");
    QTest::addColumn<EnumSessionState>("mode");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("serialText");
    QTest::addColumn<QString>("taskText");  // empty: no fourth column
    // The pill shows elapsed minus interrupted time in minutes and seconds, and the minutes do not
    // roll over into hours: 3725 s is 62 times 60 plus 5, so 62:05. In the serial number each word
    // gets one capital and small letters after it.
    QTest::newRow("an hour in") << qint64(3725) << qint64(0) << "2" << "ab12 cd" << "TDCS" << "PRE_EEG"
                                << EnumSessionState::tdcs << "62:05" << "2.00 mA" << "SN Ab12 Cd" << "Pre-EEG";
    // 30 s elapsed less 45 s interrupted would be minus 15, and the pill stops at 00:00. An
    // intensity that is not a number reads as 0.00 mA, and the task "tdcs" gets no column of its
    // own.
    QTest::newRow("more paused than run") << qint64(30) << qint64(45) << "abc" << "ABC123" << "eeg" << "tdcs"
                                          << EnumSessionState::tdcs << "00:00" << "0.00 mA" << "SN Abc123" << "";
    // 61 less 1 is 60 s, so 01:00. A serial of two blanks is kept, which leaves "SN" followed by
    // three spaces, and a task name the card has no wording for is shown just as it came.
    QTest::newRow("other task as sent") << qint64(61) << qint64(1) << "1.5" << "  " << "tdcs" << "Memory_Game"
                                        << EnumSessionState::tdcs << "01:00" << "1.50 mA" << "SN   "
                                        << "Memory_Game";
  }
  void cardTextsFollowTheSession() {
    QFETCH(qint64, elapsed);
    QFETCH(qint64, interrupted);
    QFETCH(QString, intensity);
    QFETCH(QString, serial);
    QFETCH(QString, deviceMode);
    QFETCH(QString, task);
    QFETCH(EnumSessionState, mode);
    startedCard(LiveMonitoring::kOnline);
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    Rx<SessionData> session = live->home->activePatients()[0].sessionData;
    // All the fields are written before the single refresh(), so the card sees them change
    // together and no half-filled state in between.
    SessionData& s = session.edit();
    s.timeElapsed = elapsed;
    s.interruptedSeconds = interrupted;
    s.currentIntensity = intensity;
    s.deviceSerialNumber = serial;
    s.currentDeviceMode = deviceMode;
    s.currentTask = task;
    s.mode = mode;
    session.refresh();
    const OngoingSessionCard* card = item.card();
    QTEST(child<SessionPhaseStrip>(card, "session_phase_strip")->currentLayout().pill, "pill");
    QTEST(labelText(card, "session_card_current"), "current");
    QTEST(labelText(card, "session_card_serial"), "serialText");
    QFETCH(QString, taskText);
    // An empty expected text stands for a hidden column. The label's own text is then not
    // compared, since a hidden label may still hold an old one.
    QCOMPARE(shown(card, "session_card_current_task"), !taskText.isEmpty());
    if (!taskText.isEmpty()) QCOMPARE(labelText(card, "session_card_current_task"), taskText);
    QCOMPARE(labelText(card, "session_card_device_status"), QStringLiteral("IN USE"));
  }

  void aCardThatCannotBeHeardOrTerminatedSaysSo() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QVERIFY(!shown(item.card(), "session_card_link_note"));
    // The broker goes away: the live core marks the card, the card shows since when its values are old.
    Rx<std::optional<QDateTime>> stale = live->card(id)->liveDataStaleSince;
    // The mark is set on the card by hand while the broker is still running, which fixes the time
    // to be shown. Only the clock part appears in the note; the date is left out.
    stale.set(QDateTime(QDate(2025, 3, 4), QTime(9, 41, 12)));
    QVERIFY(shown(item.card(), "session_card_link_note"));
    QCOMPARE(labelText(item.card(), "session_card_link_note"), QStringLiteral("Not live \u2014 data as of 09:41:12"));
    stale.set(std::nullopt);
    QVERIFY(!shown(item.card(), "session_card_link_note"));

    // A terminate the broker never took: the card stays and says so, with one message only.
    RecordingSnackPresenter snacks;
    // Disconnected before the clicks, so the terminate finds no broker. The card has to stay at
    // position 0, because the patient's session has not been told to end.
    QCoro::waitFor(live->hub->mqtt->disconnect());
    child<NewAppButton>(item.card(), "session_card_terminate")->click();
    child<NewAppButton>(item.card(), "session_card_confirm_terminate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(live->home->terminateFailedPatientIds().contains(id), kArrival);
    QCOMPARE(live->home->indexOfPatient(id), 0);
    const QString pending = QStringLiteral("Terminate pending \u2014 will be sent when the link returns");
    QCOMPARE(labelText(item.card(), "session_card_link_note"), pending);
    // One state, one text: the message says what the card says, not to retry what the console will resend.
    QCOMPARE(snacks.shown.size() + snacks.plain.size(), 1);
    QCOMPARE(snacks.texts(), QStringList{QStringLiteral("Not delivered ") + pending});
    // Unheard as well: both lines show whole, clear of the buttons beside them, at either window size.
    stale.set(QDateTime(QDate(2025, 3, 4), QTime(9, 41, 12)));
    // The card carries both notes at once here, its widest case. A new item is built for each
    // window after the scale is set, so it is laid out at that scale from the beginning.
    for (const QSize window : {LayoutChecks::kFullHd, LayoutChecks::kLaptop}) {
      DesignScale::setWindowSize(QSizeF(window));
      // The scale follows the window's width alone. In a window half as wide as 1920 the item
      // would be 555 by 224.
      const double scale = window.width() / 1920.0;
      BuildPatientItem sized(0);
      sized.resize(qRound(1110 * scale), qRound(448 * scale));
      sized.show();
      // The label's place is only worth measuring once pending layout work is done.
      LayoutChecks::settle();
      const auto* note = child<QLabel>(sized.card(), "session_card_link_note");
      const QRect noteRect = LayoutChecks::rectIn(note, sized.card());
      // Each line whole on a line of its own.
      const QSize lines = note->fontMetrics().boundingRect(QRect(0, 0, 4000, 4000), 0, note->text()).size();
      QVERIFY2(noteRect.width() >= lines.width() && noteRect.height() >= lines.height(),
               qPrintable(QStringLiteral("%1x%2 for %3x%4").arg(noteRect.width()).arg(noteRect.height())
                              .arg(lines.width()).arg(lines.height())));
      // The neighbours are checked twice: the note must not overlap them, and they must themselves
      // lie inside the card. Otherwise a note could win its space by pushing a button over the
      // edge.
      for (const char* beside : {"session_card_cancel_pending_terminate", "session_card_terminate",
                                 "session_card_patient_name", "session_card_session_number"}) {
        QVERIFY2(!noteRect.intersects(LayoutChecks::rectIn(child(sized.card(), beside), sized.card())), beside);
        QVERIFY2(sized.card()->rect().contains(LayoutChecks::rectIn(child(sized.card(), beside), sized.card())), beside);
      }
      QVERIFY(sized.card()->rect().contains(noteRect));
    }
    DesignScale::setWindowSize(QSizeF(LayoutChecks::kFullHd));
    // With the stale mark gone, the pending terminate is the one reason left for a note. Taking it
    // back has to remove note and cancel button together.
    stale.set(std::nullopt);
    // The doctor may take it back.
    QVERIFY(shown(item.card(), "session_card_cancel_pending_terminate"));
    // Taking the terminate back changes the console's own record at once, so the checks that
    // follow do not wait, and they hold although the console is still disconnected.
    child<NewAppButton>(item.card(), "session_card_cancel_pending_terminate")->click();
    QVERIFY(!live->home->undeliveredTerminate(id));
    QVERIFY(!shown(item.card(), "session_card_link_note"));
    QVERIFY(!shown(item.card(), "session_card_cancel_pending_terminate"));
  }

  void theBannerSaysWhetherMonitoringWillComeBack() {
    LiveLinkBanner banner(*live->home);
    banner.show();
    // The client only notices a killed broker after a while, so the status is waited for.
    // refreshLiveLink() is then called by hand to make the home state look at the link again.
    broker->kill();
    QTRY_VERIFY_WITH_TIMEOUT(live->hub->mqtt->status() != MqttBrokerStatus::connected, kArrival);
    live->home->refreshLiveLink();
    QVERIFY(banner.isVisible());
    QCOMPARE(banner.messageText(), LiveLinkBanner::kMessage);

    // The broker refuses the console's credentials: nothing will reconnect before the next sign-in.
    QVERIFY(broker->restart());
    // The same settings as the console's own, with only the password changed, so a wrong address
    // cannot be what makes the attempt fail.
    MqttBrokerConfig refused = broker->config(QStringLiteral("console"));
    refused.password = QStringLiteral("not-the-password");
    // Turns a refused connection into false, while any other exception still ends the test. The
    // lambda captures nothing and takes the settings by value, so the coroutine can be suspended
    // without leaning on the lambda object or on a temporary.
    auto attempt = [](MqttClientService& client, MqttBrokerConfig config) -> QCoro::Task<bool> {
      try {
        co_await client.connect(config);
        co_return true;
      } catch (const MqttConnectError&) {
        co_return false;
      }
    };
    QVERIFY(!QCoro::waitFor(attempt(*live->hub->mqtt, refused)));
    // The refusal leaves the status at failed, not merely at not connected. That difference is
    // what makes the banner change from its ordinary message to the one saying that monitoring has
    // stopped.
    QVERIFY(live->hub->mqtt->status() == MqttBrokerStatus::failed);
    live->home->refreshLiveLink();
    QVERIFY(banner.isVisible());
    QCOMPARE(banner.messageText(), LiveLinkBanner::kStoppedMessage);
  }

  void phaseStripFollowsThePhases() {
    // layoutFor() works the strip out from session data alone, so the rules can be checked without
    // a widget, a card or a broker.
    SessionData s = initSessionDataModel();
    using E = SessionPhaseStrip::Element;
    using L = SessionPhaseStrip::MarkerLook;
    // The stimulation data is uploaded while the progress says 0.7: full, thin, done.
    s.mode = EnumSessionState::postEEG;
    // An upload outranks the progress value: with 0.7 reported the bar is still drawn full and the
    // end marker done. The duration of 19.6 is rounded to whole minutes, which gives "20 Min.".
    s.tdcsUploaded = true;
    s.tdcsProgress = 0.7;
    s.tdcsDuration = 19.6;
    auto layout = SessionPhaseStrip::layoutFor(s);
    QCOMPARE(layout.labels[0].text, QStringLiteral("tDCS+CET (20 Min.)"));
    QCOMPARE(layout.elements, (QList<E>{{false, L::done, 0, false}, {true, L::pending, 1.0, false},
                                        {false, L::done, 0, false}}));

    // With EEG: skipped pre-EEG in any case, finished stimulation, post-EEG under way.
    s.eegRequired = true;
    // The mixed letter case shows that the comparison ignores case. A skipped phase has its own
    // marker look, its bar stays empty and its label turns orange.
    s.preEegStatus = QStringLiteral("sKiPPed");
    s.tdcsProgress = 1.0;
    s.postEegProgress = 0.5;
    layout = SessionPhaseStrip::layoutFor(s);
    QCOMPARE(layout.labels.size(), 3);
    QCOMPARE(layout.labels[0], (SessionPhaseStrip::Label{QStringLiteral("Pre-EEG (Skipped)"),
                                                         QColor::fromRgba(AppColors::kSessionOrange)}));
    QCOMPARE(layout.labels[2], (SessionPhaseStrip::Label{QStringLiteral("Post-EEG (2.5 Min.)"),
                                                         QColor::fromRgba(AppColors::kSessionGreen)}));
    // Read from left to right: skipped marker, empty bar, done marker, full bar, done marker, half
    // bar for the progress of 0.5, pending marker.
    QCOMPARE(layout.elements,
             (QList<E>{{false, L::skipped, 0, false}, {true, L::pending, 0, false}, {false, L::done, 0, false},
                       {true, L::pending, 1.0, true}, {false, L::done, 0, false}, {true, L::pending, 0.5, false},
                       {false, L::pending, 0, false}}));
  }

  void electrodesByModeAndQuality_data() {
    QTest::addColumn<EnumSessionState>("mode");
    QTest::addColumn<QList<EnumElectrodeQuality>>("qualities");
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::addColumn<bool>("poorLine");
    using Q = EnumElectrodeQuality;
    const QRgb grey = AppColors::kSessionGrey;
    const QRgb red = AppColors::kSessionRed;
    // Qualities are listed in the order F7, FP1, FP2, F8. During stimulation even four critical
    // readings stay grey and give no line, because the mode is looked at before the quality.
    QTest::newRow("tDCS measures nothing") << EnumSessionState::tdcs
                                           << QList<Q>{Q::critical, Q::critical, Q::critical, Q::critical}
                                           << QList<QRgb>{grey, grey, grey, grey} << false;
    QTest::newRow("pre-EEG poor everywhere") << EnumSessionState::preEeg
                                             << QList<Q>{Q::poor, Q::critical, Q::poor, Q::poor}
                                             << QList<QRgb>{red, red, red, red} << true;
    // Poor and critical both give red and marginal gives amber. The warning line needs all four
    // measured electrodes to conduct poorly, so a single marginal one is enough to hold it back.
    QTest::newRow("post-EEG one marginal") << EnumSessionState::postEEG << QList<Q>{Q::poor, Q::poor, Q::marginal, Q::poor}
                                           << QList<QRgb>{red, red, AppColors::kSessionAmber, red} << false;
    // Unknown is drawn grey like an electrode without a reading, and only a known good one turns
    // green.
    QTest::newRow("assessment unknown") << EnumSessionState::assessment
                                        << QList<Q>{Q::unknown, Q::unknown, Q::unknown, Q::good}
                                        << QList<QRgb>{grey, grey, grey, AppColors::kSessionGreen} << false;
  }
  void electrodesByModeAndQuality() {
    QFETCH(EnumSessionState, mode);
    QFETCH(QList<EnumElectrodeQuality>, qualities);
    QFETCH(QList<QRgb>, colours);
    startedCard(LiveMonitoring::kOnline);
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    const PatientInformationData& patient = live->home->activePatients()[0];
    // The qualities are written first and the mode second, each with its own refresh. The view has
    // to follow either source, because the final colours depend on both.
    Rx<ImpedanceData> impedance = patient.impedanceData;
    impedance.edit().f7Quality() = qualities[0];
    impedance.edit().fp1Quality() = qualities[1];
    impedance.edit().fp2Quality() = qualities[2];
    impedance.edit().f8Quality() = qualities[3];
    impedance.refresh();
    Rx<SessionData> session = patient.sessionData;
    session.edit().mode = mode;
    session.refresh();
    auto* view = child<BrainImpedanceUI>(item.card(), "brain_impedance_ui");
    const QStringList measured{"F7", "FP1", "FP2", "F8"};
    for (int i = 0; i < 4; ++i) QCOMPARE(view->electrodeColor(measured[i]), QColor::fromRgba(colours[i]));
    // These four electrodes have no quality set by the test and must stay grey in every row,
    // whatever the mode.
    for (const char* label : {"F3", "F4", "A1", "A2"}) {
      QCOMPARE(view->electrodeColor(QLatin1String(label)), QColor::fromRgba(AppColors::kSessionGrey));
    }
    QFETCH(bool, poorLine);
    QCOMPARE(view->statusText(), poorLine ? QStringLiteral("Experiencing Poor Conduction") : QString());
  }

  void poorContactOverTheWireTurnsTheElectrodes() {
    const QString id = LiveMonitoring::kOnline;
    // The poorImpedance scenario sends its readings during pre-EEG, a mode in which the view shows
    // colours. A normal session would not give the red and amber looked for here.
    QVERIFY(runningCard(id, SimScenario::poorImpedance));
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    auto* view = child<BrainImpedanceUI>(item.card(), "brain_impedance_ui");
    // F7, AF7 and F8 poor or critical, AF8 marginal: red, red, amber, red and no line.
    QTRY_COMPARE_WITH_TIMEOUT(view->electrodeColor(QStringLiteral("F7")), QColor::fromRgba(AppColors::kSessionRed),
                              kArrival);
    QCOMPARE(live->card(id)->sessionData.value().mode, EnumSessionState::preEeg);
    // Only F7 was waited for. The others are read right after it, which works because one reading
    // brings the values of all four. The headband's AF7 and AF8 are drawn at FP1 and FP2.
    QCOMPARE(view->electrodeColor(QStringLiteral("FP1")), QColor::fromRgba(AppColors::kSessionRed));
    QCOMPARE(view->electrodeColor(QStringLiteral("FP2")), QColor::fromRgba(AppColors::kSessionAmber));
    QCOMPARE(view->electrodeColor(QStringLiteral("F8")), QColor::fromRgba(AppColors::kSessionRed));
    QCOMPARE(view->statusText(), QString());
    // The marginal one gets worse: every measured electrode conducts poorly.
    Rx<ImpedanceData> impedance = live->card(id)->impedanceData;
    // Changed by hand, since the scenario itself keeps this electrode marginal. Poor in place of
    // marginal is the one step still needed for all four to count as poor.
    impedance.edit().fp2Quality() = EnumElectrodeQuality::poor;
    impedance.refresh();
    QCOMPARE(view->statusText(), BrainImpedanceUI::kPoorConductionText);
  }

  void resumeReachesThePatientAndLocksTheButton() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id, SimScenario::deviceError));
    // Steps the session until the device error turns up, with kSessionTicks as the upper limit so
    // that a missing error cannot loop for ever. The last step's messages may still be on their
    // way, hence the wait after the loop.
    for (int i = 0; i < PatientSimulator::kSessionTicks && live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty();
         ++i) {
      QVERIFY(step(id));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty(), kArrival);
    // Short enough for the button to come back within the waiting time, and set before the click
    // that starts the lockout.
    ErrorDialogComponent::setResumeLockout(std::chrono::milliseconds(300));
    RecordingSnackPresenter snacks;
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QVERIFY(item.showsErrors());
    QCOMPARE(item.card()->borderColor(), QColor::fromRgba(AppColors::kSessionRed));
    ErrorDialogComponent* page = item.errorPageWidget(0);
    auto* resume = child<NewAppButton>(page, "error_dialog_resume");
    QVERIFY(shown(page, "error_dialog_resume"));
    QVERIFY(shown(page, "error_dialog_terminate"));

    // The lock begins with the click itself and not with the broker's answer. That is why the
    // second click, made before any event could be handled, already falls on a disabled button.
    resume->click();
    resume->click();  // while the broker has not answered: nothing more is sent
    QVERIFY(!resume->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(snacks.titled.size(), 1, kArrival);
    QCOMPARE(snacks.titled[0].title, QStringLiteral("Command sent"));
    QCOMPARE(snacks.titled[0].message, QStringLiteral("Resume command sent to patient."));
    // The answer has come, but the lockout now runs, so the button is still off and the third
    // click is swallowed as well.
    QVERIFY(!resume->isEnabled());
    resume->click();
    QTRY_VERIFY_WITH_TIMEOUT(resume->isEnabled(), kArrival);
    // Counted only after the button is back: three clicks have led to one command. The command
    // names both the error and the session, so the patient's side can tell what is being resumed.
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    const SimReceivedCommand command = simulator->commands().first();
    QCOMPARE(textAt(command.message.at("data"), "action"), QStringLiteral("resume"));
    QCOMPARE(textAt(command.message.at("data"), "errorCode"), QStringLiteral("tdcsNotWorking"));
    QCOMPARE(textAt(command.message.at("data"), "sessionInstanceId"), simulator->sessionInstanceId(id));
    // Setting the lockout for a test changes a separate value; the constant itself still reads
    // three seconds.
    QCOMPARE(ErrorDialogComponent::kResumeLockout, std::chrono::milliseconds(3000));
  }

  // What the simulated app reports reads as the card expects: phase progress as a fraction,
  // and a pause that holds the stimulation time rather than running it backwards.
  void aPausedSimulatedSessionHoldsItsStimulationTime() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id, SimScenario::deviceError));
    for (int i = 0; i < PatientSimulator::kSessionTicks && live->errorsOf(id, EnumErrorProtocol::tdcsNotWorking).isEmpty();
         ++i) {
      QVERIFY(step(id));
    }
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    // Found by its type alone, as a card has a single strip.
    auto* strip = item.card()->findChild<SessionPhaseStrip*>();
    QVERIFY(strip);
    QVERIFY(step(id));  // the error can arrive ahead of its tick's session message
    const SessionPhaseStrip::Layout paused = strip->currentLayout();
    // Taken in the same moment as the strip's layout, so that both describe one tick and can serve
    // as the base for the comparison below.
    const int interrupted = live->card(id)->sessionData.value().interruptedSeconds;
    QCOMPARE(paused.elements.at(0).look, SessionPhaseStrip::MarkerLook::done);
    // A finished first phase fills its bar to exactly 1.0, which shows that the simulated app
    // reports fractions and not percentages.
    QCOMPARE(paused.elements.at(1).fill, 1.0);
    for (int i = 0; i < 3; ++i) QVERIFY(step(id));
    // Each step during the pause adds a second to the interrupted time. The pill shows elapsed
    // minus interrupted, so both have to grow alike: 100 less 10 and 103 less 13 both give 01:30.
    QTRY_COMPARE_WITH_TIMEOUT(live->card(id)->sessionData.value().interruptedSeconds, interrupted + 3, kArrival);
    QCOMPARE(strip->currentLayout().pill, paused.pill);
  }

  void resumeWithoutTheBrokerSaysNotDelivered() {
    const int key = startedCard(LiveMonitoring::kOnline);
    // This kind of error offers Resume, and the default session instance is set, so the button is
    // there to be clicked.
    showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::eegNotWorking, QStringLiteral("Error 301: EEG"),
                                       QStringLiteral("m"))});
    RecordingSnackPresenter snacks;
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    // The link is cut only after the page is built. The failed command must end in a single titled
    // message, and the card stays because a resume that failed changes nothing about the session.
    QCoro::waitFor(live->hub->mqtt->disconnect());
    child<NewAppButton>(item.errorPageWidget(0), "error_dialog_resume")->click();
    QTRY_COMPARE_WITH_TIMEOUT(snacks.titled.size(), 1, kArrival);
    QCOMPARE(snacks.titled[0].title, QStringLiteral("Not delivered"));
    QCOMPARE(snacks.titled[0].message, QStringLiteral("Could not reach the broker. Please retry."));
    QVERIFY(snacks.shown.isEmpty());
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), 0);
  }

  // Before the first rebuild has answered, an empty pager page shows that it
  // loads, not "No session in progress"; a sign-out starts that over.
  void anEmptyPageLoadsUntilTheListHasAnswered() {
    // The list is empty, so position 0 has no card and the item shows its blank face. The loading
    // state is what tells "not asked yet" from "asked and nobody there".
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    auto* blank = child<BlankSessionCard>(&item, "blank_session_card");
    QVERIFY(shown(&item, "blank_session_card"));
    QVERIFY(blank->isLoading());
    QVERIFY(shown(&item, "blank_session_loading"));
    QVERIFY(!shown(&item, "blank_session_lead"));
    // The list holds nobody in a session: once it has answered, the page says so.
    live->hub->patients.patients = nlohmann::json::array({patientRow("p1", "PT-1001", "ACTIVE", 0)});
    finish(live->home->getPatients());
    QVERIFY(!blank->isLoading());
    QVERIFY(shown(&item, "blank_session_lead"));
    QCOMPARE(labelText(&item, "blank_session_lead"), QStringLiteral("No session in progress"));
    live->home->clearForSignOut();
    QVERIFY(blank->isLoading());
  }

  void terminateFromTheCardAsksThenCommands() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    OngoingSessionCard* card = item.card();
    child<NewAppButton>(card, "session_card_terminate")->click();
    QVERIFY(card->isConfirmShown());
    // While the question is open the frame is grey in place of green, so the frame belongs to the
    // dimmed picture as well.
    QCOMPARE(card->borderColor(), QColor::fromRgba(AppColors::kSessionGrey));
    // The question's white box is rounded: its corners show the dim, not white squares.
    QWidget* box = child<QLabel>(card, "session_card_confirm_title")->parentWidget();
    LayoutChecks::settle();
    const QImage picture = card->grab().toImage();
    const QRect boxRect = LayoutChecks::rectIn(box, card);
    // The rectangle's corner points are the box's own outermost pixels, so a box with square
    // corners would be white there. Widget positions are used directly as picture positions, which
    // holds at a device pixel ratio of 1.
    for (const QPoint corner : {boxRect.topLeft(), boxRect.topRight(), boxRect.bottomLeft(), boxRect.bottomRight()}) {
      QVERIFY2(picture.pixelColor(corner) != QColor(Qt::white), qPrintable(picture.pixelColor(corner).name()));
    }
    child<NewAppButton>(card, "session_card_confirm_cancel")->click();
    QVERIFY(!card->isConfirmShown());
    // The patient's side is asked and not just the card: after Cancel its list of commands must be
    // readable and empty.
    const auto afterCancel = commandsSoFar(id);
    QVERIFY(afterCancel);
    QVERIFY(afterCancel->isEmpty());

    child<NewAppButton>(card, "session_card_terminate")->click();
    child<NewAppButton>(card, "session_card_confirm_terminate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    QCOMPARE(textAt(simulator->commands().first().message.at("data"), "action"), QStringLiteral("terminate"));
    // The card leaves the list only once the command has gone out, so this is waited for. Position
    // 0 then has no patient and the item falls back to its blank face.
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);
    QVERIFY(shown(&item, "blank_session_card"));
  }

  void terminateFromAnErrorPageAsksThenCommands() {
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    // Errors are filed by the card's key, and this card was made by the live core, so the key is
    // read from it and not returned by a helper.
    const int key = live->card(id)->patientKey;
    // The fault is put into the list by hand on top of a session that really runs. This way the
    // error page is certain to be there, while the terminate still goes to a live patient.
    showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::eegHardwareSysFault,
                                       QStringLiteral("Error 201: EEG fault"), QStringLiteral("m"))});
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    ErrorDialogComponent* page = item.errorPageWidget(0);
    child<NewAppButton>(page, "error_dialog_terminate")->click();
    QVERIFY(page->isConfirmShown());
    child<NewAppButton>(page, "error_dialog_confirm_cancel")->click();
    QVERIFY(!page->isConfirmShown());
    child<NewAppButton>(page, "error_dialog_terminate")->click();
    child<NewAppButton>(page, "error_dialog_confirm_terminate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    QCOMPARE(textAt(simulator->commands().first().message.at("data"), "action"), QStringLiteral("terminate"));
    QTRY_COMPARE_WITH_TIMEOUT(live->home->indexOfPatient(id), -1, kArrival);
  }

  // Enter and Escape on either terminate question take "Cancel": nothing goes to the patient.
  void terminateQuestionsTakeEnterAndEscapeAsCancel_data() {
    QTest::addColumn<bool>("onErrorPage");
    QTest::addColumn<int>("key");
    QTest::newRow("card, Enter") << false << int(Qt::Key_Return);
    QTest::newRow("card, Escape") << false << int(Qt::Key_Escape);
    QTest::newRow("error page, Enter") << true << int(Qt::Key_Return);
    QTest::newRow("error page, Escape") << true << int(Qt::Key_Escape);
  }
  void terminateQuestionsTakeEnterAndEscapeAsCancel() {
    QFETCH(bool, onErrorPage);
    QFETCH(int, key);
    const QString id = LiveMonitoring::kOnline;
    QVERIFY(runningCard(id));
    const int patientKey = live->card(id)->patientKey;
    if (onErrorPage) {
      showErrors(patientKey, {SessionErrorModel(patientKey, EnumErrorProtocol::eegHardwareSysFault,
                                                QStringLiteral("Error 201: EEG fault"), QStringLiteral("m"))});
    }
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    // Keyboard focus exists only in the active window. Without this the focus widget would stay
    // null and no key could be sent.
    item.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&item));
    // Card and error page have no common type for their question, so the owner and a small
    // function stand for either. The rest of the test is then the same for both.
    QWidget* owner = nullptr;
    std::function<bool()> asking;
    if (onErrorPage) {
      ErrorDialogComponent* page = item.errorPageWidget(0);
      child<NewAppButton>(page, "error_dialog_terminate")->click();
      owner = page;
      asking = [page] { return page->isConfirmShown(); };
    } else {
      OngoingSessionCard* card = item.card();
      child<NewAppButton>(card, "session_card_terminate")->click();
      owner = card;
      asking = [card] { return card->isConfirmShown(); };
    }
    QVERIFY(asking());
    // The question has to draw the focus to itself. The key is sent to whichever widget has the
    // focus and not to the Cancel button by name, just as it would arrive from a keyboard.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && owner->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(!asking());
    // No pending terminate and the card still in place: the key closed the question and did not
    // confirm it.
    QVERIFY(!live->home->terminatePendingPatientIds().contains(id));
    QCOMPARE(live->home->indexOfPatient(id), 0);
  }

  // Three cards on the home page's pager: a Terminate from a card, or (each
  // card with two errors that allow both commands) a Resume or Terminate from
  // either of its error pages, reaches that card's patient with that card's
  // session (a resume naming that page's error), and no other patient hears anything.
  void eachCardsCommandsReachItsOwnPatient_data() {
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("errorPage");  // -1: the card's own Terminate
    QTest::addColumn<QString>("action");
    QTest::newRow("card 1, its Terminate") << 0 << -1 << "terminate";
    QTest::newRow("card 2, its Terminate") << 1 << -1 << "terminate";
    QTest::newRow("card 3, its Terminate") << 2 << -1 << "terminate";
    QTest::newRow("card 1, Resume on error 2") << 0 << 1 << "resume";
    QTest::newRow("card 2, Resume on error 1") << 1 << 0 << "resume";
    QTest::newRow("card 3, Resume on error 2") << 2 << 1 << "resume";
    QTest::newRow("card 1, Terminate on error 2") << 0 << 1 << "terminate";
    QTest::newRow("card 2, Terminate on error 1") << 1 << 0 << "terminate";
    QTest::newRow("card 3, Terminate on error 1") << 2 << 0 << "terminate";
  }
  void eachCardsCommandsReachItsOwnPatient() {
    QFETCH(int, card);
    QFETCH(int, errorPage);
    QFETCH(QString, action);
    // The order here is the order in the list, so the row's card number is also the index into
    // both of these lists.
    const QStringList patients{LiveMonitoring::kOffline, LiveMonitoring::kOnline, LiveMonitoring::kInSession};
    const QStringList sessions{QStringLiteral("si-first"), QStringLiteral("si-second"), QStringLiteral("si-third")};
    QVERIFY(patientsListen(patients));
    // Shown before any card exists, so the pages come to life one by one as the cards are added,
    // as they do when patients start while the doctor looks on.
    LeftSection section;
    section.resize(1300, 900);
    section.show();
    for (int i = 0; i < patients.size(); ++i) {
      const int key = startedCard(patients[i], sessions[i]);
      // In the rows for error pages every card gets the same two errors. A command sent for the
      // wrong card would thus be a perfectly valid one, and only patient and session could give it
      // away.
      if (errorPage < 0) continue;
      showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::tdcsNotWorking,
                                         QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m")),
                       SessionErrorModel(key, EnumErrorProtocol::eegNotWorking,
                                         QStringLiteral("Error 301: EEG Not Working"), QStringLiteral("m"))});
    }
    QCOMPARE(section.pageCount(), patients.size());
    while (section.currentPage() < card) section.nextPage();
    BuildPatientItem* item = section.page(card);
    QVERIFY(item->isVisible());
    // Makes sure that the page turned to belongs to the intended patient before anything is
    // clicked on it.
    QCOMPARE(item->card()->patient().patientId(), patients[card]);
    QCOMPARE(item->shownErrors().size(), errorPage < 0 ? 0 : 2);

    QString errorCode;
    if (errorPage < 0) {
      QVERIFY(shown(item->card(), "session_card_terminate"));
      child<NewAppButton>(item->card(), "session_card_terminate")->click();
      child<NewAppButton>(item->card(), "session_card_confirm_terminate")->click();
    } else {
      while (item->errorPage() < errorPage) child<QAbstractButton>(item, "error_overlay_forward")->click();
      ErrorDialogComponent* page = item->errorPageWidget(errorPage);
      QVERIFY(page->isVisibleTo(&section));
      // The wire name is read from the error shown on that page, since the pager puts errors in
      // its own order and not in the order they were added.
      errorCode = toWire(item->shownErrors()[errorPage].protocol);
      if (action == QLatin1String("resume")) {
        QVERIFY(shown(page, "error_dialog_resume"));
        child<NewAppButton>(page, "error_dialog_resume")->click();
      } else {
        QVERIFY(shown(page, "error_dialog_terminate"));
        child<NewAppButton>(page, "error_dialog_terminate")->click();
        child<NewAppButton>(page, "error_dialog_confirm_terminate")->click();
      }
    }

    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 1, kArrival);
    // The total of one command says that nothing was sent twice. The count per patient then says
    // who heard it: 1 for the row's card and 0 for the two others.
    for (int i = 0; i < patients.size(); ++i) {
      const auto heard = commandsSoFar(patients[i]);
      QVERIFY(heard);
      QCOMPARE(heard->size(), i == card ? 1 : 0);
    }
    const nlohmann::ordered_json& data = simulator->commands().first().message.at("data");
    QCOMPARE(textAt(data, "action"), action);
    QCOMPARE(textAt(data, "sessionInstanceId"), sessions[card]);
    // Only a resume is about one certain error. A terminate ends the whole session, so no error
    // code is looked for there.
    if (action == QLatin1String("resume")) QCOMPARE(textAt(data, "errorCode"), errorCode);
  }

  // A new list puts another patient, or the same patient's next session, in
  // the place of the one whose error page the doctor acts on: the question
  // asked there does not carry over, and a resume just sent for the first does
  // not hold back the new Resume.
  void anErrorPageActsOnlyForThePatientItWasAskedFor_data() {
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("nextSession");
    // Four things the doctor may have begun, each met by two kinds of successor, which makes eight
    // rows.
    for (const bool next : {false, true}) {
      const char* successor = next ? "the next session" : "another patient";
      QTest::addRow("terminate question open, %s", successor) << "question" << next;
      QTest::addRow("resume sent, answer awaited, %s", successor) << "sending" << next;
      QTest::addRow("resume answered, button locked, %s", successor) << "locked" << next;
      QTest::addRow("resume sent, then the successor's, %s", successor) << "both" << next;
    }
  }
  void anErrorPageActsOnlyForThePatientItWasAskedFor() {
    QFETCH(QString, act);
    QFETCH(bool, nextSession);
    const QStringList patients{LiveMonitoring::kOnline, LiveMonitoring::kInSession};
    QVERIFY(patientsListen(patients));
    // Far longer than the test runs. If the first patient's lock carried over to the successor,
    // the new Resume could not come back in time by itself and the test would fail.
    ErrorDialogComponent::setResumeLockout(std::chrono::minutes(5));
    RecordingSnackPresenter snacks;
    for (int i = 0; i < patients.size(); ++i) {
      // The instances si-0 and si-1 show in each received command which card it was meant for.
      const int key = startedCard(patients[i], QStringLiteral("si-%1").arg(i));
      showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::tdcsNotWorking,
                                         QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"))});
    }
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QCOMPARE(item.card()->patient().patientId(), patients[0]);
    ErrorDialogComponent* page = item.errorPageWidget(0);
    auto* resume = child<NewAppButton>(page, "error_dialog_resume");
    if (act == QLatin1String("question")) {
      child<NewAppButton>(page, "error_dialog_terminate")->click();
      QVERIFY(page->isConfirmShown());
    } else {
      resume->click();
      // Checked before the event loop runs again, so the broker cannot have answered yet. Only the
      // "locked" row then waits for the answer, which leaves the button in its lockout.
      QVERIFY(page->isSending());
      if (act == QLatin1String("locked")) QTRY_COMPARE_WITH_TIMEOUT(snacks.titled.size(), 1, kArrival);
    }

    // The list comes back in another order, or with the first patient in a new session.
    QList<PatientInformationData> next = live->home->activePatients();
    // In a next session the patient is the same and only the session instance differs, so
    // comparing patients would not be enough to notice the change.
    const QString successor = nextSession ? patients[0] : patients[1];
    if (nextSession) {
      SessionData data = next[0].sessionData.value();
      data.sessionInstanceId = QStringLiteral("si-next");
      next[0].sessionData.set(data);
    } else {
      std::swap(next[0], next[1]);
    }
    live->home->setActivePatients(next);
    QCOMPARE(item.card()->patient().patientId(), successor);
    // Fetched again, because a pointer taken before the list changed need not be the page that is
    // shown now.
    page = item.errorPageWidget(0);
    const QString successorCommand = nextSession ? QStringLiteral("resume si-next") : QStringLiteral("resume si-1");
    // What each command asked, and of which session, in order.
    const auto sessionsSent = [this] {
      // Gives texts such as "resume si-0", so one comparison covers the kind, the session and the
      // order of all commands at once.
      QStringList out;
      for (const SimReceivedCommand& command : simulator->commands()) {
        const auto& data = command.message.at("data");
        out << textAt(data, "action") + QLatin1Char(' ') + textAt(data, "sessionInstanceId");
      }
      return out;
    };
    if (act == QLatin1String("both")) {
      // The successor's Resume at once, before the first's answer: that answer releases nothing.
      AnswersTold told([page] { return page->isSending(); });
      child<NewAppButton>(page, "error_dialog_resume")->click();
      QVERIFY(page->isSending());
      QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), 2, kArrival);
      QTRY_COMPARE_WITH_TIMEOUT(told.sendingAtEach.size(), 2, kArrival);
      // At the first answer the page already belongs to the successor, whose own resume is still
      // awaited: true. At the second it is the successor's answer, and its lock goes on: true
      // again. A false in front would mean that the first answer had released the wrong button.
      QCOMPARE(told.sendingAtEach, (QList<bool>{true, true}));
      QVERIFY(page->isSending());
      QCOMPARE(sessionsSent(), (QStringList{QStringLiteral("resume si-0"), successorCommand}));
      // With another patient as successor each one hears one command. With a next session both
      // commands go to the first patient, and the second hears none.
      QCOMPARE(commandsSoFar(patients[1])->size(), nextSession ? 0 : 1);
      return;
    }
    QVERIFY(page->isVisibleTo(&item));
    QVERIFY(!page->isConfirmShown());
    QVERIFY(shown(page, "error_dialog_resume"));
    resume = child<NewAppButton>(page, "error_dialog_resume");
    // An answer for the first patient that comes now changes nothing here.
    if (act == QLatin1String("sending")) QTRY_COMPARE_WITH_TIMEOUT(snacks.titled.size(), 1, kArrival);
    // Neither the awaited answer nor the running lockout of the first patient may hold this
    // button, although it stands in the same place.
    QVERIFY(resume->isEnabled());
    QVERIFY(!page->isSending());

    resume->click();
    // In the question row nothing had been sent so far, so only the successor's command counts. In
    // the others the first patient's resume came before it, which makes two.
    const int sent = act == QLatin1String("question") ? 1 : 2;
    QTRY_COMPARE_WITH_TIMEOUT(simulator->commands().size(), sent, kArrival);
    // The expected number may be reached before a surplus command arrives. The short wait gives
    // such a command time to show up, and then the number is compared again.
    QTest::qWait(200);
    QCOMPARE(simulator->commands().size(), sent);
    QStringList expected{successorCommand};
    if (sent == 2) expected.prepend(QStringLiteral("resume si-0"));
    QCOMPARE(sessionsSent(), expected);
    QCOMPARE(commandsSoFar(patients[1])->size(), nextSession ? 0 : 1);
  }

  void buttonsPerErrorKind_data() {
    QTest::addColumn<EnumErrorProtocol>("kind");
    QTest::addColumn<std::optional<PatientInactiveStage>>("stage");
    QTest::addColumn<bool>("withInstance");
    QTest::addColumn<QString>("buttons");  // r resume, t terminate, b backgrounded terminate, x remove
    QTest::addColumn<bool>("closable");
    using K = EnumErrorProtocol;
    using S = PatientInactiveStage;
    const std::optional<S> none;
    QTest::newRow("hardware fault") << K::eegHardwareSysFault << none << true << "t" << true;
    QTest::newRow("eeg not working") << K::eegNotWorking << none << true << "rt" << true;
    // A command has to name the session it is for. Without an instance there is nothing to name,
    // so an error that normally offers both buttons offers none.
    QTest::newRow("no instance yet") << K::eegNotWorking << none << false << "" << true;
    QTest::newRow("not started") << K::patientNotStartedSession << none << true << "" << false;
    QTest::newRow("expired") << K::sessionExpired << none << true << "t" << false;
    QTest::newRow("not active") << K::patientNotActive << none << true << "" << false;
    // How long the app has been away decides: a mere warning offers no button, and the two later
    // stages offer the terminate made for this case in place of the ordinary one.
    QTest::newRow("away, warning") << K::patientAppBackgrounded << std::optional<S>(S::warning) << true << "" << false;
    QTest::newRow("away, act") << K::patientAppBackgrounded << std::optional<S>(S::terminateCta) << true << "b" << false;
    QTest::newRow("away, urgent") << K::patientAppBackgrounded << std::optional<S>(S::urgentTerminate) << true << "b"
                                  << false;
    // A patient whose app is offline would not hear a command, so the page offers removal from the
    // list and no terminate.
    QTest::newRow("offline") << K::patientAppOffline << none << true << "x" << false;
    QTest::newRow("paused") << K::sessionPaused << none << true << "t" << false;
    QTest::newRow("headband removed") << K::patientHeadbandRemoved << none << true << "t" << false;
    QTest::newRow("low battery") << K::lowBattery << none << true << "t" << true;
    QTest::newRow("tdcs ended") << K::tdcsEnded << none << true << "t" << true;
  }
  void buttonsPerErrorKind() {
    QFETCH(EnumErrorProtocol, kind);
    QFETCH(std::optional<PatientInactiveStage>, stage);
    QFETCH(bool, withInstance);
    const int key = startedCard(LiveMonitoring::kOnline, withInstance ? QStringLiteral("si-1") : QString());
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    // Device errors are shown as the patient side sent them, whatever their kind.
    showErrors(key, {SessionErrorModel(key, kind, QStringLiteral("Error 301: Something"), QStringLiteral("m"), stage)});
    QVERIFY(item.showsErrors());
    ErrorDialogComponent* page = item.errorPageWidget(0);
    // The letters are added in a fixed order, r, t, b, x, which is the order the table writes them
    // in. Comparing the whole text also catches a button that should not be there.
    QString buttons;
    if (shown(page, "error_dialog_resume")) buttons += QLatin1Char('r');
    if (shown(page, "error_dialog_terminate")) buttons += QLatin1Char('t');
    if (shown(page, "error_dialog_terminate_backgrounded")) buttons += QLatin1Char('b');
    if (shown(page, "error_dialog_remove")) buttons += QLatin1Char('x');
    QTEST(buttons, "buttons");
    QTEST(shown(&item, "error_overlay_close"), "closable");
    QCOMPARE(labelText(page, "error_dialog_header"), QStringLiteral("Error 1 of 1"));
    // With a single error there is nothing to turn to, so both arrows and the dots are hidden.
    QVERIFY(!shown(&item, "error_overlay_back"));
    QVERIFY(!shown(&item, "error_overlay_forward"));
    QVERIFY(!shown(&item, "error_overlay_dots"));
  }

  // An error the headband still lists when the console starts listening (its
  // event went out before) shows on its card's page under its kind's own title,
  // with the commands, close control and alarm of that kind. What the console
  // works out itself, or no kind at all, is not taken from the list.
  void anErrorTheHeadbandListsShowsUnderItsOwnTitle_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");  // empty: no page
    QTest::addColumn<QString>("buttons");  // r resume, t terminate
    QTest::addColumn<bool>("closable");
    QTest::addColumn<bool>("alarm");
    // These two kinds may be terminated but neither closed nor resumed, and they raise no alarm,
    // unlike the hardware errors that follow.
    QTest::newRow("invalidError") << "invalidError" << "Device Error" << "t" << false << false;
    QTest::newRow("timeout") << "timeout" << "Device Timeout" << "t" << false << false;
    QTest::newRow("eegNotWorking") << "eegNotWorking" << "EEG Not Working" << "rt" << true << true;
    QTest::newRow("eegHardwareSysFault") << "eegHardwareSysFault" << "EEG Hardware Fault" << "t" << true << true;
    QTest::newRow("tdcsNotWorking") << "tdcsNotWorking" << "tDCS Not Working" << "rt" << true << true;
    QTest::newRow("tdcsOverCurrentTriggered") << "tdcsOverCurrentTriggered" << "tDCS Over-Current" << "rt" << true
                                              << true;
    QTest::newRow("tdcsOverCurrentSoftTriggered")
        << "tdcsOverCurrentSoftTriggered" << "tDCS Over-Current (Soft Limit)" << "rt" << true << true;
    QTest::newRow("tdcsElectrodeOpen") << "tdcsElectrodeOpen" << "tDCS Electrode Open" << "rt" << true << true;
    QTest::newRow("fuelGaugeNotWorking") << "fuelGaugeNotWorking" << "Battery Gauge Not Working" << "t" << true
                                         << true;
    QTest::newRow("protocolRunningWhileCharging")
        << "protocolRunningWhileCharging" << "Protocol Running While Charging" << "rt" << true << true;
    QTest::newRow("accelerometerNotWorking") << "accelerometerNotWorking" << "Accelerometer Not Working" << "t"
                                             << true << true;
    QTest::newRow("headbandDisconnected") << "headbandDisconnected" << "Headband Disconnected" << "t" << true
                                          << true;
    QTest::newRow("lowBattery") << "lowBattery" << "Low Battery" << "t" << true << true;
    QTest::newRow("batteryCriticalLow") << "batteryCriticalLow" << "Battery Critically Low" << "t" << true << true;
    // The only row that can be closed and yet gives no alarm, so the alarm cannot be derived from
    // the close control.
    QTest::newRow("tdcsEnded") << "tdcsEnded" << "tDCS Ended" << "t" << true << false;
    QTest::newRow("callAssistant") << "callAssistant" << "Patient Asks for Assistance" << "t" << true << true;
    // From here on the title is empty, which stands for no page at all. Kinds known to the console
    // but not taken from the headband's list, and a word that is no kind, must be dropped without
    // a trace.
    QTest::newRow("noError") << "noError" << "" << "" << false << false;
    QTest::newRow("patientNotActive") << "patientNotActive" << "" << "" << false << false;
    QTest::newRow("sessionPaused") << "sessionPaused" << "" << "" << false << false;
    QTest::newRow("patientAppOffline") << "patientAppOffline" << "" << "" << false << false;
    QTest::newRow("no kind") << "stimulatorOnFire" << "" << "" << false << false;
  }
  void anErrorTheHeadbandListsShowsUnderItsOwnTitle() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    const QString id = LiveMonitoring::kOnline;
    const int key = startedCard(id, QStringLiteral("si-1"));
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    HeadbandPayload headband;
    // A headband that says it is connected is not taken to be disconnected.
    headband.status = kind == QLatin1String("headbandDisconnected") ? QStringLiteral("disconnected")
                                                                      : QStringLiteral("connected");
    // The level also marks the arrival: once the card reads 64, the delivery with the error list
    // has been worked through.
    headband.battery = 64;
    headband.deviceErrors = {kind};
    // Written straight into the store, past the broker, so the case needs no simulator and the
    // list holds just the one kind under test.
    live->store->upsertHeadband(id, headband);
    // The list is read in the same delivery that sets the battery.
    QTRY_COMPARE_WITH_TIMEOUT(live->card(id)->sessionData.value().battery, std::optional<qint64>(64), kArrival);
    finish(live->home->calculateAllPatientErrors());

    QList<SessionErrorModel> listed;
    // Only this card's errors are counted. The list is shared by all cards, and the key tells them
    // apart.
    for (const SessionErrorModel& error : live->home->sessionErrors()) {
      if (error.patientKey == key) listed << error;
    }
    if (title.isEmpty()) {
      // The title of an unexpected error becomes the failure message. The empty case is handled
      // first, because the message is built even when the check passes.
      QVERIFY2(listed.isEmpty(), qPrintable(listed.isEmpty() ? QString() : listed.constFirst().title));
      QVERIFY(!item.showsErrors());
      return;
    }
    QCOMPARE(listed.size(), 1);
    QCOMPARE(toWire(listed[0].protocol), kind);
    QVERIFY(item.showsErrors());
    ErrorDialogComponent* page = item.errorPageWidget(0);
    QCOMPARE(labelText(page, "error_dialog_title"), title);
    QCOMPARE(labelText(page, "error_dialog_message"), QStringLiteral("The headband reports this error as still active."));
    QString buttons;
    if (shown(page, "error_dialog_resume")) buttons += QLatin1Char('r');
    if (shown(page, "error_dialog_terminate")) buttons += QLatin1Char('t');
    QTEST(buttons, "buttons");
    QTEST(shown(&item, "error_overlay_close"), "closable");
    // The alarm is looked up by the card's key and the kind, so this says whether this very error
    // sounds and not whether anything does.
    QTEST(live->sound->alarmKindsOf(key).contains(listed[0].protocol), "alarm");
  }

  void removeTakesAnOfflinePatientOffTheListWithoutACommand() {
    const int key = startedCard(LiveMonitoring::kOnline);
    showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::patientAppOffline, QStringLiteral("Offline"),
                                       QStringLiteral("m"))});
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    child<NewAppButton>(item.errorPageWidget(0), "error_dialog_remove")->click();
    // Checked right after the click without waiting: the card is taken off the console's own list
    // and nothing has to be confirmed by the broker first. Its error goes along with it.
    QCOMPARE(live->home->indexOfPatient(LiveMonitoring::kOnline), -1);
    QVERIFY(live->home->sessionErrors().isEmpty());
    QVERIFY(shown(&item, "blank_session_card"));
  }

  void anAbandonedAppCountsDownOnItsPage() {
    const int key = startedCard(LiveMonitoring::kOnline);
    Rx<SessionData> session = live->home->activePatients()[0].sessionData;
    // Away for 111 s that the console heard: away counts only from when it could hear.
    const QDateTime left = live->now;
    // The clock is moved before the session is written, so that being away and being heard are
    // judged against the same moment.
    live->now = left.addSecs(111);
    session.edit().backgroundedAt = left;
    // The last sign of life is set to the new present in UTC. An older one would mean that the
    // console could not hear the patient, and that time would not count as away.
    session.edit().lastOnline = live->now.toUTC().toString(Qt::ISODateWithMs);
    session.refresh();
    global->tickClock();
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QVERIFY(item.showsErrors());
    const SessionErrorModel& error = item.shownErrors().constFirst();
    QCOMPARE(error.stage, PatientInactiveStage::autoTerminateCountdown);
    ErrorDialogComponent* page = item.errorPageWidget(0);
    // The countdown ends at 120 s away: after 111 s there are 9 left, and three seconds later, at
    // 114 s, there are 6.
    QCOMPARE(labelText(page, "error_dialog_countdown"), QStringLiteral("9"));
    QVERIFY(shown(page, "error_dialog_countdown"));
    QVERIFY(!shown(page, "error_dialog_title"));
    // The shared clock moves the countdown without any message from the patient.
    live->now = live->now.addSecs(3);
    // Nothing is written to the session this time. The tick alone has to bring the number on the
    // open page from 9 to 6.
    global->tickClock();
    QCOMPARE(labelText(page, "error_dialog_countdown"), QStringLiteral("6"));
    Q_UNUSED(key);
    // A text without a number in it gives an ellipsis, so the large countdown figure never shows a
    // stray word.
    QCOMPARE(ErrorDialogComponent::countdownNumber(QStringLiteral("no number")), QStringLiteral("\u2026"));
  }

  void errorPagerArrowsDotsAndClose() {
    // The patient's side listens, to hear whether the pager sends it anything.
    QVERIFY(startSimulator(LiveMonitoring::kOnline, SimScenario::normal));
    // Confirms that the command list can be read before the test begins. The empty list at the end
    // then means that nothing was sent, and not that nobody listened.
    QVERIFY(commandsSoFar(LiveMonitoring::kOnline));
    const int key = startedCard(LiveMonitoring::kOnline);
    const int other = startedCard(LiveMonitoring::kInSession);
    // Added as low battery, paused, tDCS, and shown as tDCS, low battery, paused. The page numbers
    // used below follow the second order.
    showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::lowBattery, QStringLiteral("Error 601: Low battery"),
                                       QStringLiteral("m")),
                     SessionErrorModel(key, EnumErrorProtocol::sessionPaused, QStringLiteral("Session Paused"),
                                       QStringLiteral("m")),
                     SessionErrorModel(key, EnumErrorProtocol::tdcsNotWorking,
                                       QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"))});
    showErrors(other, {SessionErrorModel(other, EnumErrorProtocol::lowBattery, QStringLiteral("Error 601: Low"),
                                         QStringLiteral("m"))});
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QCOMPARE(item.shownErrors().size(), 3);
    // Display order: ranked titles first, the unranked one last.
    QCOMPARE(item.shownErrors()[0].protocol, EnumErrorProtocol::tdcsNotWorking);
    QCOMPARE(item.shownErrors()[2].protocol, EnumErrorProtocol::sessionPaused);
    QVERIFY(!shown(&item, "error_overlay_back"));
    QVERIFY(shown(&item, "error_overlay_forward"));
    QVERIFY(shown(&item, "error_overlay_dots"));
    child<QAbstractButton>(&item, "error_overlay_forward")->click();
    // The arrow moves the shared index as well as this item's own page. The two are checked
    // separately because other cards' pagers write the shared one too.
    QCOMPARE(live->home->currentErrorIndex(), 1);
    QCOMPARE(item.errorPage(), 1);
    QVERIFY(shown(&item, "error_overlay_back"));
    QVERIFY(shown(&item, "error_overlay_close"));  // low battery
    child<QAbstractButton>(&item, "error_overlay_forward")->click();
    QVERIFY(!shown(&item, "error_overlay_forward"));
    QVERIFY(!shown(&item, "error_overlay_close"));  // paused

    // Another card's pager moves the shared index: this card's controls stay with its own page.
    live->home->setCurrentErrorIndex(0);
    QCOMPARE(item.errorPage(), 2);
    QVERIFY(shown(&item, "error_overlay_back"));
    QVERIFY(!shown(&item, "error_overlay_forward"));
    QVERIFY(!shown(&item, "error_overlay_close"));
    child<QAbstractButton>(&item, "error_overlay_back")->click();
    QCOMPARE(item.errorPage(), 1);
    QVERIFY(shown(&item, "error_overlay_close"));
    // Closing works on this card alone: three errors become two, while the other card keeps its
    // error of the same kind. It is an act of the console and no command for the patient.
    child<QAbstractButton>(&item, "error_overlay_close")->click();
    QCOMPARE(item.shownErrors().size(), 2);
    QVERIFY(!live->home->hasSessionError(key, EnumErrorProtocol::lowBattery));
    QVERIFY(live->home->hasSessionError(other, EnumErrorProtocol::lowBattery));
    const auto sent = commandsSoFar(LiveMonitoring::kOnline);
    QVERIFY(sent);
    QVERIFY(sent->isEmpty());

    // Mute follows the alarm.
    auto* mute = child<QAbstractButton>(&item, "error_overlay_mute");
    QVERIFY(!mute->isChecked());
    // Muting takes effect a little later, and the button shows the state of the sound and not of
    // the click. Hence both are waited for.
    mute->click();
    QTRY_VERIFY(live->sound->isMuted());
    QTRY_VERIFY(mute->isChecked());
  }

  // The doctor turns a card's error pager, then its errors change: the page
  // shown, its header, dots, arrows and close agree, and every page can be
  // reached with the arrows. Errors that clear and come back start again on
  // the first page; while some stay, the page stays where it can.
  void errorPagerFollowsThePageShown_data() {
    using P = EnumErrorProtocol;
    QTest::addColumn<QList<P>>("before");
    QTest::addColumn<int>("turnedTo");
    QTest::addColumn<QList<P>>("after");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<P>("expectedShown");
    // The row names are more than labels: the test reads them. A name that begins with "cleared"
    // empties the list in between, one that ends in "shown" hides the item meanwhile, and one with
    // "another card's pager" adds a second card.
    QTest::newRow("cleared and raised again") << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 1
                                              << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 0 << P::tdcsNotWorking;
    QTest::newRow("cleared and raised again while another card is shown")
        << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 1 << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 0
        << P::tdcsNotWorking;
    QTest::newRow("a more urgent error comes") << QList<P>{P::sessionPaused} << 0
                                               << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 0
                                               << P::tdcsNotWorking;
    // The number of the page is kept and not the error on it: page 1 showed the pause, and after
    // low battery has moved in before it, page 1 shows low battery.
    QTest::newRow("an error added") << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 1
                                    << QList<P>{P::tdcsNotWorking, P::lowBattery, P::sessionPaused} << 1
                                    << P::lowBattery;
    // Page 2 no longer exists once two errors are left, so the pager goes to the nearest one, page
    // 1.
    QTest::newRow("the last page goes") << QList<P>{P::tdcsNotWorking, P::lowBattery, P::sessionPaused} << 2
                                        << QList<P>{P::tdcsNotWorking, P::lowBattery} << 1 << P::lowBattery;
    QTest::newRow("an error added after another card's pager turned")
        << QList<P>{P::tdcsNotWorking, P::sessionPaused} << 1
        << QList<P>{P::tdcsNotWorking, P::lowBattery, P::sessionPaused} << 1 << P::lowBattery;
  }
  void errorPagerFollowsThePageShown() {
    QFETCH(QList<EnumErrorProtocol>, before);
    QFETCH(int, turnedTo);
    QFETCH(QList<EnumErrorProtocol>, after);
    QFETCH(int, expectedPage);
    QFETCH(EnumErrorProtocol, expectedShown);
    const QByteArray tag = QTest::currentDataTag();
    const int key = startedCard(LiveMonitoring::kOnline);
    // A second card whose pager the doctor turns elsewhere: each card keeps its own page.
    const bool otherCard = tag.contains("another card's pager");
    const int other = otherCard ? startedCard(LiveMonitoring::kInSession) : -1;
    // setSessionErrors() replaces the list for all cards. The second card's errors are therefore
    // built in each time, otherwise they would vanish with the first change.
    const auto errorsOf = [key, other](const QList<EnumErrorProtocol>& kinds) {
      QList<SessionErrorModel> errors;
      for (EnumErrorProtocol kind : kinds) {
        errors << SessionErrorModel(key, kind, QStringLiteral("Error of kind %1").arg(static_cast<int>(kind)),
                                    QStringLiteral("m"));
      }
      if (other >= 0) {
        for (EnumErrorProtocol kind :
             {EnumErrorProtocol::tdcsNotWorking, EnumErrorProtocol::lowBattery, EnumErrorProtocol::sessionPaused}) {
          errors << SessionErrorModel(other, kind, QStringLiteral("Other's error"), QStringLiteral("m"));
        }
      }
      return errors;
    };
    // A page of the home pager that is not shown catches up when it shows.
    const bool away = tag.endsWith("shown");
    live->home->setSessionErrors(errorsOf(before));
    // The calculation is what brings the new list into display order, so it follows each change of
    // the list.
    finish(live->home->calculateAllPatientErrors());
    BuildPatientItem item(0, nullptr, away ? BuildPatientItem::Build::whenShown : BuildPatientItem::Build::now);
    item.resize(1300, 448);
    item.show();
    for (int page = 0; page < turnedTo; ++page) child<QAbstractButton>(&item, "error_overlay_forward")->click();
    QCOMPARE(item.errorPage(), turnedTo);
    std::unique_ptr<BuildPatientItem> otherItem;
    if (otherCard) {
      otherItem = std::make_unique<BuildPatientItem>(1);
      otherItem->resize(1300, 448);
      otherItem->show();
      // Turns the second card to its last page, which also moves the shared index to 2. The first
      // card's page must not follow.
      for (int page = 0; page < 2; ++page) child<QAbstractButton>(otherItem.get(), "error_overlay_forward")->click();
      QCOMPARE(otherItem->errorPage(), 2);
      QCOMPARE(item.errorPage(), turnedTo);
    }
    if (away) item.hide();
    if (tag.startsWith("cleared")) {
      live->home->setSessionErrors({});
      finish(live->home->calculateAllPatientErrors());
      // A hidden item may still hold the old errors at this point, so only a visible one has to
      // have dropped them.
      QVERIFY(away || !item.showsErrors());
    }
    live->home->setSessionErrors(errorsOf(after));
    finish(live->home->calculateAllPatientErrors());
    if (away) item.show();
    QVERIFY(item.showsErrors());

    const int count = static_cast<int>(after.size());
    const auto agrees = [&](int page) {
      auto* dots = child<PagerDots>(&item, "error_overlay_dots");
      const ErrorDialogComponent* face = item.errorPageWidget(item.errorPage());
      // Page numbers count from 0 and the header from 1: page 1 of 3 reads "Error 2 of 3". The
      // arrows follow from the page and the count, and the close control from the kind of error on
      // that very page.
      return item.errorPage() == page && face->isVisibleTo(&item) &&
             labelText(face, "error_dialog_header") == QStringLiteral("Error %1 of %2").arg(page + 1).arg(count) &&
             dots->current() == page && dots->count() == count &&
             shown(&item, "error_overlay_back") == (page >= 1) &&
             shown(&item, "error_overlay_forward") == (page < count - 1) &&
             shown(&item, "error_overlay_close") == isErrorClosable(item.shownErrors()[page].protocol);
    };
    QVERIFY(agrees(expectedPage));
    QCOMPARE(item.shownErrors()[expectedPage].protocol, expectedShown);
    // Every page is reached, back to the first and on to the last.
    for (int page = expectedPage - 1; page >= 0; --page) {
      // Walks from the expected page back to the first and then on to the last. Every page is thus
      // reached with the arrows only, and all the controls are compared at each stop.
      child<QAbstractButton>(&item, "error_overlay_back")->click();
      QVERIFY2(agrees(page), qPrintable(QStringLiteral("back to page %1").arg(page)));
    }
    for (int page = 1; page < count; ++page) {
      child<QAbstractButton>(&item, "error_overlay_forward")->click();
      QVERIFY2(agrees(page), qPrintable(QStringLiteral("on to page %1").arg(page)));
    }
    QCOMPARE(item.shownErrors().constLast().protocol, after.constLast());
  }

  // The home page hears of every burst of live messages; when nothing on the
  // card or its error layer changed, nothing of them is painted again.
  void aBurstThatChangesNothingRepaintsNothing() {
    const int key = startedCard(LiveMonitoring::kOnline);
    showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::tdcsNotWorking, QStringLiteral("Error 503"),
                                       QStringLiteral("m"))});
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    QVERIFY(item.showsErrors());
    // Counts paint events and returns false, so the widget still paints itself. A filter sees only
    // the events of the object it is installed on, hence one counter for each watched widget.
    struct PaintCount final : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
      }
    } card, layer, sentinelPaints;
    QWidget sentinel;
    sentinel.resize(20, 20);
    sentinel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sentinel));
    sentinel.installEventFilter(&sentinelPaints);
    // Repaints asked for before the sentinel's are done when it is painted.
    const auto settle = [&] {
      // The counter is set to zero before the update is asked for, so the wait can only end with a
      // new paint of the sentinel and not with an earlier one.
      sentinelPaints.paints = 0;
      sentinel.update();
      return QTest::qWaitFor([&] { return sentinelPaints.paints > 0; });
    };
    // Lets the paints from building and showing run out first. The counters for card and layer are
    // installed after that and begin at zero.
    QVERIFY(settle());
    item.card()->installEventFilter(&card);
    item.findChild<QWidget*>(QStringLiteral("error_overlay"))->installEventFilter(&layer);
    // The signal is sent without any change behind it, which is the case to be ignored. Five in a
    // row stand for a burst.
    for (int burst = 0; burst < 5; ++burst) emit live->home->updated();
    QVERIFY(settle());
    QCOMPARE(card.paints, 0);
    QCOMPARE(layer.paints, 0);
  }

  void completedTasksShowTheNoticeOverTheErrors() {
    const int key = startedCard(LiveMonitoring::kOnline);
    showErrors(key, {SessionErrorModel(key, EnumErrorProtocol::patientNotActive, QStringLiteral("Not responding"),
                                       QStringLiteral("m"))});
    BuildPatientItem item(0);
    item.resize(1300, 448);
    item.show();
    QVERIFY(item.showsErrors());
    Rx<SessionData> session = live->home->activePatients()[0].sessionData;
    // Without EEG the stimulation upload is all there is to wait for. The notice then takes the
    // place of the errors, although the error is still in the list.
    session.edit().tdcsUploaded = true;
    session.refresh();
    QVERIFY(item.showsCompletion());
    QVERIFY(!item.showsErrors());
    QCOMPARE(labelText(&item, "session_completed_title"), QStringLiteral("Session Tasks Completed"));
    // With EEG the post-session recording must be in as well.
    session.edit().eegRequired = true;
    session.refresh();
    QVERIFY(!item.showsCompletion());
    session.edit().postEegUploaded = true;
    session.refresh();
    QVERIFY(item.showsCompletion());
  }

  void pagerJumpsToACardWithNewErrors() {
    // Shortened so that the request's return to -1 can be waited for. The setting is static and is
    // put back at the end of the slot.
    LeftSection::setJumpResetDelay(std::chrono::milliseconds(50));
    LeftSection section;
    section.resize(1300, 900);
    section.show();
    // An empty list still has one page, the blank one, at 360 design units in height. With a card
    // the pager grows to 448.
    QCOMPARE(section.pageCount(), 1);
    QVERIFY(section.navigationRow()->isHidden());
    QCOMPARE(section.pager()->height(), qRound(design::h(360)));
    QVERIFY(section.page(0)->findChild<QWidget*>(QStringLiteral("blank_session_card"))->isVisibleTo(&section));

    startedCard(LiveMonitoring::kOnline);
    QCOMPARE(section.pager()->height(), qRound(design::h(448)));
    // One card needs no arrows; the row appears with the second.
    QVERIFY(section.navigationRow()->isHidden());
    startedCard(LiveMonitoring::kInSession);
    const int third = startedCard(LiveMonitoring::kOffline);
    QVERIFY(!section.navigationRow()->isHidden());
    QCOMPARE(section.pageCount(), 3);

    // Errors appear on the third card: the tick announces it and the pager turns there.
    showErrors(third, {SessionErrorModel(third, EnumErrorProtocol::tdcsNotWorking,
                                         QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"))});
    finish(live->home->calculateAllPatientErrors());
    QCOMPARE(section.currentPage(), 2);
    QCOMPARE(section.pager()->currentIndex(), 2);
    // The request is taken back after the delay, and -1 stands for none. Until then it keeps the
    // position it asked for.
    QTRY_COMPARE(live->home->goToSessionIndex(), -1);
    QVERIFY(section.nextButton()->isHidden() || !section.nextButton()->isEnabled());
    section.prevPage();
    QCOMPARE(section.currentPage(), 1);
    // The third card has the error and lies ahead of the page now shown, so the button that leads
    // there wears the red ring.
    QCOMPARE(section.nextButton()->ringColor(), QColor::fromRgba(AppColors::kSessionRed));
    QCOMPARE(section.nextButton()->ringWidth(), 2.0);

    // Out of range or none: nothing moves and the request stays.
    live->home->setGoToSessionIndex(7);
    QCOMPARE(section.currentPage(), 1);
    QCOMPARE(live->home->goToSessionIndex(), 7);

    // The shown card goes away: the pager steps back onto the list.
    section.nextPage();
    QCOMPARE(section.currentPage(), 2);
    // Position 2 was the last of three. The pager and the section's own page number both have to
    // step back to 1, since each keeps a value of its own.
    live->home->dismissActivePatient(2);
    QCOMPARE(section.currentPage(), 1);
    QCOMPARE(section.pager()->currentIndex(), 1);
    live->home->setActivePatients({});
    QCOMPARE(section.currentPage(), 0);
    QVERIFY(section.navigationRow()->isHidden());
    LeftSection::setJumpResetDelay(LeftSection::kJumpResetDelay);
  }

  // A card that needs the doctor while the home page is not there yet (sign-in,
  // another page) is turned to when the page comes, and its announcement does not
  // linger to swallow the next one for the same position.
  void aCardNeedingTheDoctorBeforeThePageExistsIsShownWhenItComes() {
    LeftSection::setJumpResetDelay(std::chrono::milliseconds(50));
    // Runs however the slot ends. A failed check returns from the slot at once, and a plain call
    // at the end would then be passed over.
    const auto restore = qScopeGuard([] { LeftSection::setJumpResetDelay(LeftSection::kJumpResetDelay); });
    startedCard(LiveMonitoring::kOnline);
    const int second = startedCard(LiveMonitoring::kInSession);
    startedCard(LiveMonitoring::kOffline);
    const SessionErrorModel error(second, EnumErrorProtocol::tdcsNotWorking,
                                  QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"));
    showErrors(second, {error});
    finish(live->home->calculateAllPatientErrors());
    // Nobody is there to carry the request out, so it stands at position 1 until a section is
    // built.
    QCOMPARE(live->home->goToSessionIndex(), 1);

    LeftSection section;
    section.resize(1300, 900);
    section.show();
    QCOMPARE(section.currentPage(), 1);
    QVERIFY(section.page(1)->isVisible());
    QVERIFY(section.page(1)->showsErrors());
    QTRY_COMPARE(live->home->goToSessionIndex(), -1);

    // The doctor looks at another card; the error clears and comes back.
    section.prevPage();
    QCOMPARE(section.currentPage(), 0);
    // The error has to be seen as gone by one calculation before it can count as new in the next.
    // Adding it again without that would announce nothing.
    live->home->removeSessionErrors(second, EnumErrorProtocol::tdcsNotWorking);
    finish(live->home->calculateAllPatientErrors());
    QCOMPARE(section.currentPage(), 0);
    showErrors(second, {error});
    finish(live->home->calculateAllPatientErrors());
    QCOMPARE(section.currentPage(), 1);
    QVERIFY(section.page(1)->showsErrors());
  }

  // A card comes to need the doctor while the doctor acts on the card shown:
  // the pager waits until the act is over, so that no click meant for this
  // patient lands on another's card, and then turns there.
  void aJumpWaitsWhileTheDoctorActsOnTheCardShown_data() {
    QTest::addColumn<QString>("act");
    QTest::newRow("terminate question open") << "question";
    QTest::newRow("error page's question open") << "error question";
    QTest::newRow("press held") << "press";
    QTest::newRow("click a moment ago") << "click";
    QTest::newRow("pointer moving onto a control") << "aim";
    QTest::newRow("question open until the error clears") << "question, then clears";
  }
  void aJumpWaitsWhileTheDoctorActsOnTheCardShown() {
    QFETCH(QString, act);
    using namespace std::chrono_literals;
    constexpr auto kHold = 500ms;
    // The real delay would only make the waiting longer. The hold of 500 ms must be long enough
    // for the error to arrive while it still runs.
    LeftSection::setJumpResetDelay(50ms);
    // The click alone holds that row's jump, not the pointer's way to it.
    LeftSection::setJumpHolds(kHold, act == QLatin1String("click") ? 0ms : kHold);
    const auto restore = qScopeGuard([] {
      LeftSection::setJumpResetDelay(LeftSection::kJumpResetDelay);
      LeftSection::setJumpHolds(LeftSection::kJumpHoldAfterAct, LeftSection::kJumpHoldAfterAim);
    });
    const int first = startedCard(LiveMonitoring::kOnline);
    startedCard(LiveMonitoring::kInSession);
    const int third = startedCard(LiveMonitoring::kOffline);
    if (act == QLatin1String("error question")) {
      showErrors(first, {SessionErrorModel(first, EnumErrorProtocol::eegHardwareSysFault,
                                           QStringLiteral("Error 201: EEG fault"), QStringLiteral("m"))});
      finish(live->home->calculateAllPatientErrors());
    }
    LeftSection section;
    section.resize(1300, 900);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    // In the row with an error page the first card has announced itself. That request has to be
    // over before the third card's can be observed.
    QTRY_COMPARE(live->home->goToSessionIndex(), -1);
    QCOMPARE(section.currentPage(), 0);
    OngoingSessionCard* card = section.page(0)->card();
    // Only the row with an error on the first card has such a page. In the others the pointer may
    // be null, which the check near the end allows for.
    ErrorDialogComponent* errorPage = section.page(0)->errorPageWidget(0);
    // As the doctor's pointer does it: through the window, onto whatever lies there.
    const auto at = [&section](QWidget* control) { return control->mapTo(&section, control->rect().center()); };
    const auto click = [&](QWidget* control) {
      QVERIFY(control && control->isVisible());
      // Sent to the window and not to the widget, so Qt finds the target by position. A control
      // covered by an overlay would not get the click, just as with a real pointer.
      QTest::mouseClick(section.windowHandle(), Qt::LeftButton, {}, at(control));
    };
    QWidget* terminate = child(card, "session_card_terminate");
    // The last row begins like the first and differs only in its ending. So the ending is
    // remembered and the act then treated as an open question.
    const bool clears = act.endsWith(QLatin1String("clears"));
    if (clears) act = QStringLiteral("question");
    if (act == QLatin1String("question")) {
      click(terminate);
      QVERIFY(card->isConfirmShown());
    } else if (act == QLatin1String("error question")) {
      click(child(errorPage, "error_dialog_terminate"));
      QVERIFY(errorPage->isConfirmShown());
    } else if (act == QLatin1String("press")) {
      QTest::mousePress(section.windowHandle(), Qt::LeftButton, {}, at(terminate));
    } else if (act == QLatin1String("click")) {
      // The patient's name is no button: the click does nothing on the card and yet counts as the
      // doctor acting on it.
      click(child(card, "session_card_patient_name"));
    } else {
      // Two moves are needed for a movement: the first puts the pointer beside the control, the
      // second brings it onto the control.
      QTest::mouseMove(section.windowHandle(), at(child(card, "session_card_patient_name")));
      QTest::mouseMove(section.windowHandle(), at(terminate));
    }

    // The third patient's stimulator fails.
    showErrors(third, {SessionErrorModel(third, EnumErrorProtocol::tdcsNotWorking,
                                         QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"))});
    finish(live->home->calculateAllPatientErrors());
    // The request is made and stands at 2, while the page stays at 0 and the section says that it
    // is holding the jump back.
    QCOMPARE(live->home->goToSessionIndex(), 2);
    QCOMPARE(section.currentPage(), 0);
    QVERIFY(section.isJumpHeld());
    if (act != QLatin1String("click") && act != QLatin1String("aim")) {
      // Longer than a click holds it: the act goes on, and so does the wait.
      QTest::qWait(int((kHold + 300ms).count()));
      QCOMPARE(section.currentPage(), 0);
    }
    if (clears) {
      // Resumed by the patient: nothing calls the doctor there any more, and the card shown stays.
      live->home->removeSessionErrors(third, EnumErrorProtocol::tdcsNotWorking);
      finish(live->home->calculateAllPatientErrors());
      click(child(card, "session_card_confirm_cancel"));
      // Once the question is closed the hold ends, and at that point the section has to look again
      // whether anybody still needs the doctor.
      QVERIFY(QTest::qWaitFor([&] { return !section.isJumpHeld(); }));
      QCOMPARE(section.currentPage(), 0);
      return;
    }
    if (act == QLatin1String("question")) {
      click(child(card, "session_card_confirm_cancel"));
    } else if (act == QLatin1String("error question")) {
      click(child(errorPage, "error_dialog_confirm_cancel"));
    } else if (act == QLatin1String("press")) {
      // The press ends on the card it began on: that patient's question opens, and the wait goes on.
      QTest::mouseRelease(section.windowHandle(), Qt::LeftButton, {}, at(terminate));
      QVERIFY(card->isConfirmShown());
      QCOMPARE(section.currentPage(), 0);
      click(child(card, "session_card_confirm_cancel"));
    }
    QVERIFY(!card->isConfirmShown() && (errorPage == nullptr || !errorPage->isConfirmShown()));
    // The jump comes by itself some time after the act is over, because the hold after the last
    // click still has to run out.
    QTRY_COMPARE(section.currentPage(), 2);
    QVERIFY(!section.isJumpHeld());
    QVERIFY(section.page(2)->showsErrors());
    QTRY_COMPARE(live->home->goToSessionIndex(), -1);
  }

  // A request left standing (nobody was there to carry it out) does not silence
  // the next announcement of the same position.
  void aStandingRequestDoesNotSilenceTheNextAnnouncement() {
    LeftSection section;
    section.resize(1300, 900);
    section.show();
    startedCard(LiveMonitoring::kOnline);
    // Beyond the list when asked: ignored, and it stands.
    live->home->setGoToSessionIndex(1);
    QCOMPARE(live->home->goToSessionIndex(), 1);
    const int second = startedCard(LiveMonitoring::kInSession);
    // The second card now makes position 1 valid, but the old request does not come to life by
    // that.
    QCOMPARE(section.currentPage(), 0);
    showErrors(second, {SessionErrorModel(second, EnumErrorProtocol::tdcsNotWorking,
                                          QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"))});
    // The new announcement carries the same number as the standing request. If only a changed
    // value were passed on, the pager would miss it.
    finish(live->home->calculateAllPatientErrors());
    QCOMPARE(section.currentPage(), 1);
    QVERIFY(section.page(1)->showsErrors());
  }

  // Hundreds of cards arriving in one burst each get a page, but only the page
  // on screen is made of widgets, and the dots do not widen the section: a
  // card costs the same at any count. A device error on the last card still
  // turns the pager to it and shows there at once.
  void manyCardsInOneBurstCostOnlyThePageOnScreen() {
    LeftSection::setJumpResetDelay(std::chrono::milliseconds(50));
    const auto restore = qScopeGuard([] { LeftSection::setJumpResetDelay(LeftSection::kJumpResetDelay); });
    LeftSection section;
    section.resize(1300, 900);
    section.show();
    constexpr int kCards = 300;
    // Gives PT-9000 to PT-9299, so the expected patient can be worked out from any position.
    const auto idOf = [](int i) { return QStringLiteral("PT-%1").arg(9000 + i); };
    int lastKey = -1;
    for (int i = 0; i < kCards; ++i) lastKey = startedCard(idOf(i));
    QCOMPARE(section.pageCount(), kCards);
    QCOMPARE(section.pager()->count(), kCards);
    // 300 pages and one card widget: the pages exist for counting and turning, and their contents
    // are made when a page is shown or asked for.
    QCOMPARE(section.findChildren<OngoingSessionCard*>().size(), 1);
    QVERIFY(section.navigationRow()->sizeHint().width() <= section.width());

    showErrors(lastKey, {SessionErrorModel(lastKey, EnumErrorProtocol::tdcsNotWorking,
                                           QStringLiteral("Error 503: tDCS Not Working"), QStringLiteral("m"))});
    finish(live->home->calculateAllPatientErrors());
    QCOMPARE(section.currentPage(), kCards - 1);
    BuildPatientItem* last = section.page(kCards - 1);
    QVERIFY(last->isVisible());
    QCOMPARE(last->card()->patient().patientId(), idOf(kCards - 1));
    QVERIFY(last->showsErrors());
    QCOMPARE(last->shownErrors().constFirst().protocol, EnumErrorProtocol::tdcsNotWorking);
    // A page never shown answers for its own card when asked.
    QCOMPARE(section.page(1)->card()->patient().patientId(), idOf(1));

    // What changed while a page was out of view shows when it comes back.
    section.prevPage();
    QVERIFY(!last->isVisible());
    // Given no kind, this takes all of the card's errors away. It happens while the page is
    // hidden, so the overlay has to be brought up to date on its return.
    live->home->removeSessionErrors(lastKey);
    finish(live->home->calculateAllPatientErrors());
    section.nextPage();
    QVERIFY(last->isVisible());
    QVERIFY(!last->findChild<QWidget*>(QStringLiteral("error_overlay"))->isVisibleTo(&section));
    // Built: the first page, the one asked about and the two shown.
    QCOMPARE(section.findChildren<OngoingSessionCard*>().size(), 4);
  }

  void headerTurnsCompactOnceSessionsRun() {
    HomePatientDashboardScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    PatientSearchBar* bar = screen.searchBar();
    QVERIFY(bar->isExpanded());
    QVERIFY(!shown(&screen, "home_add_new_patient"));
    QVERIFY(!shown(&screen, "home_search_clear"));
    // Text is typed before the first session starts, so the change of the header meets a search in
    // use: the results close, but what was typed stays.
    bar->field()->setText(QStringLiteral("an"));

    startedCard(LiveMonitoring::kOnline);
    QVERIFY(!bar->isExpanded());
    QVERIFY(shown(&screen, "home_add_new_patient"));
    QVERIFY(shown(&screen, "home_schedule_session"));
    QVERIFY(bar->resultCard() == nullptr);
    QCOMPARE(bar->field()->text(), QStringLiteral("an"));

    live->home->setActivePatients({});
    QVERIFY(bar->isExpanded());
    // The bar opens by itself when the sessions are gone and must not draw the keyboard to it.
    QVERIFY(!bar->field()->hasFocus());
    QVERIFY(!shown(&screen, "home_add_new_patient"));
  }

  void refreshReloadsEverythingOnceAndIgnoresTapsMeanwhile() {
    DemoData doctor = DemoData::standard();
    installDoctorRoutes(live->hub->backend(), doctor);
    int rightSection = 0;
    // The callback writes to a local of this slot, so it may only be called while the slot runs.
    live->home->setRightSectionRefresh([&] { ++rightSection; });
    HomePatientDashboardScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto& backend = live->hub->backend();
    // The online patient's session has started.
    live->setListedStatus("p2", 2);
    // The body's first frame asks for the statistics.
    QTRY_COMPARE(backend.requestsTo("GET", QStringLiteral("/api/v3/doctor/stats")).size(), 1);
    backend.clearRequests();
    QAbstractButton* refresh = screen.refreshButton();
    refresh->click();
    // The loading state is set within the click, so the second click finds it already there and
    // starts nothing.
    QVERIFY(live->home->isLoading());
    QVERIFY(shown(&screen, "home_refresh_progress"));
    refresh->click();
    QTRY_VERIFY_WITH_TIMEOUT(!live->home->isLoading(), kArrival);
    QVERIFY(!shown(&screen, "home_refresh_progress"));
    // Two clicks, and yet one request for the list, one for the statistics and one call of the
    // right section.
    QCOMPARE(backend.requestsTo("GET", QStringLiteral("/api/v3/patient/all")).size(), 1);
    QCOMPARE(backend.requestsTo("GET", QStringLiteral("/api/v3/doctor/stats")).size(), 1);
    QCOMPARE(rightSection, 1);
    // The listed in-session patients are the cards now.
    QCOMPARE(live->home->activePatients().size(), 2);
    QCOMPARE(screen.leftSection()->pageCount(), 2);
  }

  void greetingByHour_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("greeting");
    // The rows sit on the edges: 11:59 is still morning and 12:00 afternoon, 18:00 is already
    // evening, and midnight counts as morning again.
    QTest::newRow("midnight") << QTime(0, 0) << "Morning, ";
    QTest::newRow("before noon") << QTime(11, 59) << "Morning, ";
    QTest::newRow("noon") << QTime(12, 0) << "Afternoon, ";
    QTest::newRow("evening") << QTime(18, 0) << "Evening, ";
    QTest::newRow("late") << QTime(23, 59) << "Evening, ";
  }
  void greetingByHour() {
    QFETCH(QTime, time);
    QTEST(HomePatientDashboardScreen::greetingFor(time), "greeting");
  }

  // Pictures of the home page with three live demo sessions, for a person to
  // compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the home page");
    simulator = std::make_unique<PatientSimulator>(PatientHub::kDoctorId);
    const QStringList ids{LiveMonitoring::kOffline, LiveMonitoring::kOnline, LiveMonitoring::kInSession};
    simulator->addPatient(ids[0], SimScenario::normal);
    simulator->addPatient(ids[1], SimScenario::deviceError);
    simulator->addPatient(ids[2], SimScenario::normal);
    QVERIFY(QCoro::waitFor(simulator->connect(broker->config(QStringLiteral("simulator")))));
    for (const QString& id : ids) QVERIFY(heard(id));
    // At most 60 steps, until the second patient's error is in and all three cards are there. The
    // steps are made through the first patient's id and are counted on to move the others along as
    // well.
    for (int i = 0; i < 60 && (live->errorsOf(ids[1], EnumErrorProtocol::tdcsNotWorking).isEmpty() ||
                               live->home->activePatients().size() < 3);
         ++i) {
      QVERIFY(step(ids[0]));
    }
    QTRY_COMPARE_WITH_TIMEOUT(live->home->activePatients().size(), 3, kArrival);
    // The simulated app completes without reporting its uploads first; the third patient's are set here.
    QTest::qWait(500);  // the last messages of the steps are in
    Rx<SessionData> done = live->card(ids[2])->sessionData;
    done.edit().postEegUploaded = true;
    done.edit().tdcsUploaded = true;
    done.refresh();
    // The header greets the doctor by name, so the pictures need a doctor. The model is read from
    // an answer of the same form that the backend gives.
    doctorController().setDoctor(DoctorModel::fromJson(nlohmann::json{
        {"data", DemoData::standard().doctor}, {"statusCode", 200}, {"error", false}, {"message", "ok"}}));
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      DesignScale::setWindowSize(QSizeF(size));
      HomePatientDashboardScreen screen;
      // The page does not fill the window: 280 design units are left for what stands beside it.
      // The width is worked out after the scale is set, because design::w() depends on it.
      screen.resize(size.width() - qRound(design::w(280)), size.height());
      screen.show();
      QVERIFY(QTest::qWaitForWindowExposed(&screen));
      for (int page = 0; page < 3; ++page) {
        // The section's own page number and the pager's are set one after the other, so that the
        // card, the dots and the arrows match in the picture.
        screen.leftSection()->updateOngoingPage(page);
        screen.leftSection()->pager()->setCurrentIndex(page);
        QTest::qWait(150);
        // The names count the cards from 1, so the first file is home_1920x1080_card1.png.
        QVERIFY(screen.grab().save(
            QStringLiteral("%1/home_%2x%3_card%4.png").arg(dir).arg(size.width()).arg(size.height()).arg(page + 1)));
      }
    }
    DesignScale::setWindowSize(QSizeF(1920, 1080));
  }

  void searchShowsOnlyTheNewestAnswer() {
    PatientSearchBar::setDebounce(std::chrono::milliseconds(40));
    auto& backend = live->hub->backend();
    // The first query's answer is slow and would arrive last.
    StandInBackend::Answer slow = StandInBackend::ok(live->hub->patients.patients);
    // A held answer is kept back until release() is called, so the test decides when the older
    // search is answered and needs no timing for it.
    slow.held = true;
    backend.script("GET", QStringLiteral("/api/v3/patient/search/Jo"), slow, 1);
    HomePatientDashboardScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    PatientSearchBar* bar = screen.searchBar();
    backend.clearRequests();
    // The blanks around the text are not sent: the path ends in "Jo".
    bar->field()->setText(QStringLiteral("  Jo  "));
    QTRY_COMPARE(searches(backend), QStringList{QStringLiteral("/api/v3/patient/search/Jo")});
    QVERIFY(bar->isSearching());
    QVERIFY(bar->resultCard() != nullptr);
    const QString newest = live->hub->patients.patients[0]["firstName"].get<std::string>().c_str();
    bar->field()->setText(newest);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isSearching() && bar->resultList() != nullptr, kArrival);
    QCOMPARE(bar->results().size(), 1);
    // The slow older answer lands afterwards and changes nothing.
    const QString stale = QStringLiteral("/api/v3/patient/search/Jo");
    // The count of 1 proves that the older request was still open and has been answered only now.
    QCOMPARE(backend.release("GET", stale), 1);
    // Waits until the client has dealt with the late answer. Without this the checks below could
    // pass simply because it had not arrived yet.
    QTRY_VERIFY(live->hub->api->hasHandled(stale));
    QCOMPARE(bar->results().size(), 1);
    QCOMPARE(bar->resultList()->count(), 1);
    QVERIFY(bar->resultList()->item(0)->text().endsWith(QStringLiteral("\nID: ") +
                                                         QString::fromStdString(
                                                             live->hub->patients.patients[0]["patientId"])));

    // Typing and clearing within the wait asks nothing; blanks ask nothing.
    backend.clearRequests();
    // All three texts are set without returning to the event loop, so the wait for "zz" cannot run
    // out in between. What is left when it does is blanks only.
    bar->field()->setText(QStringLiteral("zz"));
    bar->field()->setText(QString());
    bar->field()->setText(QStringLiteral("   "));
    const qsizetype sent = live->hub->api->sent().size();
    // Past the wait's end.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(40)));
    QCOMPARE(live->hub->api->sent().size(), sent);
    QVERIFY(searches(backend).isEmpty());
    QVERIFY(bar->resultCard() == nullptr);
    PatientSearchBar::setDebounce(PatientSearchBar::kDebounce);
  }

  // Type, clear with the ×, type again: every key lands in the search. The ×
  // took the keyboard with its click and the next keys went nowhere.
  void typingAfterTheClearGoesOnInTheSearch_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("× clicked") << false;
    QTest::newRow("× reached with Tab, pressed with Space") << true;
  }
  void typingAfterTheClearGoesOnInTheSearch() {
    QFETCH(bool, byKeyboard);
    HomePatientDashboardScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* clear = screen.findChild<QAbstractButton*>(QStringLiteral("home_search_clear"));
    // The helper types "noah", clears, and types the second text without giving the field the
    // focus back. Only the second text may be in the field at the end; lost keys would leave it
    // short or empty.
    QCOMPARE(typeClearAndTypeAgain(screen.searchBar()->field(), clear, byKeyboard, QStringLiteral("noah"),
                                   QStringLiteral("PT-2002")),
             QStringLiteral("PT-2002"));
  }

  // A click on a found patient opens that patient's record on the patients
  // page. Choosing clears the results the row came from: reading the chosen
  // row after that read freed memory (caught by the address sanitizer).
  void clickingAResultOpensThatPatient() {
    PatientSearchBar::setDebounce(std::chrono::milliseconds(40));
    // Sets the starting page, so that a later change to the patients page is the click's doing.
    // The controller is shared, so the page is set back at the end too.
    DashboardController::to().changePage(DashboardController::home);
    HomePatientDashboardScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    PatientSearchBar* bar = screen.searchBar();
    bar->field()->setText(QStringLiteral("PT-100"));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isSearching() && bar->resultList() != nullptr, kArrival);
    QListWidget* list = bar->resultList();
    QVERIFY(list->count() >= 2);
    // A deep copy: sharing the row's text would keep it alive past the clear.
    const QString chosen = QString::fromUtf8(bar->results().at(1).id.toUtf8());
    // The second result is chosen and must differ from the first. Otherwise a click that opened
    // the first row whatever was hit would pass as well.
    QVERIFY(!chosen.isEmpty() && chosen != bar->results().at(0).id);
    // An item view takes its mouse events on the viewport, and visualItemRect() is given in the
    // viewport's coordinates, so no mapping is needed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(DashboardController::to().pageIndex(), int(DashboardController::patients));
    QVERIFY(bar->resultCard() == nullptr);
    QVERIFY(bar->field()->text().isEmpty());
    // The page changes at once, but the record has to be fetched, so the selected patient may be
    // null for a while.
    QTRY_VERIFY_WITH_TIMEOUT(live->patients().selectedPatient() && live->patients().selectedPatient()->data.id == chosen,
                             kArrival);
    DashboardController::to().changePage(DashboardController::home);
    PatientSearchBar::setDebounce(PatientSearchBar::kDebounce);
  }

  // Found patients stand one under another with a thin line between two
  // rows, and none under the last.
  void searchResultsAreSeparatedByThinLines_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void searchResultsAreSeparatedByThinLines() {
    QFETCH(QSize, window);
    // The scale is set before the screen is built and before its width is worked out from design
    // units.
    DesignScale::setWindowSize(QSizeF(window));
    PatientSearchBar::setDebounce(std::chrono::milliseconds(40));
    HomePatientDashboardScreen screen;
    // The home page beside the side menu.
    screen.resize(window.width() - qRound(design::w(130)), window.height());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    PatientSearchBar* bar = screen.searchBar();
    bar->field()->setText(QStringLiteral("PT-100"));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isSearching() && bar->resultList() != nullptr, kArrival);
    QListWidget* list = bar->resultList();
    QVERIFY(list->count() >= 2);
    // The list lays its rows out on a zero timer, the widgets on layout requests.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    LayoutChecks::settle();
    // With the variable set, a picture of the results is saved along the way. The checks below do
    // not depend on it.
    if (const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR"); !dir.isEmpty()) {
      screen.window()->grab().save(QStringLiteral("%1/home_search_results_%2x%3.png")
                                       .arg(dir)
                                       .arg(window.width())
                                       .arg(window.height()));
    }
    const QImage shot = list->viewport()->grab().toImage();
    const QColor line = QColor::fromRgba(AppColors::kDivider);
    for (int row = 0; row < list->count(); ++row) {
      const QRect rect = list->visualItemRect(list->item(row));
      // The pixels are read from a picture of the visible part only, so a row below its edge could
      // not be looked at.
      QVERIFY2(rect.bottom() < shot.height(), "every row is in sight");
      // The bottom of a QRect is still inside it, so this is the row's last line of pixels. It is
      // looked at in the middle and near the left edge, so that a letter or a short stroke is not
      // taken for the line.
      const bool separated = shot.pixelColor(rect.center().x(), rect.bottom()) == line &&
                             shot.pixelColor(rect.left() + 2, rect.bottom()) == line;
      // With three rows, rows 0 and 1 must have a line and row 2 must not.
      QVERIFY2(separated == (row + 1 < list->count()), qPrintable(QStringLiteral("row %1").arg(row)));
      // The line is thin: the row's own ground lies just above it.
      QVERIFY(shot.pixelColor(rect.left() + 2, rect.bottom() - 1) != line);
    }
    // What was found reads at the size of what was typed, and whole.
    const QList<ReadableText::Finding> rows = ReadableText::paintedBy(*list->viewport());
    QVERIFY(!rows.isEmpty());
    for (const ReadableText::Finding& run : rows) {
      // The size is compared in pixels. QFont gives -1 here for a font set in points, so the
      // comparison has meaning only while the field's font is set in pixels.
      QVERIFY2(run.pixels >= bar->field()->font().pixelSize(), qPrintable(ReadableText::describe({run})));
    }
    const QString cut = ReadableText::describe(ReadableText::cutOff(*list->viewport(), 1.0));
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    PatientSearchBar::setDebounce(PatientSearchBar::kDebounce);
    DesignScale::setWindowSize(QSizeF(1920, 1080));
  }

  // The electrodes' labels and the warning line are readable in both windows,
  // and the warning line, wider than the head, is drawn whole.
  void theElectrodeViewIsReadable_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void theElectrodeViewIsReadable() {
    QFETCH(QSize, window);
    DesignScale::setWindowSize(QSizeF(window));
    // Built on its own without a card, at a scale of 0.4, so the text is small and the limit for
    // readable size is really put to the test.
    BrainImpedanceUI view(0.4);
    const EnumElectrodeQuality poor = EnumElectrodeQuality::poor;
    // All four poor in a mode that measures: this is what makes the warning line appear.
    view.setValues({poor, poor, poor, poor}, EnumSessionState::preEeg);
    view.resize(view.sizeHint());
    const QList<ReadableText::Finding> runs = ReadableText::paintedBy(view);
    // Eight electrode labels and the warning line make nine pieces of text.
    QCOMPARE(runs.size(), 9);
    for (const ReadableText::Finding& run : runs) {
      QVERIFY2(run.pixels >= ReadableText::kMinPixels, qPrintable(run.text + QLatin1Char(' ') + QString::number(run.pixels)));
    }
    // Red of the line lies in the view, never against its left or right edge.
    QImage picture(view.size(), QImage::Format_ARGB32);
    // On a transparent ground only what the view paints has any alpha, so the search below cannot
    // take the background for text.
    picture.fill(Qt::transparent);
    view.render(&picture);
    const QColor red = QColor::fromRgba(AppColors::kSessionRed);
    // Starting values turned inside out: if no red pixel is found, right stays below left and the
    // first check fails.
    int left = picture.width(), right = -1;
    // Looks only at the strip along the bottom where the line stands, one and a half times its
    // font size high, so the red electrodes above are left out. If sp() leaves 8.8 as it is, that
    // is 13.2, or 13 rows of pixels.
    for (int y = picture.height() - qRound(design::sp(22 * 0.4) * 1.5); y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        // Pixels at the edges of letters are half transparent and blend into other tones. The
        // limit of 200 and the tolerance of 30 leave those out and keep the solid red.
        if (c.alpha() > 200 && qAbs(c.red() - red.red()) < 30 && qAbs(c.green() - red.green()) < 30) {
          left = qMin(left, x);
          right = qMax(right, x);
        }
      }
    }
    QVERIFY2(right > left, "the line is drawn");
    // A red pixel in the first or last column would mean that the line runs up against the edge
    // and may be cut there.
    QVERIFY2(left > 0 && right < picture.width() - 1, qPrintable(QStringLiteral("%1..%2 of %3").arg(left).arg(right).arg(picture.width())));
    DesignScale::setWindowSize(QSizeF(1920, 1080));
  }
};

// The text has to stay the exact name of the slot that takes the pictures. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
OVRA_TEST_MAIN_WITH_PICTURES(TestHomePage, "grabForReview")
#include "tst_home_page.moc"
