/*
 * Builds a RealMedia test clip by running the fixture script with a 180-second limit, and turns a
 * missing ffmpeg or a nonzero exit into a test failure that shows the tool's output.
 */
#include "RmFixture.h"

#include "TestCommand.h"

#include <gtest/gtest.h>

bool fn_bMakeRmFixture(const std::string& path, int seconds) {
    if (!fn_bProgramInstalled("ffmpeg")) {
        ADD_FAILURE() << "ffmpeg is not installed; run bash scripts/deps";
        return false;
    }
    TestCommandResult made = fn_cRunCommand(
        {LARKSPUR_MAKE_RM_FIXTURE, path, std::to_string(seconds), LARKSPUR_RMINDEX}, 180);
    if (made.nStatus != 0) {
        ADD_FAILURE() << "make-rm-fixture failed with status " << made.nStatus << ":\n"
                      << made.sOutput;
        return false;
    }
    return true;
}
