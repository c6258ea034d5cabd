/*
 * Reads game runs over HTTP, either the list for one session instance or a single run. Both calls
 * trim their id, let _fetchData send the request and unwrap the envelope, check the shape of what
 * it returns and build models from that. A blank id ends the call before any request is made.
 */
#include "data/repositories/game_run_repository.h"

#include "core/utils/bounded_json.h"
#include "core/utils/error_handling.h"
#include "data/repositories/tested_answer.h"
#include "data/network/api_failures.h"
#include "data/network/api_call.h"
#include "data/network/http_client.h"

namespace {
const QString kGameRunsPath = QStringLiteral("/api/v3/game-runs");
}  // namespace

// The answer's "data", or nothing. A failed request is not even logged.
QCoro::Task<std::optional<ordered_json>> GameRunRepository::_fetchData(QString path) {
  HttpRequest request = ApiCall::getRequest(path);
  // The token is asked for at every request, so one renewed since construction is picked up.
  request.headers = TestedAnswer::jsonHeaders(_token());
  request.setLoading(_loading);
  std::optional<HttpResponse> response;
  try {
    response = co_await _client.send(std::move(request));
  } catch (const HttpException&) {
    co_return std::nullopt;
  }
  if (TestedAnswer::hasNoBody(*response)) co_return std::nullopt;
  const ordered_json body = BoundedJson::parseOrdered(response->body);
  if (!body.is_object()) {
    errorHandling(QStringLiteral("The game-run answer is not a JSON object"));
    co_return std::nullopt;
  }
  const auto error = body.find("error");
  // Only a boolean true refuses the answer; a missing "error" or one of another type lets it
  // through.
  if (error != body.end() && error->is_boolean() && error->get<bool>()) co_return std::nullopt;
  const auto data = body.find("data");
  // A "data" that is null is still returned, and the callers' shape checks turn it away.
  if (data == body.end()) co_return std::nullopt;
  co_return *data;
}

QCoro::Task<std::optional<QList<GameRunModel>>> GameRunRepository::listBySessionInstance(QString sessionInstanceId) {
  const QString id = sessionInstanceId.trimmed();
  if (id.isEmpty()) co_return std::nullopt;
  const auto data = co_await _fetchData(kGameRunsPath + QStringLiteral("?sessionInstanceId=") + encodeUrlPart(id));
  if (!data || !data->is_array()) co_return std::nullopt;
  try {
    QList<GameRunModel> runs;
    for (const ordered_json& item : *data) {
      // Entries that are not objects are skipped, but an exception from one entry drops the whole
      // list.
      if (item.is_object()) runs.append(GameRunModel::fromJson(item));
    }
    co_return runs;
  } catch (const std::exception& e) {
    errorHandling(e);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<GameRunModel>> GameRunRepository::getByRunId(QString runId) {
  const QString id = runId.trimmed();
  if (id.isEmpty()) co_return std::nullopt;
  const auto data = co_await _fetchData(kGameRunsPath + QLatin1Char('/') + encodeUrlPart(id));
  if (!data || !data->is_object()) co_return std::nullopt;
  try {
    co_return GameRunModel::fromJson(*data);
  } catch (const std::exception& e) {
    errorHandling(e);
  }
  co_return std::nullopt;
}
