#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <optional>

#include "facetta/Box.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/CustomContentView.h"

namespace facetta {

class SearchView;

class SearchViewDelegate {
public:
    virtual ~SearchViewDelegate() = default;
    // The field's whole text after each edit, an empty one included.
    virtual void searchPhraseDidChange(SearchView& view, const QString& phrase) = 0;
};

// The locations list's search box: a magnifier and a caret-coloured field in a box whose border and
// magnifier take the focus colour while the field is edited. Its content sets `searchTextField`
// and `textFieldBox` (required), `imageView` (required for an image) and `searchBox`.
class SearchView : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "SearchView";

    SearchView(Construction construction, QWidget* parent = nullptr);

    // Outlets.
    QPointer<QLabel> imageView;
    QPointer<Box> textFieldBox;
    QPointer<Box> searchBox;
    QPointer<SearchTextField> searchTextField;

    // Held weakly: the delegate outlives the view or clears itself.
    SearchViewDelegate* delegate = nullptr;
    QColor placeholderColor = Qt::white;

    // The border's and magnifier's colour while the field is edited: the focus blue lightened, as
    // the plain one all but vanishes on the list's blue.
    static QColor editingColor();

    virtual void setupImage(const QImage& image);
    virtual void setupPlaceholder(const QString& text, const QColor& color);

protected:
    void customInit() override;
    void changeEvent(QEvent* event) override;

private:
    void editingChanged(bool editing);
    void showImage(const std::optional<QImage>& image);

    std::optional<QImage> originalImage_;
    bool editing_ = false;
};

}  // namespace facetta
