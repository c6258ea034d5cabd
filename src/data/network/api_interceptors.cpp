/*
 * Prepares requests before they go out: one interceptor stops them while offline, one counts them
 * to drive the loading overlay, and one adds the authorization header.
 */
#include "data/network/api_interceptors.h"

#include "core/utils/loading_overlay.h"

QCoro::Task<void> ApiConnectivityInterceptor::onRequest(HttpRequest& request) {
  if (request.flag(QStringLiteral("skipConnectivityCheck"))) co_return;
  // The gate is looked up for each request; without one the request goes on unchecked.
  ConnectivityGate* gate = _gate ? _gate() : nullptr;
  if (gate == nullptr) co_return;
  if (co_await gate->checkConnectivity()) co_return;
  co_await gate->showNoInternetDialog();
  const QString text = QStringLiteral("No internet connection");
  throw HttpException(HttpFailureKind::connectionError, text, std::nullopt, text);
}

QCoro::Task<void> ApiLoadingInterceptor::onRequest(HttpRequest& request) {
  if (request.flag(QStringLiteral("skipLoading"))) co_return;
  // The mark makes _ended count down just the requests counted here. With two overlapping requests
  // the count goes 1, 2, 1, 0, and the overlay shows once and closes once.
  request.trackedByLoading = true;
  if (++_count == 1) LoadingOverlay::show();
  co_return;
}

void ApiLoadingInterceptor::onResponse(const HttpRequest& request, const HttpResponse&) { _ended(request); }

void ApiLoadingInterceptor::onError(const HttpRequest& request, const HttpException&) { _ended(request); }

void ApiLoadingInterceptor::_ended(const HttpRequest& request) {
  if (!request.trackedByLoading) return;
  if (_count > 0) --_count;
  if (_count == 0) LoadingOverlay::dismiss();
}

QCoro::Task<void> AuthorizationInterceptor::onRequest(HttpRequest& request) {
  const QString token = _token ? _token() : QString();
  if (!token.isEmpty()) HttpHeader::set(request.headers, "authorization", token.toUtf8());
  co_return;
}
