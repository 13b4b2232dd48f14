/*
 * Checks the plain and the secure titled text field through real widgets in one shown window, plus
 * an accented text in a host of its own. The secure view stacks two line edits, one dotted and one
 * readable, and its textField points at whichever is in front. Tests put text in, toggle the eye
 * and read back placeholders, palettes, focus, cursor and selection. A toggle moves textField to
 * the other edit, so a pointer taken earlier names the hidden one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStackedLayout>
#include <QTest>

#include "AccountTestContents.h"
#include "facetta/AccountScreenParts.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/HoverButton.h"
#include "facetta/Palette.h"
#include "facetta/TextFieldView.h"
#include "pantrel/Geometry.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::CustomContentView;
using facetta::Palette;
using facetta::SecureTextFieldView;
using facetta::TextFieldView;

QString placeholderOf(const QLineEdit& field) { return field.placeholderText(); }

class FieldViews : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(240, 200);
        plain = CustomContentView::create<TextFieldView>(&window);
        plain->setGeometry(0, 0, 240, 80);
        secure = CustomContentView::create<SecureTextFieldView>(&window);
        secure->setGeometry(0, 100, 240, 80);
        for (facetta::TitledTextFieldView* view : {static_cast<facetta::TitledTextFieldView*>(plain),
                                                   static_cast<facetta::TitledTextFieldView*>(secure)}) {
            view->setBorderColor(QColor(10, 20, 30));
            view->accentedPlaceholderColor = QColor(200, 0, 0);
            view->setupNormalPlaceholder(QStringLiteral("Password"));
            view->setupAccentedPlaceholder(QStringLiteral("Wrong password"));
        }
        // Set after the loop and unlike both shared texts, so a change that accenting made to the
        // readable field would show.
        secure->unsecureTextField->setPlaceholderText(QStringLiteral("plain's own"));
        window.show();
        window.activateWindow();
        // Focus checks need an active window; a failed ASSERT in SetUp also keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // keyClicks sends the events straight to the given widget, whether or not it has focus, so a
    // test that depends on focus sets or checks it itself.
    void typeInto(QWidget* field, const QString& text) {
        QTest::keyClicks(field, text);
        testbed_desktop::drainUi();
    }

    account_test::ScopedFieldContents contents;
    platform::ScopedVirtualClock clock;
    QWidget window;
    TextFieldView* plain = nullptr;
    SecureTextFieldView* secure = nullptr;
};

TEST_F(FieldViews, AccentSwapsBoxColourAndPlaceholderAndLeavesThePlainPasswordFieldAlone) {
    struct Case {
        facetta::TitledTextFieldView* view;
        QLineEdit* field;
    };
    for (const Case& each : {Case{plain, plain->textField}, Case{secure, secure->secureTextField}}) {
        EXPECT_EQ(placeholderOf(*each.field), QStringLiteral("Password"));
        each.view->setAccented(true);
        EXPECT_EQ(each.view->box->fillColor(), Palette::applicationErrorColor());
        EXPECT_EQ(placeholderOf(*each.field), QStringLiteral("Wrong password"));
        EXPECT_EQ(each.field->palette().color(QPalette::PlaceholderText), QColor(200, 0, 0));
        each.view->setAccented(false);
        // The colour given to setBorderColor is read from the box's fill, which is where the error
        // colour replaces it and where it has to return.
        EXPECT_EQ(each.view->box->fillColor(), QColor(10, 20, 30));
        EXPECT_EQ(placeholderOf(*each.field), QStringLiteral("Password"));
    }
    EXPECT_EQ(placeholderOf(*secure->unsecureTextField), QStringLiteral("plain's own"));
}

// The account screens' refused placeholder, painted over the light end of the window's blue.
TEST_F(FieldViews, TheAccountScreensRefusedPlaceholderReadsOnTheBlue) {
    facetta::account_parts::colorField(*plain);
    QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Palette::applicationBackgroundStartColor());
    // The painter is a temporary, so painting ends with this statement, before the pixel is read.
    // The colour is blended over the background first because a translucent colour has no contrast
    // of its own.
    QPainter(&picture).fillRect(0, 0, 1, 1, plain->accentedPlaceholderColor);
    const QColor shown = testbed_desktop::pixelAt(picture, 0, 0);
    EXPECT_GE(testbed_desktop::contrast(shown, Palette::applicationBackgroundStartColor()), 1.8)
        << testbed_desktop::rgbaText(shown);
}

TEST_F(FieldViews, BothPasswordFieldsTypeInTheRegularTextColour) {
    for (facetta::CursorColorTextField* field :
         {static_cast<facetta::CursorColorTextField*>(secure->secureTextField), secure->unsecureTextField,
          dynamic_cast<facetta::CursorColorTextField*>(plain->textField)}) {
        EXPECT_EQ(field->palette().color(QPalette::Text), Palette::regularTextColor());
        EXPECT_EQ(field->cursorColor(), Palette::regularTextColor());
    }
}

TEST_F(FieldViews, EyeFollowsTheTextAndEmptyingHidesThePasswordAgain) {
    EXPECT_FALSE(secure->eyeButton->isEnabled());
    EXPECT_EQ(secure->textField, secure->secureTextField);
    secure->secureTextField->setFocus();
    typeInto(secure->secureTextField, QStringLiteral("s"));
    EXPECT_TRUE(secure->eyeButton->isEnabled());
    QTest::mouseClick(secure->eyeButton, Qt::LeftButton);
    EXPECT_TRUE(secure->isPasswordShown());
    EXPECT_EQ(secure->textField, secure->unsecureTextField);
    EXPECT_EQ(secure->fieldStack->currentWidget(), secure->unsecureTextField);
    QTest::keyClick(secure->unsecureTextField, Qt::Key_Backspace);
    testbed_desktop::drainUi();
    EXPECT_FALSE(secure->isPasswordShown());
    EXPECT_EQ(secure->fieldStack->currentWidget(), secure->secureTextField);
    EXPECT_FALSE(secure->eyeButton->isEnabled());
}

TEST_F(FieldViews, ToggleKeepsTextFocusCursorAndSelectionEitherWay) {
    secure->secureTextField->setFocus();
    typeInto(secure->secureTextField, QStringLiteral("secret"));
    struct Case {
        int anchor;
        int cursor;
    };
    // Covers no selection, a forward one and a backward one: {5, 2} becomes setSelection(5, -3),
    // which leaves the cursor at 2, the start at 2 and the length at 3. The view is not reset
    // between cases, so the toggles go to readable, back to dotted and to readable again, testing
    // both directions.
    for (const Case each : {Case{3, 3}, Case{1, 4}, Case{5, 2}}) {
        SCOPED_TRACE(testing::Message() << each.anchor << "→" << each.cursor);
        secure->textField->setSelection(each.anchor, each.cursor - each.anchor);
        const bool wasShown = secure->isPasswordShown();
        secure->eyeClick();
        ASSERT_NE(secure->isPasswordShown(), wasShown);
        QLineEdit* field = secure->textField;
        EXPECT_EQ(field->text(), QStringLiteral("secret"));
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->cursorPosition(), each.cursor);
        // QLineEdit reports -1 as the start when nothing is selected, as in the {3, 3} case.
        EXPECT_EQ(field->selectionStart(),
                  each.anchor == each.cursor ? -1 : std::min(each.anchor, each.cursor));
        EXPECT_EQ(field->selectionLength(), std::abs(each.cursor - each.anchor));
    }
    // Typing goes on where it was, into the shown field.
    secure->textField->setCursorPosition(6);
    // Three toggles have left the readable field in front, so this one returns to the dotted
    // field. Moving the cursor to 6 also dropped the last case's selection; otherwise the typed
    // character would replace "cre" instead of being appended.
    secure->eyeClick();
    typeInto(QApplication::focusWidget(), QStringLiteral("!"));
    EXPECT_EQ(secure->textField->text(), QStringLiteral("secret!"));
}

TEST_F(FieldViews, ThePlainPasswordKeepsTheDottedFieldsLeadingEdge) {
    secure->secureTextField->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    secure->secureTextField->setText(QStringLiteral("secret"));
    // setText, unlike typing, does not emit textEdited, so the test calls validate() itself before
    // using the eye.
    secure->validate();
    secure->eyeClick();
    EXPECT_EQ(secure->unsecureTextField->alignment(), Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
}

TEST_F(FieldViews, ToggledWhileTheShownFieldIsDisabledTheOtherStaysDisabled) {
    secure->secureTextField->setText(QStringLiteral("secret"));
    secure->validate();
    secure->textField->setEnabled(false);  // a request is in flight
    secure->eyeClick();
    EXPECT_TRUE(secure->isPasswordShown());
    EXPECT_FALSE(secure->textField->isEnabled());
    // Enables only the readable field. The dotted one was disabled before the first toggle, so the
    // last check passes only if the second toggle carries the enabled state back to it.
    secure->textField->setEnabled(true);
    secure->eyeClick();
    EXPECT_TRUE(secure->textField->isEnabled());
}

TEST_F(FieldViews, AccentedTextTakesTheLightenedHighlightOnShowAndOnPaletteChange) {
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Highlight, QColor(0, 100, 200));
    host.setPalette(palette);
    auto* text = new facetta::AccentedTextField(&host);
    host.show();
    EXPECT_EQ(text->palette().color(QPalette::WindowText), pantrel::highlight(QColor(0, 100, 200), 0.2));
    palette.setColor(QPalette::Highlight, QColor(200, 50, 0));
    host.setPalette(palette);
    // Read straight after setPalette, with no draining, so the text has to take its new colour
    // while the palette change is being delivered.
    EXPECT_EQ(text->palette().color(QPalette::WindowText), pantrel::highlight(QColor(200, 50, 0), 0.2));
}

}  // namespace
