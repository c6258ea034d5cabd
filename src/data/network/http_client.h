#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "data/network/http_types.h"

class HttpWire;
class HttpWireReply;

struct HttpOptions {
  QString baseUrl;
  int connectTimeoutMs = 10000;
  // No send time-out unless set.
  std::optional<int> sendTimeoutMs;
  // Longest wait for the next data of the answer.
  int receiveTimeoutMs = 30000;
  HttpHeaders headers;
  bool followRedirects = true;
  // Statuses that count as an answer; any other fails as a bad response.
  std::function<bool(int)> validateStatus = [](int status) { return status >= 200 && status <= 299; };
  // Limits on an answer, whatever its status; a larger or deeper one fails as a bad response
  // without its body. None unless set: streaming downloads keep none.
  std::optional<qint64> maxAnswerBytes;
  std::optional<int> maxJsonDepth;
};

// A step every request of a client passes, in the order added.
class HttpInterceptor {
 public:
  virtual ~HttpInterceptor() = default;
  // May throw HttpException to reject the request: the interceptors after it
  // are skipped, and no answer or failure step runs for it.
  virtual QCoro::Task<void> onRequest(HttpRequest& request);
  virtual void onResponse(const HttpRequest& request, const HttpResponse& response);
  virtual void onError(const HttpRequest& request, const HttpException& failure);
};

using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

// HTTP client with an interceptor chain and our own connect, send and receive
// time-outs (Qt only has an inactivity time-out for the whole transfer).
// Certificates are always validated.
class HttpClient final : public QObject {
  Q_OBJECT
 public:
  explicit HttpClient(HttpOptions options, QObject* parent = nullptr);
  ~HttpClient() override;

  const HttpOptions& options() const;
  void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
  const QList<std::shared_ptr<HttpInterceptor>>& interceptors() const;

  // The client for requests made on behalf of owner: it sends through this
  // client (its options, interceptors and connections), and once owner is
  // destroyed its requests in flight are aborted and end, like any later one,
  // with HttpException::ownerGone(), so a detached request neither outlives
  // its owner nor waits for an answer nobody will read. One per owner, made
  // on first use; it lives as long as this client, since repositories and
  // suspended requests may still refer to it after the owner went.
  HttpClient& forOwner(QObject* owner);

  // A new client with other options and the same interceptors, in their order;
  // the copy of an owner's client sends on behalf of the same owner.
  std::unique_ptr<HttpClient> copyWith(HttpOptions options) const;

  // Throws HttpException on every failure. Requests still in flight when the
  // client goes end with a cancel failure, so no caller waits forever.
  QCoro::Task<HttpResponse> send(HttpRequest request, ProgressCallback onProgress = {});

  QCoro::Task<HttpResponse> get(const QString& path, QVariantMap extra = {});
  QCoro::Task<HttpResponse> post(const QString& path, QByteArray body, HttpHeaders headers = {});

  QUrl resolve(const QString& path) const;

  // Ends every request sent through this client and not yet answered, those
  // of its owners' clients and copies included, with HttpException::ownerGone():
  // nobody sees their answers or failures. Requests sent afterwards go out as usual.
  void endRequestsInFlight();

 private:
  // The owner's client a request was sent for, if any.
  using Issuer = std::optional<QPointer<HttpClient>>;

  explicit HttpClient(HttpClient& shared);
  void _closeForGoneOwner();
  QCoro::Task<HttpResponse> _send(HttpRequest request, ProgressCallback onProgress, Issuer issuer);
  QCoro::Task<HttpResponse> _transfer(HttpRequest request, ProgressCallback onProgress, Issuer issuer);
  // The client's wire, opened with its first request; nullptr with failure set when it cannot be.
  HttpWire* _openWire(QString* failure);

  HttpOptions _options;
  // Whether this client sends its own requests (not an owner's client).
  bool _sends = false;
  HttpWire* _wire = nullptr;
  QList<std::shared_ptr<HttpInterceptor>> _interceptors;
  bool _closing = false;
  // Shared by a client and its copies: endRequestsInFlight() moves it on, and a
  // request whose era is past ends unseen.
  struct Era {
    quint64 count = 0;
    QList<QPointer<HttpWire>> wires;
  };
  std::shared_ptr<Era> _era;
  // Set for a client made by forOwner(): the client that sends its requests.
  QPointer<HttpClient> _shared;
  // Set for a copy of an owner's client: that owner's client.
  Issuer _sendsFor;
  // Replies sent for this owner's client and not yet ended.
  QList<QPointer<HttpWireReply>> _issued;
  // The owners' clients whose owners are alive.
  QHash<QObject*, HttpClient*> _ownerClients;
};
