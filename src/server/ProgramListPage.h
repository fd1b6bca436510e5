// The program list page ("/program_list_4_client.php") in the shape the program
// client parses: a table headed "<th>VOD</th>" with one "<th>" row per category and
// one lkvod:// link per program, a table headed "<th>LIVE</th>" with the live groups
// and their lklive:// links, then the YOUR_IP and YOUR_MASK rows. Everything up to
// the address rows depends only on the catalogue and the host the links name, so it
// is built once per catalogue and host; the address rows per request.
#pragma once

#include "CServerStore.h"

#include <functional>
#include <string>
#include <vector>

// "lkvod://HOST/torrents/<id>.torrent?name=NAME": the torrent's HTTP address without
// "http://", then the name for a client that gets the link handed over.
std::string fn_sVodLink(const std::string& host, const CatalogEntry& program);
// "lklive://<id>/?name=NAME".
std::string fn_sLiveLink(const CatalogEntry& program);

// Walks the programs of one kind in catalogue order, calling `onCategory` before
// the first program of each category (both pages group programs so) and then
// `onProgram` with the program and its link.
void fn_vVisitCatalog(
    const std::vector<CatalogEntry>& catalog, int32_t kind, const std::string& host,
    const std::function<void(const std::string& category)>& onCategory,
    const std::function<void(const CatalogEntry& program, const std::string& link)>& onProgram);

// The page up to the address rows; `host` is the portal as the client reached it.
std::string fn_sProgramListBody(const std::vector<CatalogEntry>& catalog, const std::string& host);
// The address rows and the end of the page.
std::string fn_sProgramListTail(const std::string& yourIp, const std::string& yourMask);
