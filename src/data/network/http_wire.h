#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "data/network/http_types.h"

// One request as the network library carries it. Signals come as the
// library's do, from inside its own calls.
class HttpWireReply : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual void abort() = 0;
  virtual bool isRunning() const = 0;
  virtual bool isFinished() const = 0;
  virtual QByteArray readAll() = 0;
  // The length the answer's headers announce; 0 when they announce none.
  virtual qint64 announcedLength() const = 0;
  // The answer's status, when one came and the link held to the end.
  virtual std::optional<int> status() const = 0;
  // Why the link failed, once finished without a status.
  virtual HttpFailureKind failureKind() const = 0;
  virtual QString errorString() const = 0;
  virtual HttpHeaders rawHeaderPairs() const = 0;
  virtual QByteArray rawHeader(const QByteArray& name) const = 0;

 signals:
  void uploadProgress(qint64 sent, qint64 total);
  // The whole request is out.
  void requestSent();
  void metaDataChanged();
  void readyRead();
  void downloadProgress(qint64 received, qint64 total);
  void finished();
};

// The network library behind the HTTP client. It lives in a module of its own,
// opened with the first request: the library and the Kerberos, proxy and
// resolver libraries it brings held up the first window.
class HttpWire : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // A request on its way; the reply is the wire's child. A body that may not
  // go twice is never sent again by the library after a lost connection.
  virtual HttpWireReply* send(const QUrl& url, const QByteArray& method, const HttpHeaders& headers,
                              const std::optional<QByteArray>& body, bool followRedirects, bool mayGoTwice) = 0;

  // A wire from the shipped module, owned by parent; nullptr, with failure
  // set, when the module cannot be opened (tried again at the next call).
  static HttpWire* makeShipped(QObject* parent, QString* failure);
};
