#include "cli/site_document.h"

#include <nlohmann/json.hpp>
#include <set>

using json = nlohmann::ordered_json;

namespace {

const char* const FORMAT_NAME = "kelvaro-site";

bool numeric_field(FieldKind kind) { return kind == FieldKind::Byte || kind == FieldKind::Word; }

json section(const std::vector<FieldSpec>& fields, const std::string& prefix, const SiteValues& values) {
  json out = json::object();
  for (const FieldSpec& f : fields) {
    auto it = values.find(prefix + f.name);
    if (it == values.end()) continue;
    if (numeric_field(f.kind)) {
      out[f.name] = std::stoul(it->second);
    } else {
      out[f.name] = it->second;
    }
  }
  return out;
}

bool read_section(const json& object, const std::string& prefix, const std::set<std::string>& skip, SiteValues& values,
                  std::string& error) {
  if (!object.is_object()) {
    error = prefix.substr(0, prefix.size() - 1) + " must be an object";
    return false;
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (skip.count(it.key())) continue;
    const std::string name = prefix + it.key();
    const FieldSpec* spec = find_field(name);
    if (!spec) {
      error = "unknown field " + name;
      return false;
    }
    if (it->is_null()) continue;  // not given: left as it is
    std::string text;
    if (it->is_string()) {
      text = it->get<std::string>();
    } else if (it->is_number_unsigned() && numeric_field(spec->kind)) {
      text = std::to_string(it->get<unsigned long>());
    } else {
      error = name + " must be " + (numeric_field(spec->kind) ? "a number" : "a text");
      return false;
    }
    std::string normal, why;
    if (!normalize_field_value(*spec, text, normal, why)) {
      error = name + " \"" + text + "\" " + why;
      return false;
    }
    values[name] = normal;
  }
  return true;
}

}  // namespace

std::string site_document_text(const SiteValues& values) {
  json doc;
  doc["format"] = FORMAT_NAME;
  doc["version"] = SITE_DOCUMENT_VERSION;
  doc["dongle"] = section(DONGLE_FIELDS, "dongle.", values);
  json meters = json::array();
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    json m = section(METER_FIELDS, meter_prefix(slot), values);
    if (m.empty()) continue;
    json entry = {{"slot", slot + 1}};
    entry.update(m);
    meters.push_back(entry);
  }
  doc["meters"] = meters;
  return doc.dump(2) + "\n";
}

bool parse_site_document(const std::string& text, SiteValues& values, std::string& error) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    error = "is not a JSON document";
    return false;
  }
  if (!doc.is_object() || doc.value("format", "") != FORMAT_NAME) {
    error = std::string("is JSON but not a site document (\"format\": \"") + FORMAT_NAME + "\" missing)";
    return false;
  }
  if (!doc.contains("version") || !doc["version"].is_number_unsigned()) {
    error = "has no version number";
    return false;
  }
  if (doc["version"].get<unsigned>() > SITE_DOCUMENT_VERSION) {
    error = "is of version " + std::to_string(doc["version"].get<unsigned>()) +
            ", newer than this kelvaro-cli reads (" + std::to_string(SITE_DOCUMENT_VERSION) + ")";
    return false;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() != "format" && it.key() != "version" && it.key() != "dongle" && it.key() != "meters") {
      error = "has an unknown entry \"" + it.key() + "\"";
      return false;
    }
  }
  if (doc.contains("dongle") && !read_section(doc["dongle"], "dongle.", {}, values, error)) return false;
  if (!doc.contains("meters")) return true;
  if (!doc["meters"].is_array()) {
    error = "meters must be a list";
    return false;
  }
  std::set<int> seen;
  for (const json& m : doc["meters"]) {
    if (!m.is_object() || !m.contains("slot") || !m["slot"].is_number_unsigned() || m["slot"].get<unsigned>() < 1 ||
        m["slot"].get<unsigned>() > METER_SLOTS) {
      error = "each entry of meters needs a slot from 1 to 4";
      return false;
    }
    const int slot = m["slot"].get<int>() - 1;
    if (!seen.insert(slot).second) {
      error = "meter slot " + std::to_string(slot + 1) + " is given twice";
      return false;
    }
    if (!read_section(m, meter_prefix(slot), {"slot"}, values, error)) return false;
  }
  return true;
}
