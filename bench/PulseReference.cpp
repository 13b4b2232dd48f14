// pulse_reference: the main screen's idle pulse done by hand, as the fair reference of
// program_bench's idle case: a window of the main window's size whose one small widget paints the
// status dot and, 60 times a second, the ring that grows out of it and fades (10 px dot, the ring
// from 0.9 to 2 times its side, opacity 0.8 to 0.4 in the first fifth of each second, then to 0).
// It runs until it is ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kDotSide = 10;

class Pulse : public QWidget {
public:
    explicit Pulse(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFixedSize(static_cast<int>(kDotSide * 2), static_cast<int>(kDotSide * 2));
        clock_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        QLinearGradient gradient(centre.x(), height(), centre.x(), 0);
        gradient.setColorAt(0, QColor(252, 1, 1));
        gradient.setColorAt(1, QColor(255, 57, 57));
        painter.setBrush(gradient);
        painter.drawEllipse(centre, kDotSide / 2, kDotSide / 2);
        const double t = std::fmod(clock_.elapsed() / 1000.0, 1.0);
        const double opacity = t < 0.2 ? 0.8 - 2 * t : 0.4 * (1 - t) / 0.8;
        QColor ring(252, 1, 1);
        ring.setAlphaF(std::clamp(opacity, 0.0, 1.0));
        painter.setBrush(ring);
        const double radius = kDotSide / 2 * (0.9 + 1.1 * t);
        painter.drawEllipse(centre, radius, radius);
    }

private:
    QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(370, 575);
    auto* pulse = new Pulse(&window);
    pulse->move(40, 300);
    QTimer frames;
    frames.setInterval(16);
    QObject::connect(&frames, &QTimer::timeout, pulse, [pulse] { pulse->update(); });
    frames.start();
    window.show();
    return application.exec();
}
