// What the record of a job says about where and when it ran: the computer, its user, the
// local time; and the folders the record is kept in.
#pragma once

#include <string>

std::string computer_name();
std::string computer_user_name();
// The local time now, ISO 8601 with the offset from UTC: "2026-12-14T23:10:05+01:00".
std::string local_time_text();
// The local date now: "2026-12-14".
std::string local_date_text();
// The journal of a job that starts now: "job-20261214-231005-4711.journal" (the process's id
// keeps two programs started in the same second apart).
std::string new_journal_name();
// Makes `folder` and the folders above it; false with `error` (naming the folder) when that fails.
bool make_folders(const std::string& folder, std::string& error);
