// Keys that come with the meters, put into the slots of a site: a slot that names a meter
// but gives no key takes the key list's; a key given wins, and a difference is reported.
#pragma once

#include <string>
#include <vector>

#include "codec/key_list.h"
#include "session/site_fields.h"

// Fills "meterN.key" of every slot of `wanted` whose "meterN.id" (and "meterN.manufacturer"
// when given) finds an entry of the list and that has no key or a masked one. Returns one note per slot whose
// own key differs from the list's ("meter2 (meter 12345678): ..."), never naming a key.
std::vector<std::string> take_listed_keys(SiteValues& wanted, const KeyList& keys);
