#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class HttpClient;

// What the console sent through an HTTP client and what it read back, by
// path: a test tells by it that nothing went out, or that an answer has been
// handled (whatever the console did with it is done once its path is here).
class RequestLog final {
 public:
  // Watches the requests the client sends from now on.
  explicit RequestLog(HttpClient& client);

  const QStringList& sent() const { return _paths->sent; }
  // Answered or failed, in that order.
  const QStringList& handled() const { return _paths->handled; }
  bool hasHandled(const QString& path) const { return _paths->handled.contains(path); }
  // Every request sent so far has been answered (or failed) and handled.
  bool settled() const { return _paths->handled.size() == _paths->sent.size(); }

  struct Paths {
    QStringList sent;
    QStringList handled;
  };

 private:
  // Shared with the client, which may keep its interceptors past the log's end.
  std::shared_ptr<Paths> _paths = std::make_shared<Paths>();
};
