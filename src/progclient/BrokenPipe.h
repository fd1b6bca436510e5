// The socket layer writes to sockets without MSG_NOSIGNAL: a peer that resets the
// connection during a send would end the process with SIGPIPE. The program client's
// pools ignore that signal; the failed send then ends only the connection.
#pragma once

void fn_vIgnoreBrokenPipes();
