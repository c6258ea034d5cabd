#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "core/utils/json_reader.h"
#include "data/network/http_types.h"

class HttpClient;

// The protocol wizard's requests: create or replace, delete a protocol, delete
// one planned session. Every method answers with a boolean and never throws.
class ProtocolRepository final {
 public:
  // token: the signed-in doctor's stored authorisation value, read at each request.
  ProtocolRepository(HttpClient& client, std::function<QString()> token, Loading loading = Loading::blocking)
      : _client(client), _token(std::move(token)), _loading(loading) {}

  // PATCH when the patient already has sessions, POST otherwise; same path.
  QCoro::Task<bool> createUpdateProtocolRepo(ordered_json body, bool isUpdate);
  // By the patient's record id, not the protocol's.
  QCoro::Task<bool> deleteProtocolRepo(QString patientId);
  QCoro::Task<bool> deleteSession(QString sessionId, QString protocolId);

 private:
  HttpClient& _client;
  std::function<QString()> _token;
  Loading _loading;
};
