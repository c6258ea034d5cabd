#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// One answer of the patient to the post-session feedback.
struct FeedbackAnswer {
  QString questionId;
  QString questionText;
  QString answer;

  // All three texts are required; any gap fails the whole feedback.
  static FeedbackAnswer fromJson(const json& object);
  QString toString() const;
};

struct FeedbackResponse {
  // The feedback question that holds the patient's rating of the session.
  static constexpr const char* kRatingQuestionId = "684abe4ef50a89d874957e69";

  QList<FeedbackAnswer> answers;

  static FeedbackResponse fromJson(const json& object);
  // The first answer to the rating question, or nothing.
  std::optional<QString> answerForQuestion() const;
  QString toString() const;
};
