#include "widgets/WidgetOverlay.h"

RuntimeWidgetOverlay::RuntimeWidgetOverlay()
    : m_host(layers::Layer::create())
{
    m_host->setMasksToBounds(true);
    m_host->setHidden(true);
}

RuntimeWidgetOverlay::~RuntimeWidgetOverlay()
{
    // The rig's layers hang in the host; release the rig before the host leaves its tree.
    cat.reset();
    m_host->removeFromSuperlayer();
}
