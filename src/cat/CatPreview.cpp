#include "cat/CatPreview.h"

#include "cat/CatRig.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

double screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

} // namespace

CatHostView::CatHostView(double height, QWidget* parent)
    : LayerHost(parent)
    , m_height(std::isfinite(height) && height > 0 ? height : 0)
{
    setMaximumFramesPerSecond(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_height > 0) {
        m_rig = std::make_unique<CatRig>(m_height, screenScale());
        rootLayer()->addSublayer(m_rig->root());
    }
    setFixedSize(sizeHint());
    // A widget not yet shown gets its resize event only when shown; the rig is placed now.
    if (m_rig)
        m_rig->root()->setPosition({ this->width() / 2.0, this->height() / 2.0 });
}

CatHostView::~CatHostView() = default;

QSize CatHostView::sizeHint() const
{
    return QSize(int(std::ceil(1.4 * m_height)), int(std::ceil(m_height)));
}

void CatHostView::resizeEvent(QResizeEvent* event)
{
    LayerHost::resizeEvent(event);
    // The rig's root sits at the middle of the view.
    if (m_rig)
        m_rig->root()->setPosition({ width() / 2.0, height() / 2.0 });
}

CatPreview::CatPreview(CatState state, double height, QWidget* parent)
    : CatHostView(height, parent)
    , m_state(state)
{
    if (rig())
        rig()->set(state, false);
}

void CatPreview::setState(CatState state)
{
    m_state = state;
    if (rig())
        rig()->set(state, false);
}
