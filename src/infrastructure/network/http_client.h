#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

#include "infrastructure/network/http_types.h"

class QNetworkAccessManager;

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

  const HttpOptions& options() const { return _options; }
  void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
  const QList<std::shared_ptr<HttpInterceptor>>& interceptors() const { return _interceptors; }

  // A new client with other options and the same interceptors, in their order.
  std::unique_ptr<HttpClient> copyWith(HttpOptions options) const;

  // Throws HttpException on every failure. Requests still in flight when the
  // client goes end with a cancel failure, so no caller waits forever.
  QCoro::Task<HttpResponse> send(HttpRequest request, ProgressCallback onProgress = {});

  QCoro::Task<HttpResponse> get(const QString& path, QVariantMap extra = {});
  QCoro::Task<HttpResponse> post(const QString& path, QByteArray body, HttpHeaders headers = {});

  QUrl resolve(const QString& path) const;

 private:
  QCoro::Task<HttpResponse> _transfer(HttpRequest request, ProgressCallback onProgress);

  HttpOptions _options;
  QNetworkAccessManager* _network = nullptr;
  QList<std::shared_ptr<HttpInterceptor>> _interceptors;
  bool _closing = false;
};
