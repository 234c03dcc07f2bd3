// --keys FILE of kelvaro-cli: the key list that came with the meters, read from a file only
// its owner may read (as --key-file), and put into the meter slots of a site or a plan.
#pragma once

#include <string>
#include <vector>

#include "codec/key_list.h"
#include "session/dongle_batch.h"

// False with `error` naming the file and every bad line (never a key).
bool read_key_list_file(const std::string& path, KeyList& keys, std::string& error);

// --keys on apply and batch: reads the list and puts its keys into the slots of the site
// document (apply) or of every plan row (batch) that name a meter without a key, printing a
// note on standard error for each key given that differs from the list's. False with `error`
// when the list cannot be used.
bool use_key_list(const std::string& path, bool batch, SiteValues& site, std::vector<PlanRow>& rows,
                  std::string& error);
