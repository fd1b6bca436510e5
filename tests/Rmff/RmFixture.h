// Real RealMedia files for tests: encoded by ffmpeg and indexed by larkspur-rmindex
// (tools/rmindex/make-rm-fixture). A missing ffmpeg fails the calling test.
#pragma once

#include <string>

// Writes the clip to path; false (with a test failure naming the cause) on error.
bool fn_bMakeRmFixture(const std::string& path, int seconds);
