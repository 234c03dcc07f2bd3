// The site report as JSON, for the utility's systems: the same content as the HTML page.
#pragma once

#include <string>

#include "codec/site_report.h"

std::string site_report_json(const JobReport& report);
