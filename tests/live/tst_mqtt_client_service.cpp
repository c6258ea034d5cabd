#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>
#include <memory>

#include "core/utils/registry.h"
#include "core/utils/app_logger.h"
#include "live/mqtt_client_service.h"
#include "live/mqtt_link.h"
#include "live/patient_telemetry_subscriber.h"
#include "support/mqtt_broker_fixture.h"
#include "support/timer_sentinel.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

// Lets QtTest carry a status in a data column, and queued signals and signal spies store one.
Q_DECLARE_METATYPE(MqttBrokerStatus)

namespace {

// QtTest would pick the console's toString(MqttBrokerStatus) for its messages
// and fail to build; statuses are compared by their text form instead.
QString text(MqttBrokerStatus status) { return toString(status); }

// Turns an expected list of statuses into the form StatusTrail records, so that both sides compare
// as plain text.
QStringList texts(const QList<MqttBrokerStatus>& statuses) {
  QStringList out;
  for (MqttBrokerStatus status : statuses) out << toString(status);
  return out;
}

// Stands in for the reconnect timer: keeps every delay asked for and fires on demand.
class ManualReconnectTimer final : public MqttReconnectTimer {
 public:
  // Holds one callback at a time: a second start replaces the first, while the list of delays
  // keeps growing.
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    delays << delay;
    _fire = std::move(fire);
  }
  // Dropping the callback is what makes the timer inactive; the delays already noted stay for the
  // test to compare.
  void stop() override { _fire = nullptr; }
  bool isActive() const override { return bool(_fire); }
  void fire() {
    // The callback is taken out before it runs, because a failed attempt may call start() again
    // from inside it, and clearing afterwards would wipe out that new callback. With no callback
    // held, firing does nothing.
    std::function<void()> fire = std::exchange(_fire, nullptr);
    if (fire) fire();
  }
  QList<std::chrono::milliseconds> delays;

 private:
  std::function<void()> _fire;
};

// What one connect call ended with.
struct ConnectCall {
  // Set last, whatever the outcome, so once it is true the other two fields are final. Done
  // without ok means that the connect ended in an MqttConnectError, whose text is in error.
  bool done = false;
  bool ok = false;
  QString error;
};

// The config and the record are taken by value because the coroutine outlives the call that starts
// it: its parameters are kept in its own frame across the wait. The service is a bare pointer and
// has to stay alive until the connect has ended.
QCoro::Task<void> runConnect(MqttClientService* service, MqttBrokerConfig config, std::shared_ptr<ConnectCall> call) {
  try {
    co_await service->connect(std::move(config));
    call->ok = true;
  } catch (const MqttConnectError& error) {
    // Only this error type is caught. Any other exception would leave done false, and the waiting
    // test would run into its time limit.
    call->error = QString::fromUtf8(error.what());
  }
  call->done = true;
}

std::shared_ptr<ConnectCall> startConnect(MqttClientService& service, const MqttBrokerConfig& config) {
  // Shared between the coroutine and the test, so it stays valid whichever of them lets go first.
  auto call = std::make_shared<ConnectCall>();
  // The coroutine runs at once up to its first wait, so the connect has already begun when this
  // returns. The returned task is not kept; the outcome reaches the test through the record.
  runConnect(&service, config, call);
  return call;
}

// Every line logged under "mqtt" while alive; every line passes on untouched.
struct MqttLogRecorder : LogCapture {
  MqttLogRecorder() : LogCapture("mqtt", PassOn::yes) {}
};

// Each status the service passes through, with the time it was reached.
struct StatusTrail {
  // Records only changes made after it is built, so where a test creates it decides which statuses
  // its list begins with.
  explicit StatusTrail(MqttClientService& service) {
    clock.start();
    QObject::connect(&service, &MqttClientService::statusChanged, &_context, [this](MqttBrokerStatus status) {
      // The two lists grow together, so an index found in one is valid in the other.
      seen << toString(status);
      at << clock.elapsed();
    });
  }
  // Gives the time of the first such status at or after the index from, or -1 if there is none.
  // With connecting, reconnecting, connecting recorded, asking for connecting from index 1 skips
  // the first attempt and gives the time of the third entry.
  qint64 timeOf(MqttBrokerStatus status, int from = 0) const {
    const int index = int(seen.indexOf(toString(status), from));
    return index < 0 ? -1 : at[index];
  }
  QElapsedTimer clock;
  QStringList seen;
  QList<qint64> at;

 private:
  QObject _context;  // ends the recording with the trail
};

// SUBSCRIBE packets of one client for one filter, as the broker logged them.
int subscriptionsSeen(MqttBrokerFixture& broker, const QString& clientId, const QString& filter) {
  int count = 0;
  const QStringList printed = broker.output().split(QLatin1Char('\n'));
  for (const QString& line : printed) {
    // The whole line has to match, as in "console-under-test 0 doctor/d1/patient/p1/+". Lines for
    // an unsubscribe carry no number between the client and the filter, so they are not counted.
    if (line.trimmed() == clientId + QStringLiteral(" 0 ") + filter) ++count;
  }
  return count;
}

const QString kClientId = QStringLiteral("console-under-test");
// The plus sign stands for exactly one level: the filter covers each stream and the commands of
// patient p1, but nothing of p2.
const QString kFilter = QStringLiteral("doctor/d1/patient/p1/+");
const QString kTopic = QStringLiteral("doctor/d1/patient/p1/session");
// Stands for the broker's own password in a table row, made before the broker is.
const QString kBrokersPassword = QStringLiteral("<the broker's password>");

}  // namespace

class TestMqttClientService : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void statusText();
  void connectsAndReceives_data();
  void connectsAndReceives();
  void refusedCredentialsEndFailedAtOnce_data();
  void refusedCredentialsEndFailedAtOnce();
  void brokerDownAtConnectIsReachedAfterOneSecond();
  void brokerDownAtConnectIsReachedByBackoff();
  void aLinkThatCannotBeMadeKeepsTheServiceTryingAndUnhealthy();
  void backoffDelaysThenEveryMinute();
  void aFrozenBrokerMakesTheLinkSuspectAndIsHeardAgain();
  void aCommandIntoAFrozenBrokerIsNotDelivered();
  void anAcknowledgedPublishIsDelivered();
  void silentServerTimesOutIntoBackoff();
  void brokerRestartResubscribesOnceAndMessagesFlow();
  void filterAddedWhileReconnectingIsSubscribedOnConnect();
  void unsubscribeStopsDelivery();
  void publishWhileNotConnectedIsDropped_data();
  void publishWhileNotConnectedIsDropped();
  void publishWhileConnectedReachesSubscriber();
  void disconnectStaysDisconnected_data();
  void disconnectStaysDisconnected();
  void messagesArriveInOrder();
  void aBusyStreamIsReadToTheEnd();
  void invalidUtf8IsNotForwarded_data();
  void invalidUtf8IsNotForwarded();
  void closedStreamForwardsNothing();
  void secondConnectReplacesFirstClient_data();
  void secondConnectReplacesFirstClient();
  void replacedConnectionIsClosedCleanly();
  void tearDownForLogoutClearsSubscriberAndDisconnects();
  void logoutWithAFrozenBrokerEndsAtOnce();
  void tlsChecksTheCertificate_data();
  void tlsChecksTheCertificate();

 private:
  // Gives the service the hand-fired timer and returns a bare pointer to it. The service owns the
  // timer, so the pointer is good only until the service is destroyed or is given another timer.
  // Call it before the first failure, or the delay for that failure goes to the real timer.
  ManualReconnectTimer* useManualTimer() {
    auto timer = std::make_unique<ManualReconnectTimer>();
    ManualReconnectTimer* raw = timer.get();
    _service->setReconnectTimer(std::move(timer));
    return raw;
  }
  // False covers both a refused connect and one that did not end within five seconds. Because of
  // the order of the two conditions, ok is read only after done is set.
  bool connectNow(const MqttBrokerConfig& config) {
    const auto call = startConnect(*_service, config);
    return QTest::qWaitFor([&] { return call->done; }, 5000) && call->ok;
  }

  std::unique_ptr<MqttBrokerFixture> _broker;
  std::unique_ptr<MqttClientService> _service;
  QList<QPair<QString, QString>> _received;
};

// Runs before every test and every data row, so no row inherits a connection, a filter or a retry
// from the one before.
void TestMqttClientService::init() {
  _broker = std::make_unique<MqttBrokerFixture>();
  QVERIFY2(_broker->start(), qPrintable(_broker->failure()));
  _service = std::make_unique<MqttClientService>();
  // QtTest uses one test object for all its functions, so messages left from the last one would
  // otherwise still be here.
  _received.clear();
  // The connection ends with the service, which is replaced for each test, so these handlers do
  // not pile up.
  connect(_service.get(), &MqttClientService::messageReceived, this,
          [this](const QString& topic, const QByteArray& payload) {
            _received << qMakePair(topic, QString::fromUtf8(payload));
          });
}

void TestMqttClientService::cleanup() {
  // The service goes first; otherwise it would see the broker vanish and begin to reconnect while
  // the test is being taken down.
  _service.reset();
  _broker.reset();
}

void TestMqttClientService::statusText() {
  QCOMPARE(toString(MqttBrokerStatus::connected), QStringLiteral("MqttBrokerStatus.connected"));
  QCOMPARE(toString(MqttBrokerStatus::reconnecting), QStringLiteral("MqttBrokerStatus.reconnecting"));
}

void TestMqttClientService::connectsAndReceives_data() {
  QTest::addColumn<QString>("host");
  QTest::newRow("address") << QStringLiteral("127.0.0.1");
  // Looked up off the event loop before the library sees it.
  QTest::newRow("name") << QStringLiteral("localhost");
}

void TestMqttClientService::connectsAndReceives() {
  QFETCH(QString, host);
  MqttLogRecorder log;
  StatusTrail trail(*_service);
  MqttBrokerConfig config = _broker->config(kClientId);
  // Only the host differs between the rows; port and credentials stay those of the running broker.
  config.host = host;
  // Subscribed before there is a connection: the service holds the filter and sends it once
  // connected, which the broker's output confirms below.
  _service->subscribe(kFilter);

  const auto call = startConnect(*_service, config);
  // Checked before the event loop has run again, so the change to connecting must happen inside
  // the connect call itself.
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::connecting));
  QTRY_VERIFY_WITH_TIMEOUT(call->done, 5000);
  QVERIFY2(call->ok, qPrintable(call->error));
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::connected));
  // The full list is compared, so a detour through reconnecting would fail even though the end
  // state is the same.
  QCOMPARE(trail.seen, texts({MqttBrokerStatus::connecting, MqttBrokerStatus::connected}));

  // A message published before the broker knows the subscription would go to nobody, so the test
  // waits for the broker's own line first.
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  QVERIFY(_broker->publish(kTopic, "{\"a\":1}"));
  QTRY_COMPARE(_received, (QList{qMakePair(kTopic, QStringLiteral("{\"a\":1}"))}));
  // The broker's password must not turn up in what the service logs while it connects.
  for (const QString& line : log.lines()) QVERIFY2(!line.contains(_broker->password()), qPrintable(line));
}

void TestMqttClientService::refusedCredentialsEndFailedAtOnce_data() {
  QTest::addColumn<QString>("username");
  QTest::addColumn<QString>("password");
  QTest::newRow("wrong password") << QStringLiteral("console-test") << QStringLiteral("not-the-password");
  QTest::newRow("unknown user") << QStringLiteral("nobody") << kBrokersPassword;
  QTest::newRow("no credentials") << QString() << QString();
}

void TestMqttClientService::refusedCredentialsEndFailedAtOnce() {
  QFETCH(QString, username);
  QFETCH(QString, password);
  MqttLogRecorder log;
  StatusTrail trail(*_service);
  MqttBrokerConfig config = _broker->config(kClientId);
  config.username = username;
  // The broker picks its password at run time, after the table is built, so the placeholder from
  // the row is exchanged for the real one here. That row is then wrong only in its user name.
  config.password = password == kBrokersPassword ? _broker->password() : password;

  // The real timer: a retry would show as a pending reconnection.
  const auto call = startConnect(*_service, config);
  QTRY_VERIFY_WITH_TIMEOUT(call->done, 5000);
  QVERIFY(!call->ok);
  QVERIFY2(call->error.contains(QStringLiteral("refused")), qPrintable(call->error));
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::failed));
  // Refused credentials go straight from connecting to failed. Other connect failures in these
  // tests end in reconnecting, so a mix-up of the two kinds would show here.
  QCOMPARE(trail.seen, texts({MqttBrokerStatus::connecting, MqttBrokerStatus::failed}));
  QVERIFY(!_service->isReconnectPending());
  // The counter covers failures that lead to a retry, and a refusal leads to none.
  QCOMPARE(_service->attempt(), 0);
  // Every string contains the empty string, so the row without a password would fail this check on
  // any line.
  if (!password.isEmpty()) {
    for (const QString& line : log.lines()) QVERIFY2(!line.contains(config.password), qPrintable(line));
  }
}

void TestMqttClientService::brokerDownAtConnectIsReachedAfterOneSecond() {
  // Real time: the first retry waits one second.
  StatusTrail trail(*_service);
  // The config can still be asked for after the stop, and the later restart has to answer at the
  // address it names for the retry to succeed.
  _broker->stop();
  const auto call = startConnect(*_service, _broker->config(kClientId));
  QTRY_VERIFY_WITH_TIMEOUT(call->done, 5000);
  // The caller is told about the first failure at once, while the service goes on trying in the
  // background.
  QVERIFY(!call->ok);
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
  QCOMPARE(_service->attempt(), 1);

  QVERIFY2(_broker->restart(), qPrintable(_broker->failure()));
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  QCOMPARE(_service->attempt(), 0);
  // The trail reads connecting, reconnecting, connecting, connected. Starting at index 1 skips the
  // first attempt, so the difference is the time spent waiting for the retry.
  const qint64 waited = trail.timeOf(MqttBrokerStatus::connecting, 1) - trail.timeOf(MqttBrokerStatus::reconnecting);
  // Not before its second; how much later depends on the machine's load.
  QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));
}

void TestMqttClientService::brokerDownAtConnectIsReachedByBackoff() {
  ManualReconnectTimer* timer = useManualTimer();
  _broker->stop();
  const auto first = startConnect(*_service, _broker->config(kClientId));
  QTRY_VERIFY_WITH_TIMEOUT(first->done, 5000);
  // The call has ended with this first failure, so the retries below are followed through the
  // status and the attempt counter.
  QVERIFY(!first->ok);

  // Two more refused attempts, then the broker comes back before the third.
  for (int attempt = 2; attempt <= 3; ++attempt) {
    // Firing starts the next attempt within the call, which is why the status can be compared on
    // the next line without waiting.
    timer->fire();
    QCOMPARE(text(_service->status()), text(MqttBrokerStatus::connecting));
    // The counter rises only when the attempt has failed, so waiting for it also waits for the end
    // of the attempt.
    QTRY_COMPARE_WITH_TIMEOUT(_service->attempt(), attempt, 5000);
    QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
  }
  QVERIFY2(_broker->restart(), qPrintable(_broker->failure()));
  timer->fire();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  QCOMPARE(_service->attempt(), 0);
  // Three failures ask for three delays, each double the last. The attempt that succeeds asks for
  // none, and the timer is left idle.
  QCOMPARE(timer->delays, (QList<std::chrono::milliseconds>{1s, 2s, 4s}));
  QVERIFY(!timer->isActive());
}

// Without its link's library the console cannot hear its patients: that must
// read as an interrupted link (never as connected, nor as a quiet stop), say
// why, and end by itself once a link can be made.
void TestMqttClientService::aLinkThatCannotBeMadeKeepsTheServiceTryingAndUnhealthy() {
  ManualReconnectTimer* timer = useManualTimer();
  StatusTrail trail(*_service);
  QSignalSpy health(_service.get(), &MqttClientService::linkHealthChanged);
  int made = 0;
  bool available = false;
  // Plays the maker of links: it counts its calls and reports failure by a null link with the
  // reason written to failure. Once available is set it hands out the real link.
  _service->setLinkMaker([&made, &available](QObject* parent, QString* failure) -> MqttLink* {
    ++made;
    if (available) return MqttLink::makeShipped(parent, failure);
    *failure = QStringLiteral("the broker link's library could not be opened: no such file");
    return nullptr;
  });

  const auto call = startConnect(*_service, _broker->config(kClientId));
  // Told in a later turn of the loop, like every other outcome of a connect.
  QVERIFY(!call->done);
  QTRY_VERIFY(call->done);
  QVERIFY(!call->ok);
  QCOMPARE(call->error, QStringLiteral("the broker link's library could not be opened: no such file"));
  // The reason must also be the newest line of the application's log, not only the error given to
  // the caller.
  QVERIFY(AppLogger::recentLines().last().contains(call->error));
  QCOMPARE(trail.seen, texts({MqttBrokerStatus::connecting, MqttBrokerStatus::reconnecting}));
  QVERIFY(!_service->isLinkHealthy());
  // The link was not healthy before the attempt either, and the signal tells only of changes, so
  // nothing has been sent yet.
  QVERIFY(health.isEmpty());

  timer->fire();
  QTRY_COMPARE(_service->attempt(), 2);
  // Each attempt asks the maker again; a service that remembered the first refusal could not
  // recover once the library can be opened.
  QCOMPARE(made, 2);
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
  QVERIFY(!_service->isLinkHealthy());

  available = true;
  timer->fire();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  QVERIFY(_service->isLinkHealthy());
  // One signal in all: the two failures changed nothing about the link's health, and only the
  // connection at the end did.
  QCOMPARE(health.size(), 1);
  // Failing to make a link is counted like a failed connection and follows the same doubling
  // delays.
  QCOMPARE(timer->delays, (QList<std::chrono::milliseconds>{1s, 2s}));
}

void TestMqttClientService::backoffDelaysThenEveryMinute() {
  ManualReconnectTimer* timer = useManualTimer();
  _broker->stop();
  const auto call = startConnect(*_service, _broker->config(kClientId));
  QTRY_VERIFY_WITH_TIMEOUT(call->done, 5000);

  // Attempt 1 was the connect call itself; these eleven bring it to twelve failures, and so to the
  // twelve delays compared below. Doubling would give 64 seconds after 32, and the limit makes it
  // 60.
  for (int attempt = 2; attempt <= 12; ++attempt) {
    // A delay has to be waiting after each failure, or firing would do nothing and the loop would
    // hang on the counter.
    QVERIFY(timer->isActive());
    timer->fire();
    QTRY_COMPARE_WITH_TIMEOUT(_service->attempt(), attempt, 5000);
  }
  // Past the tenth failure a network that stays down is tried once a minute, never given up.
  QCOMPARE(timer->delays,
           (QList<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s, 60s, 60s, 60s}));
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
  QVERIFY(timer->isActive());
  QVERIFY(!_service->isLinkHealthy());

  // And it comes back by itself when the broker does.
  QVERIFY2(_broker->restart(), qPrintable(_broker->failure()));
  timer->fire();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  QVERIFY(_service->isLinkHealthy());
  QCOMPARE(_service->attempt(), 0);
  // The loss of this connection asks for a delay of its own, which is why the list is emptied
  // before the next connect is checked.
  _broker->stop();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::reconnecting), 5000);

  // A new sign-in starts a fresh round rather than failing at once.
  timer->delays.clear();
  const auto again = startConnect(*_service, _broker->config(kClientId));
  QTRY_VERIFY_WITH_TIMEOUT(again->done, 5000);
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
  // The new connect counts from the beginning although the service was already reconnecting, so
  // its first failure asks for one second again.
  QCOMPARE(_service->attempt(), 1);
  QCOMPARE(timer->delays, (QList<std::chrono::milliseconds>{1s}));
}

void TestMqttClientService::silentServerTimesOutIntoBackoff() {
  // Accepts the connection and never answers it.
  QTcpServer silent;
  // Port 0 lets the system choose a free port, which is read back for the config below.
  QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
  QList<QTcpSocket*> held;
  // The server owns the accepted sockets; the list only keeps them within reach to check their
  // state at the end.
  connect(&silent, &QTcpServer::newConnection, this, [&] { held << silent.nextPendingConnection(); });
  ManualReconnectTimer* timer = useManualTimer();
  // Shortens the service's own limit, so that it ends the attempt well inside the five seconds the
  // test waits.
  _service->setConnectTimeout(300ms);
  MqttBrokerConfig config = _broker->config(kClientId);
  config.port = silent.serverPort();

  const auto call = startConnect(*_service, config);
  QTRY_VERIFY_WITH_TIMEOUT(call->done, 5000);
  QVERIFY(!call->ok);
  QVERIFY2(call->error.contains(QStringLiteral("timed out")), qPrintable(call->error));
  // Silence is handled like an unreachable broker and gets a retry, unlike refused credentials,
  // which end in failed.
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
  QCOMPARE(timer->delays, (QList<std::chrono::milliseconds>{1s}));
  QCOMPARE(held.size(), 1);
  // The abandoned attempt lets go of its socket.
  QTRY_COMPARE(held.first()->state(), QAbstractSocket::UnconnectedState);
}

void TestMqttClientService::brokerRestartResubscribesOnceAndMessagesFlow() {
  // This test leaves the real reconnect timer in place, so the wait measured below is real time.
  StatusTrail trail(*_service);
  _service->subscribe(kFilter);
  QVERIFY(connectNow(_broker->config(kClientId)));
  _service->subscribe(kFilter);  // already held: not sent again
  QVERIFY(_broker->publish(kTopic, "before"));
  QTRY_COMPARE(_received.size(), 1);
  QCOMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);

  // Marks the end of the first connection in the trail. Searching from here skips its connecting
  // entry, which would otherwise be found first and spoil the difference.
  const int lostAt = int(trail.seen.size());
  _broker->kill();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::reconnecting), 5000);
  QVERIFY2(_broker->restart(), qPrintable(_broker->failure()));
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  const qint64 waited = trail.timeOf(MqttBrokerStatus::connecting, lostAt) -
                        trail.timeOf(MqttBrokerStatus::reconnecting, lostAt);
  // Not before its second; how much later depends on the machine's load.
  QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));

  // The filter was already counted once before the broker was killed. A count of 1 here relies on
  // the broker's output starting afresh with the restart.
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  QVERIFY(_broker->publish(kTopic, "after"));
  QTRY_COMPARE(_received.size(), 2);
  QCOMPARE(_received.last().second, QStringLiteral("after"));
  // Counted again after the message has arrived, so that a second, late subscription would be
  // noticed.
  QCOMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  // The filter was subscribed twice and carried over a reconnect, yet the service holds it once.
  QCOMPARE(_service->topics(), QStringList{kFilter});
}

void TestMqttClientService::filterAddedWhileReconnectingIsSubscribedOnConnect() {
  ManualReconnectTimer* timer = useManualTimer();
  QVERIFY(connectNow(_broker->config(kClientId)));
  _broker->kill();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::reconnecting), 5000);

  // There is no connection to send this on, so it can only be noted; the reconnect has to pick it
  // up.
  _service->subscribe(kFilter);
  QCOMPARE(_service->topics(), QStringList{kFilter});
  QVERIFY2(_broker->restart(), qPrintable(_broker->failure()));
  timer->fire();
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  QVERIFY(_broker->publish(kTopic, "hello"));
  QTRY_COMPARE(_received, (QList{qMakePair(kTopic, QStringLiteral("hello"))}));
}

void TestMqttClientService::unsubscribeStopsDelivery() {
  const QString other = QStringLiteral("doctor/d1/patient/p2/+");
  _service->subscribe(kFilter);
  _service->subscribe(other);
  QVERIFY(connectNow(_broker->config(kClientId)));
  _service->unsubscribe(kFilter);
  // The list is updated at once, without waiting for the broker to answer the unsubscribe.
  QCOMPARE(_service->topics(), QStringList{other});

  QVERIFY(_broker->publish(kTopic, "dropped"));
  // Published second, so its arrival shows that the message before it has been dealt with. There
  // is no need to wait for something that should not come.
  QVERIFY(_broker->publish(QStringLiteral("doctor/d1/patient/p2/session"), "kept"));
  QTRY_COMPARE(_received.size(), 1);
  QCOMPARE(_received.first().second, QStringLiteral("kept"));
}

void TestMqttClientService::publishWhileNotConnectedIsDropped_data() {
  QTest::addColumn<MqttBrokerStatus>("state");
  QTest::newRow("connecting") << MqttBrokerStatus::connecting;
  QTest::newRow("reconnecting") << MqttBrokerStatus::reconnecting;
  QTest::newRow("disconnected") << MqttBrokerStatus::disconnected;
}

void TestMqttClientService::publishWhileNotConnectedIsDropped() {
  QFETCH(MqttBrokerStatus, state);
  // Nobody fires this timer, so the reconnecting row stays in that state while the publish is
  // tried.
  useManualTimer();
  const QString commandTopic = QStringLiteral("doctor/d1/patient/p1/command");
  // A second console listens on the topic: nothing may reach it later either.
  MqttClientService listener;
  QStringList heard;
  connect(&listener, &MqttClientService::messageReceived, this,
          [&](const QString&, const QByteArray& payload) { heard << QString::fromUtf8(payload); });
  listener.subscribe(commandTopic);
  const auto listening = startConnect(listener, _broker->config(QStringLiteral("listener")));
  QTRY_VERIFY_WITH_TIMEOUT(listening->ok, 5000);
  // The listener must be known to the broker before anything is published, or its hearing nothing
  // would prove nothing.
  QTRY_COMPARE(subscriptionsSeen(*_broker, QStringLiteral("listener"), commandTopic), 1);

  if (state == MqttBrokerStatus::connecting) {
    // The event loop does not run between this call and the status check, so the attempt is still
    // under way when the publish is tried.
    startConnect(*_service, _broker->config(kClientId));
  } else if (state == MqttBrokerStatus::reconnecting) {
    MqttBrokerConfig nowhere = _broker->config(kClientId);
    // A free port with nothing listening makes the connect fail quickly and leaves the service
    // waiting for its retry. The disconnected row needs no step, as a new service starts in that
    // state.
    nowhere.port = MqttBrokerFixture::freePort();
    startConnect(*_service, nowhere);
    QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::reconnecting), 5000);
  }
  QCOMPARE(text(_service->status()), text(state));

  MqttLogRecorder log;
  QVERIFY(!_service->publishMessage(QStringLiteral("{\"x\":1}"), commandTopic));
  // The recorder is built just before the publish, so this one line is all that may be logged in
  // between.
  QCOMPARE(log.lines(), QStringList{QStringLiteral("publish dropped (not connected): ") + commandTopic});

  // Nothing was queued: once connected, only what is published then arrives.
  if (state != MqttBrokerStatus::connecting) startConnect(*_service, _broker->config(kClientId));
  // In the connecting row the attempt begun earlier completes by itself; the other two rows have
  // just started a new one.
  QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::connected), 5000);
  QVERIFY(_service->publishMessage(QStringLiteral("marker"), commandTopic));
  // A command kept back and sent on connecting would be heard before the marker and make the list
  // differ.
  QTRY_COMPARE(heard, QStringList{QStringLiteral("marker")});
}

void TestMqttClientService::publishWhileConnectedReachesSubscriber() {
  _service->subscribe(kFilter);
  QVERIFY(connectNow(_broker->config(kClientId)));
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  // The console hears its own command back (no-local is off).
  const QString commandTopic = QStringLiteral("doctor/d1/patient/p1/command");
  // The accented letter takes two bytes in UTF-8, so the text comes back equal only if it is
  // encoded and decoded the same way.
  const QString text = QStringLiteral("{\"protocol\":\"sessionCommand\",\"note\":\"é\"}");
  QVERIFY(_service->publishMessage(text, commandTopic));
  QTRY_COMPARE(_received, (QList{qMakePair(commandTopic, text)}));
}

void TestMqttClientService::disconnectStaysDisconnected_data() {
  QTest::addColumn<bool>("brokerLost");
  QTest::newRow("while connected") << false;
  QTest::newRow("while a retry waits") << true;
}

void TestMqttClientService::disconnectStaysDisconnected() {
  QFETCH(bool, brokerLost);
  StatusTrail trail(*_service);
  ManualReconnectTimer* timer = useManualTimer();
  _service->subscribe(kFilter);
  QVERIFY(connectNow(_broker->config(kClientId)));
  if (brokerLost) {
    _broker->kill();
    QTRY_COMPARE_WITH_TIMEOUT(text(_service->status()), text(MqttBrokerStatus::reconnecting), 5000);
    // The retry must be shown to be waiting first, or its absence after the disconnect would say
    // nothing.
    QVERIFY(_service->isReconnectPending());
    QVERIFY(timer->isActive());
    // Back before the retry runs: only a cancelled retry keeps it away.
    QVERIFY2(_broker->restart(), qPrintable(_broker->failure()));
  }
  // Everything recorded so far belongs to the connection; only what follows is compared at the
  // end.
  const int before = int(trail.seen.size());

  QCoro::waitFor(_service->disconnect());
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::disconnected));
  QVERIFY(!_service->isReconnectPending());
  // A disconnect also gives up the filters, so a later connect starts with none.
  QVERIFY(_service->topics().isEmpty());
  // Looked for only if the connection was up: with the broker lost there was no connection left to
  // end in an orderly way.
  if (!brokerLost) QTRY_VERIFY_WITH_TIMEOUT(_broker->output().contains(kClientId + QStringLiteral(" disconnected")), 15000);

  // The retry's time comes: still nothing.
  QVERIFY(!timer->isActive());
  timer->fire();
  QCOMPARE(trail.seen.mid(before), texts({MqttBrokerStatus::disconnected}));
  // The broker prints the client's name with "as" when it connects. After a restart there must be
  // no such line; otherwise there is just the one from the first connect, with no second connect
  // after it.
  QCOMPARE(_broker->output().count(QStringLiteral("as ") + kClientId), brokerLost ? 0 : 1);
}

void TestMqttClientService::messagesArriveInOrder() {
  // Plus signs at both levels take in each patient and stream, so one subscription covers the
  // three topics used below.
  _service->subscribe(QStringLiteral("doctor/d1/patient/+/+"));
  QVERIFY(connectNow(_broker->config(kClientId)));
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, QStringLiteral("doctor/d1/patient/+/+")), 1);
  QList<QPair<QString, QString>> sent;
  for (int i = 0; i < 20; ++i) {
    // Message i goes to patient i modulo 3, so message 4 goes to p1. Neighbouring messages are on
    // different topics, and the order has to hold across topics.
    const QString topic = QStringLiteral("doctor/d1/patient/p%1/session").arg(i % 3);
    const QString text = QStringLiteral("{\"n\":%1}").arg(i);
    QVERIFY(_broker->publish(topic, text.toUtf8()));
    sent << qMakePair(topic, text);
  }
  QTRY_COMPARE(_received.size(), sent.size());
  QCOMPARE(_received, sent);
}

void TestMqttClientService::aBusyStreamIsReadToTheEnd() {
  // Messages a few milliseconds apart are read in bursts, the socket left
  // alone between them: each still arrives, in order, and so does a lone one
  // after the stream went quiet.
  _service->subscribe(kFilter);
  QVERIFY(connectNow(_broker->config(kClientId)));
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  QList<QPair<QString, QString>> sent;
  // The console hears its own messages back.
  const auto send = [&](int n) {
    const QString text = QStringLiteral("{\"n\":%1}").arg(n);
    // Noted before the publish, so the list of expected messages is complete whenever the answers
    // come in.
    sent << qMakePair(kTopic, text);
    return _service->publishMessage(text, kTopic);
  };
  for (int i = 0; i < 100; ++i) {
    QVERIFY(send(i));
    // Runs the event loop as well as waiting, so messages are read while others are still being
    // sent.
    QTest::qWait(2);
  }
  // The stream has to be fully read before the pause, or the message sent after it would not be a
  // lone one.
  QTRY_COMPARE(_received.size(), sent.size());
  QTest::qWait(50);
  QVERIFY(send(100));
  QTRY_COMPARE(_received, sent);
}

void TestMqttClientService::invalidUtf8IsNotForwarded_data() {
  QTest::addColumn<QByteArray>("payload");
  QTest::addColumn<bool>("forwarded");
  QTest::newRow("plain text") << QByteArray("{\"ok\":true}") << true;
  QTest::newRow("multi-byte text") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80") << true;
  QTest::newRow("empty") << QByteArray() << true;
  QTest::newRow("stray continuation byte") << QByteArray("{\"a\":\"\x80\"}") << false;
  // The byte 0xC3 announces a second byte that does not follow.
  QTest::newRow("cut-off sequence") << QByteArray("{\"a\":1}\xc3") << false;
  // These two bytes would spell a plain slash, which UTF-8 allows only in its one-byte form.
  QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << false;
  // The three bytes encode U+D800, half of a surrogate pair, which is not a character of its own
  // and so is not valid UTF-8.
  QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
  QTest::newRow("byte 0xff") << QByteArray("\xff") << false;
  QTest::newRow("byte order mark first, kept") << QByteArray("\xef\xbb\xbf{\"ok\":true}") << true;
  QTest::newRow("long multi-byte text") << QByteArray("\xc3\xa9").repeated(40000) << true;
  // 80,000 good bytes followed by one that begins an unfinished sequence: the check has to reach
  // the very end.
  QTest::newRow("long text, bad at the end") << QByteArray("\xc3\xa9").repeated(40000) + "\xc3" << false;
  // The byte 0x7F is still ASCII, the highest value that stands alone as one byte, so 3000 bytes
  // of this pass.
  QTest::newRow("long plain text") << QByteArray("{\"a\":\"~\x7f\"}").repeated(300) << true;
  QTest::newRow("long plain text, one stray byte inside")
      << QByteArray("x").repeated(999) + "\x80" + QByteArray("y").repeated(7) << false;
  QTest::newRow("plain text, stray byte last") << QByteArray("abcdefghijklm\xbf") << false;
}

void TestMqttClientService::invalidUtf8IsNotForwarded() {
  QFETCH(QByteArray, payload);
  QFETCH(bool, forwarded);
  _service->subscribe(kFilter);
  QVERIFY(connectNow(_broker->config(kClientId)));
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);

  QVERIFY(_broker->publish(kTopic, payload));
  // Sent after the payload under test, so once it has arrived a payload still not there was held
  // back rather than late.
  QVERIFY(_broker->publish(kTopic, "marker"));
  // The emptiness check comes first because last() needs at least one entry.
  QTRY_VERIFY(!_received.isEmpty() && _received.last().second == QStringLiteral("marker"));
  QList<QPair<QString, QString>> expected;
  // Decoded in the same way as the received messages, so both sides go through the same
  // conversion.
  if (forwarded) expected << qMakePair(kTopic, QString::fromUtf8(payload));
  expected << qMakePair(kTopic, QStringLiteral("marker"));
  QCOMPARE(_received, expected);
}

void TestMqttClientService::closedStreamForwardsNothing() {
  _service->subscribe(kFilter);
  QVERIFY(connectNow(_broker->config(kClientId)));
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  // Closing the stream from a listener stops the messages behind the first, read or not.
  connect(_service.get(), &MqttClientService::messageReceived, this, [this] { _service->onClose(); });
  // The recorder from init() was connected before the closing listener, and Qt calls slots in the
  // order they were connected. The first message is therefore recorded before the stream is
  // closed.
  for (const char* text : {"one", "two", "three"}) QVERIFY(_broker->publish(kTopic, text));
  QTRY_COMPARE(_received.size(), 1);
  // The broker queued the other two for this client before it acknowledges a
  // later message of the client's own, and the link reads in order: once the
  // acknowledgement is in, both were read and handed on, or not.
  QVERIFY(QCoro::waitFor(_service->publishAcknowledged(QStringLiteral("marker"), kTopic)));
  // The publish above was acknowledged, so the connection itself is still up: closing the stream
  // ends only the forwarding.
  QCOMPARE(_received.size(), 1);
}

void TestMqttClientService::secondConnectReplacesFirstClient_data() {
  QTest::addColumn<QString>("firstAttempt");
  // Each first attempt would end in its own way; none of it may reach the service.
  QTest::newRow("refused credentials") << QStringLiteral("credentials");
  QTest::newRow("nothing listening") << QStringLiteral("nowhere");
  QTest::newRow("silent server") << QStringLiteral("silent");
  QTest::newRow("established") << QStringLiteral("established");
}

void TestMqttClientService::secondConnectReplacesFirstClient() {
  QFETCH(QString, firstAttempt);
  QTcpServer silent;
  // Nothing in the test takes connections from this server or answers them, which is what the
  // silent row needs; the other rows leave it unused.
  QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
  _service->setConnectTimeout(300ms);
  _service->subscribe(kFilter);

  // A different client id keeps the two connections apart in the broker's output, so the
  // subscription count below sees only the second.
  MqttBrokerConfig first = _broker->config(QStringLiteral("first-client"));
  if (firstAttempt == QStringLiteral("credentials")) first.password = QStringLiteral("wrong");
  if (firstAttempt == QStringLiteral("nowhere")) first.port = MqttBrokerFixture::freePort();
  if (firstAttempt == QStringLiteral("silent")) first.port = silent.serverPort();
  const auto firstCall = startConnect(*_service, first);
  // Only this row lets the first connect finish. The others start the second while the first is
  // still under way, so its outcome comes after it has been replaced.
  if (firstAttempt == QStringLiteral("established")) QTRY_VERIFY_WITH_TIMEOUT(firstCall->ok, 5000);

  StatusTrail trail(*_service);
  const auto secondCall = startConnect(*_service, _broker->config(kClientId));
  QTRY_VERIFY_WITH_TIMEOUT(secondCall->done, 5000);
  QVERIFY2(secondCall->ok, qPrintable(secondCall->error));
  // The replaced call must still come to an end; a caller waiting on it would otherwise hang for
  // good.
  QTRY_VERIFY(firstCall->done);
  // Past the first attempt's time-out: its refusal or time-out has come.
  QVERIFY(earlierTimersFired(300ms));
  // Checked after the first attempt's time has passed, so a late refusal or time-out that still
  // reached the service would show in the status, the counter or a pending retry.
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::connected));
  QCOMPARE(_service->attempt(), 0);
  QVERIFY(!_service->isReconnectPending());
  if (firstAttempt != QStringLiteral("established")) {
    QVERIFY(!firstCall->ok);
    // The service was already connecting when the trail began, and going on with the second
    // attempt is no change, so connected is the only entry.
    QCOMPARE(trail.seen, texts({MqttBrokerStatus::connected}));
  } else {
    // Here the trail begins while connected, so replacing the connection shows as connecting and
    // then connected.
    QCOMPARE(trail.seen, texts({MqttBrokerStatus::connecting, MqttBrokerStatus::connected}));
  }

  // One client delivers, once.
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, kFilter), 1);
  QVERIFY(_broker->publish(kTopic, "once"));
  QVERIFY(_broker->publish(kTopic, "marker"));
  // Two live clients would each deliver the first message, so it would come twice and the last
  // entry of the first two would not be the marker.
  QTRY_COMPARE(_received.size(), 2);
  QCOMPARE(_received.first().second, QStringLiteral("once"));
  QCOMPARE(_received.last().second, QStringLiteral("marker"));
}

void TestMqttClientService::aFrozenBrokerMakesTheLinkSuspectAndIsHeardAgain() {
  // Shortened: the smallest keep-alive the library takes, and a limit below it
  // (an idle healthy link may then look suspect too; here nothing is idle for long).
  _service->setKeepAlive(MqttLink::kMinKeepAliveSeconds);
  // Two seconds without hearing from the broker make the link suspect, which brings the change
  // well within the ten seconds waited for it below.
  _service->setSuspectAfter(2s);
  QSignalSpy health(_service.get(), &MqttClientService::linkHealthChanged);
  QVERIFY(connectNow(_broker->config(kClientId)));
  QVERIFY(_service->isLinkHealthy());
  QVERIFY(_service->lastHeardAt());
  // Taken before the freeze so that recovery can be told from never having been unhealthy: the
  // link reads healthy in both cases, but the epoch has grown only after a gap.
  const int epoch = _service->healthyEpoch();
  // A failed check returns from the test early, and the broker must not stay frozen when cleanup()
  // takes it down. On the normal path it is simply thawed a second time.
  auto thaw = qScopeGuard([this] { _broker->thaw(); });

  // The socket stays open: only the silence tells.
  _broker->freeze();
  QElapsedTimer frozen;
  frozen.start();
  QTRY_VERIFY_WITH_TIMEOUT(_service->isSuspect(), 10000);
  // Less than the two seconds set above, because the silence is measured from the last thing
  // heard, which may be a little before the freeze.
  QVERIFY(frozen.elapsed() >= 1500);
  // Being suspect is kept apart from the status: the service still calls itself connected, and
  // only the health check turns false.
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::connected));
  QVERIFY(!_service->isLinkHealthy());
  QCOMPARE(health.last().first().toBool(), false);

  // Thawed before the keep-alive gives up: the ping is answered and the link is healthy again.
  _broker->thaw();
  QTRY_VERIFY_WITH_TIMEOUT(_service->isLinkHealthy(), 10000);
  QVERIFY(_service->healthyEpoch() > epoch);
  QCOMPARE(health.last().first().toBool(), true);
}

void TestMqttClientService::aCommandIntoAFrozenBrokerIsNotDelivered() {
  // Shortens the wait for an acknowledgement, which is the only thing that can end this publish
  // while the broker is frozen.
  _service->setPublishAckTimeout(1500ms);
  QVERIFY(connectNow(_broker->config(kClientId)));
  auto thaw = qScopeGuard([this] { _broker->thaw(); });
  _broker->freeze();
  // Handed to the socket, never acknowledged: not delivered.
  QElapsedTimer waited;
  waited.start();
  QVERIFY(!QCoro::waitFor(_service->publishAcknowledged(QStringLiteral("{}"), QStringLiteral("doctor/d1/patient/p1/command"))));
  // An early false would mean that the publish was refused outright. Having waited about the full
  // time shows that it was sent and that the acknowledgement did not come.
  QVERIFY(waited.elapsed() >= 1400);
}

void TestMqttClientService::anAcknowledgedPublishIsDelivered() {
  QVERIFY(connectNow(_broker->config(kClientId)));
  // The counterpart to the frozen case: with a broker that answers, the same call gives true.
  QVERIFY(QCoro::waitFor(_service->publishAcknowledged(QStringLiteral("{}"), QStringLiteral("doctor/d1/patient/p1/command"))));
  // The connection going while a publish waits answers it at once.
  _service->setPublishAckTimeout(60s);
  // With the acknowledgement time at sixty seconds and the broker frozen, neither an answer nor a
  // time-out can end the publish within the two seconds allowed below. Only the disconnect can.
  _broker->freeze();
  auto thaw = qScopeGuard([this] { _broker->thaw(); });
  bool done = false;
  // Starts as true, so the final check passes only if the callback really reported false.
  bool delivered = true;
  QCoro::connect(_service->publishAcknowledged(QStringLiteral("{}"), QStringLiteral("doctor/d1/patient/p1/command")),
                 this, [&](bool ok) {
                   done = true;
                   delivered = ok;
                 });
  // The publish above is still waiting when this runs, which is the case under test.
  QCoro::waitFor(_service->disconnect());
  QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
  QVERIFY(!delivered);
}

void TestMqttClientService::replacedConnectionIsClosedCleanly() {
  QVERIFY(connectNow(_broker->config(QStringLiteral("first-client"))));
  QVERIFY(connectNow(_broker->config(kClientId)));
  // The broker saw an orderly DISCONNECT, not a dropped socket.
  QTRY_VERIFY_WITH_TIMEOUT(_broker->output().contains(QStringLiteral("Client first-client disconnected.")), 15000);
  // This is the broker's wording for a socket that went away without a DISCONNECT, so it must not
  // appear for the replaced client.
  QVERIFY(!_broker->output().contains(QStringLiteral("Client first-client closed its connection")));
}

void TestMqttClientService::tearDownForLogoutClearsSubscriberAndDisconnects() {
  Registry::instance().put(std::make_unique<PatientTelemetrySubscriber>(*_service, [] { return QStringLiteral("d1"); }));
  // The subscriber holds a reference to the service, so it has to leave the registry before
  // cleanup() destroys the service, also when a check fails early.
  auto cleanup = qScopeGuard([] { Registry::instance().remove<PatientTelemetrySubscriber>(true); });
  QVERIFY(connectNow(_broker->config(kClientId)));
  Registry::instance().get<PatientTelemetrySubscriber>().syncWith({QStringLiteral("p1"), QStringLiteral("p2")});
  // Nothing subscribed would make the rest prove nothing.
  QCOMPARE(_service->topics().size(), 2);
  // Copied now, because the service's own list is empty after the logout and the filters are still
  // needed to search the broker's output.
  const QStringList filters = _service->topics();
  // Both subscriptions must have reached the broker first, so that there is something to give up.
  for (const QString& filter : filters) QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, filter), 1);

  QCoro::waitFor(_service->tearDownForLogout());
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::disconnected));
  QVERIFY(_service->topics().isEmpty());
  // The filters were given up before the connection ended.
  QTRY_VERIFY2_WITH_TIMEOUT(_broker->output().contains(kClientId + QStringLiteral(" disconnected")),
                            qPrintable(_broker->output()), 15000);
  const QString printed = _broker->output();
  for (const QString& filter : filters) {
    // An unsubscribe is printed as the client and the filter alone. A subscribe line has a number
    // between them, so it cannot be taken for one here.
    QVERIFY2(printed.contains(kClientId + QLatin1Char(' ') + filter + QLatin1Char('\n')), qPrintable(printed));
  }
  // And a later sync starts from nothing.
  Registry::instance().get<PatientTelemetrySubscriber>().syncWith({QStringLiteral("p1")});
  // The subscriber has to forget its patients at logout along with the service's filters. If it
  // still counted p1 as subscribed, this sync could add nothing and the list would stay empty.
  QCOMPARE(_service->topics().size(), 1);
}

void TestMqttClientService::logoutWithAFrozenBrokerEndsAtOnce() {
  Registry::instance().put(std::make_unique<PatientTelemetrySubscriber>(*_service, [] { return QStringLiteral("d1"); }));
  // The broker is thawed before the subscriber is removed, and both happen on every way out of the
  // test.
  auto cleanup = qScopeGuard([this] {
    _broker->thaw();
    Registry::instance().remove<PatientTelemetrySubscriber>(true);
  });
  QVERIFY(connectNow(_broker->config(kClientId)));
  Registry::instance().get<PatientTelemetrySubscriber>().syncWith({QStringLiteral("p1")});
  // Waits until the filter is really held by the broker, so the logout has an unsubscribe to send
  // into the frozen connection.
  QTRY_COMPARE(subscriptionsSeen(*_broker, kClientId, _service->topics().value(0)), 1);

  // The unsubscribe is never answered: the sign-out must not wait for it.
  _broker->freeze();
  QCoro::waitFor(_service->tearDownForLogout());
  // Done while the old connection still waits for the broker's answer.
  QVERIFY(!_service->findChildren<MqttLink*>().isEmpty());
  QCOMPARE(text(_service->status()), text(MqttBrokerStatus::disconnected));
  // The old connection is let go within its own time limit.
  QTRY_VERIFY_WITH_TIMEOUT(_service->findChildren<MqttLink*>().isEmpty(),
                           int(MqttLink::kDisposeTimeout.count()) + 2000);
}

void TestMqttClientService::tlsChecksTheCertificate_data() {
  QTest::addColumn<bool>("trusted");
  QTest::newRow("certificate from a trusted authority") << true;
  QTest::newRow("certificate from an unknown authority") << false;
}

// The only test of the broker's certificate never skips: openssl is a dependency
// of the build (scripts/install-deps), and the broker takes a free port that
// this build lets stand for the TLS port.
void TestMqttClientService::tlsChecksTheCertificate() {
  QFETCH(bool, trusted);
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  QVERIFY2(!openssl.isEmpty(), "openssl is missing: scripts/install-deps installs it");
  // A throwaway authority and a server certificate for "localhost" signed by it.
  QTemporaryDir dir;
  // Runs openssl inside the temporary directory, so the bare file names below end up there. It
  // gives false if the program cannot be started, takes longer than twenty seconds or ends with an
  // error.
  const auto run = [&](const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(openssl, arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
  };
  // Makes a self-signed authority valid for one day. With -nodes the key is written without a
  // passphrase, so openssl does not stop to ask for one.
  QVERIFY(run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=Test Authority",
               "-keyout", "ca.key", "-out", "ca.pem"}));
  QVERIFY(run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key", "-out",
               "server.csr"}));
  QFile extensions(dir.filePath(QStringLiteral("san.ext")));
  QVERIFY(extensions.open(QIODevice::WriteOnly));
  // The host name is put in an extension file because signing a request with x509 takes its
  // extensions from there, and TLS clients compare the host with this entry.
  extensions.write("subjectAltName=DNS:localhost\n");
  // Closing writes the text out to disk before openssl reads it in the next step.
  extensions.close();
  QVERIFY(run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
               "-days", "1", "-extfile", "san.ext", "-out", "server.pem"}));

  _broker->useTls(dir.filePath(QStringLiteral("server.pem")), dir.filePath(QStringLiteral("server.key")));
  // init() has already started this broker without TLS; it is started again here with the
  // certificate and key just made.
  QVERIFY2(_broker->start(), qPrintable(_broker->failure()));
  const QByteArray tlsPort = qgetenv("OVRA_MQTT_TLS_PORT");
  // The environment belongs to the whole process, so it is put back on every way out, or later
  // tests would use this port. An empty value and an unset one read the same and are both put back
  // as unset.
  auto restorePort = qScopeGuard([&] {
    if (tlsPort.isEmpty()) qunsetenv("OVRA_MQTT_TLS_PORT");
    else qputenv("OVRA_MQTT_TLS_PORT", tlsPort);
  });
  qputenv("OVRA_MQTT_TLS_PORT", QByteArray::number(_broker->port()));
  // Makes sure the override is in force before connecting, since the outcome below depends on this
  // port being treated as the TLS port.
  QCOMPARE(MqttLink::tlsPort(), _broker->port());
  // The system's store is extended with the test authority only where it should be trusted.
  const QByteArray previous = qgetenv("SSL_CERT_FILE");
  auto restore = qScopeGuard([&] {
    if (previous.isEmpty()) qunsetenv("SSL_CERT_FILE");
    else qputenv("SSL_CERT_FILE", previous);
  });
  // OpenSSL takes its default authorities from the file this variable names, so it has to be set
  // before the link is made. The other row removes it, and the test authority is then unknown.
  if (trusted) qputenv("SSL_CERT_FILE", dir.filePath(QStringLiteral("ca.pem")).toLocal8Bit());
  else qunsetenv("SSL_CERT_FILE");

  // Keeps the service from trying again by itself, so the row with the unknown authority stays in
  // reconnecting with exactly one delay asked for.
  ManualReconnectTimer* timer = useManualTimer();
  const auto call = startConnect(*_service, _broker->config(kClientId));
  QTRY_VERIFY_WITH_TIMEOUT(call->done, 8000);
  if (trusted) {
    QVERIFY2(call->ok, qPrintable(call->error));
    QCOMPARE(text(_service->status()), text(MqttBrokerStatus::connected));
  } else {
    QVERIFY(!call->ok);
    // A certificate that does not check out is handled like a connection that failed, with a retry
    // to follow, and not like refused credentials.
    QCOMPARE(text(_service->status()), text(MqttBrokerStatus::reconnecting));
    QCOMPARE(timer->delays.size(), 1);
  }
}

// No widgets are involved, so the tests run on a core application with an event loop and need no
// display.
QTEST_GUILESS_MAIN(TestMqttClientService)
#include "tst_mqtt_client_service.moc"
