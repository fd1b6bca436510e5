// The tracker a live channel is announced to, named by a URL of the form
// "http://HOST:PORT" (a four-letter scheme and no path).
#pragma once

#include "PeerAddress.h"

#include <string>

// The tracker address of such a URL; "0.0.0.0" and port 0 for any other URL. A URL
// without ':' after the scheme gives its whole text after "://" as the host, port 0.
PeerAddress fn_cTrackerAddressOf(const std::string& url);
