#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

// Every file of a zip archive (stored or deflated), by name, read through its
// central directory; none when the archive is damaged or a checksum fails.
std::optional<QMap<QString, QByteArray>> readZipEntries(const QByteArray& archive);
