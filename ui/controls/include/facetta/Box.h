#pragma once

#include <QColor>
#include <QFrame>

namespace facetta {

// A plain box: a rounded rectangle filled and bordered in colours of its own, behind its children.
class Box : public QFrame {
public:
    explicit Box(QWidget* parent = nullptr);

    QColor fillColor() const { return fillColor_; }
    QColor borderColor() const { return borderColor_; }
    void setFillColor(const QColor& color);
    void setBorderColor(const QColor& color);
    void setBorderWidth(qreal width);
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fillColor_ = Qt::transparent;
    QColor borderColor_ = Qt::transparent;
    qreal borderWidth_ = 0;
    qreal cornerRadius_ = 0;
};

}  // namespace facetta
