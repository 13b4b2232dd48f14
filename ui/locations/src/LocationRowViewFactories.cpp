/*
 * Builds the view for a location row, with one rowView overload for each kind of item. Each
 * obtains a view from makeRowView, returns null if there is none, and then fills in texts,
 * colours, state and callbacks. The callbacks hold the item and the view model weakly and reach
 * the outline through a guard, so a click that arrives after one of them has gone does nothing.
 */
#include "facetta/LocationRowViewFactories.h"

#include "facetta/CountryRowItem.h"
#include "facetta/CountryTableRowView.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/CustomActionRowView.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/Palette.h"
#include "facetta/RegionRowItem.h"
#include "facetta/RegionTableRowView.h"
#include "facetta/RowViewRegistration.h"
#include "facetta/SectionRowItem.h"
#include "facetta/SectionTableRowView.h"

namespace facetta {
namespace {

// The outline is held through its item view, which ends with it.
struct OutlineHold {
    QPointer<QAbstractItemView> view;
    LocationsOutline* outline;

    // QPointer turns null when the view is destroyed, while the raw outline pointer cannot tell;
    // the outline must therefore be reached through get.
    LocationsOutline* get() const { return view ? outline : nullptr; }
};

// A star click: the view model moves the item between the sections in the outline.
std::function<void(bool)> starActionFor(const std::shared_ptr<LocationRowItem>& item,
                                        LocationsOutline& outline,
                                        const std::shared_ptr<LocationsViewModel>& viewModel) {
    // The row stores this closure, so strong pointers here would keep the item and the view model
    // alive for as long as the row.
    return [weakItem = std::weak_ptr(item), weakModel = std::weak_ptr(viewModel),
            hold = OutlineHold{&outline.itemView(), &outline}](bool isFavorite) {
        auto model = weakModel.lock();
        auto shown = weakItem.lock();
        auto* target = hold.get();
        if (!model || !shown || !target) return;
        model->toggleFavorite(shown, isFavorite, target->outlineModel());
    };
}

}  // namespace

SectionTableRowView* rowView(const std::shared_ptr<SectionRowItem>& item, LocationsOutline& outline,
                             const std::shared_ptr<LocationsViewModel>& viewModel) {
    // A single section needs no heading. Callers must accept null as a normal result, not just as
    // a failure.
    if (viewModel->sections().size() == 1) return nullptr;
    auto* row = makeRowView<SectionTableRowView>(outline.itemView());
    if (row == nullptr) return nullptr;
    row->fillColor = Palette::locationSectionColor();
    // A section without an icon gets a null image.
    row->icon = item->icon().value_or(QImage());
    row->title = QString::fromStdString(item->name());
    row->titleColor = Palette::locationSectionTitleColor();
    row->setBorderColor(Palette::locationBorderColor());
    return row;
}

CustomActionRowView* rowView(const std::shared_ptr<CustomActionRowItem>&, LocationsOutline& outline,
                             const std::shared_ptr<LocationsViewModel>& viewModel) {
    auto* row = makeRowView<CustomActionRowView>(outline.itemView());
    if (row == nullptr) return nullptr;
    // The separator is wanted only when there is one section, the case in which no section heading
    // is made.
    row->setup(viewModel->sections().size() == 1);
    row->titleColor = Palette::regularTextColor();
    return row;
}

CountryTableRowView* rowView(const std::shared_ptr<CountryRowItem>& item, LocationsOutline& outline,
                             const std::shared_ptr<LocationsViewModel>& viewModel) {
    auto* row = makeRowView<CountryTableRowView>(outline.itemView());
    if (row == nullptr) return nullptr;
    const QModelIndex index = outline.outlineModel().indexOf(item.get());
    // Only the first row inside a parent goes without a separator; a country in row 0 at the top
    // level has an invalid parent index and keeps it.
    const bool firstUnderParent = index.row() == 0 && index.parent().isValid();
    row->setup(item, !firstUnderParent, outline.isItemExpanded(item),
               starActionFor(item, outline, viewModel));
    const auto& regions = item->regions();
    const auto first = regions.empty() ? nullptr : regions.front();
    // Two or more regions give an arrow, exactly one gives its name as a second line, and none
    // gives neither.
    row->setupLocation(regions.size() > 1, first ? QString::fromStdString(first->name()) : QString());
    row->setQualityShown(regions.size() == 1);
    // With exactly one region the row stands for that region, so first is not null here and its
    // quality is shown.
    if (regions.size() == 1) {
        row->setQuality(viewModel->quality(first->identifier()));
        // Must follow setup, which puts in the country's flag; the region's own icon then replaces
        // it.
        if (first->icon()) row->setFlag(*first->icon());
    }
    row->setFavorite(item->isFavorite());
    row->arrowAction = [weakItem = std::weak_ptr(item),
                        hold = OutlineHold{&outline.itemView(), &outline}](bool) {
        // The expanded state passed by the row is ignored, since the outline toggles from its own
        // state.
        auto shown = weakItem.lock();
        if (auto* target = hold.get(); shown && target) target->toggleItem(shown);
    };
    row->textColor = Palette::regularTextColor();
    return row;
}

RegionTableRowView* rowView(const std::shared_ptr<RegionRowItem>& item, LocationsOutline& outline,
                            const std::shared_ptr<LocationsViewModel>& viewModel) {
    auto* row = makeRowView<RegionTableRowView>(outline.itemView());
    if (row == nullptr) return nullptr;
    const QModelIndex index = outline.outlineModel().indexOf(item.get());
    // Rows are reused for nothing but this item's data, so the position is looked up in the
    // outline model at the time the row is made.
    row->setup(item, index.row() == 0, starActionFor(item, outline, viewModel));
    row->setFavorite(item->isFavorite());
    row->textColor = Palette::regularTextColor();
    row->setQuality(viewModel->quality(item->identifier()));
    return row;
}

}  // namespace facetta
