/*
 * Notes the path of each request a client passes to its interceptors, once on the way out and once
 * when the answer or error comes back, in lists that the log and the interceptor share.
 */
#include "support/request_log.h"

#include "data/network/http_client.h"

namespace {
class Recorder final : public HttpInterceptor {
 public:
  explicit Recorder(std::shared_ptr<RequestLog::Paths> paths) : _paths(std::move(paths)) {}
  QCoro::Task<void> onRequest(HttpRequest& request) override {
    _paths->sent << request.path;
    co_return;
  }
  void onResponse(const HttpRequest& request, const HttpResponse&) override { _paths->handled << request.path; }
  // A failure counts as handled too, or settled() would stay false after one.
  void onError(const HttpRequest& request, const HttpException&) override { _paths->handled << request.path; }

 private:
  std::shared_ptr<RequestLog::Paths> _paths;
};
}  // namespace

RequestLog::RequestLog(HttpClient& client) { client.addInterceptor(std::make_shared<Recorder>(_paths)); }
