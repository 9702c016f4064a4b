// A small program that takes drops, for tests that drag something out of tarnlight into another
// program's window. Usage: drop_target X Y WIDTH HEIGHT. It shows a plain window there and prints
// "ready" once the window is drawn on screen, "over" for each drag position over it that it accepts;
// on a drop it prints the action taken, the offered formats and the URLs, one line each, and quits.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DropTarget final : public QWidget {
protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!event->mimeData()->hasUrls())
            return;
        event->acceptProposedAction();
        std::printf("over\n");
        std::fflush(stdout);
    }
    void dropEvent(QDropEvent* event) override
    {
        event->acceptProposedAction();
        const char* action = event->dropAction() == Qt::CopyAction ? "copy"
            : event->dropAction() == Qt::MoveAction                 ? "move"
            : event->dropAction() == Qt::LinkAction                 ? "link"
                                                                    : "other";
        std::printf("action %s\nformats %s\n", action, qPrintable(event->mimeData()->formats().join(' ')));
        for (const QUrl& url : event->mimeData()->urls())
            std::printf("url %s\n", url.toEncoded().constData());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    // The first paint follows the server's expose: the window is mapped there.
    void paintEvent(QPaintEvent*) override
    {
        if (m_ready)
            return;
        m_ready = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    bool m_ready = false;
};

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: drop_target X Y WIDTH HEIGHT\n");
        return 2;
    }
    DropTarget target;
    target.setAcceptDrops(true);
    target.setWindowTitle(QStringLiteral("drop target"));
    target.setGeometry(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    target.show();
    return app.exec();
}
