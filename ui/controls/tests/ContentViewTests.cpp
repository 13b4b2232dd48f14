/*
 * Checks how views, controllers and table rows are built from content registered under a class
 * name. A registered builder receives the object being loaded as its owner, connects the owner's
 * outlets and returns the content; a class with missing or unsuitable content stops the program
 * with a message. The registries are shared by the whole process, so the tests add their entries
 * first and remove them at the end, or later tests would find them. The remaining tests cover
 * storyboard names, mirrored lists, refresh marks and the error box.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "facetta/ContentRegistry.h"
#include "facetta/CustomContentView.h"
#include "facetta/ErrorBox.h"
#include "facetta/Palette.h"
#include "facetta/MirrorIfNeeded.h"
#include "facetta/RowViewRegistration.h"
#include "facetta/Storyboard.h"
#include "facetta/ViewRefreshable.h"
#include "ViewsTestContents.h"
#include "ViewsTestSupport.h"

namespace {

using views_test::kFacetta;
using views_test::ScopedLayoutDirection;

using facetta::ContentRegistry;
using facetta::CustomContentView;
using facetta::RefreshAction;
using facetta::Storyboard;

// A content view with one outlet besides its content, whose own set-up runs after the base's.
class TitledBox : public CustomContentView {
public:
    // The name the content is looked up by; it has to match the string used in SetUp exactly.
    static constexpr std::string_view kTypeName = "TitledBox";

    TitledBox(Construction construction, QWidget* parent) : CustomContentView(construction, parent) {}

    // Set by the registered builder. The label is a child of the content, so this pointer doesn't
    // own it.
    QLabel* title = nullptr;
    // Gets one entry per run of customInit, so a test can see both how often and when it ran.
    std::vector<std::string> steps;

protected:
    // The base runs first; the entry then records whether the content and the outlet were both in
    // place by the time the subclass does its own work.
    void customInit() override {
        CustomContentView::customInit();
        steps.push_back(contentView != nullptr && title != nullptr ? "own set-up after the content" : "too early");
    }
};

// Has a name but no entry in the registry, for the case where nothing can be loaded.
class UnregisteredBox : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "UnregisteredBox";
    explicit UnregisteredBox(Construction construction) : CustomContentView(construction) {}
};

// Its registered content is a plain QObject and no widget, so loading finds something that can't
// serve as contentView.
class ObjectBox : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "ObjectBox";
    explicit ObjectBox(Construction construction) : CustomContentView(construction) {}
};

class ContentViews : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so each one starts with both entries present.
    void SetUp() override {
        ContentRegistry::shared().add(kFacetta, "TitledBox", [](QObject* owner) {
            auto content = std::make_unique<QWidget>();
            auto* label = new QLabel(QStringLiteral("Title"), content.get());
            label->setTextFormat(Qt::PlainText);
            // The cast relies on this builder being run for a TitledBox alone, which holds because
            // the lookup goes by that class's name.
            static_cast<TitledBox*>(owner)->title = label;
            return std::unique_ptr<QObject>(std::move(content));
        });
        ContentRegistry::shared().add(kFacetta, "ObjectBox", [](QObject*) { return std::make_unique<QObject>(); });
    }
    // Undoes SetUp even when an assertion has ended the test early, since the registry outlives
    // the fixture.
    void TearDown() override {
        ContentRegistry::shared().remove(kFacetta, "TitledBox");
        ContentRegistry::shared().remove(kFacetta, "ObjectBox");
    }
};

TEST_F(ContentViews, ContentFillsTheViewAtEverySizeAndOutletsAreSet) {
    QWidget window;
    auto* box = CustomContentView::create<TitledBox>(&window);
    ASSERT_NE(box->contentView, nullptr);
    EXPECT_EQ(box->contentView->parentWidget(), box);
    ASSERT_NE(box->title, nullptr);
    EXPECT_EQ(box->title->parentWidget(), box->contentView);
    // Comparing with a list of one entry also proves that the set-up ran just once.
    EXPECT_EQ(box->steps, std::vector<std::string>{"own set-up after the content"});
    window.resize(400, 600);
    window.show();
    // The last two sizes leave no room for the title, yet the content must still follow the view's
    // rectangle, down to an empty one.
    for (const QSize size : {QSize(100, 40), QSize(370, 575), QSize(1, 1), QSize(0, 0)}) {
        box->resize(size);
        EXPECT_EQ(box->contentView->geometry(), box->rect()) << size.width() << " x " << size.height();
    }
}

using ContentViewsDeathTest = ContentViews;

TEST_F(ContentViewsDeathTest, MissingContentStopsNamingTheClass) {
    // The create call is expected to end the child process, so the delete is there only for the
    // case where it returns a view.
    EXPECT_DEATH(delete CustomContentView::create<UnregisteredBox>(),
                 "UnregisteredBox: no content in bundle com.tavrin.macos.Facetta");
    // Here content exists but isn't a widget, so the message names the outlet and not a missing
    // entry.
    EXPECT_DEATH(delete CustomContentView::create<ObjectBox>(), "ObjectBox: outlet contentView is not connected");
}

TEST_F(ContentViews, ContentsAreLookedUpByExactNameAndBundle) {
    // No bundle name means the main bundle, which is also where loadFirstNamed looks below when it
    // is given only a name.
    ContentRegistry::shared().add(std::nullopt, "MainPanel", [](QObject*) { return std::make_unique<QWidget>(); });
    ContentRegistry::shared().add(std::nullopt, "MainObject", [](QObject*) { return std::make_unique<QObject>(); });
    EXPECT_NE(facetta::ViewLoader::loadFirstNamed("MainPanel"), nullptr);
    // Found under that name, but null because the content isn't a widget.
    EXPECT_EQ(facetta::ViewLoader::loadFirstNamed("MainObject"), nullptr);
    EXPECT_EQ(facetta::ViewLoader::loadFirstNamed("TitledBox"), nullptr);  // the library's, not the main bundle's
    EXPECT_EQ(facetta::ViewLoader::loadFirstNamed("mainpanel"), nullptr);
    EXPECT_TRUE(facetta::Nib::forClass<TitledBox>());
    EXPECT_FALSE(facetta::Nib::forClass<UnregisteredBox>());
    // The name exists in the main bundle only; a lookup in the library's bundle doesn't fall back
    // to it.
    EXPECT_FALSE(facetta::Nib::named("MainPanel", kFacetta));
    ContentRegistry::shared().remove(std::nullopt, "MainPanel");
    ContentRegistry::shared().remove(std::nullopt, "MainObject");
}

// Checks the order of the cases and the conversion both ways, from case to name and from name to
// case.
TEST(Storyboards, RawValuesAreTheLibrarysStoryboardNames) {
    const std::vector<std::pair<Storyboard, std::string_view>> names = {
        {Storyboard::root, "Root"},
        {Storyboard::authorization, "Authorization"},
        {Storyboard::applicationScreen, "ApplicationScreen"},
        {Storyboard::locations, "Locations"},
        {Storyboard::preferences, "Preferences"},
        {Storyboard::accountDetails, "AccountDetails"},
        {Storyboard::support, "Support"},
    };
    // An assertion, because the loop uses one index for both lists.
    ASSERT_EQ(platform::allCases<Storyboard>().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(platform::allCases<Storyboard>()[i], names[i].first);
        EXPECT_EQ(rawValue(names[i].first), names[i].second);
        EXPECT_EQ(platform::fromRaw<Storyboard>(names[i].second), names[i].first);
    }
    // Names have to match in full: a small first letter or a trailing space gives no storyboard.
    EXPECT_EQ(platform::fromRaw<Storyboard>("locations"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Storyboard>("Locations "), std::nullopt);
    EXPECT_EQ(pantrel::storyboard(Storyboard::locations).bundleIdentifier(), kFacetta);
}

struct LocationsViewController : pantrel::ViewController {
    // Carrying this identifier is what makes the class fit StoryboardIdentifiable; the plain base
    // controller below doesn't.
    static constexpr std::string_view storyboardIdentifier = "locationsViewController";
    std::string_view typeName() const override { return "LocationsViewController"; }
};
static_assert(facetta::StoryboardIdentifiable<LocationsViewController>);
static_assert(!facetta::StoryboardIdentifiable<pantrel::ViewController>);

TEST(StoryboardsDeathTest, ControllersComeFromTheLibrarysBundleOnly) {
    using pantrel::ControllerRegistry;
    // Builds a new controller on each call and serves both as the initial one and under the
    // identifier.
    const auto make = [] { return std::make_shared<LocationsViewController>(); };
    ControllerRegistry::shared().add(kFacetta, "Locations",
                                     {.initial = make, .byIdentifier = {{"locationsViewController", make}}});
    // Here the identifier comes from the controller's type, while the next line passes it as an
    // argument.
    auto first = facetta::provide<LocationsViewController>(Storyboard::locations);
    auto second = facetta::controller<LocationsViewController>(Storyboard::locations, "locationsViewController");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);  // opened anew on each call
    EXPECT_NE(facetta::initial<LocationsViewController>(Storyboard::locations), nullptr);
    ControllerRegistry::shared().remove(kFacetta, "Locations");

    // The same storyboard name and identifier now exist only in the main bundle, as the library's
    // entry was removed above. The call must still stop, which shows that it doesn't search there.
    ControllerRegistry::shared().add(std::nullopt, "Locations", {.byIdentifier = {{"locationsViewController", make}}});
    EXPECT_DEATH(facetta::provide<LocationsViewController>(Storyboard::locations),
                 "Oh no! locationsViewController controller absent");
    ControllerRegistry::shared().remove(std::nullopt, "Locations");
}

class CountryRow : public QObject {
public:
    static constexpr std::string_view kTypeName = "CountryRow";
    // Filled by the builder, so the test can compare the owner handed to it with the table.
    QObject* owner = nullptr;
};
class RegionRow : public QWidget {
public:
    static constexpr std::string_view kTypeName = "RegionRow";
};
// Its name is registered with a builder that returns a CountryRow, to see what happens when the
// content has another type than the one asked for.
class MislabelledRow : public QObject {
public:
    static constexpr std::string_view kTypeName = "MislabelledRow";
};

TEST(RowViews, MadeByClassNameWithTheItemViewAsOwnerAndParent) {
    ContentRegistry::shared().add(kFacetta, "CountryRow", [](QObject* owner) {
        auto row = std::make_unique<CountryRow>();
        row->owner = owner;
        return std::unique_ptr<QObject>(std::move(row));
    });
    ContentRegistry::shared().add(kFacetta, "RegionRow", [](QObject*) { return std::make_unique<RegionRow>(); });
    ContentRegistry::shared().add(kFacetta, "MislabelledRow", [](QObject*) { return std::make_unique<CountryRow>(); });

    QTableView table;
    // Gets no registrations, to show that those made for the first table don't reach it.
    QTableView other;
    EXPECT_EQ(facetta::makeRowView<CountryRow>(table), nullptr);  // nothing registered yet
    // Ties the three names to this table; entries in the registry alone weren't enough for the
    // call above.
    facetta::registerRowViews<CountryRow, RegionRow, MislabelledRow>(table);

    auto* country = facetta::makeRowView<CountryRow>(table);
    ASSERT_NE(country, nullptr);
    EXPECT_EQ(country->owner, &table);
    // The table is the row's parent as well as its owner, so the rows made here are deleted with
    // it and the test frees none of them.
    EXPECT_EQ(country->parent(), &table);
    auto* region = facetta::makeRowView<RegionRow>(table);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->parentWidget(), &table);
    EXPECT_NE(facetta::makeRowView<RegionRow>(table), region);  // a new one each time
    // The content was built but isn't a MislabelledRow, so the result is null and not a pointer of
    // the wrong type.
    EXPECT_EQ(facetta::makeRowView<MislabelledRow>(table), nullptr);
    EXPECT_EQ(facetta::makeRowView<RegionRow>(other), nullptr);  // registrations belong to one view

    // Registering a name without content removes what was registered under it.
    ContentRegistry::shared().remove(kFacetta, "RegionRow");
    // The name has no content by now, so this call drops the table's earlier registration;
    // CountryRow keeps its own.
    facetta::registerRowView(table, "RegionRow");
    EXPECT_EQ(facetta::makeRowView<RegionRow>(table), nullptr);
    EXPECT_NE(facetta::makeRowView<CountryRow>(table), nullptr);

    ContentRegistry::shared().remove(kFacetta, "CountryRow");
    ContentRegistry::shared().remove(kFacetta, "MislabelledRow");
}

TEST(MirrorIfNeeded, ReversesACopyOnlyRightToLeft) {
    const std::vector<int> list = {1, 2, 3};
    for (const auto& [direction, expected] : {std::pair{Qt::LeftToRight, std::vector<int>{1, 2, 3}},
                                              std::pair{Qt::RightToLeft, std::vector<int>{3, 2, 1}}}) {
        // Holds for one pass of the loop, so each direction is tested on its own and the former
        // one comes back afterwards.
        ScopedLayoutDirection scoped(direction);
        EXPECT_EQ(facetta::mirrorIfNeeded(list), expected);
        // The source list must stay as it was in both directions, as the function returns its
        // result separately.
        EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
    }
}

// Stores the marks in the order they arrive instead of acting on them.
class RecordingTarget : public facetta::RefreshTarget {
public:
    void refresh(RefreshAction action) override { actions.push_back(action); }
    std::vector<RefreshAction> actions;
};

// The value starts as true. Writing true marks nothing, writing false marks layout and then
// display, and writing false again leaves the count at 2.
TEST(ViewRefreshable, AChangeMarksOncePerActionInOrderAndAnEqualWriteNothing) {
    RecordingTarget target;
    facetta::ViewRefreshable<bool> focused(target, true, {RefreshAction::layout, RefreshAction::display});
    focused = true;
    EXPECT_TRUE(target.actions.empty());
    focused = false;
    EXPECT_FALSE(focused.get());
    EXPECT_EQ(target.actions, (std::vector{RefreshAction::layout, RefreshAction::display}));
    focused = false;
    EXPECT_EQ(target.actions.size(), 2u);
}

TEST(ErrorBox, ColouredOnceWhenBuiltAndShowsTheMessageAsPlainText) {
    // The flag decides whether the content connects errorTextField: true here, and false in the
    // test below, which expects the missing outlet to be reported.
    ContentRegistry::shared().add(kFacetta, "ErrorBox", [](QObject* owner) { return views_test::errorBoxContent(owner, true); });
    std::unique_ptr<facetta::ErrorBox> box(CustomContentView::create<facetta::ErrorBox>());
    EXPECT_EQ(box->errorBox->fillColor(), facetta::Palette::applicationErrorColor());
    EXPECT_EQ(box->errorTextField->palette().color(QPalette::WindowText), facetta::Palette::regularTextColor());
    // The message contains markup on purpose. With the plain text format the tags appear as typed
    // and aren't interpreted, so the text the user sees is the text that was set.
    const QString message = QStringLiteral("No account for <b>someone@example.test</b>");
    box->setError(message);
    EXPECT_EQ(box->error(), message);
    EXPECT_EQ(box->errorTextField->textFormat(), Qt::PlainText);
    ContentRegistry::shared().remove(kFacetta, "ErrorBox");
}

TEST(ErrorBoxDeathTest, AMissingOutletStopsNamingIt) {
    ContentRegistry::shared().add(kFacetta, "ErrorBox", [](QObject* owner) { return views_test::errorBoxContent(owner, false); });
    EXPECT_DEATH(delete CustomContentView::create<facetta::ErrorBox>(),
                 "ErrorBox: outlet errorTextField is not connected");
    // The child process had its own copy of the registry, so the entry still has to be removed
    // here.
    ContentRegistry::shared().remove(kFacetta, "ErrorBox");
}

}  // namespace
