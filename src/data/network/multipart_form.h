/*
 * Gathers form fields and files as parts, then gives out the finished body and the header value
 * that goes with it. Take body() and contentType() from the same instance, because the receiver
 * splits the body at the boundary named in that header.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A multipart/form-data body, fields and file parts in the order added.
class MultipartForm final {
 public:
  MultipartForm();
  void addField(const QString& name, const QString& value);
  void addFile(const QString& name, const QString& fileName, const QByteArray& contentType, const QByteArray& data);

  QByteArray boundary() const { return _boundary; }
  QByteArray contentType() const { return "multipart/form-data; boundary=" + _boundary; }
  QByteArray body() const;
  int partCount() const { return static_cast<int>(_parts.size()); }

 private:
  struct Part {
    QByteArray headers;
    QByteArray data;
  };
  static QByteArray _quoted(const QString& text);
  QByteArray _boundary;
  QList<Part> _parts;
};
