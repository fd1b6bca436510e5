// The home page ("/?client=larkspur") the client's browser page shows: the programs
// by category with their links, which the client opens as program links.
#pragma once

#include "CServerStore.h"

#include <string>
#include <vector>

std::string fn_sHomePage(const std::vector<CatalogEntry>& catalog, const std::string& host);
