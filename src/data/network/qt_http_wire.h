/*
 * Declares a wire that sends its requests through one QNetworkAccessManager and returns each
 * answer as an HttpWireReply parented to the wire.
 */
#pragma once

#include "data/network/http_wire.h"

class QNetworkAccessManager;

// The wire over Qt Network.
class QtHttpWire final : public HttpWire {
  Q_OBJECT
 public:
  explicit QtHttpWire(QObject* parent = nullptr);

  HttpWireReply* send(const QUrl& url, const QByteArray& method, const HttpHeaders& headers,
                      const std::optional<QByteArray>& body, bool followRedirects, bool mayGoTwice) override;

 private:
  QNetworkAccessManager* _network;
};
