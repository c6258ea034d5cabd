// Answers the backend (or anything answering in its place) can send: the
// envelope check and the error message the user is shown.
#include "data/network/api_failures.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::quietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  HttpResponse response;
  response.statusCode = 200 + data[0] * 2 % 400;  // 200..598
  response.body = FuzzSupport::bytesOf(data + 1, size - 1);
  const json body = ApiFailures::bodyOf(response);
  (void)ApiFailures::isSuccess(response.statusCode, body);
  (void)ApiFailures::isSuccess(response.statusCode, body, ApiFailures::SuccessRule::lenient);
  (void)ApiFailures::cleanServerMessage(body);
  (void)ApiFailures::formatApiErrorMessage(body, response.statusCode);
  const HttpException failure(HttpFailureKind::badResponse, QStringLiteral("Bad Response"), response);
  (void)ApiFailures::getApiErrorMessage(failure);
  return 0;
}
