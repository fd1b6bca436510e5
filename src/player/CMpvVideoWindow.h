// The video area of the desktop frame: a native OpenGL window that the media
// library renders each frame into through its render API. It is embedded in the
// frame with a window container, so only this window draws through OpenGL and the
// rest of the panel repaints with the ordinary raster painter (a repaint of the
// panel does not recompose the video). Until the window's OpenGL context exists
// the library has nowhere to show video, so the frame waits for `ready` before it
// opens a file.
#pragma once

#include <QOpenGLWindow>

struct mpv_handle;
struct mpv_render_context;

class CMpvVideoWindow : public QOpenGLWindow {
    Q_OBJECT
public:
    // `mpv` must outlive this window.
    explicit CMpvVideoWindow(mpv_handle* mpv);
    // Frees the render context with the OpenGL context current.
    ~CMpvVideoWindow() override;

signals:
    void ready();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void fn_vOnRenderUpdate(void* context);

    mpv_handle* m_pMpv; // not owned
    mpv_render_context* m_pRender = nullptr;
};
