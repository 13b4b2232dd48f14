/*
 * Paints small layer trees into transparent images and probes pixels, painted areas or whole
 * pictures, so an alpha of 0 means that nothing was drawn there. The shadow tests also watch how
 * many shadows the shared cache has made: a rise means one was computed, no rise that it was
 * reused or its layer left out. That cache outlives each test, so they compare with a count read
 * beforehand and start from a dot whose shadow is new. The test of the cache itself builds a small
 * one of its own.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "platform/animation/LayerPainter.h"
#include "platform/animation/ShadowCache.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"

namespace {

using platform::Animation;
using platform::Layer;
using testbed_desktop::rgbaText;

// With a clip, as a widget's partial repaint paints.
QImage paint(const Layer& root, int width = 100, int height = 100, const QRect& clip = QRect()) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A null rectangle means a full paint; setting it as a clip would be a different thing from
    // having no clip.
    if (!clip.isNull()) painter.setClipRect(clip);
    platform::paintLayerTree(painter, root, platform::mediaTime(), height);
    return image;
}

std::shared_ptr<Layer> rootOf(double size = 100) {
    auto root = Layer::create();
    // Anchored at its corner, so that the position places the corner of the bounds rather than
    // their middle.
    root->anchorPoint = {0, 0};
    root->setValue("bounds", QRectF(0, 0, size, size));
    return root;
}

TEST(LayerPainter, YUpPlacement) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    auto square = Layer::create();
    square->anchorPoint = {0, 0};
    square->setValue("bounds", QRectF(0, 0, 10, 10));
    square->setValue("position", QPointF(0, 0));
    square->setValue("backgroundColor", QColor(Qt::red));
    root->addSublayer(square);
    const QImage image = paint(*root);
    // The square covers 0 to 10 from the bottom, which is rows 90 to 99 of the image; row 5 would
    // be painted only if y ran down.
    EXPECT_EQ(image.pixelColor(5, 95), QColor(Qt::red)) << "bottom-left, y-up";
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
}

TEST(LayerPainter, PartialStrokeAndEqualEnds) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    QPainterPath line;
    line.moveTo(0, 50);
    line.lineTo(100, 50);
    root->setValue("path", line);
    root->setValue("fillColor", QColor(Qt::transparent));
    root->setValue("strokeColor", QColor(Qt::blue));
    root->setValue("lineWidth", 4.0);
    root->setValue("strokeStart", 0.1);
    root->setValue("strokeEnd", 0.9);
    QImage image = paint(*root);
    EXPECT_EQ(image.pixelColor(5, 50).alpha(), 0) << "gap at the start";
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(95, 50).alpha(), 0) << "gap at the end";
    // Equal ends leave a part of length zero, which must paint nothing, even at the very point
    // where both ends lie.
    root->setValue("strokeStart", 0.5);
    root->setValue("strokeEnd", 0.5);
    image = paint(*root);
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);
}

TEST(LayerPainter, RoundCapsReachBeyondTheStrokedPart) {
    platform::ScopedVirtualClock clock;
    struct Case {
        Qt::PenCapStyle cap;
        double strokeStart;
        int probeX;  // 3 points before where the stroked part begins
        bool painted;
    };
    // The line runs from 10 to 90, so a start of 0 begins at x = 10 and a start of 0.5 at x = 50.
    // A round cap reaches half the line width, 4 points, further back and covers the probe 3
    // points before; a flat cap stops at the beginning.
    const Case cases[] = {
        {.cap = Qt::FlatCap, .strokeStart = 0, .probeX = 7, .painted = false},
        {.cap = Qt::RoundCap, .strokeStart = 0, .probeX = 7, .painted = true},
        {.cap = Qt::FlatCap, .strokeStart = 0.5, .probeX = 47, .painted = false},
        {.cap = Qt::RoundCap, .strokeStart = 0.5, .probeX = 47, .painted = true},
    };
    for (const auto& c : cases) {
        auto root = rootOf();
        QPainterPath line;
        line.moveTo(10, 50);
        line.lineTo(90, 50);
        root->setValue("path", line);
        root->setValue("fillColor", QColor(Qt::transparent));
        root->setValue("strokeColor", QColor(Qt::blue));
        root->setValue("lineWidth", 8.0);
        root->setValue("strokeStart", c.strokeStart);
        root->lineCap = c.cap;
        const QImage image = paint(*root);
        // Only whether something is painted counts here, since the curved edge of a round cap may
        // cover the pixel in part.
        EXPECT_EQ(image.pixelColor(c.probeX, 50).alpha() > 0, c.painted) << "cap " << c.cap << " start " << c.strokeStart;
        EXPECT_EQ(image.pixelColor(70, 50), QColor(Qt::blue));
    }
}

// A white dot of radius 10 at (50, 50) glowing red, radius 6, straight beneath it. Its white
// picture is a new image each time, so its shadow has never been made before.
std::shared_ptr<Layer> glowingDot() {
    auto root = rootOf();
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    root->contents = picture;
    QPainterPath dot;
    dot.addEllipse(QPointF(50, 50), 10, 10);
    root->setValue("path", dot);
    root->setValue("fillColor", QColor(Qt::white));
    // Red under a white dot lets the probes tell the glow from the dot by colour.
    root->setValue("shadowColor", QColor(Qt::red));
    root->setValue("shadowOpacity", 1.0);
    root->setValue("shadowRadius", 6.0);
    root->setValue("shadowOffset", QSizeF(0, 0));
    return root;
}

TEST(LayerPainter, GlowOnlyWithShadowOpacity) {
    platform::ScopedVirtualClock clock;
    auto root = glowingDot();
    root->setValue("shadowOpacity", 0.0);
    // The dot's top edge is at row 40, so row 37 lies 3 pixels outside it and only the glow can
    // paint there.
    EXPECT_EQ(paint(*root).pixelColor(50, 37).alpha(), 0);
    root->setValue("shadowOpacity", 1.0);
    const QColor glow = paint(*root).pixelColor(50, 37);
    EXPECT_GT(glow.alpha(), 0) << rgbaText(glow);
    // White would have equal red and green, so more red shows that the glow takes the shadow's
    // colour and not the fill's.
    EXPECT_GT(glow.red(), glow.green()) << rgbaText(glow);
}

// Counts each pixel that is not fully transparent, so the faint outer glow weighs as much as the
// solid dot.
int paintedPixels(const QImage& image) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) painted += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    return painted;
}

// Repainting reuses the shadow until something it is made from changes, and every change shows;
// what only places the layer's drawing (the offset, a move, a scale) reuses it, since the shadow is
// part of that drawing.
TEST(LayerPainter, ShadowIsMadeAgainOnlyWhenItsInputsChange) {
    platform::ScopedVirtualClock clock;
    auto& cache = platform::ShadowCache::shared();
    struct Case {
        const char* change;
        std::function<void(Layer&)> apply;
        bool reused;
        // Holds between the picture before the change and after it.
        std::function<bool(const QImage& before, const QImage& after)> shows;
    };
    const auto alphaAt = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha(); };
    const Case cases[] = {
        {"shadow colour", [](Layer& l) { l.setValue("shadowColor", QColor(Qt::blue)); }, false,
         [](const QImage&, const QImage& after) {
             // The glow was red, so more blue than red outside the dot means the new colour is in
             // use.
             return after.pixelColor(50, 37).blue() > after.pixelColor(50, 37).red();
         }},
        {"shadow radius", [](Layer& l) { l.setValue("shadowRadius", 2.0); }, false,
         [&](const QImage& before, const QImage& after) {
             // Probed 6 pixels beyond the edge, where a glow of radius 2 has faded far more than
             // one of radius 6.
             return alphaAt(after, 50, 34) < alphaAt(before, 50, 34);
         }},
        {"shadow opacity", [](Layer& l) { l.setValue("shadowOpacity", 0.5); }, false,
         [&](const QImage& before, const QImage& after) {
             return alphaAt(after, 50, 37) < alphaAt(before, 50, 37);
         }},
        {"path",
         [](Layer& l) {
             QPainterPath dot;
             dot.addEllipse(QPointF(25, 50), 10, 10);
             l.setValue("path", dot);
         },
         false,
         [&](const QImage&, const QImage& after) {
             // The dot's centre moves from x = 50 to x = 25. Its glow must follow to (25, 37) and
             // leave nothing at (50, 37), as it would if the old shadow were reused.
             return alphaAt(after, 25, 37) > 0 && alphaAt(after, 50, 37) == 0;
         }},
        {"fill colour", [](Layer& l) { l.setValue("fillColor", QColor(255, 255, 255, 60)); }, false,
         [&](const QImage& before, const QImage& after) {
             // The shadow is cast by the drawing's alpha, so a fill of alpha 60 instead of 255
             // gives a weaker glow.
             return alphaAt(after, 50, 37) < alphaAt(before, 50, 37);
         }},
        {"one and a half times larger", [](Layer& l) { l.setValue("transform.scale.xy", 1.5); }, true,
         [&](const QImage& before, const QImage& after) {
             // Dot and glow grow alike, as one drawing: the painted area by 1.5 squared.
             const double grown = static_cast<double>(paintedPixels(after)) / paintedPixels(before);
             // The tenth of slack either way allows for pixels at the rim that are only partly
             // covered.
             return grown > 2.25 * 0.9 && grown < 2.25 * 1.1;
         }},
        {"five pixels right", [](Layer& l) { l.setValue("position", QPointF(5, 0)); }, true,
         [](const QImage& before, const QImage& after) {
             // Columns 5 to 99 after the move must equal columns 0 to 94 before it, pixel for
             // pixel; the shadow moves with the dot.
             return after.copy(5, 0, 95, 100) == before.copy(0, 0, 95, 100);
         }},
        {"offset down", [](Layer& l) { l.setValue("shadowOffset", QSizeF(0, -12)); }, true,
         [&](const QImage&, const QImage& after) {
             // With y up, a height of -12 moves the shadow 12 rows down the image, its centre from
             // row 50 to row 62. The glow no longer reaches row 37 above the dot, while row 65,
             // below the dot's edge at 60, now lies within the shadow.
             return alphaAt(after, 50, 37) == 0 && alphaAt(after, 50, 65) > 0;
         }},
    };
    for (const auto& c : cases) {
        auto root = glowingDot();
        // Read anew for each case, since earlier cases and tests have already raised the shared
        // count.
        const auto madeFirst = cache.made();
        const QImage before = paint(*root);
        // Exactly one shadow for the first paint. Without this check a shadow that was never made,
        // or already cached, could pass for a reused one below.
        EXPECT_EQ(cache.made() - madeFirst, 1u) << c.change;
        c.apply(*root);
        const QImage after = paint(*root);
        // Counted from before the first paint: 1 means the second paint made nothing new, 2 that
        // it made its own.
        EXPECT_EQ(cache.made() - madeFirst, c.reused ? 1u : 2u) << c.change;
        EXPECT_TRUE(c.shows(before, after)) << c.change;
        const auto madeAfter = cache.made();
        // A third paint without a change must give the same pixels as well as make nothing, so a
        // cached shadow looks just like a fresh one.
        EXPECT_EQ(paint(*root), after) << c.change;
        EXPECT_EQ(cache.made(), madeAfter) << c.change << ": an unchanged shadow is made again";
    }
}

// A layer whose drawing animates casts another shadow at every frame: each is made and none is
// kept, so an endless animation cannot fill the cache. One that only moves, scales or fades, or
// sits in one that does, reuses its shadow, and the still end state is kept.
TEST(LayerPainter, ShadowsOfAnimatedDrawingsAreNotKept) {
    platform::ScopedVirtualClock clock;
    auto& cache = platform::ShadowCache::shared();
    struct Case {
        const char* name;
        bool onParent;
        const char* keyPath;
        platform::AnimationValue from;
        platform::AnimationValue to;
        bool kept;
    };
    const Case cases[] = {
        {"its shadow radius", false, "shadowRadius", 2.0, 8.0, false},
        {"its fill colour", false, "fillColor", QColor(Qt::white), QColor(Qt::gray), false},
        {"its scale", false, "transform.scale.xy", 1.0, 1.5, true},
        {"its parent's position", true, "position", QPointF(0, 0), QPointF(7, 3), true},
        {"its opacity", false, "opacity", 1.0, 0.2, true},
    };
    // Ten frames 50 ms apart cover the first half of the 1 s animation, so each frame is painted
    // while it is still running.
    constexpr int kFrames = 10;
    for (const auto& c : cases) {
        auto root = rootOf();
        // The parent sits between root and dot so that a case can animate an ancestor while the
        // dot itself stays unchanged.
        auto parent = rootOf();
        auto dot = glowingDot();
        root->addSublayer(parent);
        parent->addSublayer(dot);
        (c.onParent ? parent : dot)->add(Animation::basic(c.keyPath, c.from, c.to, 1), "change");
        // Taken before the first frame, so the counts below belong to this case alone.
        const auto made = cache.made();
        const auto bytes = cache.bytes();
        for (int frame = 0; frame < kFrames; ++frame) {
            paint(*root);
            clock.advance(std::chrono::milliseconds(50));
        }
        // A kept shadow is made in the first frame and serves the other nine; a passing one is
        // made in each of the ten.
        EXPECT_EQ(cache.made() - made, c.kept ? 1u : static_cast<std::uint64_t>(kFrames)) << c.name;
        if (!c.kept) {
            // A passing image neither joins the cache nor pushes others out, so the byte count
            // stays exactly as it was.
            EXPECT_EQ(cache.bytes(), bytes) << c.name << ": a passing shadow was kept";
        }
        // Together with the 0.5 s of frames this is 1.5 s, past the animation's end, so the next
        // paints show the model values.
        clock.advance(std::chrono::seconds(1));
        const auto madeAtEnd = cache.made();
        const QImage still = paint(*root);
        EXPECT_EQ(paint(*root), still) << c.name;
        // Covers both still paints. After a passing shadow the first paint makes one for the still
        // state and keeps it, and the second reuses it, hence 1 and not 2. A shadow kept from the
        // frames still fits, hence 0.
        EXPECT_EQ(cache.made() - madeAtEnd, c.kept ? 0u : 1u) << c.name << ": the end state is kept";
        EXPECT_GT(cache.bytes(), bytes) << c.name;
    }
}

// A partial repaint draws in its rectangle what a full paint draws there, and leaves out layers
// whose drawing and shadow lie wholly outside it.
TEST(LayerPainter, PartialRepaintSkipsLayersOutsideIt) {
    platform::ScopedVirtualClock clock;
    auto& cache = platform::ShadowCache::shared();
    struct Case {
        const char* name;
        QRect clip;
        bool painted;
    };
    // The dot's glow (radius 6) reaches about 12 points beyond its edge, 40 to 60 each way.
    const Case cases[] = {
        {"far corner", QRect(0, 0, 20, 20), false},
        {"the glow's outer edge", QRect(20, 45, 16, 10), true},
        {"across the dot", QRect(45, 0, 10, 100), true},
    };
    for (const auto& c : cases) {
        auto root = rootOf();
        auto dot = glowingDot();  // its shadow is not yet made
        // Bounds around the dot alone, in the same place.
        dot->setValue("bounds", QRectF(40, 40, 20, 20));
        // The corner of the bounds lands on the same coordinates it has inside the layer, so the
        // path still draws the dot around (50, 50). The glow now lies outside the bounds, so a
        // layer left out by its bounds alone would fail the second case.
        dot->setValue("position", QPointF(40, 40));
        root->addSublayer(dot);
        const auto made = cache.made();
        const QImage partial = paint(*root, 100, 100, c.clip);
        // The made count tells whether the layer was drawn or left out: its shadow is new, so
        // drawing it must make one.
        EXPECT_EQ(cache.made() - made, c.painted ? 1u : 0u) << c.name;
        const QImage full = paint(*root);
        const QImage shown = full.copy(c.clip);
        // Pixel for pixel, so neither a missing layer nor a shadow cut off at the clip goes
        // unnoticed.
        EXPECT_EQ(partial.copy(c.clip), shown) << c.name;
        EXPECT_EQ(paintedPixels(shown) > 0, c.painted)
            << c.name << ": the rectangle shows what the case says";
    }
}

constexpr int kSide = 10;  // of the images the cache test keeps

TEST(ShadowCache, KeepsTheRecentlyUsedWithinItsBudget) {
    // At four bytes a pixel that is 3 * 10 * 10 * 4 = 1200 bytes.
    platform::ShadowCache cache(3 * kSide * kSide * 4);  // three images
    const auto keyOf = [](double radius, int side = kSide) {
        platform::ShadowKey key;
        key.pixels = QSize(side, side);
        key.radius = radius;
        return key;
    };
    const auto image = [&](const platform::ShadowKey& key) {
        // The pixels are left unset, since only the size and identity of these images matter to
        // the test.
        return cache.image(key, [&] { return QImage(key.pixels, QImage::Format_ARGB32_Premultiplied); });
    };
    const QImage first = image(keyOf(1));
    image(keyOf(2));
    image(keyOf(3));
    // An equal image identity shows that the stored image came back. The lookup also moves 1 to
    // the front, which leaves 2 as the oldest.
    EXPECT_EQ(image(keyOf(1)).cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.made(), 3u);
    image(keyOf(4));  // past the budget: 2, the least recently used, goes
    // Still kept, so the count stays at 4. The order is now 1, 4, 3.
    image(keyOf(1));
    EXPECT_EQ(cache.made(), 4u);
    // Had been dropped, so it is made again, and 3 goes in its place. The cache holds three images
    // once more, exactly its budget.
    image(keyOf(2));
    EXPECT_EQ(cache.made(), 5u);
    EXPECT_EQ(cache.bytes(), 3 * kSide * kSide * 4);

    // Its 100 * 100 * 4 = 40000 bytes exceed the 1200. Both calls make it, which brings the count
    // from 5 to 7, and finding 1 afterwards adds nothing.
    image(keyOf(5, 10 * kSide));  // larger than the budget: made, not kept, nothing dropped
    image(keyOf(5, 10 * kSide));
    image(keyOf(1));
    EXPECT_EQ(cache.made(), 7u);

    // Contents are told apart by identity: a copy is the same, an altered image another.
    QImage contents(4, 4, QImage::Format_ARGB32_Premultiplied);
    contents.fill(Qt::red);
    auto pictured = keyOf(6);
    pictured.drawing.contents = contents;
    image(pictured);
    // A copied QImage shares its data and its cache key until one of the two changes, so this
    // finds the entry just made.
    pictured.drawing.contents = QImage(contents);
    image(pictured);
    EXPECT_EQ(cache.made(), 8u);
    // Writing to the image gives it a new cache key, while the copy held in the stored key keeps
    // the old one; hence a ninth image.
    contents.fill(Qt::blue);
    pictured.drawing.contents = contents;
    image(pictured);
    EXPECT_EQ(cache.made(), 9u);
}

TEST(LayerPainter, MaskClipsAndContentsStayUpright) {
    platform::ScopedVirtualClock clock;
    auto root = rootOf();
    root->setValue("backgroundColor", QColor(Qt::green));
    auto mask = Layer::create();
    mask->anchorPoint = {0, 0};
    QPainterPath left;
    left.addRect(0, 0, 50, 100);
    mask->setValue("path", left);
    root->setMask(mask);
    QImage image = paint(*root);
    // The mask's path covers x from 0 to 50, so the green background stays at 25 and is cut away
    // at 75.
    EXPECT_EQ(image.pixelColor(25, 50), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(75, 50).alpha(), 0);

    auto pictured = rootOf(20);
    QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    // The temporary painter ends with this statement, so the picture is finished before the layer
    // takes it.
    QPainter(&picture).fillRect(0, 0, 20, 5, Qt::red);  // red on top
    pictured->contents = picture;
    image = paint(*pictured, 20, 20);
    // The picture's first five rows must also be on top in the painted image; contents turned over
    // by the y-up layers would show blue here and red at row 18.
    EXPECT_EQ(image.pixelColor(10, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 18), QColor(Qt::blue));
}

}  // namespace
