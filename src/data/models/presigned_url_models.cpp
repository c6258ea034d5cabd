/*
 * Writes the request for a file's download address and reads the answer, passing its "data" object
 * to a reader of its own.
 */
#include "data/models/presigned_url_models.h"

#include "core/utils/json_text_form.h"

ordered_json PresignUrlRequest::toJson() const {
  ordered_json out;
  out["url"] = url.toStdString();
  return out;
}

PresignedUrlData PresignedUrlData::fromJson(const json& object) {
  JsonRead::requireObject(object, "download address");
  PresignedUrlData d;
  d.url = JsonTextForm::textOr(object, "url");
  return d;
}

PresignedUrlResponse PresignedUrlResponse::fromJson(const json& object) {
  JsonRead::requireObject(object, "download address answer");
  PresignedUrlResponse r;
  const auto data = object.find("data");
  // A missing, null or non-object "data" leaves the result empty without an error. A set result
  // shows that an object arrived, not that its url holds text.
  if (data != object.end() && data->is_object()) r.data = PresignedUrlData::fromJson(*data);
  return r;
}
