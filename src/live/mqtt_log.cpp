/*
 * Defines the category that the telemetry link's debug lines go to.
 */
#include "live/mqtt_log.h"

Q_LOGGING_CATEGORY(lcMqtt, "mqtt")
