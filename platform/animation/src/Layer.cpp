/*
 * Keeps a tree of layers whose stored model values change at once, while animations only cover
 * them when a presentation is read. A presentation copies the model and runs the layer's entries
 * over the copy, with get and set turning key path strings into fields. Adding an animation fixes
 * its start value, notes the open transactions and, if its end is finite, schedules a main-queue
 * timer that reports the end and may drop the entry. Setting a value on a layer that has a
 * superlayer can itself add such an animation. Changes to the tree and to its animations must be
 * made on the main thread.
 */
#include "platform/animation/Layer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Fatal.h"

namespace platform {
namespace {

// Each path here needs a branch in both get and set. One listed without them would pass
// checkKeyPath, read as 0.0 and ignore writes.
constexpr std::array<std::string_view, 27> kAnimatableKeyPaths = {
    "opacity",          "hidden",           "position",           "bounds",
    "cornerRadius",     "backgroundColor",  "path",               "fillColor",
    "strokeColor",      "lineWidth",        "strokeStart",        "strokeEnd",
    "colors",           "locations",        "shadowColor",        "shadowOpacity",
    "shadowRadius",     "shadowOffset",     "transform",          "transform.scale",
    "transform.scale.xy", "transform.scale.x", "transform.scale.y", "transform.rotation",
    "transform.rotation.z", "transform.translation.x", "transform.translation.y"};

void checkGuiThread() { requireMainThread("Layer"); }

void checkKeyPath(std::string_view keyPath) {
    if (!Layer::isAnimatable(keyPath)) fatal("Layer: \"" + std::string(keyPath) + "\" is no animatable key path");
}

template <class T>
const T& as(const AnimationValue& value, std::string_view keyPath) {
    const T* typed = std::get_if<T>(&value);
    if (typed == nullptr) fatal("Layer: a value of another kind for \"" + std::string(keyPath) + "\"");
    return *typed;
}

// The uniform scale paths read scaleX alone, although set writes both axes: with scaleX 2 and
// scaleY 3, "transform.scale" reads 2.
AnimationValue get(const LayerProperties& p, std::string_view k) {
    if (k == "opacity") return p.opacity;
    if (k == "hidden") return p.hidden;
    if (k == "position") return p.position;
    if (k == "bounds") return p.bounds;
    if (k == "cornerRadius") return p.cornerRadius;
    if (k == "backgroundColor") return p.backgroundColor;
    if (k == "path") return p.path;
    if (k == "fillColor") return p.fillColor;
    if (k == "strokeColor") return p.strokeColor;
    if (k == "lineWidth") return p.lineWidth;
    if (k == "strokeStart") return p.strokeStart;
    if (k == "strokeEnd") return p.strokeEnd;
    if (k == "colors") return p.colors;
    if (k == "locations") return p.locations;
    if (k == "shadowColor") return p.shadowColor;
    if (k == "shadowOpacity") return p.shadowOpacity;
    if (k == "shadowRadius") return p.shadowRadius;
    if (k == "shadowOffset") return p.shadowOffset;
    if (k == "transform") return p.transform;
    if (k == "transform.scale" || k == "transform.scale.xy" || k == "transform.scale.x") return p.transform.scaleX;
    if (k == "transform.scale.y") return p.transform.scaleY;
    if (k == "transform.rotation" || k == "transform.rotation.z") return p.transform.rotation;
    if (k == "transform.translation.x") return p.transform.translationX;
    if (k == "transform.translation.y") return p.transform.translationY;
    checkKeyPath(k);
    return 0.0;
}

// The value is normalized before its kind is checked, so as<> compares the normalized kind with
// the field's. A mismatch or an unknown path is fatal.
void set(LayerProperties& p, std::string_view k, const AnimationValue& raw) {
    const AnimationValue v = normalized(raw);
    if (k == "opacity") p.opacity = as<double>(v, k);
    else if (k == "hidden") p.hidden = as<bool>(v, k);
    else if (k == "position") p.position = as<QPointF>(v, k);
    else if (k == "bounds") p.bounds = as<QRectF>(v, k);
    else if (k == "cornerRadius") p.cornerRadius = as<double>(v, k);
    else if (k == "backgroundColor") p.backgroundColor = as<QColor>(v, k);
    else if (k == "path") p.path = as<QPainterPath>(v, k);
    else if (k == "fillColor") p.fillColor = as<QColor>(v, k);
    else if (k == "strokeColor") p.strokeColor = as<QColor>(v, k);
    else if (k == "lineWidth") p.lineWidth = as<double>(v, k);
    else if (k == "strokeStart") p.strokeStart = as<double>(v, k);
    else if (k == "strokeEnd") p.strokeEnd = as<double>(v, k);
    else if (k == "colors") p.colors = as<std::vector<QColor>>(v, k);
    else if (k == "locations") p.locations = as<std::vector<double>>(v, k);
    else if (k == "shadowColor") p.shadowColor = as<QColor>(v, k);
    else if (k == "shadowOpacity") p.shadowOpacity = as<double>(v, k);
    else if (k == "shadowRadius") p.shadowRadius = as<double>(v, k);
    else if (k == "shadowOffset") p.shadowOffset = as<QSizeF>(v, k);
    else if (k == "transform") p.transform = as<TransformParts>(v, k);
    else if (k == "transform.scale" || k == "transform.scale.xy") p.transform.scaleX = p.transform.scaleY = as<double>(v, k);
    else if (k == "transform.scale.x") p.transform.scaleX = as<double>(v, k);
    else if (k == "transform.scale.y") p.transform.scaleY = as<double>(v, k);
    else if (k == "transform.rotation" || k == "transform.rotation.z") p.transform.rotation = as<double>(v, k);
    else if (k == "transform.translation.x") p.transform.translationX = as<double>(v, k);
    else if (k == "transform.translation.y") p.transform.translationY = as<double>(v, k);
    else checkKeyPath(k);
}

// The fraction through one cycle at `t` seconds after the animation began, or none while it
// shows nothing (before its start without a backward fill, after its end without a forward one).
std::optional<double> cycleProgress(const Animation& a, double t) {
    const bool fillsBackward = a.fillMode == Animation::FillMode::backwards || a.fillMode == Animation::FillMode::both;
    const bool fillsForward = a.fillMode == Animation::FillMode::forwards || a.fillMode == Animation::FillMode::both;
    const double duration = a.effectiveDuration();
    if (t < 0) return fillsBackward ? std::optional(0.0) : std::nullopt;
    // The end itself counts as past the active time. A reversing animation has come back by then,
    // so its forward fill holds the start value, not the end value.
    if (t >= a.activeDuration()) {
        if (!fillsForward) return std::nullopt;
        return a.autoreverses ? 0.0 : 1.0;
    }
    const double cycle = duration * (a.autoreverses ? 2 : 1);
    // With a duration of 2 and autoreverses the cycle is 4: at t = 3, local is 3, folds back to 4
    // - 3 = 1 and gives 0.5 on the way back.
    double local = std::fmod(t, cycle);
    if (a.autoreverses && local > duration) local = cycle - local;
    return local / duration;
}

// Writes only the animated key path into `out`, which already holds the results of earlier
// animations; `model` stays as the untouched reference. With no progress to show, `out` is left as
// it was.
void evaluate(const Animation& a, double t, const LayerProperties& model, LayerProperties& out) {
    const auto progress = cycleProgress(a, t);
    if (!progress) return;
    const double curved = a.timingFunction ? a.timingFunction->valueForProgress(*progress) : *progress;
    switch (a.kind) {
        case Animation::Kind::basic: {
            const AnimationValue from = a.from.value_or(get(out, a.keyPath));
            // A missing end value is read from the model at every evaluation, so the animation
            // heads for whatever the model holds now, even if that was set after the animation was
            // added.
            const AnimationValue to = a.to.value_or(get(model, a.keyPath));
            set(out, a.keyPath, interpolate(from, to, curved));
            break;
        }
        case Animation::Kind::keyframe: {
            const auto& values = a.values;
            if (values.empty()) return;
            if (values.size() == 1) {
                set(out, a.keyPath, values.front());
                return;
            }
            std::vector<double> times = a.keyTimes;
            // Key times that do not match the values one for one are replaced by even spacing:
            // three values get 0, 0.5 and 1.
            if (times.size() != values.size()) {
                times.clear();
                for (std::size_t i = 0; i < values.size(); ++i) times.push_back(static_cast<double>(i) / (values.size() - 1));
            }
            // Finds the pair of values around `curved`, stopping at the last pair so that segment
            // + 1 stays in range. With times {0, 0.5, 1} and curved 0.75 it stops at segment 1,
            // and the fraction is 0.25 / 0.5 = 0.5.
            std::size_t segment = 0;
            while (segment + 2 < times.size() && curved > times[segment + 1]) ++segment;
            const double span = times[segment + 1] - times[segment];
            // Two equal times make a segment of no length; it goes straight to its later value
            // instead of dividing by zero.
            double fraction = span > 0 ? std::clamp((curved - times[segment]) / span, 0.0, 1.0) : 1.0;
            if (segment < a.timingFunctions.size()) fraction = a.timingFunctions[segment].valueForProgress(fraction);
            set(out, a.keyPath, interpolate(values[segment], values[segment + 1], fraction));
            break;
        }
        case Animation::Kind::group: {
            // Children run on the group's own clock, already bent by the group's timing function,
            // and their beginTime counts from the group's start. At half of a 4-second group, a
            // child beginning at 1 is evaluated at 2 - 1 = 1 second.
            const double groupTime = curved * a.effectiveDuration();
            for (const auto& child : a.animations) evaluate(child, groupTime - child.beginTime, model, out);
            break;
        }
    }
}

// Opacity, place, scale and turn change how the layer's drawing is composed, not the drawing.
bool changesDrawing(const Animation& animation) {
    if (animation.kind == Animation::Kind::group)
        return std::ranges::any_of(animation.animations, changesDrawing);
    const std::string_view key = animation.keyPath;
    // The shadow's offset is applied when its finished image is drawn, so it does not alter that
    // image. The prefix test takes in the whole transform and its parts.
    return key != "opacity" && key != "position" && key != "shadowOffset" && !key.starts_with("transform");
}

}  // namespace

double mediaTime() {
    return std::chrono::duration<double>(TimerService::shared().now().time_since_epoch()).count();
}

std::shared_ptr<Layer> Layer::create() {
    checkGuiThread();
    return std::make_shared<Layer>(Private{});
}

// Entries still running are reported as ended, so their transactions do not go on counting them.
// Sublayers may be owned elsewhere and live on, so their raw back pointers are cleared.
Layer::~Layer() {
    for (auto& entry : entries_) {
        if (!entry.ended) Transaction::animationEnded(entry.transactions);
    }
    for (auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
}

bool Layer::isAnimatable(std::string_view keyPath) {
    return std::ranges::find(kAnimatableKeyPaths, keyPath) != kAnimatableKeyPaths.end();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& sublayer) {
    checkGuiThread();
    sublayer->removeFromSuperlayer();
    sublayer->superlayer_ = this;
    sublayers_.push_back(sublayer);
    // Animations added before the layer joined were announced to the observer of its former root,
    // so this tree's observer is told of them here.
    if (auto& observer = root().animationObserver_; observer && sublayer->isAnimating()) observer();
}

void Layer::removeFromSuperlayer() {
    checkGuiThread();
    if (superlayer_ == nullptr) return;
    // The superlayer's list may hold the last reference to this layer; without this one, the erase
    // could destroy it before superlayer_ is cleared.
    auto keep = shared_from_this();
    std::erase_if(superlayer_->sublayers_, [&](const auto& each) { return each.get() == this; });
    superlayer_ = nullptr;
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    checkGuiThread();
    mask_ = std::move(mask);
}

Layer& Layer::root() {
    Layer* layer = this;
    while (layer->superlayer_ != nullptr) layer = layer->superlayer_;
    return *layer;
}

AnimationValue Layer::value(std::string_view keyPath) const {
    checkKeyPath(keyPath);
    return get(model_, keyPath);
}

// Changes the model at once and, on a layer with a superlayer and with actions enabled, animates
// from the old appearance to the new value. An explicit animation of the same path added under the
// same transaction serial takes the place of the implicit one. An unchanged value adds nothing.
void Layer::setValue(std::string_view keyPath, const AnimationValue& value) {
    checkGuiThread();
    checkKeyPath(keyPath);
    const bool implicit = superlayer_ != nullptr && !Transaction::actionsDisabled();
    const auto serial = Transaction::currentSerial();
    const auto explicitSerial = explicitSerials_.find(keyPath);
    const bool explicitJustAdded = explicitSerial != explicitSerials_.end() && explicitSerial->second == serial;
    // Taken before the model changes, and from the presentation rather than the model: if a fade
    // is showing 0.6 when a new opacity is set, the next animation starts at 0.6 and does not
    // jump.
    const AnimationValue before = presentationValue(keyPath);
    set(model_, keyPath, value);
    if (!implicit || explicitJustAdded) return;
    if (before == get(model_, keyPath)) return;
    Animation animation = Animation::basic(std::string(keyPath), before, std::nullopt, Animation::kDefaultDuration);
    animation.timingFunction = TimingFunction::standard();
    // The key path serves as the key, so a later implicit animation of the same path replaces this
    // one instead of piling up.
    add(std::move(animation), std::string(keyPath));
    // The implicit animation is not an explicit one for the rule above.
    explicitSerials_.erase(std::string(keyPath));
}

void Layer::setInstanceTransform(const QMatrix4x4& transform) {
    instanceTransform = TransformParts::decompose(transform).toTransform();
}

// Copy 0 is unshifted, and each later copy applies instanceTransform once more. With a delay of
// 0.1, copy 2 gets a time offset of -0.2 and so shows what copy 0 showed 0.2 seconds earlier. A
// count below 1 still yields one copy.
std::vector<ReplicatorCopy> Layer::replicatorCopies() const {
    std::vector<ReplicatorCopy> copies;
    QTransform transform;
    for (int index = 0; index < std::max(1, instanceCount); ++index) {
        copies.push_back({-index * instanceDelay, transform, index * instanceAlphaOffset});
        transform = instanceTransform * transform;
    }
    return copies;
}

// Fixes a missing start value once, at the time of adding. Left open, it would be read at each
// evaluation from a copy of the model, which callers often set to the end value straight away,
// leaving nothing to animate. A missing end value stays open on purpose, to follow the model.
void Layer::resolveMissingFrom(Animation& animation, const LayerProperties& now) const {
    if (animation.kind == Animation::Kind::basic && !animation.from) animation.from = get(now, animation.keyPath);
    for (auto& value : animation.values) value = normalized(value);
    if (animation.from) animation.from = normalized(*animation.from);
    if (animation.to) animation.to = normalized(*animation.to);
    for (auto& child : animation.animations) resolveMissingFrom(child, now);
}

void Layer::add(Animation animation, const std::string& key) {
    checkGuiThread();
    const double now = mediaTime();
    if (animation.kind != Animation::Kind::group) checkKeyPath(animation.keyPath);
    // This must come before the removal below, so that the new animation starts from what the one
    // it replaces is showing.
    resolveMissingFrom(animation, presentation(now));
    // Animations without a key replace nothing, so several can run side by side.
    if (!key.empty()) removeAnimation(key);
    Entry entry{.id = nextEntry_++,
                .key = key,
                .animation = std::move(animation),
                .begin = 0,
                .timer = {},
                .transactions = Transaction::openTransactions()};
    // A beginTime of 0 means now; for a top-level animation, anything else is a point on the
    // mediaTime clock.
    entry.begin = entry.animation.beginTime == 0 ? now : entry.animation.beginTime;
    const double end = entry.begin + entry.animation.activeDuration();
    // An endless animation gets no timer and stays until it is removed.
    if (std::isfinite(end)) {
        const auto delay = std::chrono::duration_cast<DispatchDuration>(std::chrono::duration<double>(std::max(0.0, end - now)));
        // The block holds a weak reference and an id: the layer may be gone by then, and entries_
        // may have moved its elements.
        entry.timer = TimerService::shared().schedule(delay, std::nullopt, DispatchQueue::main(),
                                                      [weak = weak_from_this(), id = entry.id] {
                                                          if (auto layer = weak.lock()) layer->finished(id);
                                                      });
    }
    markExplicit(entry.animation, Transaction::currentSerial());
    entries_.push_back(std::move(entry));
    if (auto& observer = root().animationObserver_) observer();
}

// A group's children count as explicit animations of their key paths, as a basic one does.
void Layer::markExplicit(const Animation& animation, std::uint64_t serial) {
    if (!animation.keyPath.empty()) explicitSerials_[animation.keyPath] = serial;
    for (const auto& child : animation.animations) markExplicit(child, serial);
}

// Reports an entry's end to its transactions once only, whether the timer or a removal comes
// first; the destructor checks the same flag.
void Layer::end(Entry& entry) {
    if (entry.ended) return;
    entry.ended = true;
    entry.timer.cancel();
    Transaction::animationEnded(entry.transactions);
}

// An entry not removed on completion stays in the list, so its forward fill still shows, but it no
// longer counts as animating. An unknown id means the entry was removed before the timer's block
// ran.
void Layer::finished(std::uint64_t id) {
    auto found = std::ranges::find(entries_, id, &Entry::id);
    if (found == entries_.end()) return;
    const bool remove = found->animation.isRemovedOnCompletion;
    end(*found);
    if (remove) entries_.erase(found);
}

void Layer::removeAnimation(std::string_view key) {
    checkGuiThread();
    for (auto& entry : entries_) {
        if (entry.key == key) end(entry);
    }
    std::erase_if(entries_, [&](const Entry& entry) { return entry.key == key; });
}

void Layer::removeAllAnimations() {
    checkGuiThread();
    for (auto& entry : entries_) end(entry);
    entries_.clear();
}

// The pointer leads into entries_, so it must not be kept across adding or removing an animation.
const Animation* Layer::animation(std::string_view key) const {
    auto found = std::ranges::find(entries_, key, &Entry::key);
    return found == entries_.end() ? nullptr : &found->animation;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : entries_) {
        if (!entry.key.empty()) keys.push_back(entry.key);
    }
    return keys;
}

// Entries run in the order they were added, so where two animate the same path, the later one
// wins.
void Layer::applyAnimations(LayerProperties& properties, double time) const {
    for (const auto& entry : entries_) evaluate(entry.animation, time - entry.begin, model_, properties);
}

LayerProperties Layer::presentation(std::optional<double> time) const {
    LayerProperties properties = model_;
    applyAnimations(properties, time.value_or(mediaTime()));
    return properties;
}

AnimationValue Layer::presentationValue(std::string_view keyPath, std::optional<double> time) const {
    checkKeyPath(keyPath);
    return get(presentation(time), keyPath);
}

// An animation whose begin time is still ahead counts too, which keeps frames coming until it
// starts. One reading of the clock serves the mask and the whole subtree.
bool Layer::isAnimating(std::optional<double> time) const {
    const double now = time.value_or(mediaTime());
    for (const auto& entry : entries_) {
        if (!entry.ended && now < entry.begin + entry.animation.activeDuration()) return true;
    }
    if (mask_ && mask_->isAnimating(now)) return true;
    return std::ranges::any_of(sublayers_, [&](const auto& sublayer) { return sublayer->isAnimating(now); });
}

// Looks at this layer's own entries only, since its shadow image is made from its own drawing,
// without sublayers.
bool Layer::isReshaping(double time) const {
    return std::ranges::any_of(entries_, [&](const Entry& entry) {
        return !entry.ended && time < entry.begin + entry.animation.activeDuration() &&
               changesDrawing(entry.animation);
    });
}

// The factors apply from left to right: the anchor goes to the origin, the transform acts about
// it, then it lands on position. Bounds of 100 by 50 at the origin with anchorPoint (0.5, 0.5) and
// position (200, 100) put the untransformed corner at (150, 75).
QTransform Layer::transformToSuperlayer(const LayerProperties& p) const {
    const QPointF anchor(p.bounds.x() + anchorPoint.x() * p.bounds.width(),
                         p.bounds.y() + anchorPoint.y() * p.bounds.height());
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * p.transform.toTransform() *
           QTransform::fromTranslate(p.position.x(), p.position.y());
}

}  // namespace platform
