/*
 * Builds the outgoing fields of the two support forms, one as a JSON object and the other as an
 * ordered list of name and value pairs.
 */
#include "data/models/support_request_model.h"

ordered_json ContactSupportBody::toJson() const {
  ordered_json out;
  out["emailID"] = emailID.toStdString();
  out["subject"] = subject.toStdString();
  out["body"] = body.toStdString();
  return out;
}

QList<QPair<QString, QString>> SupportTicketForm::textFields() const {
  QList<QPair<QString, QString>> fields{{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}};
  if (emailId && !emailId->isEmpty()) fields.append({QStringLiteral("emailID"), *emailId});
  return fields;
}
