// The text APR gives for a status code, for diagnostic lines.
#pragma once

#include <apr_errno.h>
#include <string>

[[nodiscard]] std::string fn_sAprErrorText(apr_status_t status);
