#pragma once

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <map>
#include <memory>
#include <string_view>

#include "facetta/ControllerWidget.h"
#include "facetta/LocationRowViewFactories.h"
#include "facetta/LocationsView.h"
#include "facetta/SearchView.h"
#include "platform/animation/LayerHost.h"

namespace facetta {

class Box;
class HiddenArrowOutlineView;
class LocationRowView;
class LocationsOutlineModel;
class LocationsViewController;
class RowHoverTracker;

// The locations pane: the search box, the outline (or the no-matches page) and the busy cover.
// It shows what its LocationsViewController asks and forwards the user's actions to it.
class LocationsWidget : public ControllerWidget,
                        public LocationsView,
                        public SearchViewDelegate,
                        private LocationsOutline {
public:
    static constexpr std::string_view kTablePage = "table";
    static constexpr std::string_view kNoMatchesPage = "searchPlaceholder";
    static constexpr double kCoverFadeDuration = 0.3;

    explicit LocationsWidget(QWidget* parent = nullptr);
    ~LocationsWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Children, for tests and the gallery.
    SearchView& searchView() const { return *searchView_; }
    HiddenArrowOutlineView& outlineView() const { return *outline_; }
    LocationsOutlineModel* model() const { return model_; }
    QStackedWidget& pages() const { return *pages_; }
    QLabel& searchPlaceholder() const { return *searchPlaceholder_; }
    QLabel& noMatchesLabel() const { return *noMatchesLabel_; }
    QWidget& separator() const { return *separator_; }
    QWidget& cover() const { return *cover_; }
    double coverOpacity() const { return coverOpacity_.value(); }
    // The row object shown for the row, made when first asked; null for a header not shown.
    LocationRowView* rowFor(const QModelIndex& index);
    // The row made for the item, when one exists.
    LocationRowView* existingRow(const LocationRowItem* item) const;
    std::string_view currentPage() const;

    // --- LocationsView
    void reloadData() override;
    void reloadRow(std::size_t index, const std::shared_ptr<LocationRowItem>& parent) override;
    void expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) override;
    void collapseItem(const std::shared_ptr<LocationRowItem>& item, bool collapseChildren) override;
    bool isItemExpanded(const std::shared_ptr<LocationRowItem>& item) const override;
    void deselectAll() override;
    bool turnCountryArrow(const std::shared_ptr<LocationRowItem>& item, bool expanded) override;
    void showProcessing(bool processing) override;
    void setSearchEnabled(bool enabled) override;
    void showNoMatches(bool noMatches) override;
    void setSearchPlaceholder(const std::string& text) override;
    void setSeparatorHidden(bool hidden) override;
    double scrollOffset() const override;

    // --- SearchViewDelegate
    void searchPhraseDidChange(SearchView& view, const QString& phrase) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // --- LocationsOutline
    QAbstractItemView& itemView() override;
    LocationsOutline& outline() { return *this; }
    LocationsOutlineModel& outlineModel() override { return *model_; }
    void toggleItem(const std::shared_ptr<LocationRowItem>& item) override;

    // Every opening and closing: the controller may refuse (and turns the arrow).
    void setExpanded(const std::shared_ptr<LocationRowItem>& item, bool expanded, bool withChildren);
    void setExpanded(const QModelIndex& index, bool expanded, bool withChildren);
    LocationRowView* makeRow(const std::shared_ptr<LocationRowItem>& item);
    void dropRows();
    void placeOverlays();

    struct Row {
        std::shared_ptr<LocationRowItem> item;  // keeps the key's object alive
        QPointer<LocationRowView> view;
    };

    std::shared_ptr<LocationsViewController> controller_;
    QPointer<SearchView> searchView_;
    QPointer<QWidget> separator_;
    QPointer<QStackedWidget> pages_;
    QPointer<HiddenArrowOutlineView> outline_;
    QPointer<LocationsOutlineModel> model_;
    QPointer<QLabel> searchPlaceholder_;
    QPointer<QLabel> noMatchesLabel_;
    QPointer<QWidget> cover_;
    RowHoverTracker* hoverTracker_ = nullptr;
    std::map<const LocationRowItem*, Row> rows_;
    platform::AnimatedValue coverOpacity_;
    pantrel::ViewLifetime<LocationsView> lifetime_{*this};
};

}  // namespace facetta
