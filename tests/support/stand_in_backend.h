#pragma once

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QHttpServerResponder;

// A backend on loopback that speaks the envelope. Tests add routes, script
// any answer (status, body, delay, no body, a stall) and read back every
// request it received.
class StandInBackend final : public QObject {
  Q_OBJECT
 public:
  struct Part {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray data;
  };

  struct Request {
    QByteArray method;
    QString path;  // decoded path, without the query
    QString rawPath;  // as sent, still encoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QList<Part> parts;
    QHash<QString, QString> params;  // from ":name" segments of the route

    std::optional<QByteArray> header(const QByteArray& name) const;
    nlohmann::json json() const;
  };

  struct Answer {
    int status = 200;
    std::optional<QByteArray> body;  // none: no body at all
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool stall = false;  // never answers
    QList<QPair<QByteArray, QByteArray>> headers;
    // Closes the connection after this many bytes of the body, as a dropped
    // link would; with announceLength the whole body's length was promised.
    std::optional<qsizetype> cutAfter;
    bool announceLength = true;
    // The request was read, then the connection closes with no answer at all:
    // a backend that fell over mid-request.
    bool closeUnanswered = false;
    // Kept back until the test releases it (release()): an answer that comes exactly when the test says.
    bool held = false;
  };

  using Handler = std::function<Answer(const Request&)>;

  explicit StandInBackend(QObject* parent = nullptr);
  ~StandInBackend() override;

  // Listens on the loopback port given, or on a free one.
  bool start(quint16 port = 0);
  // The address clients reach this backend at: its own listener, or the one
  // given by a front backend that hands requests on to it.
  QString baseUrl() const;
  void setPublicBaseUrl(const QString& url) { _publicBaseUrl = url; }
  quint16 port() const { return _port; }

  // pattern: "/api/v3/patient/:id"; later routes of the same pattern replace earlier ones.
  void route(const QByteArray& method, const QString& pattern, Handler handler);
  // Overrides whatever a route would answer for method and pattern, for the next `times` requests (-1: always).
  void script(const QByteArray& method, const QString& pattern, Answer answer, int times = -1);
  void clearScripts();
  // Every later answer to method and pattern, however it is made, comes at least delayMs late: a slow backend.
  void slowDown(const QByteArray& method, const QString& pattern, int delayMs);

  // What the scripts and routes answer for a request, or none when nothing matches.
  std::optional<Answer> answer(Request& request);
  // The whole answer to a request as the listener gives it: routes, then the fallback, else 404.
  Answer respond(Request& request);
  // Asked when no script or route matches, before the 404.
  void setFallback(std::function<std::optional<Answer>(Request&)> fallback) { _fallback = std::move(fallback); }
  // Appends a line per request (method, path, query, status) to the file; never headers or bodies.
  bool setRequestLog(const QString& path);

  // Answers the held requests to method and path (decoded, as in Request::path), in the order they came;
  // how many were waiting.
  int release(const QByteArray& method, const QString& path);
  int heldCount() const { return int(_held.size()); }

  QList<Request> requests() const { return _requests; }
  QList<Request> requestsTo(const QByteArray& method, const QString& path) const;
  void clearRequests() { _requests.clear(); }
  // A long-running backend keeps no request log.
  void setRecording(bool on) { _recording = on; }

  // {"statusCode", "error", "message", "data"} as the backend writes it.
  static QByteArray envelope(const nlohmann::json& data, int status = 200, bool error = false,
                             const QString& message = QStringLiteral("Success"));
  static Answer ok(const nlohmann::json& data, const QString& message = QStringLiteral("Success"));
  static Answer failure(int status, const nlohmann::json& message, bool inEnvelope = true);
  static Answer raw(int status, const QByteArray& body, const QByteArray& contentType = "application/json");

 signals:
  void requestReceived(const QString& path);
  // The whole answer to a request to path has been handed to its connection.
  void answered(const QString& path);

 private:
  struct Route {
    QByteArray method;
    QStringList segments;
    Handler handler;
    int remaining = -1;
  };
  void _handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
  static QStringList _segmentsOf(const Request& recorded);
  static bool _match(const Route& route, const QByteArray& method, const QStringList& segments,
                     QHash<QString, QString>* params);
  static QList<Part> _parseMultipart(const QByteArray& contentType, const QByteArray& body);
  void _respond(std::shared_ptr<QHttpServerResponder> responder, const Answer& answer, const QString& path);

  std::unique_ptr<QHttpServer> _server;
  quint16 _port = 0;
  QList<Route> _routes;
  QList<Route> _scripts;
  QList<QPair<Route, int>> _slowdowns;
  QList<Request> _requests;
  bool _recording = true;
  QString _publicBaseUrl;
  std::function<std::optional<Answer>(Request&)> _fallback;
  std::unique_ptr<class QFile> _requestLog;
  QList<std::shared_ptr<QHttpServerResponder>> _stalled;
  struct Held {
    QByteArray method;
    QString path;
    std::shared_ptr<QHttpServerResponder> responder;
    Answer answer;
  };
  QList<Held> _held;
};
