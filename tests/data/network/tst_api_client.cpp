/*
 * Runs the API client against a real HTTP backend started inside the test process, and checks what
 * the caller gets, what the user is shown and what went over the wire. init() builds the backend,
 * controller, snack recorder and overlay recorder anew for every test and data row, and cleanup()
 * takes them down. A test scripts an answer for a path, sends a request and then reads the
 * recorders and the backend's request list. Requests go either through ApiCall, which turns a
 * failure into a snack and an empty result, or straight through HttpClient, where failureOf()
 * hands back the exception. Tests about lifetime start coroutines without waiting for them and
 * then destroy the client or owner under them.
 */
#include <optional>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QTest>

#include "core/utils/bounded_json.h"
#include "core/utils/registry.h"
#include "data/network/api_call.h"
#include "data/network/api_interceptors.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"
#include "support/log_capture.h"
#include "support/timer_sentinel.h"

namespace {
// Answers from its fields instead of the network. The controller reaches it through a callback
// returning a pointer, so a test can change online between two requests and the next check sees
// it.
class FakeGate final : public ConnectivityGate {
 public:
  bool online = true;
  int dialogsShown = 0;
  QCoro::Task<bool> checkConnectivity() override { co_return online; }
  QCoro::Task<bool> showNoInternetDialog() override {
    ++dialogsShown;
    co_return true;
  }
};

using Answer = StandInBackend::Answer;

// Keeps each request in the interceptor chain for a moment, as a slow connectivity check would.
class HoldingInterceptor final : public HttpInterceptor {
 public:
  // Long enough for a test to act while the request is still in the chain, before anything reaches
  // the backend.
  static constexpr std::chrono::milliseconds kHold{50};
  QCoro::Task<void> onRequest(HttpRequest&) override { co_await QCoro::sleepFor(kHold); }
};

// The failure a request ends with; waiting on a throwing task directly would never return.
QCoro::Task<std::optional<HttpException>> failureOf(QCoro::Task<HttpResponse> task) {
  // Stays empty when the task succeeds. Only HttpException is turned into a value; another
  // exception type would pass through to whoever awaits this.
  std::optional<HttpException> failure;
  try {
    co_await task;
  } catch (const HttpException& e) {
    // Copied out, because the caught exception object is gone once the handler ends.
    failure = e;
  }
  co_return failure;
}
// All opening brackets first, then all closing ones: a depth of 3 gives [[[]]], which is valid
// JSON.
QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }
// The message is pasted in as raw JSON without quotes, so callers can put an array where text is
// expected.
QByteArray refusalWithMessage(const QByteArray& message) {
  return R"({"statusCode":400,"error":true,"message":)" + message + "}";
}
// The envelope's own braces add one level: data nested n deep makes an answer n + 1 deep. The
// brackets in the message sit inside a string and would mislead a depth check that counts
// characters without following quotes.
QByteArray successWithData(const QByteArray& data) {
  return R"({"statusCode":200,"error":false,"message":"{{{{[[[[]]]]}}}}","data":)" + data + "}";
}
// Adds one more level under the envelope, so the notes start at the third level of the whole
// answer.
QByteArray objectWithNotes(const QByteArray& notes) { return R"({"id":"p1","notes":)" + notes + "}"; }
// An answer of exactly size bytes.
QByteArray successWithTextOfSize(int size) {
  // The head is 60 bytes and the closing quote and brace are 2, so a size of 4096 takes 4034
  // filler characters. The size must be at least 62, or the filler length would be negative.
  const QByteArray head = R"({"statusCode":200,"error":false,"message":"Success","data":")";
  return head + QByteArray(size - head.size() - 2, 'x') + R"("})";
}
}  // namespace

// Lets an Answer be a column in a test's data table, which stores values as QVariant. The macro
// has to stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(StandInBackend::Answer)

class TestApiClient : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<StandInBackend> _backend;
  // A plain member whose address the controller's callback hands out, so it is reset by assignment
  // and never moves.
  FakeGate _gate;
  // Owned by the registry. It points at nothing valid between cleanup() and the next init().
  ApiClientController* _api = nullptr;
  std::unique_ptr<RecordingSnackPresenter> _snacks;
  std::unique_ptr<RecordingOverlayPresenter> _overlay;

  // Runs the event loop until the request has ended, and gives an empty optional on failure. The
  // request is taken by value, so a test can alter its own copy and send it again.
  std::optional<json> fetch(HttpRequest request, ApiCall::Options options = {}) {
    return QCoro::waitFor(ApiCall::fetch(_api->client(), std::move(request), options));
  }

 private slots:
  // Qt Test calls this before every test method and before every data row, so scripts, recorded
  // requests and snacks do not carry over from one row to the next.
  void init() {
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    _backend->route("GET", "/api/v3/ping", [](const StandInBackend::Request&) { return StandInBackend::ok({{"pong", true}}); });
    // Every row has a newly started backend, so its address is published before the controller
    // below is created.
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    _gate = FakeGate{};
    _api = Registry::instance().put(std::make_unique<ApiClientController>([this] { return &_gate; }));
    _snacks = std::make_unique<RecordingSnackPresenter>();
    _overlay = std::make_unique<RecordingOverlayPresenter>();
  }
  // Runs after a failed test too. The controller goes while the backend is still up, so its
  // clients are destroyed before the server they talk to.
  void cleanup() {
    _overlay.reset();
    _snacks.reset();
    Registry::instance().reset();
    _backend.reset();
  }

  void successGivesTheBody() {
    const auto body = fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
    QVERIFY(body.has_value());
    QCOMPARE((*body)["data"]["pong"].get<bool>(), true);
    QVERIFY(_snacks->shown.isEmpty());
    const auto sent = _backend->requests().first();
    QCOMPARE(sent.header("accept"), std::optional<QByteArray>("application/json"));
    // The content type is expected even on a plain read.
    QCOMPARE(sent.header("content-type"), std::optional<QByteArray>("application/json"));
  }

  void failuresBecomeTheirMessages_data() {
    // Together the rows fix when the status is put in front: a 2xx refusal with a text message
    // reads "200: X", while refused statuses and refusals without a message show no number.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("shown");
    QTest::newRow("2xx refusal with status") << 200 << QByteArray(R"({"statusCode":200,"error":true,"message":"X"})")
                                             << QByteArray("application/json") << "Error 200: X";
    QTest::newRow("2xx refusal without message") << 200 << QByteArray(R"({"statusCode":200,"error":true})")
                                                 << QByteArray("application/json") << "Error Unknown error";
    // Under the default rule a 200 is a success only if the error key is there; leaving it out
    // makes the answer a refusal. The lenient rule, tested further down, differs in just this.
    QTest::newRow("2xx without error key") << 200 << QByteArray(R"({"statusCode":200,"message":"Nope"})")
                                           << QByteArray("application/json") << "Error 200: Nope";
    QTest::newRow("message list, no status in front") << 401 << QByteArray(R"({"statusCode":401,"error":true,"message":["X","Y"]})")
                                                      << QByteArray("application/json") << "Error X, Y";
    // A body that is not JSON is shown as it came.
    QTest::newRow("plain-text 502") << 502 << QByteArray("Bad gateway from proxy") << QByteArray("text/plain")
                                    << "Error Bad gateway from proxy";
    QTest::newRow("refused object without message") << 500 << QByteArray(R"({"statusCode":500,"error":true})")
                                                    << QByteArray("application/json") << "Error Unknown error";
    // With no body there is no text to quote, so the generic wording for a bad answer is used
    // instead.
    QTest::newRow("refused status, empty body") << 503 << QByteArray() << QByteArray("text/plain")
                                                << "Bad Response Invalid response received.";
  }
  void failuresBecomeTheirMessages() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, shown);
    _backend->script("GET", "/api/v3/ping", StandInBackend::raw(status, body, contentType));
    QVERIFY(!fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping"))).has_value());
    // Comparing the whole list also catches a failure that is shown twice.
    QCOMPARE(_snacks->texts(), QStringList{shown});
    QCOMPARE(_snacks->shown.last().type, SnackType::error);
  }

  // Copying, dumping or walking such a value overflowed the stack: the answer now fails before anyone holds it.
  void deeplyNestedAnswerFailsOnlyThatRequest_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("error body") << 400 << refusalWithMessage(nestedArrays(100000));
    QTest::newRow("success body") << 200 << successWithData(nestedArrays(100000));
    // Here the nesting starts below an object inside the data, so a check on the top-level fields
    // alone would not find it.
    QTest::newRow("inside a text field") << 200 << successWithData(objectWithNotes(nestedArrays(100000)));
    // Brackets inside the message text do not count; the data alone passes the limit by one.
    QTest::newRow("one level past the limit") << 200 << successWithData(nestedArrays(BoundedJson::kMaxDepth));
  }
  void deeplyNestedAnswerFailsOnlyThatRequest() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    _backend->script("GET", "/api/v3/deep", StandInBackend::raw(status, body));
    QVERIFY(!fetch(ApiCall::getRequest(QStringLiteral("/api/v3/deep"))).has_value());
    QCOMPARE(_snacks->texts(), QStringList{"Bad Response Invalid response received."});
    // The failed request must still give up its hold on the loading overlay.
    QVERIFY(!_overlay->visible());

    // The ordinary route must still answer through the same client, which shows that the failure
    // stayed with its own request.
    const auto next = fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
    QVERIFY(next.has_value());
    QCOMPARE((*next)["data"]["pong"].get<bool>(), true);
  }

  // With the "one level past the limit" row above, this fixes the limit as inclusive: kMaxDepth -
  // 1 levels of data plus the envelope make exactly kMaxDepth.
  void answerAtTheDepthLimitIsAccepted() {
    // The envelope is one level, so the data may nest one less than the limit.
    _backend->script("GET", "/api/v3/deep",
                     StandInBackend::raw(200, successWithData(nestedArrays(BoundedJson::kMaxDepth - 1))));
    QVERIFY(fetch(ApiCall::getRequest(QStringLiteral("/api/v3/deep"))).has_value());
    QVERIFY(_snacks->shown.isEmpty());
  }

  void answerOverTheSizeLimitFails_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("accepted");
    // The limit itself is allowed: 4096 bytes pass and 4097 do not. The rows without a length make
    // the client count bytes as they arrive, since there is no header to refuse on.
    QTest::newRow("at the limit") << 4096 << true << true;
    QTest::newRow("one byte over") << 4097 << true << false;
    QTest::newRow("far over") << 4 * 1024 * 1024 << true << false;
    QTest::newRow("at the limit, no length given") << 4096 << false << true;
    QTest::newRow("far over, no length given") << 4 * 1024 * 1024 << false << false;
  }
  void answerOverTheSizeLimitFails() {
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(bool, accepted);
    HttpOptions options = ApiClientController::baseOptions();
    options.maxAnswerBytes = 4096;
    // A copy keeps the interceptors of the client it came from and differs only in its options, so
    // failures of this request still reach the recorders.
    auto client = _api->client().copyWith(options);
    const QByteArray body = successWithTextOfSize(size);
    // Guards the helper: a body one byte off would move the rows at the limit to the wrong side.
    QCOMPARE(body.size(), size);
    Answer big = StandInBackend::raw(200, body);
    if (!announced) {
      // Read until the peer closes.
      big.announceLength = false;
      // Cutting after the full size sends the whole body and then closes, which is the only sign
      // of its end when no length is given.
      big.cutAfter = body.size();
    }
    _backend->script("GET", "/api/v3/big", big);
    // The fetch() helper would use the shared client and its own limit, so the request goes
    // through the copy directly.
    const auto answer = QCoro::waitFor(ApiCall::fetch(*client, ApiCall::getRequest(QStringLiteral("/api/v3/big"))));
    QCOMPARE(answer.has_value(), accepted);
    QCOMPARE(_snacks->texts(), accepted ? QStringList{} : QStringList{"Bad Response Invalid response received."});
    QVERIFY(fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping"))).has_value());
  }

  // A body handed on as it arrives (an installer written to disk) is held to the same limit,
  // also when the server announces no length and never stops sending.
  void streamedAnswerOverTheSizeLimitFails_data() { answerOverTheSizeLimitFails_data(); }
  void streamedAnswerOverTheSizeLimitFails() {
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(bool, accepted);
    HttpOptions options;
    options.maxAnswerBytes = 4096;
    // A bare client with no interceptors added, so there is no snack or overlay to check; the
    // outcome comes from the exception alone.
    HttpClient client(options);
    const QByteArray body(size, 'b');
    Answer big = StandInBackend::raw(200, body, "application/octet-stream");
    if (!announced) {
      big.announceLength = false;
      big.cutAfter = body.size();
    }
    _backend->script("GET", "/files/big", big);
    HttpRequest request;
    // Without a base URL in the options, the path has to be the full address.
    request.path = _backend->baseUrl() + QStringLiteral("/files/big");
    QByteArray streamed;
    // Returning true tells the client that the piece was stored. The sink writes to a local
    // variable, which is sound because waitFor() below does not return until the request has
    // ended.
    request.bodySink = [&streamed](const QByteArray& piece) {
      streamed += piece;
      return true;
    };
    const auto failure = QCoro::waitFor(failureOf(client.send(std::move(request))));
    // Success is expressed as an empty optional so that one comparison covers both outcomes: 4096
    // bytes expect no kind, 4097 expect badResponse.
    QCOMPARE(failure ? std::optional(failure->kind()) : std::nullopt,
             accepted ? std::nullopt : std::optional(HttpFailureKind::badResponse));
    if (accepted) QCOMPARE(streamed, body);
    // Holds for refused answers as well: even with 4 MiB on offer, the sink may not have been
    // given a byte beyond the limit.
    QVERIFY(streamed.size() <= 4096);
  }

  void streamedAnswerThatCannotBeStoredFails() {
    HttpClient client{HttpOptions{}};
    _backend->script("GET", "/files/small", StandInBackend::raw(200, QByteArray(2000, 's'), "application/octet-stream"));
    HttpRequest request;
    request.path = _backend->baseUrl() + QStringLiteral("/files/small");
    // Refuses the first piece, as a full disk would. The request then has to end with a kind of
    // its own rather than badResponse, because the answer itself was in order.
    request.bodySink = [](const QByteArray&) { return false; };
    const auto failure = QCoro::waitFor(failureOf(client.send(std::move(request))));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpFailureKind::unknown);
    QCOMPARE(failure->message(), QStringLiteral("The answer could not be stored"));
  }

  // Such answers used to be only logged: the caller got nothing and the doctor was told nothing.
  void unreadableAnswersAreShown_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("shown");
    const QString invalid = QStringLiteral("Bad Response Invalid response received.");
    const QString network = QStringLiteral("Connection Error Please check your internet connection.");
    const QByteArray good = StandInBackend::envelope(json{{"rows", json::array({1, 2, 3})}});
    QTest::newRow("HTML page with 200") << StandInBackend::raw(200, "<html><body>Gateway</body></html>", "text/html")
                                        << invalid;
    // Valid JSON, but the envelope has to be an object, so it is treated like an unreadable page.
    QTest::newRow("a JSON list, not the envelope") << StandInBackend::raw(200, "[1,2]") << invalid;
    QTest::newRow("empty 200") << StandInBackend::raw(200, "") << invalid;
    Answer cut = StandInBackend::raw(200, good);
    // Half the bytes are sent while the header still announces all of them, so the missing rest
    // can be told from the length.
    cut.cutAfter = good.size() / 2;
    QTest::newRow("closed before the announced length") << cut << network;
    // The row above already holds its own copy of the answer, so this change affects only the next
    // row. Without a length, closing is a normal end of body and only the unfinished JSON gives
    // the cut away; it still counts as a connection problem, unlike the HTML page.
    cut.announceLength = false;
    QTest::newRow("closed with no length, JSON ends early") << cut << network;
  }
  void unreadableAnswersAreShown() {
    QFETCH(Answer, answer);
    QFETCH(QString, shown);
    // The count of 1 uses the script up with the first request, so the second one below gets the
    // normal route's answer.
    _backend->script("GET", "/api/v3/ping", answer, 1);
    QVERIFY(!fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping"))).has_value());
    QCOMPARE(_snacks->texts(), QStringList{shown});
    QVERIFY(!_overlay->visible());
    QVERIFY(fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping"))).has_value());
  }

  // A model field of the wrong kind is the backend's mistake: one line naming the request, no stack trace.
  void anUnfitAnswerLogsOneLine() {
    // The smallest model that needs a text id. The value read is thrown away, since only the check
    // on its kind matters here.
    struct Needy {
      static std::optional<Needy> fromJson(const json& body) {
        (void)JsonRead::requiredString(JsonRead::requireObject(body["data"]), "id");
        return Needy{};
      }
    };
    // Kept in an optional so that the capture can be ended before the checks begin.
    std::optional<LogCapture> log(std::in_place);
    // The id is the number 7 where text is required, so parsing must give an empty result and not
    // let an exception out.
    const auto parsed = ApiCall::parse<Needy>(json{{"data", {{"id", 7}}}}, QStringLiteral("GET /api/v3/ping"));
    const QStringList lines = log->lines();
    log.reset();
    QVERIFY(!parsed.has_value());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("GET /api/v3/ping")) && lines[0].contains(QStringLiteral("\"id\"")),
             qPrintable(lines[0]));
  }

  // Lenient forgives only the absent key. An error key that is true still makes the answer a
  // failure, as the second half shows.
  void lenientRuleAcceptsAMissingErrorKey() {
    _backend->script("GET", "/api/v3/ping", StandInBackend::raw(200, R"({"statusCode":200,"data":1})"));
    ApiCall::Options lenient;
    lenient.rule = ApiFailures::SuccessRule::lenient;
    QVERIFY(fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping")), lenient).has_value());
    _backend->script("GET", "/api/v3/ping", StandInBackend::raw(200, R"({"statusCode":200,"error":true,"data":1})"));
    QVERIFY(!fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping")), lenient).has_value());
  }

  void stalledAnswerTimesOut() {
    qputenv("OVRA_TEST_UNUSED", "");
    HttpOptions options = ApiClientController::baseOptions();
    options.receiveTimeoutMs = 300;
    auto client = _api->client().copyWith(options);
    Answer stall;
    stall.stall = true;
    _backend->script("GET", "/api/v3/ping", stall);
    // Started before the request, so the time measured can only be longer than the wait itself.
    // The lowest value accepted is 300 * 19 / 20 = 285 ms; there is no upper bound, so a slow
    // machine does not fail the test.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!QCoro::waitFor(ApiCall::fetch(*client, ApiCall::getRequest(QStringLiteral("/api/v3/ping")))).has_value());
    // Ended by its own time-out (a timer may fire up to 5 % early), which the message names.
    QVERIFY2(timer.elapsed() >= options.receiveTimeoutMs * 19 / 20, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(_snacks->texts(), QStringList{"Receive Timeout Receive timeout please check your internet connection."});
    QVERIFY(!_overlay->visible());
  }

  // The stats call makes a client of its own and drops it the moment its request ends, timed out or not.
  void callerMayDropItsClientWhenTheRequestEnds_data() {
    QTest::addColumn<bool>("stalled");
    QTest::newRow("timed out") << true;
    QTest::newRow("answered") << false;
  }
  void callerMayDropItsClientWhenTheRequestEnds() {
    QFETCH(bool, stalled);
    HttpOptions options = ApiClientController::baseOptions();
    options.receiveTimeoutMs = 200;
    if (stalled) {
      Answer stall;
      stall.stall = true;
      _backend->script("GET", "/api/v3/ping", stall);
    }
    // Captures nothing: the options are copied into the coroutine and live as long as it does, and
    // the base client outlives the wait below.
    auto once = [](HttpClient& base, HttpOptions options) -> QCoro::Task<bool> {
      auto client = base.copyWith(options);
      const auto body = co_await ApiCall::fetch(*client, ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
      // Frees the client in the continuation that the end of the request has just resumed. The
      // body is a value of its own and stays usable afterwards.
      client.reset();
      co_return body.has_value();
    };
    QCOMPARE(QCoro::waitFor(once(_api->client(), options)), !stalled);
    // Whatever the network stack queued as the request ended must not touch the freed client.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
  }

  // The client (and its replies) may go while a finished request waits for its next loop turn: the
  // request ends cancelled, after the client's destruction rather than inside it (and, should no turn
  // come, as the program ends).
  void clientGoneRightAfterTheAnswerCancelsTheRequest() {
    // A copy, so that the controller's shared client survives the test.
    auto client = _api->client().copyWith(ApiClientController::baseOptions());
    // The client's network is made with its first request.
    QVERIFY(QCoro::waitFor(client->get(QStringLiteral("/api/v3/ping"))).statusCode == 200);
    auto* network = client->findChild<QNetworkAccessManager*>();
    QVERIFY(network != nullptr);
    std::optional<HttpFailureKind> kind;
    bool ended = false;
    bool endedWithTheClient = false;
    // Posted when the answer is in, before the request posts its own next turn.
    connect(network, &QNetworkAccessManager::finished, this, [&] {
      // Queued because the handler runs while the network object is emitting its signal, and
      // destroying the client there would delete that object in the middle of its own call. Posted
      // events run in order, so this one comes before the turn the request posts later.
      QMetaObject::invokeMethod(
          this,
          [&] {
            client.reset();
            // Read right after the destruction: had the request been resumed from inside the
            // destructor, ended would already be true here.
            endedWithTheClient = ended;
          },
          Qt::QueuedConnection);
    });
    // The returned task is dropped and the coroutine runs on by itself. It writes to locals
    // through references, so the test has to wait for ended before it returns.
    auto detached = [&](HttpClient& on) -> QCoro::Task<> {
      const auto failure = co_await failureOf(on.get(QStringLiteral("/api/v3/ping")));
      if (failure) kind = failure->kind();
      ended = true;
    };
    detached(*client);
    QTRY_VERIFY(!client);
    QVERIFY(!endedWithTheClient);
    QTRY_VERIFY(ended);
    QVERIFY(kind.has_value());
    QCOMPARE(*kind, HttpFailureKind::cancel);
  }

  // A detached request whose client goes (its owner torn down) used to wait forever, holding its whole chain.
  void requestsInFlightEndCancelledWhenTheClientGoes() {
    // Scripted without a count, so both requests below are left hanging.
    Answer stall;
    stall.stall = true;
    _backend->script("GET", "/api/v3/ping", stall);
    auto client = _api->client().copyWith(ApiClientController::baseOptions());
    int ended = 0;
    QList<HttpFailureKind> kinds;
    auto detached = [&](HttpClient& on) -> QCoro::Task<> {
      const auto failure = co_await failureOf(on.get(QStringLiteral("/api/v3/ping")));
      if (failure) kinds << failure->kind();
      ++ended;
    };
    for (int i = 0; i < 2; ++i) detached(*client);
    // Waits until both requests have reached the backend, so that they are truly in flight when
    // the client goes.
    QTRY_COMPARE(_backend->requestsTo("GET", QStringLiteral("/api/v3/ping")).size(), 2);
    QCOMPARE(ended, 0);
    client.reset();
    // Checked without waiting: both requests must have ended by the time the destructor returns.
    // This differs from the test above, where an already finished request ends only after it.
    QCOMPARE(ended, 2);
    QCOMPARE(kinds, (QList<HttpFailureKind>{HttpFailureKind::cancel, HttpFailureKind::cancel}));
  }

  // A detached request of an owner that goes (a closed page, a controller torn down) used to run on to its
  // answer; it now ends at once, cancelled, wherever it stands, and the shared client serves on.
  void requestsOfAGoneOwnerEndAtOnce_data() {
    // The second column is how many requests the backend may see: 1 where the owner goes while the
    // answer is awaited, 0 where it goes before anything was sent.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("reachingTheBackend");
    QTest::newRow("answer held by the backend") << "held" << 1;
    QTest::newRow("still in the interceptors") << "intercepted" << 0;
    QTest::newRow("sent after the owner went") << "late" << 0;
    QTest::newRow("copy with other options, answer held") << "copy" << 1;
  }
  void requestsOfAGoneOwnerEndAtOnce() {
    QFETCH(QString, stage);
    QFETCH(int, reachingTheBackend);
    Answer stall;
    stall.stall = true;
    _backend->script("GET", "/api/v3/ping", stall);
    if (stage == QLatin1String("intercepted")) _api->client().addInterceptor(std::make_shared<HoldingInterceptor>());
    auto owner = std::make_unique<QObject>();
    HttpClient& ownerClient = _api->clientFor(owner.get());
    // Asking twice for the same owner gives the same client, not a second one.
    QCOMPARE(&_api->clientFor(owner.get()), &ownerClient);
    std::unique_ptr<HttpClient> copy;
    // The copy stays tied to the owner, so it has to end with isOwnerGone() just as the original
    // does.
    if (stage == QLatin1String("copy")) copy = ownerClient.copyWith(ApiClientController::baseOptions());
    // From here on the reference to the owner's client is used without an owner, so the controller
    // has to keep that client alive after the owner is destroyed.
    if (stage == QLatin1String("late")) owner.reset();

    struct Outcome {
      bool ended = false;
      std::optional<HttpException> failure;
    };
    // Shared between the test and the coroutine, which captures nothing. If a check fails and the
    // method returns early, the coroutine still writes to memory that exists.
    auto outcome = std::make_shared<Outcome>();
    auto detached = [](HttpClient& on, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
      into->failure = co_await failureOf(on.get(QStringLiteral("/api/v3/ping")));
      into->ended = true;
    };
    detached(copy ? *copy : ownerClient, outcome);
    if (owner) {
      if (reachingTheBackend > 0) QTRY_COMPARE(_backend->requestsTo("GET", QStringLiteral("/api/v3/ping")).size(), 1);
      QVERIFY(!outcome->ended);
      // The loading step has already counted the request, also in the stage where
      // HoldingInterceptor still keeps it back.
      QCOMPARE(_api->loadingInterceptor().inFlight(), 1);
      owner.reset();
    }
    QTRY_VERIFY(outcome->ended);
    QVERIFY(outcome->failure.has_value());
    QCOMPARE(outcome->failure->kind(), HttpFailureKind::cancel);
    // A cancel can have other causes, such as the client being destroyed; this flag tells them
    // apart.
    QVERIFY(outcome->failure->isOwnerGone());
    QCOMPARE(_backend->requestsTo("GET", QStringLiteral("/api/v3/ping")).size(), reachingTheBackend);
    QCOMPARE(_api->loadingInterceptor().inFlight(), 0);

    // Whoever still holds the gone owner's client is refused at once; everyone else is served.
    outcome = std::make_shared<Outcome>();
    detached(ownerClient, outcome);
    QTRY_VERIFY(outcome->ended);
    QVERIFY(outcome->failure && outcome->failure->isOwnerGone());
    // The stalling script has no count and would hold the next request as well.
    _backend->clearScripts();
    QObject other;
    QVERIFY(QCoro::waitFor(ApiCall::fetch(_api->clientFor(&other), ApiCall::getRequest(QStringLiteral("/api/v3/ping")))));
    // Exactly one more than before, which shows that neither the ended request nor the refused one
    // was sent late: 2 for the held stage, 1 for the late one.
    QCOMPARE(_backend->requestsTo("GET", QStringLiteral("/api/v3/ping")).size(), reachingTheBackend + 1);
    QVERIFY(_snacks->shown.isEmpty());
  }

  // Sign-out ends the leaving doctor's requests: none of them may answer (a refusal, a stale list)
  // onto the next doctor's screens, nor hold the loading layer over the sign-in screen.
  void endedRequestsFinishUnseenAndLaterOnesAreServed_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("reachingTheBackend");
    QTest::newRow("answer held by the backend") << "held" << 1;
    QTest::newRow("still in the interceptors") << "intercepted" << 0;
    QTest::newRow("sent through an owner's client") << "owner" << 1;
    QTest::newRow("sent through a copy of an owner's client") << "copy" << 1;
  }
  void endedRequestsFinishUnseenAndLaterOnesAreServed() {
    QFETCH(QString, stage);
    QFETCH(int, reachingTheBackend);
    Answer stall;
    stall.stall = true;
    _backend->script("GET", "/api/v3/ping", stall);
    if (stage == QLatin1String("intercepted")) _api->client().addInterceptor(std::make_shared<HoldingInterceptor>());
    QObject owner;
    std::unique_ptr<HttpClient> copy;
    if (stage == QLatin1String("copy")) copy = _api->clientFor(&owner).copyWith(ApiClientController::baseOptions());
    // Whichever client sends the request, it is ended below through the shared one.
    HttpClient& client = copy ? *copy : stage == QLatin1String("owner") ? _api->clientFor(&owner) : _api->client();
    bool ended = false;
    // Starts with a value on purpose, so that an empty body at the end can only have come from the
    // fetch.
    std::optional<json> body = json::object();
    auto detached = [&]() -> QCoro::Task<> {
      body = co_await ApiCall::fetch(client, ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
      ended = true;
    };
    detached();
    if (reachingTheBackend > 0) QTRY_COMPARE(_backend->requestsTo("GET", QStringLiteral("/api/v3/ping")).size(), 1);
    QTRY_COMPARE(_api->loadingInterceptor().inFlight(), 1);
    // Called on the shared client, yet it has to reach requests sent through owners' clients and
    // their copies too.
    _api->client().endRequestsInFlight();
    QTRY_VERIFY(ended);
    QVERIFY(!body.has_value());
    QCOMPARE(_api->loadingInterceptor().inFlight(), 0);
    QVERIFY(!_overlay->visible());
    QVERIFY(_snacks->shown.isEmpty());
    // In the interceptor stage this stays 0: a request ended there must not go out once the hold
    // is over.
    QCOMPARE(_backend->requestsTo("GET", QStringLiteral("/api/v3/ping")).size(), reachingTheBackend);

    _backend->clearScripts();
    // Ending requests is a single act and not a lasting state: the same client serves the next
    // request normally.
    const auto later = fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
    QVERIFY(later.has_value());
    QCOMPARE((*later)["data"]["pong"].get<bool>(), true);
  }

  void slowButSteadyAnswerIsNotATimeout() {
    HttpOptions options = ApiClientController::baseOptions();
    options.receiveTimeoutMs = 1000;
    auto client = _api->client().copyWith(options);
    Answer slow = StandInBackend::ok(1);
    // The answer takes 300 ms of the 1000 ms allowed, which leaves room for a slow machine.
    slow.delayMs = 300;
    _backend->script("GET", "/api/v3/ping", slow);
    QVERIFY(QCoro::waitFor(ApiCall::fetch(*client, ApiCall::getRequest(QStringLiteral("/api/v3/ping")))).has_value());
  }

  // The backend read the request and the connection closed with no answer.
  // Qt's HTTP layer would send it again by itself, and a create would arrive
  // twice: a request that creates or changes something goes once and fails;
  // a read may be asked again and is answered.
  void aLostAnswerSendsAChangeOnce_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<bool>("goesOnce");
    QTest::newRow("POST, a create") << QByteArray("POST") << true << true;
    QTest::newRow("POST without body") << QByteArray("POST") << false << true;
    QTest::newRow("PUT") << QByteArray("PUT") << true << true;
    QTest::newRow("PATCH") << QByteArray("PATCH") << true << true;
    QTest::newRow("DELETE") << QByteArray("DELETE") << false << true;
    QTest::newRow("GET, asked again") << QByteArray("GET") << false << false;
  }
  void aLostAnswerSendsAChangeOnce() {
    QFETCH(QByteArray, method);
    QFETCH(bool, withBody);
    QFETCH(bool, goesOnce);
    const QString path = QStringLiteral("/api/v3/patient");
    // The route would answer a second attempt. A change that was silently sent again would
    // therefore succeed and show up as two requests, and the checks below would catch both.
    _backend->route(method, path, [](const StandInBackend::Request&) { return StandInBackend::ok({{"id", "p1"}}); });
    Answer lost;
    lost.closeUnanswered = true;
    _backend->script(method, path, lost, 1);
    HttpRequest request = withBody ? ApiCall::jsonRequest(method, path, json{{"firstName", "Ada"}})
                                   : ApiCall::jsonRequest(method, path, json());
    // Takes the body away altogether, so that these rows do not depend on how a null JSON value is
    // written out.
    if (!withBody) request.body.reset();
    const auto answer = fetch(request);
    QTRY_VERIFY(!_backend->requestsTo(method, path).isEmpty());
    if (goesOnce) {
      QVERIFY(!answer.has_value());
      QCOMPARE(_snacks->texts(), QStringList{"Connection Error Please check your internet connection."});
      QCOMPARE(_backend->requestsTo(method, path).size(), 1);
      if (withBody) QCOMPARE(_backend->requestsTo(method, path).first().json().value("firstName", ""), std::string("Ada"));
      // The doctor's retry is one request again, and answered.
      _backend->clearRequests();
      // The script for the lost answer was used up by the first attempt, so the route now replies.
      QVERIFY(fetch(request).has_value());
      QCOMPARE(_backend->requestsTo(method, path).size(), 1);
    } else {
      QVERIFY(answer.has_value());
      // The lost request and its repeat.
      QCOMPARE(_backend->requestsTo(method, path).size(), 2);
    }
  }

  void connectionRefusedIsAConnectionError() {
    // Read before the backend is destroyed; afterwards nothing listens at that address and the
    // connection is refused.
    const QString deadBase = _backend->baseUrl();
    _backend.reset();
    HttpRequest request = ApiCall::getRequest(deadBase + QStringLiteral("/api/v3/ping"));
    QVERIFY(!fetch(request).has_value());
    QCOMPARE(_snacks->texts(), QStringList{"Connection Error Please check your internet connection."});
    _backend = std::make_unique<StandInBackend>();
  }

  void offlineShowsTheDialogAndNothingIsSent() {
    _gate.online = false;
    QVERIFY(!fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping"))).has_value());
    // The user gets both the dialog and the snack checked below.
    QCOMPARE(_gate.dialogsShown, 1);
    QCOMPARE(_snacks->texts(), QStringList{"Connection Error Please check your internet connection."});
    QVERIFY(_backend->requests().isEmpty());
    // The refusal comes before the loading step: the overlay never showed.
    QVERIFY(_overlay->changes.isEmpty());
  }

  void skipConnectivityCheckSendsWhileOffline() {
    _gate.online = false;
    HttpRequest request = ApiCall::getRequest(QStringLiteral("/api/v3/ping"));
    request.extra.insert(QStringLiteral("skipConnectivityCheck"), true);
    QVERIFY(fetch(request).has_value());
    QCOMPARE(_gate.dialogsShown, 0);
    // A flag that is not exactly true does not count.
    request.extra.insert(QStringLiteral("skipConnectivityCheck"), QStringLiteral("true"));
    QVERIFY(!fetch(request).has_value());
    // Text that merely reads "true" brings the connectivity check back, so the count goes from 0
    // to 1.
    QCOMPARE(_gate.dialogsShown, 1);
  }

  void concurrentRequestsShowTheOverlayOnce() {
    Answer slow = StandInBackend::ok(1);
    slow.delayMs = 200;
    // The slow answer is good for one request, and the other gets the route's quick one. Tasks
    // start running when they are made, so both are under way before the first wait.
    _backend->script("GET", "/api/v3/ping", slow, 1);
    auto first = ApiCall::fetch(_api->client(), ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
    auto second = ApiCall::fetch(_api->client(), ApiCall::getRequest(QStringLiteral("/api/v3/ping")));
    QVERIFY(QCoro::waitFor(second).has_value());
    // The quick one ended; the slow one still holds the overlay.
    QVERIFY(_overlay->visible());
    QVERIFY(QCoro::waitFor(first).has_value());
    // One show and one hide for two requests: the overlay follows the count of running requests,
    // which goes up to 2 and goes away only at 0.
    QCOMPARE(_overlay->changes, QList<bool>({true, false}));
    QCOMPARE(_api->loadingInterceptor().inFlight(), 0);
  }

  void skipLoadingNeitherShowsNorDismisses() {
    LoadingOverlay::show();  // someone else's overlay
    HttpRequest request = ApiCall::getRequest(QStringLiteral("/api/v3/ping"));
    request.extra.insert(QStringLiteral("skipLoading"), true);
    QVERIFY(fetch(request).has_value());
    QVERIFY(_overlay->visible());
    // The single entry is the show at the top. A second true would mean the request had shown the
    // overlay, and a false that it had taken away one it did not own.
    QCOMPARE(_overlay->changes, QList<bool>({true}));
  }

  void authorizationCarriesTheStoredValue() {
    QVERIFY(fetch(ApiCall::getRequest(QStringLiteral("/api/v3/ping"))).has_value());
    // Without a stored token the header is left out altogether, not sent empty.
    QVERIFY(!_backend->requests().last().header("authorization").has_value());

    doctorController().setToken(QStringLiteral("Doctor abc.def"));
    HttpRequest request = ApiCall::getRequest(QStringLiteral("/api/v3/ping"));
    // A header already on the request must be replaced by the stored value, which goes out as it
    // is with no prefix added.
    request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer stale")));
    QVERIFY(fetch(request).has_value());
    const auto sent = _backend->requests().last();
    QCOMPARE(sent.header("authorization"), std::optional<QByteArray>("Doctor abc.def"));
    // header() gives back a single value, so a doubled header would go unnoticed without counting.
    int authorizationHeaders = 0;
    for (const auto& header : sent.headers) {
      if (header.first.compare("authorization", Qt::CaseInsensitive) == 0) ++authorizationHeaders;
    }
    QCOMPARE(authorizationHeaders, 1);
  }

  void idsStayOneSegment() {
    _backend->route("GET", "/api/v3/patient/:id", [](const StandInBackend::Request& r) {
      return StandInBackend::ok(r.params.value(QStringLiteral("id")).toStdString());
    });
    // Unencoded, the slash would start a new path segment and the question mark a query, and the
    // route would not get the whole id. Encoded, the backend reads back a/b?c.
    const auto body = fetch(ApiCall::getRequest(QStringLiteral("/api/v3/patient/") + encodeUrlPart(QStringLiteral("a/b?c"))));
    QVERIFY(body.has_value());
    QCOMPARE(QString::fromStdString((*body)["data"].get<std::string>()), QStringLiteral("a/b?c"));
  }

  void apiErrorMessageForScreens() {
    _backend->script("GET", "/api/v3/ping", StandInBackend::failure(409, "  [Patient exists]  "));
    // Goes through get() and not ApiCall, so the failure arrives as an exception and no snack is
    // shown on the way.
    const auto failure = QCoro::waitFor(failureOf(_api->client().get(QStringLiteral("/api/v3/ping"))));
    QVERIFY(failure.has_value());
    QCOMPARE(failure->kind(), HttpFailureKind::badResponse);
    // The text for screens has lost the outer spaces and the square brackets.
    QCOMPARE(_api->getApiErrorMessage(*failure), std::optional<QString>(QStringLiteral("Patient exists")));
    QVERIFY(_snacks->shown.isEmpty());
    _api->handleRequestException(*failure, false);
    QVERIFY(_snacks->shown.isEmpty());
  }
};

// Runs with a core application and no GUI, which is enough because the snack and overlay
// presenters only record.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
