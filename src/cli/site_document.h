// The site document of kelvaro-cli: the settings of a dongle and its four meter slots as
// JSON, versioned ("format": "kelvaro-site", "version": 1).
#pragma once

#include <string>

#include "session/site_fields.h"

constexpr int SITE_DOCUMENT_VERSION = 1;

// The document of the values read (every field of the dongle and the four slots).
std::string site_document_text(const SiteValues& values);

// True when a key of `values` is in clear (not masked as "****..." or "crc16:0x....").
bool holds_key_in_clear(const SiteValues& values);

// Reads a document's text into field values (any subset of the fields; in normal form).
// False with `error` (one line) when it is not JSON, not a site document, of a newer
// version, or holds an unknown field or a bad value.
bool parse_site_document(const std::string& text, SiteValues& values, std::string& error);
