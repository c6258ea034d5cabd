/*
 * Decodes a patient's feedback answers and finds the rating among them. The response reader passes
 * the elements of "answers" to the answer reader; an answer with a gap throws, while a response
 * without "data" is simply one with no answers.
 */
#include "data/models/feedback_model.h"

using namespace JsonRead;

FeedbackAnswer FeedbackAnswer::fromJson(const json& object) {
  requireObject(object, "feedback answer");
  // Static because question below is a reference and may refer to it. With "questionId" absent,
  // the empty object makes the read of "_id" fail as a missing key.
  static const json kNoQuestion = json::object();
  const json& question = isAbsent(object, "questionId") ? kNoQuestion : requiredObject(object, "questionId");
  FeedbackAnswer a;
  a.questionId = requiredString(question, "_id");
  a.questionText = requiredString(question, "question");
  a.answer = requiredString(object, "answer");
  return a;
}

QString FeedbackAnswer::toString() const {
  return QStringLiteral("FeedbackAnswer(questionId: ") + questionId + QStringLiteral(", questionText: ") +
         questionText + QStringLiteral(", answer: ") + answer + QLatin1Char(')');
}

FeedbackResponse FeedbackResponse::fromJson(const json& object) {
  requireObject(object, "feedback answer");
  FeedbackResponse r;
  if (isAbsent(object, "data")) return r;
  const json& data = requiredObject(object, "data");
  r.answers = modelListOr<FeedbackAnswer>(data, "answers");
  return r;
}

// Nothing is returned both for no answers and for answers to other questions only.
std::optional<QString> FeedbackResponse::answerForQuestion() const {
  for (const FeedbackAnswer& a : answers) {
    if (a.questionId == QLatin1String(kRatingQuestionId)) return a.answer;
  }
  return std::nullopt;
}

QString FeedbackResponse::toString() const {
  QStringList parts;
  for (const FeedbackAnswer& a : answers) parts << a.toString();
  return QStringLiteral("FeedbackResponse(answers: ") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
