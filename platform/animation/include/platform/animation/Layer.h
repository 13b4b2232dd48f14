#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/Animation.h"
#include "platform/animation/AnimationValue.h"
#include "platform/animation/Transaction.h"
#include "platform/dispatch/TimerHandle.h"

namespace platform {

// The media time animations run on: the timer service's monotonic clock, in seconds.
double mediaTime();

// A layer's animatable properties, y-up like all its geometry.
struct LayerProperties {
    double opacity = 1;
    bool hidden = false;
    QPointF position;
    QRectF bounds;
    double cornerRadius = 0;
    QColor backgroundColor = Qt::transparent;
    QPainterPath path;
    QColor fillColor = Qt::black;
    QColor strokeColor = Qt::transparent;
    double lineWidth = 1;
    double strokeStart = 0;
    double strokeEnd = 1;
    std::vector<QColor> colors;
    std::vector<double> locations;
    QColor shadowColor = Qt::black;
    double shadowOpacity = 0;
    double shadowRadius = 3;
    QSizeF shadowOffset{0, -3};
    TransformParts transform;
};

// One copy a replicator paints: its sublayers at `time` + timeOffset, under the transform, with
// the opacity offset added.
struct ReplicatorCopy {
    double timeOffset = 0;
    QTransform transform;
    double opacityOffset = 0;
};

// A value tree of what a widget paints, with Core Animation's model: setting a property sets the
// model at once; the presentation is the model overridden by the animations running or filling
// at a time. Owned by its widget; GUI thread only.
class Layer : public std::enable_shared_from_this<Layer> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<Layer> create();
    explicit Layer(Private) {}
    // Animations still running count as removed for their transactions.
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The closed list of animatable key paths; another is a fatal stop.
    static bool isAnimatable(std::string_view keyPath);

    // Tree.
    void addSublayer(const std::shared_ptr<Layer>& sublayer);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    void setMask(std::shared_ptr<Layer> mask);
    const std::shared_ptr<Layer>& mask() const { return mask_; }

    // Model values. A change of a sublayer's property animates from its presentation value over
    // 0.25 s, keyed by the key path, unless actions are disabled, unless an explicit animation of
    // that key path was added in the same transaction, and never on a root layer.
    const LayerProperties& model() const { return model_; }
    AnimationValue value(std::string_view keyPath) const;
    void setValue(std::string_view keyPath, const AnimationValue& value);

    // Presentation at a media time (default: now).
    LayerProperties presentation(std::optional<double> time = std::nullopt) const;
    AnimationValue presentationValue(std::string_view keyPath, std::optional<double> time = std::nullopt) const;

    // Not animated.
    QPointF anchorPoint{0.5, 0.5};
    QImage contents;  // drawn upright, centred at its own size
    Qt::PenCapStyle lineCap = Qt::FlatCap;  // ends of the stroke, and of a partial stroke's dash
    double zPosition = 0;
    QPointF startPoint{0.5, 0};  // gradient, in units of the bounds (y-up: bottom to top)
    QPointF endPoint{0.5, 1};
    int instanceCount = 1;  // above 1: a replicator of its sublayers
    double instanceDelay = 0;
    QTransform instanceTransform;
    double instanceAlphaOffset = 0;
    void setInstanceTransform(const QMatrix4x4& transform);
    std::vector<ReplicatorCopy> replicatorCopies() const;

    // Animations. `add` copies the animation and replaces what runs under the same key (an empty
    // key replaces nothing).
    void add(Animation animation, const std::string& key = {});
    void removeAnimation(std::string_view key);
    void removeAllAnimations();
    const Animation* animation(std::string_view key) const;
    std::vector<std::string> animationKeys() const;

    // Whether anything in the tree still runs at the time (filling ones do not).
    bool isAnimating(std::optional<double> time = std::nullopt) const;
    // Whether an animation of this layer itself runs at the time and changes its own drawing (not
    // only its opacity, place, scale or turn): what it draws may differ from one frame to the next.
    bool isReshaping(double time) const;

    // The layer's transform to its superlayer's coordinates, from presentation properties.
    QTransform transformToSuperlayer(const LayerProperties& properties) const;

    // Called on a root layer whenever an animation is added anywhere in its tree.
    void setAnimationObserver(std::function<void()> observer) { animationObserver_ = std::move(observer); }

private:
    struct Entry {
        std::uint64_t id;
        std::string key;
        Animation animation;
        double begin;  // absolute media time
        bool ended = false;
        TimerHandle timer;
        std::vector<std::shared_ptr<Transaction::State>> transactions;
    };

    void resolveMissingFrom(Animation& animation, const LayerProperties& now) const;
    void markExplicit(const Animation& animation, std::uint64_t serial);
    void end(Entry& entry);
    void finished(std::uint64_t id);
    void applyAnimations(LayerProperties& properties, double time) const;
    Layer& root();

    LayerProperties model_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    std::shared_ptr<Layer> mask_;
    std::vector<Entry> entries_;
    std::uint64_t nextEntry_ = 1;
    std::map<std::string, std::uint64_t, std::less<>> explicitSerials_;
    std::function<void()> animationObserver_;
};

}  // namespace platform
