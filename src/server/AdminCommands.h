// The administrator's commands on the server's database: list, records, categorize,
// ad.
// They work beside a running server on the same database.
#pragma once

#include "ServerCommands.h"

ServerExit fn_eRunList(const ServerOptions& options);
ServerExit fn_eRunRecords(const ServerOptions& options);
ServerExit fn_eRunCategorize(const ServerOptions& options);
ServerExit fn_eRunAd(const ServerOptions& options);
