#pragma once

#include <QLoggingCategory>

// The telemetry link's debug log ("mqtt"). Lines are plain text: write them
// with qCDebug(lcMqtt).noquote().
Q_DECLARE_LOGGING_CATEGORY(lcMqtt)
