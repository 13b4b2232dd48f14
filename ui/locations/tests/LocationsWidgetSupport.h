#pragma once

#include <QApplication>
#include <QTest>
#include <chrono>
#include <memory>

#include "LocationsViewModelFixture.h"
#include "facetta/ControllerWidget.h"
#include "facetta/HiddenArrowOutlineView.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsViewController.h"
#include "facetta/LocationsWidget.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace facetta_locations_test {

using namespace std::chrono_literals;

// The locations pane loaded as the program loads it, over a started view model, shown offscreen
// at the drawer's size. Time is virtual from before the pane exists.
// Installed before the view model's modules, which start timers of their own; at the end, time
// runs on until what the pane and the modules left behind has fired, so no timer outlives the case.
struct VirtualTime {
    ~VirtualTime() {
        for (int step = 0; step < 100; ++step) {
            clock.advance(100ms);
            testbed_desktop::drainUi();
        }
    }
    platform::ScopedVirtualClock clock;
};

class LocationsWidgetTest : protected VirtualTime, public LocationsViewModelTest {
protected:
    void load(Qt::LayoutDirection direction = Qt::LeftToRight, QSize size = QSize(340, 575)) {
        QGuiApplication::setLayoutDirection(direction);
        controller->setAnalitycsManager(analytics);
        view = facetta::loadView(controller);
        pane = dynamic_cast<LocationsWidget*>(view.get());
        ASSERT_NE(pane, nullptr);
        pane->resize(size);
        controller->setLocationsViewModel(make());
        controller->viewWillAppear();
        pane->show();
        settle();
    }
    ~LocationsWidgetTest() override {
        view.reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        testbed_desktop::drainUi();
    }
    // Runs what is due in small steps of virtual time, so chained animations keep their times.
    void advance(std::chrono::milliseconds by) {
        for (auto left = by; left > 0ms; left -= 10ms) {
            clock.advance(std::min(left, 10ms));
            testbed_desktop::drainUi();
        }
    }
    void settle() {
        platform::MainLoop::drain();
        testbed_desktop::drainUi();
        picture();  // rows are made as they are painted
    }
    QImage picture() { return pane->outlineView().viewport()->grab().toImage(); }
    QModelIndex indexOf(std::string_view identifier) { return pane->model()->indexOf(identifier); }
    std::shared_ptr<LocationRowItem> topItemOf(std::string_view identifier) {
        return pane->model()->item(indexOf(identifier));
    }
    QRect rowRect(std::string_view identifier) {
        const QRect cell = pane->outlineView().visualRect(indexOf(identifier));
        return {0, cell.y(), pane->outlineView().viewport()->width(), cell.height()};
    }
    template <class Row>
    Row* row(std::string_view identifier) {
        return dynamic_cast<Row*>(pane->rowFor(indexOf(identifier)));
    }
    void click(const QPoint& at) {
        QWidget* viewport = pane->outlineView().viewport();
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        settle();
    }

    std::shared_ptr<LocationsViewController> controller = LocationsViewController::create();
    std::unique_ptr<QWidget> view;
    LocationsWidget* pane = nullptr;
};

}  // namespace facetta_locations_test
