/*
 * Runs an HTTP server on the loopback address and answers from tables that tests fill in. _handle
 * turns each request into a Request, gets an Answer from respond, logs and records the request,
 * then sends the answer at once, after a delay, on release, or not at all. respond takes the first
 * answer it finds among scripts, routes and the fallback, or else a 404. Patterns are matched
 * segment by segment here, not by the router of QHttpServer.
 */
#include "support/stand_in_backend.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerResponder>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

using nlohmann::json;

std::optional<QByteArray> StandInBackend::Request::header(const QByteArray& name) const {
  // Header names compare without regard to case; if a name comes twice, the first value is given.
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

json StandInBackend::Request::json() const {
  // With exceptions switched off, a malformed or empty body gives a discarded value instead of
  // throwing.
  return json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

StandInBackend::StandInBackend(QObject* parent) : QObject(parent), _server(std::make_unique<QHttpServer>()) {
  _server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    _handle(request, std::move(responder));
  });
}

StandInBackend::~StandInBackend() {
  // The kept responders refer to connections of the server, so they are dropped before it.
  _stalled.clear();
  _held.clear();
  _server.reset();
}

bool StandInBackend::start(quint16 port) {
  // Port 0 lets the system pick a free port; listen gives the port in use, or 0 when it failed.
  _port = _server->listen(QHostAddress::LocalHost, port);
  return _port != 0;
}

QString StandInBackend::baseUrl() const {
  return _publicBaseUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(_port) : _publicBaseUrl;
}

bool StandInBackend::setRequestLog(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
  // Replaced only after the new file has opened, so a failed call leaves the earlier log in use.
  _requestLog = std::move(file);
  return true;
}

void StandInBackend::route(const QByteArray& method, const QString& pattern, Handler handler) {
  const QStringList segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Registering the same method and pattern again replaces the handler. Parameter names count:
  // "/a/:id" and "/a/:key" are two routes, and the one added first answers.
  _routes.removeIf([&](const Route& r) { return r.method == method && r.segments == segments; });
  _routes.append(Route{method, segments, std::move(handler), -1});
}

void StandInBackend::script(const QByteArray& method, const QString& pattern, Answer answer, int times) {
  // Prepended, so the newest matching script wins. With times 2 it answers two requests and the
  // third goes on to an older script or a route; a negative count never runs out.
  _scripts.prepend(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts),
                         [answer](const Request&) { return answer; }, times});
}

void StandInBackend::clearScripts() { _scripts.clear(); }

void StandInBackend::slowDown(const QByteArray& method, const QString& pattern, int delayMs) {
  // The handler stays empty because only the method and the pattern of this entry are used.
  _slowdowns.append({Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), {}, -1}, delayMs});
}

QList<StandInBackend::Request> StandInBackend::requestsTo(const QByteArray& method, const QString& path) const {
  QList<Request> out;
  for (const auto& r : _requests) {
    // Compares the decoded path literally; a ":id" in path is not a placeholder here.
    if (r.method == method && r.path == path) out << r;
  }
  return out;
}

QByteArray StandInBackend::envelope(const json& data, int status, bool error, const QString& message) {
  // This status is just a field of the body; the HTTP status line comes from Answer::status.
  json body = {{"statusCode", status}, {"error", error}, {"message", message.toStdString()}, {"data", data}};
  return QByteArray::fromStdString(body.dump());
}

StandInBackend::Answer StandInBackend::ok(const json& data, const QString& message) {
  Answer a;
  a.body = envelope(data, 200, false, message);
  return a;
}

StandInBackend::Answer StandInBackend::failure(int status, const json& message, bool inEnvelope) {
  Answer a;
  a.status = status;
  if (inEnvelope) {
    json body = {{"statusCode", status}, {"error", true}, {"message", message}, {"data", nullptr}};
    a.body = QByteArray::fromStdString(body.dump());
  } else {
    // Outside the envelope a string goes out as bare text without JSON quotes, while other values
    // are sent as their JSON text.
    a.body = QByteArray::fromStdString(message.is_string() ? message.get<std::string>() : message.dump());
    a.contentType = "text/plain";
  }
  return a;
}

StandInBackend::Answer StandInBackend::raw(int status, const QByteArray& body, const QByteArray& contentType) {
  Answer a;
  a.status = status;
  a.body = body;
  a.contentType = contentType;
  return a;
}

bool StandInBackend::_match(const Route& route, const QByteArray& method, const QStringList& segments,
                            QHash<QString, QString>* params) {
  if (route.method != method || route.segments.size() != segments.size()) return false;
  // Collected apart, so a match that fails halfway leaves the caller's params untouched.
  QHash<QString, QString> found;
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const QString& expected = route.segments[i];
    if (expected.startsWith(QLatin1Char(':'))) {
      // Drops the colon: pattern "/items/:id" against "/items/42" stores "42" under "id".
      found.insert(expected.mid(1), segments[i]);
    } else if (expected != segments[i]) {
      return false;
    }
  }
  if (params != nullptr) *params = found;
  return true;
}

void StandInBackend::_handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
  Request recorded;
  const QUrl url = request.url();
  switch (request.method()) {
    case QHttpServerRequest::Method::Get: recorded.method = "GET"; break;
    case QHttpServerRequest::Method::Post: recorded.method = "POST"; break;
    case QHttpServerRequest::Method::Put: recorded.method = "PUT"; break;
    case QHttpServerRequest::Method::Patch: recorded.method = "PATCH"; break;
    case QHttpServerRequest::Method::Delete: recorded.method = "DELETE"; break;
    default: recorded.method = "OTHER"; break;
  }
  // The encoded form is kept for splitting into segments; the decoded one below serves comparison
  // and the signals.
  recorded.rawPath = url.path(QUrl::FullyEncoded);
  recorded.path = url.path(QUrl::FullyDecoded);
  recorded.query = request.query();
  recorded.headers = request.headers();
  recorded.body = request.body();
  if (const auto type = recorded.header("content-type"); type && type->startsWith("multipart/form-data")) {
    recorded.parts = _parseMultipart(*type, recorded.body);
  }
  // Runs before the request is recorded, so the stored copy carries the params that matching
  // filled in, and a handler looking at the recorded requests does not find its own yet.
  const Answer reply = respond(recorded);
  if (_requestLog) {
    const QString query = recorded.query.isEmpty() ? QString() : QLatin1Char('?') + recorded.query.toString();
    _requestLog->write(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + recorded.method +
                       ' ' + recorded.rawPath.toUtf8() + query.toUtf8() + ' ' + QByteArray::number(reply.status) +
                       '\n');
    // Flushed per request so the log can be read while the backend is still running.
    _requestLog->flush();
  }

  // Recorded before anything is sent, so a client that has its answer can count on the request
  // being listed. Stalled and held requests are listed too.
  if (_recording) _requests.append(recorded);
  emit requestReceived(recorded.path);

  // A responder can only be moved, but the timer's lambda and the waiting lists need something
  // they can copy.
  auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
  // Keeping the responder leaves the request open without an answer. Stalling goes before holding,
  // and holding before a delay.
  if (reply.stall) {
    _stalled.append(shared);
    return;
  }
  if (reply.held) {
    _held.append({recorded.method, recorded.path, shared, reply});
    return;
  }
  if (reply.delayMs > 0) {
    // The client may hang up while the answer waits; its socket goes with the connection.
    const QPointer<QTcpSocket> socket = shared->socket();
    const QString path = recorded.path;
    // With this as context, the timer's call is dropped if the backend is destroyed first.
    QTimer::singleShot(reply.delayMs, this, [this, shared, reply, socket, path] {
      if (socket && socket->state() == QAbstractSocket::ConnectedState) _respond(shared, reply, path);
    });
    return;
  }
  _respond(shared, reply, recorded.path);
}

int StandInBackend::release(const QByteArray& method, const QString& path) {
  // Matches leave _held before any is sent, because _respond emits answered and a slot may call
  // release again.
  QList<Held> due;
  for (auto it = _held.begin(); it != _held.end();) {
    if (it->method == method && it->path == path) {
      due << *it;
      it = _held.erase(it);
    } else {
      ++it;
    }
  }
  for (const Held& held : std::as_const(due)) {
    // The client may have hung up meanwhile.
    const QTcpSocket* socket = held.responder->socket();
    if (socket && socket->state() == QAbstractSocket::ConnectedState) _respond(held.responder, held.answer, held.path);
  }
  // Includes requests whose client has hung up and got nothing.
  return int(due.size());
}

StandInBackend::Answer StandInBackend::respond(Request& request) {
  std::optional<Answer> found = answer(request);
  if (!found && _fallback) found = _fallback(request);
  Answer out = found.value_or(failure(404, "Cannot " + request.method.toStdString() + " " + request.path.toStdString()));
  // Slowed here, so that answers a fallback hands on are slowed too.
  const QStringList segments = _segmentsOf(request);
  for (const auto& [slow, delayMs] : std::as_const(_slowdowns)) {
    // The longest delay wins; delays are not added. An answer with 200 ms under slowdowns of 100
    // and 500 ms waits 500 ms.
    if (_match(slow, request.method, segments, nullptr)) out.delayMs = qMax(out.delayMs, delayMs);
  }
  return out;
}

std::optional<StandInBackend::Answer> StandInBackend::answer(Request& recorded) {
  const QStringList segments = _segmentsOf(recorded);
  for (auto it = _scripts.begin(); it != _scripts.end(); ++it) {
    // A used-up script stays in the list with 0 remaining and is passed over.
    if (it->remaining == 0 || !_match(*it, recorded.method, segments, &recorded.params)) continue;
    if (it->remaining > 0) --it->remaining;
    return it->handler(recorded);
  }
  for (const auto& route : _routes) {
    if (_match(route, recorded.method, segments, &recorded.params)) return route.handler(recorded);
  }
  return std::nullopt;
}

QStringList StandInBackend::_segmentsOf(const Request& recorded) {
  // Segments are split before decoding so that an encoded "/" stays inside its segment.
  QStringList segments;
  for (const QString& piece : recorded.rawPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    // For example, "/files/a%2Fb" gives the two segments "files" and "a/b".
    segments << QUrl::fromPercentEncoding(piece.toUtf8());
  }
  return segments;
}

void StandInBackend::_respond(std::shared_ptr<QHttpServerResponder> responder, const Answer& answer,
                              const QString& path) {
  if (answer.closeUnanswered) {
    // Drops the connection without a status line. Returning before the guard below means answered
    // is not emitted.
    if (QTcpSocket* socket = responder->socket()) socket->abort();
    return;
  }
  // Emits answered on both ways out below, after the body or its cut part has been handed over.
  const auto done = qScopeGuard([this, path] { emit answered(path); });
  responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
  for (const auto& [name, value] : answer.headers) responder->writeHeader(name, value);
  const QByteArray body = answer.body.value_or(QByteArray());
  if (answer.body) responder->writeHeader("Content-Type", answer.contentType);
  // The length is that of the whole body, even if it is cut below. Without it, the client has to
  // read until the connection closes.
  if (answer.announceLength) responder->writeHeader("Content-Length", QByteArray::number(body.size()));
  else responder->writeHeader("Connection", "close");
  if (!answer.cutAfter) {
    responder->writeBody(body);
    return;
  }
  // With a body of 100 bytes and cutAfter 40, the client is told 100, gets 40 and then loses the
  // connection. Unlike abort, disconnectFromHost first sends what is still waiting.
  responder->writeBody(body.left(*answer.cutAfter));
  if (QTcpSocket* socket = responder->socket()) socket->disconnectFromHost();
}

QList<StandInBackend::Part> StandInBackend::_parseMultipart(const QByteArray& contentType, const QByteArray& body) {
  QList<Part> parts;
  const int at = contentType.indexOf("boundary=");
  if (at < 0) return parts;
  QByteArray boundary = contentType.mid(at + 9);
  // Takes the text between the quotes: in "abc" with its quotes the closing one is at 4, so 3
  // characters are kept.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
  const QByteArray delimiter = "--" + boundary;
  qsizetype pos = body.indexOf(delimiter);
  while (pos >= 0) {
    pos += delimiter.size();
    // Two dashes right after the delimiter mark the end of the whole body.
    if (body.mid(pos, 2) == "--") break;
    pos += 2;  // CRLF
    const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
    // The line break belongs to the search, so the delimiter's text in the middle of a line does
    // not end the part.
    const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd);
    // An unfinished part is dropped; the parts read before it are still returned.
    if (headerEnd < 0 || next < 0) break;
    Part part;
    for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
      const QByteArray trimmed = line.trimmed();
      if (trimmed.toLower().startsWith("content-disposition:")) {
        const auto field = [&trimmed](const QByteArray& key) -> QByteArray {
          // The leading "; " keeps a search for name from hitting the end of filename.
          const QByteArray marker = "; " + key + "=\"";
          const qsizetype start = trimmed.indexOf(marker);
          if (start < 0) return {};
          const qsizetype from = start + marker.size();
          return trimmed.mid(from, trimmed.indexOf('"', from) - from);
        };
        part.name = field("name");
        part.fileName = field("filename");
      } else if (trimmed.toLower().startsWith("content-type:")) {
        part.contentType = trimmed.mid(13).trimmed();
      }
    }
    // Starts after the four bytes of the blank line and stops before the line break that belongs
    // to the delimiter.
    part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
    parts << part;
    // Skips that line break, so pos is on the delimiter again, as the top of the loop expects.
    pos = next + 2;
  }
  return parts;
}
