#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "data/models/game_run_models.h"
#include "data/network/http_types.h"

class HttpClient;

// The game runs of a session instance. Never shows a message: a caller that
// gets nothing falls back to the task's CSV file.
class GameRunRepository final {
 public:
  GameRunRepository(HttpClient& client, std::function<QString()> token, Loading loading = Loading::blocking)
      : _client(client), _token(std::move(token)), _loading(loading) {}

  // Every run, in the backend's order; nothing when any run fails to read.
  QCoro::Task<std::optional<QList<GameRunModel>>> listBySessionInstance(QString sessionInstanceId);
  // One run with its trials.
  QCoro::Task<std::optional<GameRunModel>> getByRunId(QString runId);

 private:
  // Read with the keys in the server's order: summaries and trials become columns in it.
  QCoro::Task<std::optional<ordered_json>> _fetchData(QString path);

  HttpClient& _client;
  std::function<QString()> _token;
  Loading _loading;
};
