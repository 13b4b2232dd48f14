#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "facetta/Box.h"
#include "facetta/CustomContentView.h"
#include "facetta/LayerOverlay.h"

namespace facetta {

// A placeholder's text with the colour and font it is meant to show in. Qt draws a field's
// placeholder in the field's font, so the font is kept for what reads it.
struct PlaceholderText {
    QString text;
    QColor color = Qt::white;
    QFont font;

    bool operator==(const PlaceholderText&) const = default;
};

// Shows the placeholder in the field, in its colour.
void showPlaceholder(QLineEdit& field, const PlaceholderText& placeholder);

// A boxed text field whose placeholder rises into a small title above the text at the first
// character and falls back when the text is emptied, animated each way. Its content sets `box`
// (may be absent), `textField` and `title` (required); the title is placed by the content outside
// any layout, since it is moved to its risen place; the view keeps its height and spans it over
// the field's text, on the leading side in either direction.
class TitledTextFieldView : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "TitledTextFieldView";

    TitledTextFieldView(Construction construction, QWidget* parent = nullptr);

    // Outlets.
    QPointer<Box> box;
    QLineEdit* textField = nullptr;
    QLabel* title = nullptr;

    PlaceholderText normalPlaceholder;
    PlaceholderText accentedPlaceholder;
    QColor placaholderColor = Qt::white;
    QColor accentedPlaceholderColor = Qt::white;
    QColor accentedBorderColor = Qt::white;

    QColor borderColor() const { return borderColor_; }
    // Also fills the box, when there is one.
    void setBorderColor(const QColor& color);

    // Also gives the field's placeholder `placaholderColor` (its typed text is always the palette's
    // regularTextColor, in either appearance).
    virtual void setupNormalPlaceholder(const QString& text);
    virtual void setupAccentedPlaceholder(const QString& text);
    // The accented (error) look is wanted; this class only keeps the flag.
    virtual bool accented() const { return accented_; }
    virtual void setAccented(bool accented) { accented_ = accented; }
    // Runs the title's animation; the completion runs once when it has ended or was replaced.
    virtual void animateTitle(bool hiding, std::function<void()> completion);
    // Brings the title in line with the field's current text.
    virtual void validate();

    bool isTitlePresented() const { return isTitlePresented_; }
    // Whether the title shows, live at rest or as its moving snapshot.
    bool isTitleShown() const { return titleShown_; }
    // The title's layer, in the overlay that paints its snapshot while it moves.
    const std::shared_ptr<platform::Layer>& titleLayer() const { return titleLayer_; }

protected:
    void customInit() override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The field's delegate answers: the first edit after the focus came (a paste included) begins
    // editing, which ends the accented look; each edit then validates.
    virtual void textShouldBeginEditing();
    virtual void controlTextDidChange();
    // Makes the view the delegate of a field: `customInit()` does so for `textField`; a view that
    // swaps fields does so for the others.
    void observeField(QLineEdit& field);

private:
    void restTitle();
    void applyFieldColors();
    void alignToLeadingEdge();

    int lastCount_ = 0;
    bool isTitlePresented_ = false;
    bool titleShown_ = false;
    bool accented_ = false;
    bool editingBegun_ = false;
    QColor borderColor_ = Qt::white;
    QPoint titleRest_;
    bool titleRestKnown_ = false;
    LayerOverlay* overlay_ = nullptr;
    std::shared_ptr<platform::Layer> titleLayer_;
};

}  // namespace facetta
