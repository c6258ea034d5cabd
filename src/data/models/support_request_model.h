#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/utils/json_reader.h"

// JSON body of the sign-in screen's contact form.
struct ContactSupportBody {
  QString emailID;
  QString subject;
  QString body;

  ordered_json toJson() const;
};

// The help button's support ticket, sent as a multipart form.
struct SupportTicketForm {
  QString subject;
  QString body;
  std::optional<QString> emailId;
  QStringList attachmentPaths;

  // The form's text fields in sending order; "emailID" only when an address
  // was given and is not empty. Attachments follow them, one part per path,
  // all under kAttachmentsField.
  QList<QPair<QString, QString>> textFields() const;

  static constexpr const char* kAttachmentsField = "attachments";
};
