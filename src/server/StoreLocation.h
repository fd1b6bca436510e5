// Where the server's database lives, from the --db setting: "postgresql://..." (or
// "postgres://...") a PostgreSQL server, "sqlite:PATH" an SQLite file, and nothing
// at all the SQLite file "larkspur-server.sqlite" in the data folder.
#pragma once

#include "CServerStore.h"

#include <memory>
#include <string>

inline constexpr const char* DEFAULT_DATABASE_FILE = "larkspur-server.sqlite";

// Whether the setting names a database in one of these forms.
[[nodiscard]] bool fn_bIsDatabaseUrl(const std::string& url);

// A store on a new connection, its schema brought up to date; null, with a status
// line, when the database cannot be opened.
[[nodiscard]] std::unique_ptr<CServerStore> fn_pOpenServerStore(const std::string& url,
                                                                const std::string& home);
