#include "live/mqtt_message_router.h"

#include <exception>
#include <optional>

#include "core/utils/bounded_json.h"
#include "core/utils/json_reader.h"
#include "live/models/mqtt_envelope.h"
#include "live/models/telemetry_topics.h"
#include "live/mqtt_log.h"
#include "live/patient_telemetry_store.h"

namespace {
void _log(const QString& line) { qCDebug(lcMqtt).noquote() << line; }

QString _what(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

MqttMessageRouter::MqttMessageRouter(PatientTelemetryStore& store, std::function<QString()> ownDoctorId,
                                     QObject* parent)
    : QObject(parent),
      _store(store),
      _ownDoctorId(std::move(ownDoctorId)) {}

void MqttMessageRouter::route(const QString& topic, const QByteArray& payload) {
  using TelemetryTopics::Stream;
  const std::optional<TelemetryTopics::PatientStreamTopic> match = TelemetryTopics::parsePatientStream(topic);
  if (!match) return;

  const QString own = _ownDoctorId ? _ownDoctorId() : QString();
  if (own.isEmpty() || own != match->doctorId) {
    _log(QStringLiteral("mqtt.router: dropped message on ") + topic + QStringLiteral(" (not own doctor)"));
    return;
  }

  std::optional<MqttEnvelope> envelope;
  try {
    if (!BoundedJson::withinDepth(payload)) {
      _log(QStringLiteral("mqtt.router: dropped payload nested too deeply on ") + topic);
      return;
    }
    json object = json::parse(payload.cbegin(), payload.cend());
    if (!object.is_object()) return;
    envelope.emplace(MqttEnvelope::fromJson(std::move(object)));
  } catch (const std::exception& e) {
    _log(QStringLiteral("mqtt.router: dropped malformed payload on ") + topic + QStringLiteral(": ") + _what(e));
    return;
  }

  const QString patientId = match->patientId.toString();
  const Stream stream = match->stream;
  const QString& protocol = envelope->protocol();
  const json& data = envelope->data();
  // Everything is decoded before the store is touched, so a failure leaves it as it was.
  try {
    if (stream == Stream::presence && protocol == u"userOnline") {
      _store.upsertPresence(patientId, PresencePayload::fromJson(data));
    } else if (stream == Stream::headband && protocol == u"headbandStatus") {
      _store.upsertHeadband(patientId, HeadbandPayload::fromJson(data));
    } else if (stream == Stream::session && protocol == u"patientSession") {
      SessionTelemetryPayload payload = SessionTelemetryPayload::fromJson(data);
      const bool foregrounded = JsonRead::boolOr(data, "isForegrounded", true);
      std::optional<QString> surface = JsonRead::optionalString(data, "activeSurface");
      _store.upsertSession(patientId, std::move(payload), std::move(surface), foregrounded);
    } else if (stream == Stream::eeg && protocol == u"eegImpedance") {
      _store.upsertEeg(patientId, EegImpedancePayload::fromJson(data));
    } else if (stream == Stream::event && protocol == u"sessionCompleted") {
      _store.upsertEvent(patientId, SessionCompletedPayload::fromJson(data));
    } else if (stream == Stream::event && protocol == u"error") {
      _store.upsertEvent(patientId, ErrorPayload::fromJson(data));
    } else if (stream == Stream::event && protocol == u"errorCleared") {
      _store.upsertEvent(patientId, ErrorClearedPayload::fromJson(data));
    } else {
      _log(QStringLiteral("mqtt.router: stream=") + TelemetryTopics::streamName(stream) + QStringLiteral(" protocol=") + protocol +
           QStringLiteral(" dropped"));
    }
  } catch (const std::exception& e) {
    _log(QStringLiteral("mqtt.router: payload decode failed on ") + topic + QStringLiteral(": ") + _what(e));
  } catch (...) {
    _log(QStringLiteral("mqtt.router: payload decode failed on ") + topic + QStringLiteral(": unknown error"));
  }
}
