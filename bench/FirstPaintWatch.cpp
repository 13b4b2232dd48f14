#include "FirstPaintWatch.h"

#include <poll.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

namespace tavrin_bench {

namespace {

// The DAMAGE extension spoken directly, the two requests and the one event this watch needs, as
// its protocol lays them out: no client library of it is installed beside libxcb's core.
xcb_extension_t damageExtension{"DAMAGE", 0};
constexpr std::uint8_t kQueryVersion = 0;
constexpr std::uint8_t kCreate = 1;
// Every drawing operation reported, whether or not its area was reported before.
constexpr std::uint8_t kReportRawRectangles = 0;

struct QueryVersionRequest {
    std::uint8_t majorOpcode = 0;
    std::uint8_t minorOpcode = 0;
    std::uint16_t length = 0;
    std::uint32_t clientMajor;
    std::uint32_t clientMinor;
};

struct CreateRequest {
    std::uint8_t majorOpcode = 0;
    std::uint8_t minorOpcode = 0;
    std::uint16_t length = 0;
    std::uint32_t damage;
    std::uint32_t drawable;
    std::uint8_t level;
    std::uint8_t pad[3] = {};
};

// The extension's first event, DamageNotify, up to the area drawn (in the drawable's coordinates).
struct DamageNotifyEvent {
    std::uint8_t responseType;
    std::uint8_t level;
    std::uint16_t sequence;
    std::uint32_t drawable;
    std::uint32_t damage;
    std::uint32_t timestamp;
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
};

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool meets(const Rectangle& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

// libxcb fills in the major opcode and the length.
template <class Request>
unsigned int sendDamage(xcb_connection_t* connection, std::uint8_t opcode, bool hasReply, Request& request) {
    static_assert(sizeof(Request) % 4 == 0, "a request is a whole number of four-byte units");
    const xcb_protocol_request_t kind{.count = 1,
                                      .ext = &damageExtension,
                                      .opcode = opcode,
                                      .isvoid = static_cast<std::uint8_t>(!hasReply)};
    // libxcb uses the two entries before the ones it is given.
    iovec parts[3]{};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(Request);
    return xcb_send_request(connection, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &kind);
}

}  // namespace

struct FirstPaintWatch::Connection {
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    std::uint8_t damageNotify = 0;

    ~Connection() {
        if (x != nullptr) xcb_disconnect(x);
    }
};

FirstPaintWatch::FirstPaintWatch(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

FirstPaintWatch::~FirstPaintWatch() = default;

std::expected<std::unique_ptr<FirstPaintWatch>, std::string> FirstPaintWatch::connect(
    const std::string& display) {
    auto made = std::make_unique<Connection>();
    int screenNumber = 0;
    made->x = xcb_connect(display.c_str(), &screenNumber);
    xcb_connection_t* x = made->x;
    if (xcb_connection_has_error(x) != 0) return std::unexpected("cannot connect to the X server " + display);
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) xcb_screen_next(&screens);
    if (screens.rem == 0) return std::unexpected("the X server " + display + " has no such screen");
    made->root = screens.data->root;

    const auto* damage = xcb_get_extension_data(x, &damageExtension);
    if (damage == nullptr || damage->present == 0)
        return std::unexpected("the X server has no DAMAGE extension");
    made->damageNotify = damage->first_event;
    // The server serves the extension only to a client that said which version it speaks.
    QueryVersionRequest version{.clientMajor = 1, .clientMinor = 1};
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_wait_for_reply(x, sendDamage(x, kQueryVersion, true, version), &error));
    if (error != nullptr) {
        std::free(error);
        return std::unexpected("the X server refused DAMAGE 1.1");
    }
    // Every top-level window made, moved and mapped: with no window manager, they are the root's
    // children.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (auto* refused = xcb_request_check(
            x, xcb_change_window_attributes_checked(x, made->root, XCB_CW_EVENT_MASK, &mask))) {
        std::free(refused);
        return std::unexpected("cannot watch the root window of " + display);
    }
    // Drawing into any window on the screen, reported on the root from before any window exists:
    // a damage made on a window once it appears could come after its first drawing.
    CreateRequest screenDamage{
        .damage = xcb_generate_id(x), .drawable = made->root, .level = kReportRawRectangles};
    sendDamage(x, kCreate, false, screenDamage);
    xcb_flush(x);
    return std::unique_ptr<FirstPaintWatch>(new FirstPaintWatch(std::move(made)));
}

void FirstPaintWatch::forgetEarlier() {
    xcb_connection_t* x = connection_->x;
    // Its answer comes after every event the server sent before it.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) std::free(event);
}

std::expected<FirstPaintWatch::Moments, std::string> FirstPaintWatch::await(
    std::chrono::milliseconds bound, const std::function<bool()>& ended) {
    xcb_connection_t* x = connection_->x;
    const auto deadline = Clock::now() + bound;
    // The top-level windows made since, where they are and when they were mapped.
    // The program may map more than one: the first drawn into once mapped counts.
    struct Watched {
        Rectangle place;
        std::optional<Clock::time_point> mapped;
    };
    std::map<xcb_window_t, Watched> made;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const auto now = Clock::now();
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> held(event, &std::free);
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                if (created->parent != connection_->root || created->override_redirect != 0) continue;
                made.insert_or_assign(created->window, Watched{.place = {created->x, created->y,
                                                                         created->width, created->height},
                                                               .mapped = std::nullopt});
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* moved = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (const auto found = made.find(moved->window); found != made.end())
                    found->second.place = {moved->x, moved->y, moved->width, moved->height};
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* shown = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                const auto found = made.find(shown->window);
                if (found != made.end() && !found->second.mapped) found->second.mapped = now;
            } else if (type == connection_->damageNotify) {
                const auto* drawn = reinterpret_cast<const DamageNotifyEvent*>(event);
                const Rectangle area{drawn->x, drawn->y, drawn->width, drawn->height};
                for (const auto& [window, watched] : made) {
                    if (watched.mapped && watched.place.meets(area))
                        return Moments{.mapped = *watched.mapped, .painted = now};
                }
            }
        }
        xcb_flush(x);
        if (xcb_connection_has_error(x) != 0) return std::unexpected("the connection to the X server broke");
        if (ended()) return std::unexpected("the program ended before its window was mapped and painted");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            const bool anyMapped =
                std::ranges::any_of(made, [](const auto& entry) { return entry.second.mapped.has_value(); });
            return std::unexpected(std::string(anyMapped ? "a window of it was mapped but not drawn into"
                                                         : "no window of it was mapped") +
                                   " within " + std::to_string(bound.count()) + " ms");
        }
        pollfd ready{.fd = xcb_get_file_descriptor(x), .events = POLLIN, .revents = 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

}  // namespace tavrin_bench
