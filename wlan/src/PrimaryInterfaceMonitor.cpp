/*
 * Finds the interface that carries traffic to a probe address, remembers it, and tells one
 * listener when it changes. startMonitoring records a baseline and then subscribes to route
 * events; these run handleChange on a serial queue, which looks the route up again and compares it
 * with the last record. Whether a link is physical or a tunnel is judged from links_, a cache of
 * link descriptions by index, filled on start, on a change and when a lookup misses. mutex_ guards
 * this state and is released before the listener is called.
 */
#include "skyvet/PrimaryInterfaceMonitor.h"

#include <linux/rtnetlink.h>
#include <net/if_arp.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"

namespace skyvet {

std::shared_ptr<PrimaryInterfaceMonitor> PrimaryInterfaceMonitor::create() {
    return create([] { return platform::RouteMonitor::create(); });
}

std::shared_ptr<PrimaryInterfaceMonitor> PrimaryInterfaceMonitor::create(Open open) {
    return std::make_shared<PrimaryInterfaceMonitor>(Private(), std::move(open));
}

PrimaryInterfaceMonitor::PrimaryInterfaceMonitor(Private, Open open)
    : open_(std::move(open)), queue_(platform::DispatchQueue::serial("PrimaryInterfaceMonitor")) {}

std::shared_ptr<platform::RouteMonitor> PrimaryInterfaceMonitor::store() {
    std::lock_guard lock(mutex_);
    if (!opened_) {
        // Tried once: a monitor that cannot be opened stays absent for this object's life.
        opened_ = true;
        // Runs with the mutex held, so two threads asking for the first time cannot open two
        // monitors.
        auto opened = open_();
        if (opened) store_ = *opened;
    }
    return store_;
}

void PrimaryInterfaceMonitor::setListener(std::weak_ptr<PrimaryInterfaceListener> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void PrimaryInterfaceMonitor::stopMonitoring() {
    log("Stop Monitoring");
    // Declared before the lock, so it is destroyed after the mutex is released: ending the old
    // subscription never happens while a handler could be waiting for that mutex.
    platform::RouteSubscription ended;
    std::lock_guard lock(mutex_);
    ended = std::move(subscription_);
}

void PrimaryInterfaceMonitor::startMonitoring() {
    stopMonitoring();
    log("Start Monitoring");
    auto monitor = store();
    if (monitor) rememberLinks(*monitor);
    const auto record = globalRecord();
    const auto primary = primaryInterface();
    {
        // The baseline is stored before subscribing, so that the first event is measured against
        // the present route and does not report it as a change.
        std::lock_guard lock(mutex_);
        lastPrimaryInterface_ = primary;
        lastRecord_ = record;
    }
    if (!monitor) return;
    // The weak pointer keeps the subscription, which this object owns, from keeping the object
    // alive in turn.
    auto subscription = monitor->subscribe(queue_, [weak = weak_from_this()](const platform::RouteChanges&) {
        if (auto self = weak.lock()) self->handleChange();
    });
    std::lock_guard lock(mutex_);
    subscription_ = std::move(subscription);
}

std::optional<PrimaryInterfaceMonitor::GlobalRecord> PrimaryInterfaceMonitor::globalRecord() {
    auto monitor = store();
    if (!monitor) return std::nullopt;
    auto route = monitor->routeTo(asio::ip::make_address(kProbeAddress));
    // A failed lookup, a missing route and an index of zero or less all count as having no primary
    // interface.
    if (!route || !route->has_value() || (*route)->interfaceIndex <= 0) return std::nullopt;
    GlobalRecord record{(*route)->interfaceIndex, {}, (*route)->gateway, (*route)->local};
    auto info = monitor->interface(record.interfaceIndex);
    if (info && info->has_value()) {
        record.interfaceName = (*info)->name;
    } else {
        // The link may have vanished since the route was read; the name remembered for its index
        // then serves. If that is missing too, the name stays empty while the record is still
        // returned.
        std::lock_guard lock(mutex_);
        if (auto known = links_.find(record.interfaceIndex); known != links_.end()) record.interfaceName = known->second.name;
    }
    return record;
}

std::string PrimaryInterfaceMonitor::primaryInterface() {
    const auto record = globalRecord();
    return record ? record->interfaceName : std::string();
}

std::vector<std::string> PrimaryInterfaceMonitor::excludedRouteInterfaces() {
    const auto record = globalRecord();
    if (!record) {
        log("primaryServiceIdentifier not readed");
        return {};
    }
    auto monitor = store();
    auto links = knownLinks();
    // A link that came after the last dump is looked up now.
    if (!links.contains(record->interfaceIndex) && monitor) {
        rememberLinks(*monitor);
        links = knownLinks();
    }
    const auto primary = links.find(record->interfaceIndex);
    if (primary == links.end() || !isVPNLike(primary->second)) {
        // A physical primary carries everything itself: nothing bypasses it.
        log("excluded routes is empty");
        return {};
    }
    auto routes = monitor ? monitor->ipv4Routes() : std::expected<std::vector<platform::TableRoute>, platform::Error>();
    if (!routes) return {};
    // A set, so that several routes through one link name it once: two gateway routes on index 2
    // and one on index 3 give two names, in index order.
    std::set<int> indices;
    for (const auto& entry : *routes) {
        // Routes in the local table and routes without a gateway do not show that a link leads out
        // to another network.
        if (entry.table == RT_TABLE_LOCAL || !entry.route.gateway) continue;
        auto link = links.find(entry.route.interfaceIndex);
        if (link != links.end() && isNonVPN(link->second)) indices.insert(entry.route.interfaceIndex);
    }
    std::vector<std::string> names;
    // at() cannot throw here: an index entered the set after it was found in this same copy of the
    // links.
    for (int index : indices) names.push_back(links.at(index).name);
    return names;
}

std::map<int, platform::InterfaceInfo> PrimaryInterfaceMonitor::knownLinks() {
    std::lock_guard lock(mutex_);
    return links_;
}

bool PrimaryInterfaceMonitor::isNonVPNInterface(const std::string& name) {
    auto link = linkNamed(name);
    if (!link) {
        if (auto monitor = store()) rememberLinks(*monitor);
        link = linkNamed(name);
    }
    return link && isNonVPN(*link);
}

bool PrimaryInterfaceMonitor::isNonVPN(const platform::InterfaceInfo& link) {
    // Ethernet framing covers wired, Wi-Fi, veth, bridges, bonds and VLANs; a tap device is the
    // Ethernet-framed form of a tunnel.
    return link.type == ARPHRD_ETHER && link.kind != "tun";
}

bool PrimaryInterfaceMonitor::isVPNLike(const platform::InterfaceInfo& link) {
    // Whatever is neither Ethernet-framed nor loopback lands here, such as a tun device, and so
    // does a tap device through its kind.
    return !isNonVPN(link) && !link.isLoopback();
}

void PrimaryInterfaceMonitor::rememberLinks(platform::RouteMonitor& monitor) {
    auto links = monitor.links();
    if (!links) return;
    std::lock_guard lock(mutex_);
    // Entries are overwritten but not erased, so a link that has gone can still be named by its
    // index. A failed dump leaves the cache as it was.
    for (auto& link : *links) links_[link.index] = std::move(link);
}

std::optional<platform::InterfaceInfo> PrimaryInterfaceMonitor::linkNamed(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A name may have been used by a link that vanished: the present one has the highest index.
    std::optional<platform::InterfaceInfo> found;
    // The map is walked by rising index, so the last match wins: with wlan0 known at 3 and again
    // at 7, the link at 7 is returned.
    for (const auto& [index, link] : links_) {
        if (link.name == name) found = link;
    }
    return found;
}

void PrimaryInterfaceMonitor::handleChange() {
    if (auto monitor = store()) rememberLinks(*monitor);
    const auto record = globalRecord();
    std::string last;
    {
        std::lock_guard lock(mutex_);
        if (record == lastRecord_) return;
        lastRecord_ = record;
        last = lastPrimaryInterface_;
    }
    // Losing the route is remembered in lastRecord_ but not reported, and lastPrimaryInterface_
    // keeps its name. Going from eth0 to no route to wlan0 thus reaches the listener once, as eth0
    // to wlan0.
    if (!record) return;
    log("global record readed");
    const std::string current = record->interfaceName;
    const auto excluded = excludedRouteInterfaces();
    log("primaryInterfaceDidChange from: " + last + " to: " + current + " with: " + platform::describe(excluded));
    std::shared_ptr<PrimaryInterfaceListener> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_.lock();
    }
    if (listener) listener->primaryInterfaceDidChange(last, current, excluded);
    std::lock_guard lock(mutex_);
    lastPrimaryInterface_ = current;
}

}  // namespace skyvet
