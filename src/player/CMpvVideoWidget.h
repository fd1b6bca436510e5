// The video area of the desktop frame: the media library renders each frame into
// this OpenGL widget through its render API. Until the widget's OpenGL context
// exists the library has nowhere to show video, so the frame waits for `ready`
// before it opens a file.
#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

class CMpvVideoWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    CMpvVideoWidget(mpv_handle* mpv, QWidget* parent);
    // Frees the render context with the OpenGL context current; the media library
    // handle must outlive this widget.
    ~CMpvVideoWidget() override;

signals:
    void ready();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void fn_vFreeRenderContext();
    void fn_vOnContextGone();
    static void fn_vOnRenderUpdate(void* context);

    mpv_handle* m_pMpv; // not owned
    mpv_render_context* m_pRender = nullptr;
};
