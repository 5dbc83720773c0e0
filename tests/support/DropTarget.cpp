// A stand-in for the desktop's file manager in checks under a real X
// server: a window that takes file drops from other programs the way a file
// manager does (it reads the drop's text/uri-list and copies each local
// file into its folder, argv[1]) and prints each copied name.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

namespace {

class DropTarget final : public QLabel {
public:
    explicit DropTarget(QString folder) : fFolder(std::move(folder)) {
        setAcceptDrops(true);
        setAlignment(Qt::AlignCenter);
        setText(QStringLiteral("Drop files here\n%1").arg(fFolder));
        setWindowTitle(QStringLiteral("drop target"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        QStringList copied;
        for (const QUrl& url : event->mimeData()->urls()) {
            if (!url.isLocalFile()) continue;
            const QString name = QFileInfo(url.toLocalFile()).fileName();
            if (QFile::copy(url.toLocalFile(), QDir(fFolder).filePath(name))) copied << name;
        }
        std::printf("dropped: %s\n", copied.join(QStringLiteral(", ")).toLocal8Bit().constData());
        std::fflush(stdout);
        setText(QStringLiteral("Copied: %1").arg(copied.join(QStringLiteral(", "))));
        event->acceptProposedAction();
    }

private:
    QString fFolder;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DropTarget target(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    target.resize(360, 240);
    target.move(argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 900, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 500);
    target.show();
    return app.exec();
}
