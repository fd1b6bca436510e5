// How a player frame outputs video and audio. The desktop client renders video
// into an OpenGL widget; tests on the offscreen platform, where OpenGL widgets
// cannot run, put a plain widget in its place and discard the output.
#pragma once

enum class EPlayerVideoOutput {
    OpenGlWidget,
    Discard,
};

enum class EPlayerAudioOutput {
    System,
    Discard,
};

struct PlayerFrameOptions {
    EPlayerVideoOutput eVideo = EPlayerVideoOutput::OpenGlWidget;
    EPlayerAudioOutput eAudio = EPlayerAudioOutput::System;
};
