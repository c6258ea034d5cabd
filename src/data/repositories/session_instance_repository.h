#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "data/models/feedback_model.h"
#include "data/models/session_timeline_model.h"
#include "data/network/http_types.h"

class HttpClient;

// The session-instance endpoints: the timeline, the download address of a
// stored session file and the patient's feedback.
class SessionInstanceRepository final {
 public:
  // token: the current sign-in value, read afresh for every request.
  SessionInstanceRepository(HttpClient& client, std::function<QString()> token, Loading loading = Loading::blocking)
      : _client(client), _token(std::move(token)), _loading(loading) {}

  // Throws std::runtime_error "Failed to fetch session timeline: …" on any
  // failure; shows nothing and logs nothing, so the caller decides.
  QCoro::Task<QList<SessionTimelineEvent>> getSessionTimelineEvents(QString sessionInstanceId);
  // The short-lived address to download a stored file from, or nothing.
  QCoro::Task<std::optional<QString>> getPresignedUrl(QString sessionInstanceId, QString fileUrl);
  // Throws std::runtime_error "Failed to fetch feedback: …" on any failure, like the timeline.
  QCoro::Task<FeedbackResponse> getFeedback(QString sessionInstanceId);

 private:
  // The answer with its keys in the order received.
  QCoro::Task<ordered_json> _fetchThrowing(QString path, QString context);

  HttpClient& _client;
  std::function<QString()> _token;
  Loading _loading;
};
