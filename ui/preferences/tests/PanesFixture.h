/*
 * Sets a preferences pane over a real settings module and records what the pane does to it. A test
 * derives from the fixture, calls loadPane for a controller, and then acts on the widget or the
 * settings. loadPane builds the view model, loads the view, drains the UI queue and empties the
 * recorder, so a log taken later begins after loading. One recorder serves as analytics sink and
 * as settings observer, which puts events and writes into a single sequence.
 */
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WLANTestSupport.h"
#include "facetta/ControllerWidget.h"
#include "facetta/CoreEvent.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/PreferencesViewModel.h"
#include "facetta/Storyboard.h"
#include "facetta/UIAnalitycsManagement.h"
#include "facetta_testing/LocationFixtures.h"
#include "facetta_testing/LocationModules.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "settora/SettoraObserver.h"
#include "skyvet/WLANRecord.h"
#include "skyvet/WLANStorage.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"
#include "testbed_desktop/WaitForUi.h"

namespace panes_test {

// One log of what the panes send and what reaches the module, in order: "event <name>" lines
// from the sink, "write <keys>" lines from the module's notices (heard on the writing thread).
class Recorder : public facetta::UIAnalitycsManagement, public settora::SettoraObserver {
public:
    void send(const facetta::CoreEvent& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        log_.push_back("event " + event.name());
    }
    void trace(std::string_view) override {}
    void settora(settora::Settora&, const std::vector<settora::PreferenceKey>& keys) override {
        std::string line = "write";
        // An empty key list leaves the bare word "write". The line is built before the mutex is
        // taken, so the lock covers just the append.
        for (const auto key : keys) line += " " + std::string(rawValue(key));
        std::lock_guard lock(mutex_);
        log_.push_back(line);
    }

    // Clears the events together with the log under one lock, so events() also starts afresh after
    // a take.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        events_.clear();
        return std::exchange(log_, {});
    }
    std::vector<facetta::CoreEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<facetta::CoreEvent> events_;
    std::vector<std::string> log_;
};

// Must give the same text as Recorder::send, since expected logs are compared as strings.
inline std::string eventLine(const facetta::CoreEvent& event) { return "event " + event.name(); }

// The panes over a real module in a scratch home, the locations catalogue and a Wi-Fi store in
// memory; the pane's widget is loaded at the drawer's size.
class PanesTest : public ::testing::Test, protected facetta_testing::LocationModules {
protected:
    using Fixtures = facetta_testing::LocationFixtures;

    PanesTest() { settora->setConnectionProtocolString("udp"); }
    ~PanesTest() override {
        // The widget goes before the view model it shows, whatever order the members are declared
        // in.
        widget.reset();
        viewModel.reset();
    }

    std::shared_ptr<facetta::PreferencesViewModel> makeViewModel() {
        viewModel = facetta::PreferencesViewModel::create(
            settora, facetta::LocationsViewModel::create(placora, settora, recorder), storage, recorder);
        testbed_desktop::waitForUi([&] { return !viewModel->locationsViewModel()->allRegions().empty(); });
        testbed_desktop::drainUi();
        // Joins after the wait and the drain, so the constructor's "udp" write and the start-up
        // work stay out of the log.
        settora->addObserver(recorder);
        return viewModel;
    }

    // The pane from the preferences storyboard, with the view model set and its view loaded.
    template <class Controller>
    std::shared_ptr<Controller> loadPane(bool withViewModel = true) {
        auto controller = facetta::provide<Controller>(facetta::Storyboard::preferences);
        if (withViewModel) controller->setViewModel(makeViewModel());
        // Decided at compile time: a controller without this setter still fits the template.
        if constexpr (requires { controller->setAnalitycsManager(recorder); }) {
            controller->setAnalitycsManager(recorder);
        }
        widget = facetta::loadView(controller);
        widget->resize(288, 575);
        widget->show();
        testbed_desktop::drainUi();
        // Drops what loading itself sent or wrote.
        recorder->take();
        return controller;
    }
    template <class Widget>
    Widget& shown() const {
        // The cast to a reference throws std::bad_cast when the loaded pane is of another type.
        // loadPane must have run first.
        return dynamic_cast<Widget&>(*widget);
    }

    std::shared_ptr<skyvet::WiFiRecord> addNetwork(const std::string& ssid, bool secured,
                                                   skyvet::WiFiRule rule) {
        auto record =
            storage->record(skyvet::WLANRecord::make(ssid, std::nullopt, ssid, secured, rule), rule);
        return record;
    }

    std::shared_ptr<skyvet::WLANStorage> storage =
        skyvet::WLANStorage::create(std::make_shared<skyvet_test::InMemoryWLANRecordStore>());
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<facetta::PreferencesViewModel> viewModel;
    std::unique_ptr<QWidget> widget;
};

}  // namespace panes_test
