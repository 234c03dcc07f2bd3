/*
 * For each meter slot of the wanted values, looks up the slot's meter in the key list by
 * manufacturer and id. If the slot has no key or only a masked one, the listed key is filled in. A
 * key that was given and differs from the list is kept, and a note is added.
 */
#include "session/listed_keys.h"

#include <cstdlib>

#include "codec/key_text.h"

std::vector<std::string> take_listed_keys(SiteValues& wanted, const KeyList& keys) {
  std::vector<std::string> notes;
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    const std::string prefix = meter_prefix(slot);
    const auto id = wanted.find(prefix + "id");
    if (id == wanted.end()) continue;
    const auto manufacturer = wanted.find(prefix + "manufacturer");
    // Normal forms: id eight hex digits, manufacturer "0x2c2d".
    const uint16_t maker =
        manufacturer == wanted.end() ? 0 : static_cast<uint16_t>(std::strtoul(manufacturer->second.c_str() + 2, nullptr, 16));
    // The id is parsed as hex, so "12345678" becomes 0x12345678.
    const uint32_t number = static_cast<uint32_t>(std::strtoul(id->second.c_str(), nullptr, 16));
    const KeyListEntry* entry = keys.find(maker, number);
    if (!entry) continue;
    const std::string listed = key_hex_text(entry->key.data());
    const auto key = wanted.find(prefix + "key");
    if (key == wanted.end() || key_value_is_masked(key->second)) {
      wanted[prefix + "key"] = listed;  // a masked key (as read) says "leave it": no key given
    } else if (key->second != listed) {
      // Dropping the prefix's final character gives the slot's name, so "meterN." becomes
      // "meterN".
      notes.push_back(prefix.substr(0, prefix.size() - 1) + " (meter " + id->second + "): its key differs from line " +
                      std::to_string(entry->line) + " of the key list; the key given is written");
    }
  }
  return notes;
}
