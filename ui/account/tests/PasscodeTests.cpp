/*
 * Checks the six-cell passcode row from the rule for a single edit up to the painted border. The
 * first test calls the validation function directly: it accepts an edit, rejects it, or keeps one
 * digit and passes the rest on. The row tests send real keys and clipboard pastes to whichever
 * field has focus. Because the row hands text and focus on through the main queue, the helpers
 * drain that queue after every key, and tests about pending work leave the drain out.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <vector>

#include "facetta/Palette.h"
#include "facetta/PasscodeValidation.h"
#include "facetta/PasscodeView.h"
#include "testbed_desktop/PixelProbe.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::PasscodeEdit;
using facetta::PasscodeEditAccepted;
using facetta::PasscodeEditRejected;
using facetta::PasscodeEditReplaced;
using facetta::PasscodeNumberView;
using facetta::PasscodeView;

TEST(PasscodeValidation, OneDigitStaysAndTheInsertedRestGoesOn) {
    struct Case {
        const char* name;
        QString old;
        // The range of the old text being replaced; a length of 0 means plain insertion at the
        // location.
        int location;
        int length;
        // The whole text the cell would hold after the edit, not just the inserted part: typing 2
        // after 1 proposes 12.
        QString proposed;
        PasscodeEdit expected;
    };
    // Only the first new character decides on rejection: a1 is refused, while 12a keeps 1 and
    // passes on 2a, leaving the letter for the next cell to judge. Arabic-Indic digits count as
    // digits and are kept as typed, not converted.
    const Case cases[] = {
        {"digit into empty", "", 0, 0, "1", PasscodeEditAccepted{}},
        {"letter into empty", "", 0, 0, "a", PasscodeEditRejected{}},
        {"deletion", "1", 0, 1, "", PasscodeEditAccepted{}},
        {"digit after the digit", "1", 1, 0, "12", PasscodeEditReplaced{"1", 1, "2"}},
        // The typed digit goes on, not the cell's own.
        {"digit before the digit", "1", 0, 0, "21", PasscodeEditReplaced{"1", 0, "2"}},
        {"selection replaced", "1", 0, 1, "789", PasscodeEditReplaced{"7", 1, "89"}},
        {"code pasted", "", 0, 0, "12345678", PasscodeEditReplaced{"1", 1, "2345678"}},
        {"letter first", "", 0, 0, "a1", PasscodeEditRejected{}},
        {"letter later", "", 0, 0, "12a", PasscodeEditReplaced{"1", 1, "2a"}},
        {"Arabic-Indic digit", "", 0, 0, QStringLiteral("\u0663"), PasscodeEditAccepted{}},
        {"Arabic-Indic code", "", 0, 0, QStringLiteral("\u0663\u0664"),
         PasscodeEditReplaced{QStringLiteral("\u0663"), 1, QStringLiteral("\u0664")}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(facetta::partialValidate(each.old, each.location, each.length, each.proposed),
                  each.expected)
            << each.name;
    }
}

class PasscodeRow : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 60);
        // The window is the parent and deletes the row, so the fixture keeps a plain pointer.
        row = new PasscodeView(&window);
        row->setGeometry(10, 10, 280, 40);
        window.show();
        window.activateWindow();
        // Keys are sent to the application's focus widget, which needs an active window. If
        // activation fails, the fatal check keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        row->focus(*cell(0));
    }
    // The clipboard belongs to the whole application, so text left by one test could otherwise be
    // pasted in the next.
    void TearDown() override { QApplication::clipboard()->clear(); }

    // Looked up on every call instead of being stored, so it still gives a current cell after the
    // row has been rebuilt.
    PasscodeNumberView* cell(int index) const { return row->numberViews().at(index); }
    QLineEdit* field(int index) const { return cell(index)->textField(); }
    // Gives -1 when the focus is outside the row's fields.
    int focusedCell() const {
        for (int index = 0; index < PasscodeView::numberLimit; ++index) {
            if (QApplication::focusWidget() == field(index)) return index;
        }
        return -1;
    }
    std::vector<QString> texts() const {
        std::vector<QString> texts;
        for (int index = 0; index < PasscodeView::numberLimit; ++index) texts.push_back(field(index)->text());
        return texts;
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        testbed_desktop::drainUi();
    }
    void type(const QString& text) {
        for (const QChar character : text) {
            // The focus widget is asked for again at each character, since a digit moves the focus
            // to the next cell once the queue has run.
            QTest::keyClicks(QApplication::focusWidget(), QString(character));
            testbed_desktop::drainUi();
        }
    }
    void paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }

    QWidget window;
    PasscodeView* row = nullptr;
};

// Inside a right-to-left screen the code's digits still run left to right.
TEST(PasscodeDigits, RunLeftToRightInARightToLeftLayout) {
    // This setting is application-wide and is put back at the end. The checks between are
    // non-fatal, so a failure still reaches that line; a fatal one would return early and leave
    // later tests mirrored.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QWidget screen;
    auto* row = new PasscodeView(&screen);
    row->setGeometry(10, 10, 280, 40);
    screen.show();
    testbed_desktop::drainUi();
    const auto& cells = row->numberViews();
    for (std::size_t index = 1; index < cells.size(); ++index) {
        EXPECT_LT(cells[index - 1]->x(), cells[index]->x()) << index;
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(PasscodeRow, TypingSixDigitsFillsTheRowAndLeavesFocusInTheLast) {
    // Keys in one burst come before the main queue's next turn, as when a password manager types.
    for (const bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "keys in one burst" : "a turn of the main queue after each key");
        row->clear();
        testbed_desktop::drainUi();
        for (const QChar digit : QStringLiteral("123456")) {
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
            // Without this drain a burst key goes to wherever the focus stands at that moment,
            // with earlier hand-overs possibly still queued. Both ways must end with the same code
            // and focus.
            if (!burst) testbed_desktop::drainUi();
        }
        testbed_desktop::drainUi();
        EXPECT_EQ(row->code(), QStringLiteral("123456"));
        EXPECT_EQ(focusedCell(), 5);
    }
}

TEST_F(PasscodeRow, PastedTextSpreadsOverTheCellsAndStopsBeforeANonDigit) {
    struct Case {
        QString pasted;
        QString code;
        int focus;
    };
    // Each cell keeps one digit and passes on the rest. From 12345678 the last two digits find no
    // cell and are dropped; from 12a456 the third cell is offered a456, refuses it and keeps the
    // focus, so the 456 is lost too.
    for (const Case& each :
         {Case{"12345678", "123456", 5}, Case{"12a456", "12", 2}, Case{"123 456", "123", 3}}) {
        SCOPED_TRACE(each.pasted.toStdString());
        row->clear();
        testbed_desktop::drainUi();
        paste(each.pasted);
        EXPECT_EQ(row->code(), each.code);
        EXPECT_EQ(focusedCell(), each.focus);
    }
}

TEST_F(PasscodeRow, DigitTypedBeforeACellsDigitIsHandedOnNotLost) {
    type(QStringLiteral("1"));
    key(Qt::Key_Left);  // back to the start of the first cell
    key(Qt::Key_Left);
    ASSERT_EQ(focusedCell(), 0);
    // Set explicitly, so the test does not depend on where the arrow keys left the cursor inside
    // the cell.
    field(0)->setCursorPosition(0);
    type(QStringLiteral("2"));
    EXPECT_EQ(row->code(), QStringLiteral("12"));
}

TEST_F(PasscodeRow, ALetterMovesNothing) {
    type(QStringLiteral("a"));
    EXPECT_EQ(row->code(), QString());
    EXPECT_EQ(focusedCell(), 0);
}

TEST_F(PasscodeRow, BackspaceAtTheStartOfACellEmptiesThePreviousOneAndFocusesIt) {
    type(QStringLiteral("123"));
    ASSERT_EQ(focusedCell(), 3);
    // The focus is in the empty fourth cell, so the key removes the 3 from the third one and moves
    // there.
    key(Qt::Key_Backspace);
    EXPECT_EQ(focusedCell(), 2);
    EXPECT_EQ(texts(), (std::vector<QString>{"1", "2", "", "", "", ""}));
    row->focus(*cell(0));
    field(0)->setCursorPosition(0);
    // Nothing lies before the first cell, so the key must not move the focus or delete the 1 that
    // stands after the cursor.
    key(Qt::Key_Backspace);
    EXPECT_EQ(focusedCell(), 0);
    EXPECT_EQ(row->code(), QStringLiteral("12"));
}

TEST_F(PasscodeRow, ArrowsMoveBetweenCellsAndAreConsumedAtTheRowsEnds) {
    key(Qt::Key_Left);
    EXPECT_EQ(focusedCell(), 0);
    key(Qt::Key_Right);
    EXPECT_EQ(focusedCell(), 1);
    key(Qt::Key_Left);
    EXPECT_EQ(focusedCell(), 0);
    row->focus(*cell(5));
    type(QStringLiteral("9"));
    key(Qt::Key_Right);
    EXPECT_EQ(focusedCell(), 5);
    EXPECT_EQ(field(5)->cursorPosition(), 1);
    // The first five cells are empty, so the code is the texts joined without gaps and does not
    // tell which cell a digit is in.
    EXPECT_EQ(row->code(), QStringLiteral("9"));
}

TEST_F(PasscodeRow, TypingClearsEveryAccentAndClearEmptiesAndFocusesTheFirst) {
    type(QStringLiteral("12"));
    row->setAccented(true);
    for (const PasscodeNumberView* each : row->numberViews()) EXPECT_TRUE(each->isAccented.get());
    // One digit typed into the third cell has to lift the accent from all cells, not just its own.
    type(QStringLiteral("3"));
    for (const PasscodeNumberView* each : row->numberViews()) EXPECT_FALSE(each->isAccented.get());
    // No drain follows, so clear must have emptied the cells and moved the focus by the time it
    // returns.
    row->clear();
    EXPECT_EQ(row->code(), QString());
    EXPECT_EQ(focusedCell(), 0);
}

TEST_F(PasscodeRow, DisablingTheRowDisablesEveryField) {
    // The cell's own isEnabled property and the state of its text field are separate values, so
    // both are checked.
    row->setEnabled(false);
    for (int index = 0; index < PasscodeView::numberLimit; ++index) {
        EXPECT_FALSE(field(index)->isEnabled());
        EXPECT_FALSE(cell(index)->isEnabled.get());
    }
    row->setEnabled(true);
    EXPECT_TRUE(cell(0)->isEnabled.get());
}

TEST_F(PasscodeRow, AHandOverPendingAcrossARebuildIsIgnored) {
    QApplication::clipboard()->setText(QStringLiteral("123456"));
    // Sent directly, as the key helper would drain the queue and finish the hand-over before the
    // rebuild.
    QTest::keyClick(field(0), Qt::Key_V, Qt::ControlModifier);  // its hand-over is queued, not run
    row->setupNumberViews();
    testbed_desktop::drainUi();
    EXPECT_EQ(row->code(), QString());
}

// The window gives its focus child the focus whenever it becomes active.
TEST_F(PasscodeRow, FocusAskedForAHiddenRowAppliesAtItsNextShow) {
    window.hide();
    // A hidden row must remember the request without touching the window's focus child, then apply
    // it during show itself, as nothing is drained before the last check.
    row->focus(*cell(2));
    EXPECT_NE(window.focusWidget(), field(2));
    window.show();
    EXPECT_EQ(window.focusWidget(), field(2));
}

// Painted over either end of the window's blue ground, the focused cell's border must read on it
// and stand apart from its neighbours'.
TEST_F(PasscodeRow, BorderShowsErrorOverFocusOverRest) {
    // Moves the focus to the second cell, which leaves the first one at rest for comparison.
    type(QStringLiteral("1"));
    ASSERT_EQ(focusedCell(), 1);
    struct Case {
        int index;
        bool accented;
        QColor expected;
        bool wide;
    };
    // An error wins over focus in width as well as colour: the focused cell's border is wide only
    // without an accent.
    const Case cases[] = {
        {1, false, facetta::Palette::regularTextColor(), true},
        {0, false, facetta::Palette::regularTextColor(), false},
        {1, true, facetta::Palette::applicationErrorColor(), false},
        {0, true, facetta::Palette::applicationErrorColor(), false},
    };
    for (const QColor& ground : {facetta::Palette::applicationBackgroundStartColor(),
                                 facetta::Palette::applicationBackgroundEndColor()}) {
        for (const Case& each : cases) {
            // Accents the whole row or none of it, so each case sets its own state and does not
            // depend on the one before.
            row->setAccented(each.accented);
            QImage picture(cell(each.index)->size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(ground);
            // DrawChildren alone leaves out the widget's window background, so the ground filled
            // in above stays visible wherever the cell paints nothing.
            cell(each.index)->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            // The middle of the left border, clear of the rounded corners, and the pixel inside it.
            const QColor border = testbed_desktop::pixelAt(picture, 0, picture.height() / 2);
            // A wide border also covers this second pixel, while a narrow one leaves the ground
            // showing here.
            const QColor inside = testbed_desktop::pixelAt(picture, 1, picture.height() / 2);
            EXPECT_TRUE(testbed_desktop::nearColor(border, each.expected, 40))
                << each.index << " " << testbed_desktop::rgbaText(border);
            EXPECT_TRUE(testbed_desktop::nearColor(inside, each.wide ? each.expected : ground, 40))
                << each.index << " " << testbed_desktop::rgbaText(inside);
            if (each.wide) {
                EXPECT_GE(testbed_desktop::contrast(border, ground), 2.5)
                    << testbed_desktop::rgbaText(border);
            }
        }
    }
}

}  // namespace
