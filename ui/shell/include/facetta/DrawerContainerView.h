#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {
class AnimatedValue;
}

namespace facetta {

// The rounded ground of the drawer's open part: the bounds inset by half a line, so that the
// one-point stroke lies whole inside the view.
QRectF drawerBorderRect(const QRectF& bounds);

// Paints the drawer's rounded ground: filled with the block colour, stroked with the border colour.
class DrawerBorderView : public QWidget {
public:
    explicit DrawerBorderView(QWidget* parent = nullptr);

    double cornerRadius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Holds the content the drawer shows. A change fades the shown content out (0.2 s), then the new
// one in (0.2 s); the content keeps the width the container had when it came, so that it is cut,
// not squeezed, while the drawer closes. The container shows its content but does not own it.
class DrawerContainerView : public QWidget {
public:
    static constexpr double kFadeDuration = 0.2;

    explicit DrawerContainerView(QWidget* parent = nullptr);
    ~DrawerContainerView() override;

    QWidget* contentView() const { return contentView_; }
    DrawerBorderView& borderView() const { return *border_; }

    // None only fades the shown content out. The completion runs on the main queue when the new
    // content has faded in, or when the old one is gone if there is no new one.
    void setContent(QWidget* view, std::function<void()> completion = {});

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fade(QWidget& view, double from, double to, std::function<void()> completion);
    void showNew(QWidget* view, std::function<void()> completion);

    DrawerBorderView* border_;
    QPointer<QWidget> contentView_;
    std::unique_ptr<platform::AnimatedValue> fade_;
    // Each change gets a number: a fade of an earlier change that ends late does nothing.
    unsigned generation_ = 0;
};

}  // namespace facetta
