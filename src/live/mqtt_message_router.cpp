/*
 * Takes a broker message from topic to store. The topic must parse as a patient stream and name
 * the signed-in doctor; then the payload is tried with the reusable plain reader and, if that one
 * declines, parsed as general JSON. Both paths meet in one delivery step that matches stream and
 * protocol, decodes the data and only then calls the store. Events take the general path alone.
 */
#include "live/mqtt_message_router.h"

#include <exception>
#include <optional>

#include "core/utils/bounded_json.h"
#include "core/utils/json_reader.h"
#include "live/models/mqtt_envelope.h"
#include "live/models/telemetry_wire.h"
#include "live/models/telemetry_topics.h"
#include "live/mqtt_log.h"
#include "live/patient_telemetry_store.h"

namespace {
void _log(const QString& line) { qCDebug(lcMqtt).noquote() << line; }

QString _what(const std::exception& e) { return QString::fromUtf8(e.what()); }

void _logDecodeFailure(const QString& topic, const QString& why) {
  _log(QStringLiteral("mqtt.router: payload decode failed on ") + topic + QStringLiteral(": ") + why);
}

// A payload from either reader, each checking what it must first. The plain
// one shares the texts that read as in the patient's last payload of the kind.
template <class Payload>
Payload _payloadOf(const TelemetryWire::JsonFields& data, const std::optional<Payload>&) {
  // The general reader has no use for the previous payload; the parameter is there so that
  // _deliver can call both overloads alike.
  return Payload::fromJson(data.object());
}
template <class Payload>
Payload _payloadOf(const FlatFields& data, const std::optional<Payload>& was) {
  return was ? Payload::fromFlat(data, *was) : Payload::fromFlat(data);
}
}  // namespace

MqttMessageRouter::MqttMessageRouter(PatientTelemetryStore& store, std::function<QString()> ownDoctorId,
                                     QObject* parent)
    : QObject(parent),
      _store(store),
      _ownDoctorId(std::move(ownDoctorId)) {}

// Stream and protocol must agree: "eegImpedance" on the presence stream matches no branch and
// gives false, with nothing stored. In each branch the data is decoded before the upsert, so an
// exception from decoding leaves the patient's state as it was.
template <class Fields>
bool MqttMessageRouter::_deliver(const QString& patientId, TelemetryTopics::Stream stream, QAnyStringView protocol,
                                 const Fields& data) {
  using TelemetryTopics::Stream;
  // Stands in for a patient the store does not hold yet. Looking up with find rather than stateOf
  // means that a first message that fails to decode creates no entry.
  static const PatientLiveState kNothingYet;
  const PatientLiveState* last = _store.find(patientId);
  const PatientLiveState& was = last != nullptr ? *last : kNothingYet;
  if (stream == Stream::presence && protocol == u"userOnline") {
    _store.upsertPresence(patientId, _payloadOf(data, was.presence));
  } else if (stream == Stream::headband && protocol == u"headbandStatus") {
    _store.upsertHeadband(patientId, _payloadOf(data, was.headband));
  } else if (stream == Stream::session && protocol == u"patientSession") {
    SessionTelemetryPayload payload = _payloadOf(data, was.session);
    const bool foregrounded = data.boolOr("isForegrounded", true);
    // upsertSession overwrites the stored surface with whatever it is given, so the previous one
    // is handed in here as the fallback.
    std::optional<QString> surface = data.optionalString("activeSurface", was.activeSurface);
    _store.upsertSession(patientId, std::move(payload), std::move(surface), foregrounded);
  } else if (stream == Stream::eeg && protocol == u"eegImpedance") {
    _store.upsertEeg(patientId, _payloadOf(data, was.eeg));
  } else {
    return false;
  }
  return true;
}

bool MqttMessageRouter::_routePlain(const QString& topic, const QString& patientId, TelemetryTopics::Stream stream,
                                    const QByteArray& payload) {
  // The streams a headband sends every second; completions and errors are rare and read the general way.
  if (stream == TelemetryTopics::Stream::event || !_plain.read(payload)) return false;
  try {
    const FlatFields envelope(_plain, _plain.root());
    // The general reader checks the envelope in this order, and words what is wrong.
    const QLatin1StringView protocol = envelope.requiredText("protocol");
    // Called for its check alone; the command id itself is not used.
    envelope.requiredText("commandID");
    const FlatFields data = envelope.objectAt("data");
    return _deliver(patientId, stream, protocol, data);
  } catch (const FlatFields::Unsure&) {
    // The plain reader cannot vouch for this payload. Nothing has been stored by now, so the
    // general reader can start over on the same bytes.
    return false;
  } catch (const std::exception& e) {
    _logDecodeFailure(topic, _what(e));
  } catch (...) {
    _logDecodeFailure(topic, QStringLiteral("unknown error"));
  }
  // A failed decode also counts as dealt with: false would make route parse the payload again.
  return true;
}

void MqttMessageRouter::route(const QString& topic, const QByteArray& payload) {
  using TelemetryTopics::Stream;
  const std::optional<TelemetryTopics::PatientStreamTopic> match = TelemetryTopics::parsePatientStream(topic);
  if (!match) return;

  // Without a callback the id stays empty, and the test below then drops every message.
  const QString own = _ownDoctorId ? _ownDoctorId() : QString();
  if (own.isEmpty() || own != match->doctorId) {
    _log(QStringLiteral("mqtt.router: dropped message on ") + topic + QStringLiteral(" (not own doctor)"));
    return;
  }

  const QString patientId = match->patientId.toString();
  const Stream stream = match->stream;
  if (_routePlain(topic, patientId, stream, payload)) return;

  // Declared outside the try because protocol and data are still read from it after the parse.
  std::optional<MqttEnvelope> envelope;
  try {
    // Checked on the raw bytes, before the parser builds a tree from them.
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

  const QString& protocol = envelope->protocol();
  const json& data = envelope->data();
  // Everything is decoded before the store is touched, so a failure leaves it as it was.
  try {
    // False here means an event, or a stream and protocol that do not belong together; the
    // branches below sort out which.
    if (_deliver(patientId, stream, protocol, TelemetryWire::JsonFields(data))) {
      // Delivered.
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
    _logDecodeFailure(topic, _what(e));
  } catch (...) {
    _logDecodeFailure(topic, QStringLiteral("unknown error"));
  }
}
