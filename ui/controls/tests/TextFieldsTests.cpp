/*
 * Tests a titled field whose placeholder turns into a risen title, fields with their own caret
 * colour, and a search box. The titled and search views take their contents from a shared
 * registry, so a content is registered before its view is created and removed when the test ends.
 * Edits go in mostly as Qt key events; results are read from widget state, from the title's layer
 * or from grabbed pixels. Title animations run on a virtual clock: a test moves the time, drains
 * the UI and then looks. Tests that replace the application's palette put the original back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ViewsTestContents.h"
#include "ViewsTestSupport.h"
#include "facetta/AppearancePalette.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/Palette.h"
#include "facetta/SearchView.h"
#include "facetta/TextFieldGeometry.h"
#include "facetta/TitledTextFieldView.h"
#include "platform/animation/AnimationValue.h"
#include "platform/desktop/Appearance.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using views_test::kFacetta;
using views_test::ScopedLayoutDirection;

using namespace std::chrono_literals;
using facetta::ContentRegistry;
using facetta::CustomContentView;
using facetta::SearchView;
using facetta::TitledTextFieldView;
using platform::TransformParts;

TEST(FloatingTitle, TransformsRiseAndRightToLeftKeepsTheLargerTitleRight) {
    // Three stages of the rise, in order: a lift by 2, the enlarged title, and the final place 24
    // up.
    const auto ltr = facetta::floatingTitleTransforms(200, false);
    const auto rtl = facetta::floatingTitleTransforms(200, true);
    const TransformParts t1 = TransformParts::decompose(ltr[0]);
    const TransformParts t2 = TransformParts::decompose(ltr[1]);
    const TransformParts t3 = TransformParts::decompose(ltr[2]);
    EXPECT_EQ(t1, (TransformParts{.translationX = 0, .translationY = 2}));
    EXPECT_NEAR(t2.scaleX, 1.2, 1e-6);
    EXPECT_NEAR(t2.scaleY, 1.2, 1e-6);
    EXPECT_NEAR(t2.translationX, 8.4, 1e-5);  // (7, 12) applied before the scale
    EXPECT_NEAR(t2.translationY, 14.4, 1e-5);
    EXPECT_EQ(t3, (TransformParts{.translationX = 0, .translationY = 24}));
    EXPECT_EQ(TransformParts::decompose(rtl[0]), t1);
    EXPECT_EQ(TransformParts::decompose(rtl[2]), t3);
    // Scaling a width of 200 by 1.2 adds 0.2 × 200 = 40; with 14 more, the right-to-left shift
    // becomes 8.4 − 54 = −45.6. The first and last stages are the same in both directions.
    EXPECT_NEAR(TransformParts::decompose(rtl[1]).translationX, t2.translationX - (0.2 * 200 + 14), 1e-4);
    EXPECT_NEAR(TransformParts::decompose(rtl[1]).translationY, t2.translationY, 1e-5);
}

TEST(VerticallyCenteredTextFieldCell, CentresTheCellsHeightInTheTitleRectangle) {
    // The spare height is split in two: 5 + (40 − 16) / 2 = 17. For a cell taller than its
    // rectangle the same sum goes negative, 0 + (10 − 16) / 2 = −3, so the cell sticks out by 3
    // above and below instead of being clamped.
    EXPECT_EQ(facetta::verticallyCenteredRect(QRectF(3, 5, 120, 40), 16), QRectF(3, 17, 120, 16));
    EXPECT_EQ(facetta::verticallyCenteredRect(QRectF(0, 0, 50, 10), 16), QRectF(0, -3, 50, 16));
}

// Records when the accented flag was cleared against each validation.
class RecordingTitledField : public TitledTextFieldView {
public:
    static constexpr std::string_view kTypeName = "RecordingTitledField";
    using TitledTextFieldView::TitledTextFieldView;

    // Calls in the order they arrive. An override notes itself before it calls the base, so a call
    // that the base makes in turn is listed after the one that caused it.
    std::vector<std::string> steps;

    void setAccented(bool accented) override {
        steps.push_back(accented ? "accented" : "not accented");
        TitledTextFieldView::setAccented(accented);
    }
    void validate() override {
        steps.push_back("validate");
        TitledTextFieldView::validate();
    }
};

// Puts a recording field into a shown window under virtual time. The view is a child of window, so
// the plain pointer needs no delete.
class TitledField : public ::testing::Test {
protected:
    void SetUp() override {
        // Both names get the same content, because the recording subclass carries a type name of
        // its own. This has to come before create.
        ContentRegistry::shared().add(kFacetta, "TitledTextFieldView", views_test::titledFieldContent);
        ContentRegistry::shared().add(kFacetta, "RecordingTitledField", views_test::titledFieldContent);
        view = CustomContentView::create<RecordingTitledField>(&window);
        view->setGeometry(0, 0, 240, 80);
        view->setupNormalPlaceholder(QStringLiteral("E-mail"));
        view->textField->setPlaceholderText(view->normalPlaceholder.text);
        window.resize(240, 80);
        window.show();
        // Taken after show, when the title has its place; the tests measure the rise of 24 from
        // here.
        titleRest = view->title->pos();
    }
    void TearDown() override {
        ContentRegistry::shared().remove(kFacetta, "TitledTextFieldView");
        ContentRegistry::shared().remove(kFacetta, "RecordingTitledField");
    }

    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view->textField, key, modifiers);
        testbed_desktop::drainUi();
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        testbed_desktop::drainUi();
    }
    // The key "false" belongs to the rising title and "true" to the falling one.
    std::vector<std::string> keys() const { return view->titleLayer()->animationKeys(); }

    platform::ScopedVirtualClock clock;
    QWidget window;
    RecordingTitledField* view = nullptr;
    QPoint titleRest;
};

TEST_F(TitledField, FirstCharacterRaisesTheTitleAnimatedAndTheSecondChangesNothing) {
    type(Qt::Key_A);
    EXPECT_TRUE(view->isTitlePresented());
    EXPECT_TRUE(view->isTitleShown());
    EXPECT_EQ(view->title->text(), QStringLiteral("E-mail"));
    EXPECT_EQ(keys(), std::vector<std::string>{"false"});
    const auto* raising = view->titleLayer()->animation("false");
    ASSERT_NE(raising, nullptr);
    EXPECT_EQ(raising->duration, 0.3);
    EXPECT_FALSE(view->title->isVisible());  // its snapshot moves in its stead
    EXPECT_FALSE(view->titleLayer()->model().hidden);
    advance(150ms);
    EXPECT_NEAR(view->titleLayer()->presentation().transform.scaleX, 1.2, 1e-3);  // T2 at half time
    type(Qt::Key_B);
    // The same pointer as before the second key: the running animation was neither replaced nor
    // started again.
    EXPECT_EQ(view->titleLayer()->animation("false"), raising);
    EXPECT_EQ(keys(), std::vector<std::string>{"false"});
    // 150 + 200 = 350 ms is past the duration of 0.3 s, so by now the snapshot layer has handed
    // over to the real label.
    advance(200ms);
    EXPECT_TRUE(view->title->isVisible());
    // Widget coordinates count y downwards, so the layer's final rise of 24 appears here as −24.
    EXPECT_EQ(view->title->pos(), titleRest + QPoint(0, -24));
    EXPECT_TRUE(view->titleLayer()->model().hidden);
}

TEST_F(TitledField, EmptyingLowersTheTitleAndRestoresThePlaceholderUnlessTextCameMeanwhile) {
    type(Qt::Key_A);
    advance(400ms);
    type(Qt::Key_Backspace);
    EXPECT_FALSE(view->isTitlePresented());
    // The placeholder stays empty while the title is still falling, otherwise the same words would
    // stand there twice. It comes back, in its own colour, when the fall has ended.
    EXPECT_TRUE(view->textField->placeholderText().isEmpty());
    EXPECT_NE(view->titleLayer()->animation("true"), nullptr);
    advance(400ms);
    EXPECT_FALSE(view->isTitleShown());
    EXPECT_FALSE(view->title->isVisible());
    EXPECT_EQ(view->textField->placeholderText(), QStringLiteral("E-mail"));
    EXPECT_EQ(view->textField->palette().color(QPalette::PlaceholderText), view->normalPlaceholder.color);

    // Typing again while it falls: the title stays.
    type(Qt::Key_C);
    advance(400ms);
    type(Qt::Key_Backspace);
    // Only 100 ms into the fall. When the next character arrives, the end of that fall must not
    // hide the title or restore the placeholder, since the field holds text again.
    advance(100ms);
    type(Qt::Key_D);
    advance(400ms);
    EXPECT_TRUE(view->isTitlePresented());
    EXPECT_TRUE(view->title->isVisible());
    EXPECT_EQ(view->title->pos(), titleRest + QPoint(0, -24));
    EXPECT_TRUE(view->textField->placeholderText().isEmpty());
}

TEST_F(TitledField, APasteCountsAsTheFirstCharacter) {
    QGuiApplication::clipboard()->setText(QStringLiteral("someone@example.test"));
    type(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(view->textField->text(), QStringLiteral("someone@example.test"));
    EXPECT_TRUE(view->isTitlePresented());
    EXPECT_NE(view->titleLayer()->animation("false"), nullptr);
}

TEST_F(TitledField, TheFirstEditAfterTheFocusCameEndsTheAccentedLookBeforeValidating) {
    window.activateWindow();
    view->textField->setFocus();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->textField->hasFocus(); }));
    view->setAccented(true);
    // Drops the entry that setAccented(true) has just recorded, so that only what the typing
    // causes is compared.
    view->steps.clear();
    type(Qt::Key_A);
    type(Qt::Key_B);
    // Two keys give one "not accented": the first edit after the focus came ends the look, ahead
    // of its own validation, while each edit validates.
    EXPECT_EQ(view->steps, (std::vector<std::string>{"not accented", "validate", "validate"}));
    EXPECT_FALSE(view->accented());

    // Editing begins again after the focus went and came back.
    view->textField->clearFocus();
    view->textField->setFocus();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->textField->hasFocus(); }));
    view->steps.clear();
    type(Qt::Key_C);
    // The look was already off by now, yet the call comes again: it is made once per stay of the
    // focus, whatever the flag holds.
    EXPECT_EQ(view->steps, (std::vector<std::string>{"not accented", "validate"}));
}

TEST_F(TitledField, BorderColourFillsTheBox) {
    view->setBorderColor(Qt::red);
    EXPECT_EQ(view->box->fillColor(), QColor(Qt::red));
    delete view->box;
    view->setBorderColor(Qt::blue);  // without a box it is only kept
    EXPECT_EQ(view->borderColor(), QColor(Qt::blue));
}

// The typed text and the placeholder keep the interface's colours on their box whatever the
// scheme's palette says: the text regularTextColor, the placeholder placaholderColor.
TEST_F(TitledField, TextAndPlaceholderTakeTheInterfaceColoursInBothAppearances) {
    const QPalette original = QApplication::palette();
    view->placaholderColor = QColor(200, 100, 50);
    // Called again after SetUp, because the colour has changed since and reaches the field through
    // this call.
    view->setupNormalPlaceholder(QStringLiteral("E-mail"));
    for (const auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        QApplication::setPalette(facetta::applicationPalette(scheme, original.color(QPalette::Highlight)));
        testbed_desktop::drainUi();
        // QPalette keeps colours per group, so a colour set for the active window alone would fail
        // in the Inactive round.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            const QPalette palette = view->textField->palette();
            EXPECT_EQ(palette.color(group, QPalette::Text), facetta::Palette::regularTextColor())
                << static_cast<int>(scheme);
            EXPECT_EQ(palette.color(group, QPalette::PlaceholderText), QColor(200, 100, 50))
                << static_cast<int>(scheme);
        }
    }
    QApplication::setPalette(original);
}

// Where the field's caret stands with the cursor at `position`, in the view's coordinates.
qreal caretX(TitledTextFieldView& view, int position) {
    // Moves the field's real cursor and leaves it there, because the caret rectangle is answered
    // for the current position.
    view.textField->setCursorPosition(position);
    const QRectF caret = view.textField->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    return view.textField->mapTo(&view, caret.center().toPoint()).x();
}

// Text, placeholder (where the caret of the empty field stands), caret and the risen title start
// at the leading edge: the left in left to right, the right in right to left, at the same x.
TEST(TitledFieldDirection, TextPlaceholderCaretAndTitleStartAtTheLeadingEdge) {
    ContentRegistry::shared().add(kFacetta, "TitledTextFieldView", views_test::titledFieldContent);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set before any widget is created, so that the window and the view are built in the
        // direction under test.
        ScopedLayoutDirection scoped(direction);
        const bool rtl = direction == Qt::RightToLeft;
        platform::ScopedVirtualClock clock;
        QWidget window;
        window.resize(240, 80);
        auto* view = CustomContentView::create<TitledTextFieldView>(&window);
        view->setGeometry(0, 0, 240, 80);
        view->setupNormalPlaceholder(QStringLiteral("E-mail"));
        view->textField->setPlaceholderText(view->normalPlaceholder.text);
        window.show();
        testbed_desktop::drainUi();
        const QRect field(view->textField->mapTo(view, QPoint()), view->textField->size());
        const qreal empty = caretX(*view, 0);
        // The caret of the empty field may stand 0 to 4 pixels in from the leading edge, which is
        // 2 with a tolerance of 2. QRect::right() is the last pixel inside the field.
        EXPECT_NEAR(empty, rtl ? field.right() - 2 : field.left() + 2, 2) << "placeholder, rtl " << rtl;

        const QString text = QStringLiteral("someone@example.test");
        view->textField->setText(text);
        // QLineEdit::setText emits no textEdited, so the test calls validate itself to have the
        // title raised.
        view->validate();
        clock.advance(400ms);
        testbed_desktop::drainUi();
        // Latin letters run left to right even in a right-to-left field, so there the leading edge
        // lies at the end of the text: cursor position 20 for these 20 characters, and 0 in the
        // other direction.
        const qreal textStart = caretX(*view, rtl ? static_cast<int>(text.size()) : 0);
        EXPECT_NEAR(textStart, empty, 2) << "text, rtl " << rtl;
        ASSERT_TRUE(view->title->isVisible());
        const QRect title(view->title->mapTo(view, QPoint()), view->title->size());
        const QRect titleText = QFontMetrics(view->title->font()).boundingRect(view->title->text());
        const qreal titleStart = rtl ? title.right() : title.left();
        EXPECT_NEAR(titleStart, textStart, 2) << "risen title, rtl " << rtl;
        EXPECT_LE(titleText.width(), title.width());
        EXPECT_LT(title.bottom(), field.top() + 4) << "the title rose above the text";
        // Only the horizontal bits are compared; a vertical flag in the same value would otherwise
        // break the equality.
        EXPECT_EQ(view->title->alignment() & (Qt::AlignLeft | Qt::AlignRight),
                  rtl ? Qt::AlignRight : Qt::AlignLeft);
    }
    ContentRegistry::shared().remove(kFacetta, "TitledTextFieldView");
}

// Whether any pixel of the widget's picture has the colour.
bool shows(QWidget& widget, const QColor& color) {
    // Renders the widget into a picture rather than reading the screen. The scan stops at the
    // first pixel within the tolerance of 8, so the answer says that the colour is there, not
    // where or how much of it.
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (testbed_desktop::nearColor(testbed_desktop::pixelAt(image, x, y), color, 8)) return true;
        }
    }
    return false;
}

TEST(CursorColorTextField, ShowsItsCaretInItsOwnColourOnlyWithTheFocus) {
    QWidget window;
    window.resize(200, 90);
    auto* plain = new facetta::CursorColorTextField(&window);
    auto* secure = new facetta::SecureCursorColorTextField(&window);
    auto* other = new QLineEdit(&window);
    plain->setGeometry(0, 0, 200, 30);
    secure->setGeometry(0, 30, 200, 30);
    other->setGeometry(0, 60, 200, 30);
    EXPECT_EQ(plain->cursorColor(), QColor(Qt::white));
    EXPECT_EQ(secure->echoMode(), QLineEdit::Password);
    window.show();
    window.activateWindow();
    // Magenta is far from the colours of the text and the field, so a single matching pixel is
    // enough to prove the caret.
    const QColor caret(255, 0, 255);
    // The cast gives both entries one type, which the braced list needs; the password field must
    // pass the same checks as the plain one.
    for (facetta::CursorColorTextField* field : {plain, static_cast<facetta::CursorColorTextField*>(secure)}) {
        field->setCursorColor(caret);
        field->setText(QStringLiteral("abc"));
        field->setFocus();
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return field->hasFocus(); }));
        EXPECT_TRUE(shows(*field, caret));
        other->setFocus();
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return other->hasFocus(); }));
        EXPECT_FALSE(shows(*field, caret));
    }
}

// Keeps the phrases in the order they were reported, an empty one included, so that a test can
// compare the whole sequence of edits.
class RecordingSearchDelegate : public facetta::SearchViewDelegate {
public:
    void searchPhraseDidChange(SearchView&, const QString& phrase) override { phrases.push_back(phrase); }
    std::vector<QString> phrases;
};

TEST(SearchView, FocusLightsTheBoxAndMagnifierAndEveryEditReachesTheDelegate) {
    ContentRegistry::shared().add(kFacetta, "SearchView", views_test::searchContent);
    QWidget window;
    window.resize(200, 80);
    auto* view = CustomContentView::create<SearchView>(&window);
    view->setGeometry(0, 0, 200, 40);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 40, 200, 30);
    QImage magnifier(16, 16, QImage::Format_ARGB32_Premultiplied);
    magnifier.fill(Qt::white);
    view->setupImage(magnifier);
    const QColor placeholder(200, 210, 220);
    // One colour serves three purposes here: the placeholder, the caret, and the box's border
    // while the field is not being edited.
    view->setupPlaceholder(QStringLiteral("Search"), placeholder);
    EXPECT_EQ(view->searchTextField->cursorColor(), placeholder);
    EXPECT_EQ(view->searchTextField->palette().color(QPalette::Text), facetta::Palette::regularTextColor());
    RecordingSearchDelegate delegate;
    view->delegate = &delegate;
    window.show();
    window.activateWindow();

    view->searchTextField->setFocus();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return view->searchTextField->hasFocus(); }));
    EXPECT_EQ(view->textFieldBox->borderColor(), SearchView::editingColor());
    EXPECT_TRUE(testbed_desktop::nearColor(view->imageView->pixmap().toImage().pixelColor(8, 8),
                                           SearchView::editingColor()));
    // The box sits on the locations list's blue: its focus must read there.
    EXPECT_GE(
        testbed_desktop::contrast(view->textFieldBox->borderColor(), facetta::Palette::regularBlockColor()),
        3.0);
    // Four keys bring four reports: "d", "de", "d" again and an empty phrase, so clearing the
    // field is reported like any other edit.
    QTest::keyClicks(view->searchTextField, QStringLiteral("de"));
    QTest::keyClick(view->searchTextField, Qt::Key_Backspace);
    QTest::keyClick(view->searchTextField, Qt::Key_Backspace);
    EXPECT_EQ(delegate.phrases, (std::vector<QString>{QStringLiteral("d"), QStringLiteral("de"), QStringLiteral("d"),
                                                      QString()}));

    other->setFocus();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return other->hasFocus(); }));
    // Losing the focus undoes both changes. The picture is white again, so tinting it for the
    // focus must not have cost the view its original.
    EXPECT_EQ(view->textFieldBox->borderColor(), placeholder);
    EXPECT_EQ(view->imageView->pixmap().toImage().pixelColor(8, 8), QColor(Qt::white));
    ContentRegistry::shared().remove(kFacetta, "SearchView");
}

// The box shows its not-editing border (the placeholder's colour) before the field ever had the
// focus, and keeps it through an appearance change: one pixel on the box's top edge.
TEST(SearchView, ShowsItsNotEditingBorderBeforeAnyFocusAndAfterAnAppearanceChange) {
    ContentRegistry::shared().add(kFacetta, "SearchView", views_test::searchContent);
    const QPalette original = QApplication::palette();
    QWidget window;
    auto* view = CustomContentView::create<SearchView>(&window);
    view->setGeometry(0, 0, 200, 40);
    const QColor placeholder(200, 210, 220);
    view->setupPlaceholder(QStringLiteral("Search"), placeholder);
    auto* other = new QLineEdit(&window);  // takes the window's focus, so the search field never has it
    other->setGeometry(0, 40, 200, 30);
    other->setFocus();
    window.resize(200, 70);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return other->hasFocus(); }));
    ASSERT_FALSE(view->searchTextField->hasFocus());
    // Grabs the view afresh at each call, so the check after the palette change sees the repainted
    // border. The x of 100 is the middle of the 200-wide view.
    const auto topEdge = [&] { return testbed_desktop::pixelAt(view->grab().toImage(), 100, 4); };
    EXPECT_TRUE(testbed_desktop::nearColor(topEdge(), placeholder, 8))
        << testbed_desktop::rgbaText(topEdge());
    // A border colour taken from the application's palette would change here; the one given to
    // setupPlaceholder has to stay.
    QApplication::setPalette(
        facetta::applicationPalette(platform::ColorScheme::dark, original.color(QPalette::Highlight)));
    testbed_desktop::drainUi();
    EXPECT_TRUE(testbed_desktop::nearColor(topEdge(), placeholder, 8))
        << testbed_desktop::rgbaText(topEdge());
    QApplication::setPalette(original);
    ContentRegistry::shared().remove(kFacetta, "SearchView");
}

}  // namespace
