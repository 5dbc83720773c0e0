// A stand-in for the desktop's file manager in checks under a real X
// server, the other way round from the drop target: a window whose files
// (argv[1], more after it) are dragged out by a press and a move, offering
// them as a file manager does, a text/uri-list with a copy action.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource final : public QLabel {
public:
    explicit DragSource(QStringList files) : fFiles(std::move(files)) {
        setAlignment(Qt::AlignCenter);
        setText(QStringLiteral("Drag from here\n%1").arg(fFiles.join(QLatin1Char('\n'))));
        setWindowTitle(QStringLiteral("drag source"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { fPressed = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        if ((event->position().toPoint() - fPressed).manhattanLength() < QApplication::startDragDistance()) return;
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& file : fFiles) urls << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("drag ended: %s\n", done == Qt::CopyAction ? "copied" : "refused");
        std::fflush(stdout);
    }

private:
    QStringList fFiles;
    QPoint fPressed;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList files;
    for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    DragSource source(files);
    source.resize(360, 200);
    source.move(900, 500);
    source.show();
    return app.exec();
}
