// Texts from clients and administrators made fit for the database and for pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Valid UTF-8 without control characters: each byte that starts no valid character
// becomes '?', each control character a blank; cut to at most maxBytes without
// splitting a character. Databases refuse invalid UTF-8 and zero bytes, pages break
// on them.
std::string fn_sCleanText(std::string_view text, size_t maxBytes);

// The text with &, <, >, " and ' written as HTML entities.
std::string fn_sHtmlEscape(std::string_view text);

// A program name as a program list page carries it, in link texts and in the
// "?name=" tail of links: the characters that end a link, a cell or a live link's
// id ('<', '>', '"', '/', '\\') become '_'.
std::string fn_sPageName(std::string_view name);

// Whether an administrator's category name can stand in a page header cell: clean
// UTF-8, 1 to CATEGORY_NAME_MAX bytes, none of '<', '>', '"', '&'.
[[nodiscard]] bool fn_bIsCategoryName(std::string_view name);
