/*
 * Checks how a patient card's live state and its device errors turn into the list a clinician
 * sees, then how that list is ranked and which alarms and commands go with a kind. Table rows
 * describe a state with Card, makeCard() and sessionErrorsFor() turn it into real model objects,
 * and calculatePatientErrors() gets them with a fixed current time. Results are reduced to kind
 * names or titles before comparison, so a failure prints readable text. initTestCase() has to
 * switch the time zone before the other tests run, because one of them depends on local time
 * differing from UTC.
 */
#include <QTest>
#include <ctime>
#include <optional>

#include "data/models/error_calculator.h"
#include "data/models/patient_detail_model.h"
#include "data/models/patient_model.h"

namespace {

// Default key of a built card and of its device errors. It must differ from kOtherKey, or the
// foreign error added by sessionErrorsFor() would count as the card's own.
constexpr int kKey = 4;
constexpr int kOtherKey = 9;

// Ages are subtracted from this instant and the same instant is passed in as the current time, so
// boundary rows such as 5000 ms against 5001 ms are exact and do not depend on how fast the test
// runs.
const QDateTime kNow(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC);

// Milliseconds must survive the trip through text: 5001 ms ago becomes 09:29:54.999 in UTC, while
// a format in whole seconds would blur the 5000/5001 and 899999/900000 boundaries.
QString agoText(qint64 ms) { return kNow.addMSecs(-ms).toString(Qt::ISODateWithMs); }

// The live state of one card, described relative to kNow.
struct Card {
  // The defaults describe a session that raises no error, so a row sets just the fields its rule
  // needs.
  bool started = true;
  // Neither "ready" nor "connected", so a headbandDisconnected error is kept unless a row changes
  // the status.
  QString connection = QStringLiteral("idle");
  EnumSessionState mode = EnumSessionState::idle;
  QString pausedAt;
  QString lastOnline;
  // Without a value makeCard() leaves backgroundedAt untouched, which is different from having
  // gone to the background 0 ms ago.
  std::optional<qint64> backgroundedAgoMs;
  bool headbandOff = false;
  // Holds enum names, not display text; kindNamed() ends the run on a name it cannot resolve.
  QStringList deviceErrors;

  Card notStarted() const {
    return with([](Card& c) { c.started = false; });
  }
  Card status(const QString& text) const {
    return with([&](Card& c) { c.connection = text; });
  }
  Card inMode(EnumSessionState value) const {
    return with([&](Card& c) { c.mode = value; });
  }
  Card pausedAgo(qint64 ms) const {
    return with([&](Card& c) { c.pausedAt = agoText(ms); });
  }
  Card pausedText(const QString& text) const {
    return with([&](Card& c) { c.pausedAt = text; });
  }
  Card onlineAgo(qint64 ms) const {
    return with([&](Card& c) { c.lastOnline = agoText(ms); });
  }
  Card onlineText(const QString& text) const {
    return with([&](Card& c) { c.lastOnline = text; });
  }
  Card awayFor(qint64 ms) const {
    return with([&](Card& c) { c.backgroundedAgoMs = ms; });
  }
  Card headbandRemoved() const {
    return with([](Card& c) { c.headbandOff = true; });
  }
  // Appends where the other builders overwrite, so repeated calls keep both order and duplicates.
  // The rows on device error order and on two offline errors rely on this.
  Card device(const QString& kind) const {
    return with([&](Card& c) { c.deviceErrors.append(kind); });
  }

  // Each builder goes through here and changes a copy, so chains can start from the shared const
  // "running" card without one row's settings reaching the next.
  template <class F>
  Card with(F change) const {
    Card copy = *this;
    change(copy);
    return copy;
  }
};

// Builds the card the way the model does, from a detail record, and then lays the live state over
// it. The first and last name matter: the "paused 899 s" row expects them in the message.
PatientInformationData makeCard(const Card& state, int key = kKey) {
  PatientDetailModel::Data record;
  record.patientId = QStringLiteral("P-%1").arg(key);
  record.firstName = QStringLiteral("Ada");
  record.lastName = QStringLiteral("Lovelace");
  PatientInformationData card = PatientInformationData::fromData(record);
  card.patientKey = key;
  SessionData& session = card.sessionData.edit();
  session.patientStartedSession = state.started;
  session.connectionStatus = state.connection;
  session.mode = state.mode;
  session.sessionPausedAt = state.pausedAt;
  session.lastOnline = state.lastOnline;
  // This field takes a date-time, whereas the pause and last-online times are text. That is why
  // only those two have rows with unreadable input.
  if (state.backgroundedAgoMs) session.backgroundedAt = kNow.addMSecs(-*state.backgroundedAgoMs);
  // There is no direct "headband off" flag to set: the state is expressed as critical quality on
  // all four electrodes. Otherwise the electrodes keep their defaults, which the "headband on in
  // assessment" row expects to raise nothing.
  if (state.headbandOff) {
    ImpedanceData& impedance = card.impedanceData.edit();
    impedance.f7Quality() = EnumElectrodeQuality::critical;
    impedance.fp1Quality() = EnumElectrodeQuality::critical;
    impedance.fp2Quality() = EnumElectrodeQuality::critical;
    impedance.f8Quality() = EnumElectrodeQuality::critical;
  }
  return card;
}

// qFatal() ends the whole run, so a mistyped kind in a table cannot pass as a missing error, and
// the dereference below is reached only with a value.
EnumErrorProtocol kindNamed(const QString& name) {
  const std::optional<EnumErrorProtocol> kind = enumFromName<EnumErrorProtocol>(name);
  if (!kind) qFatal("no error kind %s", qPrintable(name));
  return *kind;
}

// The card's device errors, with an error of another card in front of them
// that must never leak into this card's result.
QList<SessionErrorModel> sessionErrorsFor(const Card& state) {
  QList<SessionErrorModel> errors{{kOtherKey, EnumErrorProtocol::lowBattery, QStringLiteral("Other card"), {}}};
  // The title is built from the kind, for example "Device eegNotWorking", so a test can tell an
  // error passed through from one the calculator made itself.
  for (const QString& name : state.deviceErrors) {
    errors.append({kKey, kindNamed(name), QStringLiteral("Device ") + name, QStringLiteral("from the headband")});
  }
  return errors;
}

// Relies on toWire() giving back the same spelling that kindNamed() accepts, since the tables use
// one set of names for both input and expected output.
QStringList kindsOf(const QList<SessionErrorModel>& errors) {
  QStringList names;
  for (const SessionErrorModel& error : errors) names.append(toWire(error.protocol));
  return names;
}

// Titles show more than kinds do: "Session Ending in 5s" and the plain background warning share a
// kind but differ here.
QStringList titlesOf(const QList<SessionErrorModel>& errors) {
  QStringList titles;
  for (const SessionErrorModel& error : errors) titles.append(error.title);
  return titles;
}

// The kind is the same for each error built here, so any order the sort produces must come from
// the title.
SessionErrorModel titled(const QString& title) {
  return SessionErrorModel(kKey, EnumErrorProtocol::noError, title, QString());
}

// The number is 60 minus the whole seconds of silence: 5001 ms leaves 60 - 5 = 55, and 59999 ms
// leaves 60 - 59 = 1.
const QString kWaiting =
    QStringLiteral("Patient app may not be active. Ask them to return to the session screen.\nWaiting %1 seconds.");

}  // namespace

// Lets Card travel through a QTest data column and QFETCH. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Card)

class TestErrorCalculator : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this slot once before the test functions and finds a table by name, as the
  // function name plus _data. Renaming a test without its table leaves it with no rows to fetch.
  void initTestCase();
  void rules_data();
  void rules();
  void silenceCountsOnlyWhileHeard_data();
  void silenceCountsOnlyWhileHeard();
  void cardsByPosition();
  void unreadableTimesNeverFail();
  void displayRank_data();
  void displayRank();
  void displayOrderIsStable();
  void kindTable_data();
  void kindTable();
  void commandsOfBackgroundedAppFollowItsStage();
};

// Text literals streamed into a QString column are read as UTF-8, which the rows with a dash or an
// ellipsis escape depend on. Streamed values must match the columns in number, order and type.
void TestErrorCalculator::rules_data() {
  QTest::addColumn<Card>("card");
  QTest::addColumn<QStringList>("kinds");
  QTest::addColumn<QString>("title");    // of the last error; empty: not checked
  QTest::addColumn<QString>("message");  // of the last error; empty: not checked
  QTest::addColumn<int>("stage");        // of the last error; -1: none

  const Card running;
  const QString paused = QStringLiteral("sessionPaused");
  const QString notActive = QStringLiteral("patientNotActive");
  const QString away = QStringLiteral("patientAppBackgrounded");
  const QString removed = QStringLiteral("patientHeadbandRemoved");
  // The stage column is a plain int so that -1 can stand for "no stage", which the enum itself
  // cannot express.
  const auto stage = [](PatientInactiveStage value) { return static_cast<int>(value); };

  // Not as empty as it looks: sessionErrorsFor() still supplies the other card's low battery
  // error, so an empty result also shows filtering by patient key.
  QTest::newRow("running quietly") << running << QStringList{} << QString() << QString() << -1;
  QTest::newRow("device errors come first, in their order")
      << running.device("tdcsNotWorking").device("eegNotWorking") << QStringList{"tdcsNotWorking", "eegNotWorking"}
      << "Device eegNotWorking" << QString() << -1;
  // Calculated errors follow the device errors, which is why the title and message columns look at
  // the last entry.
  QTest::newRow("not started, after a device error")
      << running.notStarted().device("eegNotWorking") << QStringList{"eegNotWorking", "patientNotStartedSession"}
      << "Session not started yet"
      << "Please ask patient to start the session" << -1;
  // Both other states are far past their limits here (1000 s paused, 200 s away) and still lose.
  // Together with later rows this fixes the precedence: not started, paused, away, not responding,
  // headband removed.
  QTest::newRow("not started outranks paused and away")
      << running.notStarted().pausedAgo(1000000).awayFor(200000) << QStringList{"patientNotStartedSession"} << QString()
      << QString() << -1;

  // Offline: nothing but the offline errors.
  QTest::newRow("offline hides everything else")
      << running.notStarted()
             .pausedAgo(1000)
             .awayFor(200000)
             .onlineAgo(90000)
             .device("lowBattery")
             .device("patientAppOffline")
      << QStringList{"patientAppOffline"} << "Device patientAppOffline" << QString() << -1;
  // callAssistant sits between the two offline errors and is dropped, while the duplicates are not
  // merged.
  QTest::newRow("offline keeps every offline error")
      << running.device("patientAppOffline").device("callAssistant").device("patientAppOffline")
      << QStringList{"patientAppOffline", "patientAppOffline"} << QString() << QString() << -1;

  // Pause.
  QTest::newRow("paused 899 s") << running.pausedAgo(899000) << QStringList{paused} << "Session Paused"
                                << "Patient Ada Lovelace" << -1;
  // One millisecond short of the limit must not be rounded up to 900 s.
  QTest::newRow("paused 899.999 s") << running.pausedAgo(899999) << QStringList{paused} << "Session Paused" << QString()
                                    << -1;
  // The limit is inclusive: at exactly 900000 ms the kind itself changes from sessionPaused to
  // sessionExpired, not just the text.
  QTest::newRow("paused 900 s") << running.pausedAgo(900000) << QStringList{"sessionExpired"} << "Session Expired"
                                << "Please terminate protocol and restart." << -1;
  QTest::newRow("paused hides not responding, headband and away")
      << running.pausedAgo(1000).onlineAgo(70000).awayFor(200000).inMode(EnumSessionState::preEeg).headbandRemoved()
      << QStringList{paused} << QString() << QString() << -1;

  // Last online.
  QTest::newRow("last online 5000 ms") << running.onlineAgo(5000) << QStringList{} << QString() << QString() << -1;
  // The lower limit is exclusive: 5000 ms of silence is still accepted and 5001 ms is reported.
  QTest::newRow("last online 5001 ms") << running.onlineAgo(5001) << QStringList{notActive}
                                       << "Patient App Not Responding" << kWaiting.arg(55) << -1;
  QTest::newRow("last online 59999 ms") << running.onlineAgo(59999) << QStringList{notActive} << QString()
                                        << kWaiting.arg(1) << -1;
  // From 60 s on the countdown text gives way to a final message, while kind and title stay the
  // same.
  QTest::newRow("last online 60000 ms") << running.onlineAgo(60000) << QStringList{notActive}
                                        << "Patient App Not Responding"
                                        << "Patient app is not responding.\nPlease terminate and restart the session."
                                        << -1;
  // A patient clock running ahead gives a negative age, here -30 s, which must not count as
  // silence.
  QTest::newRow("last online in the future")
      << running.onlineAgo(-30000) << QStringList{} << QString() << QString() << -1;
  QTest::newRow("not responding outranks headband removed")
      << running.onlineAgo(6000).inMode(EnumSessionState::assessment).headbandRemoved() << QStringList{notActive}
      << QString() << QString() << -1;

  // Away from the foreground.
  QTest::newRow("away 30 s") << running.awayFor(30000) << QStringList{away} << "Patient App Not in Foreground"
                             << "Patient may have minimised the app or turned the screen off.\nAsk them to return to "
                                "the app."
                             << stage(PatientInactiveStage::warning);
  // Stages go by whole seconds: 30.999 s counts as 30 and stays a warning, and the next stage
  // starts at 31 s.
  QTest::newRow("away 30.999 s") << running.awayFor(30999) << QStringList{away} << "Patient App Not in Foreground"
                                 << QString() << stage(PatientInactiveStage::warning);
  QTest::newRow("away 31 s") << running.awayFor(31000) << QStringList{away} << "Patient Inactive \u2014 31s"
                             << "Patient has not returned to the app.\nTerminate the session if they do not come "
                                "back."
                             << stage(PatientInactiveStage::terminateCta);
  // From 60 s the title switches to minutes, with the seconds padded to two digits.
  QTest::newRow("away 60 s") << running.awayFor(60000) << QStringList{away} << "Patient Inactive \u2014 1m 00s"
                             << QString() << stage(PatientInactiveStage::terminateCta);
  QTest::newRow("away 110 s") << running.awayFor(110000) << QStringList{away} << "Patient Inactive \u2014 1m 50s"
                              << QString() << stage(PatientInactiveStage::terminateCta);
  // The countdown runs towards 120 s, so 111 s away leaves 120 - 111 = 9. At 110 s the previous
  // stage still applies.
  QTest::newRow("away 111 s") << running.awayFor(111000) << QStringList{away} << "Session Ending in 9s"
                              << "Patient app is unreachable. The session will be automatically terminated in 9s."
                              << stage(PatientInactiveStage::autoTerminateCountdown);
  QTest::newRow("away 119 s") << running.awayFor(119000) << QStringList{away} << "Session Ending in 1s" << QString()
                              << stage(PatientInactiveStage::autoTerminateCountdown);
  // At 120 s nothing is left to count, so the title must change instead of showing 0s.
  QTest::newRow("away 120 s") << running.awayFor(120000) << QStringList{away} << "Terminating Session\u2026"
                              << "Patient app is unreachable. Ending the session now."
                              << stage(PatientInactiveStage::urgentTerminate);
  QTest::newRow("away 10 min") << running.awayFor(600000) << QStringList{away} << "Terminating Session\u2026"
                               << QString() << stage(PatientInactiveStage::urgentTerminate);
  QTest::newRow("away hides not responding and headband")
      << running.awayFor(1000).onlineAgo(70000).inMode(EnumSessionState::preEeg).headbandRemoved() << QStringList{away}
      << "Patient App Not in Foreground" << QString() << stage(PatientInactiveStage::warning);

  // Headband removed.
  QTest::newRow("headband off in assessment") << running.inMode(EnumSessionState::assessment).headbandRemoved()
                                              << QStringList{removed} << "Error 502: Headband Removed"
                                              << "The patient has removed the headband during the session. This will "
                                                 "disrupt the session. Please ensure the headband is worn correctly "
                                                 "before resuming the session."
                                              << -1;
  QTest::newRow("headband off in preEeg") << running.inMode(EnumSessionState::preEeg).headbandRemoved()
                                          << QStringList{removed} << QString() << QString() << -1;
  QTest::newRow("headband off in postEEG") << running.inMode(EnumSessionState::postEEG).headbandRemoved()
                                           << QStringList{removed} << QString() << QString() << -1;
  // Critical electrodes alone are not enough: in idle and tdcs the same state raises nothing,
  // unlike in assessment, preEeg and postEEG.
  QTest::newRow("headband off in idle") << running.inMode(EnumSessionState::idle).headbandRemoved() << QStringList{}
                                        << QString() << QString() << -1;
  QTest::newRow("headband off in tdcs") << running.inMode(EnumSessionState::tdcs).headbandRemoved() << QStringList{}
                                        << QString() << QString() << -1;
  QTest::newRow("headband on in assessment")
      << running.inMode(EnumSessionState::assessment) << QStringList{} << QString() << QString() << -1;
  // A device error can already account for the missing headband; the removal is then left out and
  // the device error stands alone.
  QTest::newRow("headband off after tdcs ended")
      << running.inMode(EnumSessionState::assessment).headbandRemoved().device("tdcsEnded") << QStringList{"tdcsEnded"}
      << QString() << QString() << -1;
  QTest::newRow("headband off after a call for assistance")
      << running.inMode(EnumSessionState::postEEG).headbandRemoved().device("callAssistant")
      << QStringList{"callAssistant"} << QString() << QString() << -1;
  // tdcsEnded is present again, but behind lowBattery, and the removal is reported. The mere
  // presence of tdcsEnded therefore does not suppress it; the order of the device errors matters.
  QTest::newRow("headband off after low battery")
      << running.inMode(EnumSessionState::preEeg).headbandRemoved().device("lowBattery").device("tdcsEnded")
      << QStringList{"lowBattery", "tdcsEnded", removed} << QString() << QString() << -1;

  // A headband that says it is connected cannot be disconnected.
  for (const char* status : {"ready", "Connected", "READY", "cOnNeCtEd"}) {
    // Case is ignored in the status, and lowBattery staying in the result shows that just the
    // disconnect is dropped.
    QTest::addRow("disconnected while status %s", status)
        << running.status(QString::fromLatin1(status)).device("headbandDisconnected").device("lowBattery")
        << QStringList{"lowBattery"} << QString() << QString() << -1;
  }
  // The status is compared without trimming, so a stray space before "ready" or after "connected"
  // keeps the disconnect error.
  for (const char* status : {" ready", "connected ", "idle", "disconnected", ""}) {
    QTest::addRow("disconnected while status '%s'", status)
        << running.status(QString::fromLatin1(status)).device("headbandDisconnected")
        << QStringList{"headbandDisconnected"} << QString() << QString() << -1;
  }
  // Fixes an order of steps: the contradicted disconnect has to be filtered out before the
  // headband check looks at the device errors, or neither problem would be shown.
  QTest::newRow("a dropped disconnect no longer explains a removed headband")
      << running.status(QStringLiteral("ready"))
             .inMode(EnumSessionState::assessment)
             .headbandRemoved()
             .device("headbandDisconnected")
      << QStringList{removed} << QString() << QString() << -1;
}

void TestErrorCalculator::rules() {
  QFETCH(Card, card);
  QFETCH(QStringList, kinds);
  QFETCH(QString, title);
  QFETCH(QString, message);
  QFETCH(int, stage);

  // No hearing argument is passed, so silence and absence count in full up to kNow.
  const QList<SessionErrorModel> errors = calculatePatientErrors(makeCard(card), sessionErrorsFor(card), kNow);

  QCOMPARE(kindsOf(errors), kinds);
  for (const SessionErrorModel& error : errors) QCOMPARE(error.patientKey, kKey);
  // The kinds already matched, so an empty list is a pass here, and last() below must not be
  // called on one.
  if (errors.isEmpty()) return;
  const SessionErrorModel& last = errors.last();
  if (!title.isEmpty()) QCOMPARE(last.title, title);
  if (!message.isEmpty()) QCOMPARE(last.message, message);
  if (stage < 0) {
    QVERIFY(!last.stage.has_value());
  } else {
    QVERIFY(last.stage.has_value());
    QCOMPARE(static_cast<int>(*last.stage), stage);
  }
}

void TestErrorCalculator::cardsByPosition() {
  // The errors below are listed in the opposite order to the cards, so matching them by position
  // instead of by patient key would swap the results.
  const QList<PatientInformationData> cards{makeCard(Card().pausedAgo(10000), 1), makeCard(Card().notStarted(), 2)};
  const QList<SessionErrorModel> errors{{2, EnumErrorProtocol::lowBattery, QStringLiteral("Battery"), {}},
                                        {1, EnumErrorProtocol::eegNotWorking, QStringLiteral("EEG"), {}}};

  QCOMPARE(kindsOf(calculatePatientErrors(cards, errors, 0, kNow)), (QStringList{"eegNotWorking", "sessionPaused"}));
  QCOMPARE(kindsOf(calculatePatientErrors(cards, errors, 1, kNow)),
           (QStringList{"lowBattery", "patientNotStartedSession"}));
  // Positions just outside the list on either side give an empty result instead of an out-of-range
  // access.
  QVERIFY(calculatePatientErrors(cards, errors, -1, kNow).isEmpty());
  QVERIFY(calculatePatientErrors(cards, errors, 2, kNow).isEmpty());
}

// Times without a zone are read as local time: a zone away from UTC makes a
// mix-up of local and UTC show, also on a machine that runs in UTC.
void TestErrorCalculator::initTestCase() {
  // POSIX zone strings count westward, so "-5:30" means 5 h 30 min ahead of UTC. tzset() makes the
  // C library read the new value.
  qputenv("TZ", "XST-5:30");
  tzset();
  // Confirms that Qt really uses the new zone (19800 s); otherwise the local-time check could pass
  // without testing anything.
  QCOMPARE(kNow.toLocalTime().offsetFromUtc(), 5 * 3600 + 1800);
}

void TestErrorCalculator::unreadableTimesNeverFail() {
  // Garbage from the patient side counts as no age: a pause stays a pause,
  // and an unreadable last-online time accuses nobody.
  const Card garbled = Card().onlineText(QStringLiteral("yesterday-ish"));
  QVERIFY(calculatePatientErrors(makeCard(garbled), {}, kNow).isEmpty());

  const Card pausedGarbled = Card().pausedText(QStringLiteral("2025-13-45T99:00:00Z"));
  QCOMPARE(titlesOf(calculatePatientErrors(makeCard(pausedGarbled), {}, kNow)), QStringList{"Session Paused"});

  // A time without a zone is the local wall clock.
  const QString localText = kNow.toLocalTime().addSecs(-900).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  // The text reads 2025-03-04T14:45:00, 15 minutes before 15:00 local time, so the pause is
  // exactly 900 s old and expired. Taken as UTC it would lie 5 h 15 min in the future and not
  // expire.
  const Card pausedLocal = Card().pausedText(localText);
  QCOMPARE(titlesOf(calculatePatientErrors(makeCard(pausedLocal), {}, kNow)), QStringList{"Session Expired"});
}

void TestErrorCalculator::displayRank_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("rank");

  // The rank is the position in this list plus one: 120 gets 1, 502 gets 11 and 501 gets 13. The
  // order is by urgency rank, not by number, so it must not be sorted.
  const QList<int> ranked{120, 121, 122, 111, 112, 110, 113, 503, 100, 101, 502, 504, 501};
  for (int i = 0; i < ranked.size(); ++i) {
    QTest::addRow("Error %d", ranked.at(i)) << QStringLiteral("Error %1: something").arg(ranked.at(i)) << i + 1;
  }
  QTest::newRow("headband removed") << error_rules::kHeadbandRemovedTitle << 11;
  QTest::newRow("number later in the title") << "Device says Error 503: short circuit" << 8;
  // 777 is found first and has no rank, so the title gets 999, the rank for everything unlisted,
  // although 120 would rank first.
  QTest::newRow("first match decides") << "Error 777: see Error 120: too" << 999;
  QTest::newRow("no number") << "Session Paused" << 999;
  QTest::newRow("number outside the table") << "Error 505: unknown" << 999;
  QTest::newRow("no colon") << "Error 120 overcurrent" << 999;
  QTest::newRow("lower case") << "error 120: overcurrent" << 999;
  // The digits match the pattern but overflow on conversion, which must end in the fallback rank
  // and not in some wrapped number.
  QTest::newRow("number too long for 64 bits") << "Error 1200000000000000000000000: x" << 999;
  QTest::newRow("empty") << "" << 999;
}

void TestErrorCalculator::displayRank() {
  QFETCH(QString, title);
  QFETCH(int, rank);
  QCOMPARE(errorDisplayRank(title), rank);
}

void TestErrorCalculator::displayOrderIsStable() {
  const QList<SessionErrorModel> errors{titled(QStringLiteral("Session Paused")),
                                        titled(QStringLiteral("Error 504: Battery")),
                                        titled(QStringLiteral("Low battery")),
                                        titled(error_rules::kHeadbandRemovedTitle),
                                        titled(QStringLiteral("Error 777: Unknown")),
                                        titled(QStringLiteral("Error 120: Overcurrent")),
                                        titled(QStringLiteral("Patient App Not Responding"))};

  // The ranks are 1, 11 and 12, followed by four titles that share 999 and keep their input order.
  // An unknown number such as 777 gets no preference over titles without one.
  QCOMPARE(titlesOf(sortErrorsForDisplay(errors)),
           (QStringList{"Error 120: Overcurrent", "Error 502: Headband Removed", "Error 504: Battery", "Session Paused",
                        "Low battery", "Error 777: Unknown", "Patient App Not Responding"}));

  // Long enough that an unstable sort would reorder equal ranks.
  QList<SessionErrorModel> many;
  QStringList first, second, unranked;
  // Mixes two ranked groups with two unranked ones: i = 0 gives 504, 1 a note, 2 gives 120 and 5
  // gives 505. The index in the title makes each one unique, so any swap within a group shows.
  for (int i = 0; i < 60; ++i) {
    const QString title = i % 3 == 0   ? QStringLiteral("Error 504: battery %1").arg(i)
                          : i % 3 == 1 ? QStringLiteral("Device note %1").arg(i)
                          : i % 2 == 0 ? QStringLiteral("Error 120: overcurrent %1").arg(i)
                                       : QStringLiteral("Error 505: unknown %1").arg(i);
    many.append(titled(title));
    (title.startsWith(QStringLiteral("Error 120"))   ? first
     : title.startsWith(QStringLiteral("Error 504")) ? second
                                                     : unranked)
        .append(title);
  }
  // The three lists were filled in input order, so joining them gives exactly what a stable sort
  // must return. Notes and 505 titles share one list because they share a rank.
  QCOMPARE(titlesOf(sortErrorsForDisplay(many)), first + second + unranked);
}

void TestErrorCalculator::kindTable_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("alarm");
  QTest::addColumn<bool>("closable");
  QTest::addColumn<QString>("commands");  // r resume, t terminate, x remove from the list

  // patientAppBackgrounded is absent because its commands depend on the stage;
  // commandsOfBackgroundedAppFollowItsStage() covers it.
  const struct {
    const char* kind;
    bool alarm;
    bool closable;
    const char* commands;
  } rows[] = {
      {"noError", false, false, "t"},
      {"invalidError", false, false, "t"},
      {"timeout", false, false, "t"},
      {"eegNotWorking", true, true, "rt"},
      {"eegHardwareSysFault", true, true, "t"},
      {"tdcsNotWorking", true, true, "rt"},
      {"tdcsOverCurrentTriggered", true, true, "rt"},
      {"tdcsOverCurrentSoftTriggered", true, true, "rt"},
      {"tdcsElectrodeOpen", true, true, "rt"},
      {"fuelGaugeNotWorking", true, true, "t"},
      {"protocolRunningWhileCharging", true, true, "rt"},
      {"accelerometerNotWorking", true, true, "t"},
      {"headbandDisconnected", true, true, "t"},
      {"patientNotStartedSession", false, false, ""},
      {"patientNotActive", true, false, ""},
      {"patientHeadbandRemoved", true, false, "t"},
      {"lowBattery", true, true, "t"},
      {"batteryCriticalLow", true, true, "t"},
      {"tdcsEnded", false, true, "t"},
      {"callAssistant", true, true, "t"},
      {"sessionPaused", false, false, "t"},
      {"sessionExpired", true, false, "t"},
      {"patientAppOffline", true, false, "x"},
  };
  for (const auto& row : rows) {
    QTest::newRow(row.kind) << QString::fromLatin1(row.kind) << row.alarm << row.closable
                            << QString::fromLatin1(row.commands);
  }
}

void TestErrorCalculator::kindTable() {
  QFETCH(QString, kind);
  QFETCH(bool, alarm);
  QFETCH(bool, closable);
  QFETCH(QString, commands);

  const EnumErrorProtocol value = kindNamed(kind);
  QCOMPARE(isAlarmWorthy(value), alarm);
  QCOMPARE(isErrorClosable(value), closable);
  const ErrorCommands offered = errorCommandsFor(value);
  // Letters are added in the fixed order r, t, x, so the table has to spell its commands the same
  // way: "rt", not "tr".
  QString got;
  if (offered.resumeSession) got += QLatin1Char('r');
  if (offered.terminateSession) got += QLatin1Char('t');
  if (offered.removeFromActiveList) got += QLatin1Char('x');
  QCOMPARE(got, commands);
}

void TestErrorCalculator::commandsOfBackgroundedAppFollowItsStage() {
  const EnumErrorProtocol away = EnumErrorProtocol::patientAppBackgrounded;
  QVERIFY(isAlarmWorthy(away));
  QVERIFY(!isErrorClosable(away));
  // Initialised by position, so its meaning depends on the order in which ErrorCommands declares
  // its flags.
  const ErrorCommands terminate{false, true, false};
  // Commands do not simply grow with the stage: terminate is offered at terminateCta, withdrawn
  // during the countdown and offered again at urgentTerminate. Without a stage there is nothing to
  // offer.
  QCOMPARE(errorCommandsFor(away, PatientInactiveStage::warning), ErrorCommands{});
  QCOMPARE(errorCommandsFor(away, PatientInactiveStage::terminateCta), terminate);
  QCOMPARE(errorCommandsFor(away, PatientInactiveStage::autoTerminateCountdown), ErrorCommands{});
  QCOMPARE(errorCommandsFor(away, PatientInactiveStage::urgentTerminate), terminate);
  QCOMPARE(errorCommandsFor(away), ErrorCommands{});
}

void TestErrorCalculator::silenceCountsOnlyWhileHeard_data() {
  QTest::addColumn<Card>("card");
  QTest::addColumn<bool>("heard");
  // How long before now the console could hear again (-1: all along) and last heard the broker.
  QTest::addColumn<qint64>("fromAgoMs");
  // A qint64 column needs values of exactly that type, hence the LL suffixes in the rows; a plain
  // int would fail the type check at run time.
  QTest::addColumn<qint64>("untilAgoMs");
  QTest::addColumn<QStringList>("titles");
  const Card running = Card().status(QStringLiteral("connected")).inMode(EnumSessionState::tdcs);
  const QString notResponding = error_rules::kNotRespondingTitle;

  // With heard false both spans are ignored; the -1 and 0 are just fillers.
  QTest::newRow("link down: an app away for minutes is not blamed")
      << running.awayFor(200000) << false << -1LL << 0LL << QStringList{};
  QTest::newRow("link down: an app silent for minutes is not blamed")
      << running.onlineAgo(200000) << false << -1LL << 0LL << QStringList{};
  QTest::newRow("link down: the offline error waits, a device error stays")
      << running.device("patientAppOffline").device("lowBattery") << false << -1LL << 0LL
      << QStringList{QStringLiteral("Device lowBattery")};
  QTest::newRow("heard all along: silent 70 s")
      << running.onlineAgo(70000) << true << -1LL << 0LL << QStringList{notResponding};
  // Counting starts when hearing resumed, so 3 s of the 70 s count, which is below the 5 s limit.
  QTest::newRow("silent 70 s, but heard only for 3 s")
      << running.onlineAgo(70000) << true << 3000LL << 0LL << QStringList{};
  // Counting also stops when the broker was last heard: from 70 s to 68 s ago is 2 s of proven
  // silence.
  QTest::newRow("silent 70 s, but the broker was last heard 68 s ago")
      << running.onlineAgo(70000) << true << -1LL << 68000LL << QStringList{};
  QTest::newRow("away 200 s, heard again 30 s ago: the warning")
      << running.awayFor(200000) << true << 30000LL << 0LL << QStringList{error_rules::kBackgroundedTitle};
  // 115 s of the 200 s count, which leaves 120 - 115 = 5 in the title. Without the span this card
  // would already be terminating.
  QTest::newRow("away 200 s, heard again 115 s ago: the countdown")
      << running.awayFor(200000) << true << 115000LL << 0LL << QStringList{QStringLiteral("Session Ending in 5s")};
  QTest::newRow("away 200 s, heard again 120 s ago: terminating")
      << running.awayFor(200000) << true << 120000LL << 0LL << QStringList{error_rules::kUrgentTerminateTitle};
}

void TestErrorCalculator::silenceCountsOnlyWhileHeard() {
  QFETCH(Card, card);
  QFETCH(bool, heard);
  QFETCH(qint64, fromAgoMs);
  QFETCH(qint64, untilAgoMs);
  std::optional<HearingSpan> hearing;
  // Two different absences: no span at all means the console hears nothing now, while a span
  // without a start means it has heard all along. The explicit optional gives both branches of the
  // conditional a common type.
  if (heard) {
    hearing = HearingSpan{fromAgoMs < 0 ? std::nullopt : std::optional<QDateTime>(kNow.addMSecs(-fromAgoMs)),
                          kNow.addMSecs(-untilAgoMs)};
  }
  // An empty optional is not the same as leaving the argument out: rules() omits it and still gets
  // errors for silence, whereas here an empty one holds them back.
  const QList<SessionErrorModel> errors = calculatePatientErrors(makeCard(card), sessionErrorsFor(card), kNow, hearing);
  QTEST(titlesOf(errors), "titles");
}

// Runs with a core application and no GUI, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestErrorCalculator)
#include "tst_error_calculator.moc"
