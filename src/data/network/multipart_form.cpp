/*
 * Collects fields and files as pairs of headers and data, then joins them in the order added into
 * one multipart body, parted by a boundary drawn once per form.
 */
#include "data/network/multipart_form.h"

#include <QRandomGenerator>

MultipartForm::MultipartForm() {
  // 64 random bits make a clash with the data unlikely; the data is not searched for it.
  _boundary = "--ovra-form-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

QByteArray MultipartForm::_quoted(const QString& text) {
  // Quotes and line breaks would end the header value early.
  QByteArray out = text.toUtf8();
  out.replace('"', "%22");
  out.replace('\r', "%0D");
  out.replace('\n', "%0A");
  return '"' + out + '"';
}

void MultipartForm::addField(const QString& name, const QString& value) {
  _parts.append({"Content-Disposition: form-data; name=" + _quoted(name) + "\r\n", value.toUtf8()});
}

void MultipartForm::addFile(const QString& name, const QString& fileName, const QByteArray& contentType,
                            const QByteArray& data) {
  _parts.append({"Content-Disposition: form-data; name=" + _quoted(name) + "; filename=" + _quoted(fileName) +
                     "\r\nContent-Type: " + contentType + "\r\n",
                 data});
}

QByteArray MultipartForm::body() const {
  QByteArray out;
  for (const auto& part : _parts) {
    // The headers already end in a line break, so the second one makes the blank line before the
    // data.
    out += "--" + _boundary + "\r\n" + part.headers + "\r\n" + part.data + "\r\n";
  }
  // The trailing dashes close the form; without parts this line is the whole body.
  out += "--" + _boundary + "--\r\n";
  return out;
}
