#include "widgets/WidgetOverlay.h"

#include <QWidget>

RuntimeWidgetOverlay::RuntimeWidgetOverlay(QWidget* host)
    : m_host(host)
{
}

RuntimeWidgetOverlay::~RuntimeWidgetOverlay()
{
    // The rig's layers hang in the host; release the rig before the view it draws into.
    cat.reset();
    delete camera.data();
    delete m_host.data();
}
