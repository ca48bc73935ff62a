// The yardstick of the start-up benchmark: the least a Qt widget window costs. One top-level
// widget of the program's window size, painting a line of text amid its background.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Surface : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 250, 250));
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(rect(), Qt::AlignCenter, "A bare window");
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Surface surface;
    surface.setAttribute(Qt::WA_OpaquePaintEvent);
    surface.setWindowTitle("Bare window");
    surface.resize(1100, 760);
    surface.show();
    return application.exec();
}
