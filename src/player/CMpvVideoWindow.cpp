/*
 * Creates the library's OpenGL render context in initializeGL, draws each library frame into the
 * window's default framebuffer in paintGL, and schedules a repaint whenever the library reports a
 * new frame. It emits ready even when the render context cannot be made; in that case paintGL
 * draws nothing.
 */
#include "CMpvVideoWindow.h"

#include "Diagnostics.h"

#include <QOpenGLContext>
#include <mpv/render_gl.h>

namespace {

// GL functions are looked up in whichever context is current when the library asks; when none is
// current, null is returned.
void* fn_pGlProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

CMpvVideoWindow::CMpvVideoWindow(mpv_handle* mpv) : m_pMpv(mpv) {}

CMpvVideoWindow::~CMpvVideoWindow() {
    if (!m_pRender)
        return;
    // The update callback is cleared and the context freed while this window's GL context is
    // current, so no repaint is posted for a window being destroyed.
    makeCurrent();
    mpv_render_context_set_update_callback(m_pRender, nullptr, nullptr);
    mpv_render_context_free(m_pRender);
    m_pRender = nullptr;
    doneCurrent();
}

void CMpvVideoWindow::initializeGL() {
    mpv_opengl_init_params glInit{fn_pGlProcAddress, nullptr};
    const char* api = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(api)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    int status = mpv_render_context_create(&m_pRender, m_pMpv, params);
    if (status < 0) {
        m_pRender = nullptr;
        fn_vPrintDiag(DIAG_FRONT_END, "player: no video output: %s\n", mpv_error_string(status));
    } else {
        mpv_render_context_set_update_callback(m_pRender, fn_vOnRenderUpdate, this);
    }
    emit ready();
}

void CMpvVideoWindow::paintGL() {
    if (!m_pRender)
        return;
    // The framebuffer size is in device pixels: an 800×450 window at ratio 2.0 renders at
    // 1600×900.
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()),
                       static_cast<int>(width() * ratio), static_cast<int>(height() * ratio), 0};
    // The image is flipped vertically, as the render API requires when drawing into a window's
    // default framebuffer.
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_pRender, params);
}

void CMpvVideoWindow::fn_vOnRenderUpdate(void* context) {
    // Called on a library thread: only post the repaint to the UI thread.
    QMetaObject::invokeMethod(static_cast<CMpvVideoWindow*>(context), "update",
                              Qt::QueuedConnection);
}
