# Settings of the build. Each is a cache variable compiled into one generated
# header. Only a build made with OVRA_ENVIRONMENT_OVERRIDES (the tests and the
# local stack) lets an environment variable of the same name replace it at run
# time. Secrets default to empty and must never be committed with a value.

set(OVRA_API_BASE_URL "" CACHE STRING "Backend API host, for example https://api.example.org")
set(OVRA_UPDATE_MANIFEST_URL "" CACHE STRING "HTTPS address of the update manifest (version.json)")
set(OVRA_REACHABILITY_HOST "" CACHE STRING "Host whose address lookup stands for internet reachability")
set(OVRA_ANALYTICS_PROJECT_ID "" CACHE STRING "Usage-analytics project id (secret)")
set(OVRA_ANALYTICS_URL "" CACHE STRING "Address that usage-analytics events are posted to")
set(OVRA_CRASH_REPORT_URL "" CACHE STRING "Address that crash reports are sent to")
set(OVRA_CRASH_REPORT_KEY "" CACHE STRING "Crash-report project key (secret)")
set(OVRA_FALLBACK_MQTT_HOST "" CACHE STRING "Broker host of the built-in fallback configuration")
set(OVRA_FALLBACK_MQTT_USERNAME "" CACHE STRING "Broker user name of the built-in fallback configuration (secret)")
set(OVRA_FALLBACK_MQTT_PASSWORD "" CACHE STRING "Broker password of the built-in fallback configuration (secret)")
set(OVRA_FALLBACK_APP_URL "" CACHE STRING "Installer address of the built-in fallback configuration")
set(OVRA_TERMS_URL "" CACHE STRING "Address of the terms page")
set(OVRA_PRIVACY_URL "" CACHE STRING "Address of the privacy-policy page")
set(OVRA_CONTACT_DOC_URL "" CACHE STRING "Address of the document the contact-support screens link to")
set(OVRA_DOWNLOADS_URL "" CACHE STRING "Address of the page with the latest app downloads")
set(OVRA_TECHNICAL_TRAINING_URL "" CACHE STRING "Booking page of the technical training the help button offers")
set(OVRA_CLINICAL_TRAINING_URL "" CACHE STRING "Booking page of the clinical training the help button offers")
set(OVRA_CLINICAL_DOCS_URL "" CACHE STRING "Host the home page's clinical documents are read from")
option(OVRA_STUDY_MODE "Build for a study backend" OFF)
# Off, nothing in the environment can move where the sign-in token goes or which
# installer the update manifest names: a clinic build leaves it off.
option(OVRA_ENVIRONMENT_OVERRIDES
       "Let OVRA_* environment variables replace the settings above (tests and the local stack only)" OFF)

if(OVRA_STUDY_MODE)
  set(OVRA_STUDY_MODE_VALUE true)
else()
  set(OVRA_STUDY_MODE_VALUE false)
endif()

if(OVRA_ENVIRONMENT_OVERRIDES)
  set(OVRA_ENVIRONMENT_OVERRIDES_VALUE true)
else()
  set(OVRA_ENVIRONMENT_OVERRIDES_VALUE false)
endif()

set(OVRA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/build_settings_values.h.in"
               "${OVRA_GENERATED_DIR}/build_settings_values.h" @ONLY)
