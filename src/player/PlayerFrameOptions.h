// How a player frame outputs video and audio. The desktop client renders video
// into a native OpenGL window; tests on the offscreen platform, where OpenGL
// cannot run, put a plain widget in its place and discard the output.
#pragma once

enum class EPlayerVideoOutput {
    OpenGlWindow,
    Discard,
};

enum class EPlayerAudioOutput {
    System,
    Discard,
};

struct PlayerFrameOptions {
    EPlayerVideoOutput eVideo = EPlayerVideoOutput::OpenGlWindow;
    EPlayerAudioOutput eAudio = EPlayerAudioOutput::System;
};
