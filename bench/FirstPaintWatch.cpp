#include "FirstPaintWatch.h"

#include <poll.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

    // Whether the window, as it is on the screen now, holds more than one colour; nothing when it
    // cannot be read (no longer viewable, a pixel format other than 32 bits).
    std::optional<bool> holdsSeveralColours(xcb_window_t window) const;
};

std::optional<bool> FirstPaintWatch::Connection::holdsSeveralColours(xcb_window_t window) const {
    auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &std::free);
    if (!geometry || geometry->width == 0 || geometry->height == 0) return std::nullopt;
    auto image = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>(
        xcb_get_image_reply(
            x,
            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr),
        &std::free);
    if (!image) return std::nullopt;
    // Depths 24 and 32 both come as 32-bit pixels (scanlines need no padding then); at 24 the top
    // byte is no colour and may hold anything, so only the depth's own bits are compared.
    const xcb_setup_t* setup = xcb_get_setup(x);
    const auto formats =
        std::ranges::subrange(xcb_setup_pixmap_formats(setup),
                              xcb_setup_pixmap_formats(setup) + xcb_setup_pixmap_formats_length(setup));
    const auto format = std::ranges::find(formats, image->depth, &xcb_format_t::depth);
    const std::size_t pixels = std::size_t{geometry->width} * geometry->height;
    if (format == formats.end() || format->bits_per_pixel != 32 ||
        static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < pixels * 4)
        return std::nullopt;
    const bool swapped = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) !=
                         (std::endian::native == std::endian::little);
    const std::uint32_t planes = image->depth >= 32 ? ~0u : (1u << image->depth) - 1;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    const auto pixel = [&](std::size_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, data + index * 4, 4);
        return (swapped ? std::byteswap(value) : value) & planes;
    };
    const std::uint32_t first = pixel(0);
    for (std::size_t index = 1; index < pixels; ++index) {
        if (pixel(index) != first) return true;
    }
    return false;
}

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
    // The top-level windows made since, where they are, when they were mapped and when drawing into
    // them was reported since they were last read. The program may map more than one: the first
    // whose drawing is on the screen counts.
    struct Watched {
        Rectangle place;
        std::optional<Clock::time_point> mapped;
        std::optional<Clock::time_point> drawn;
    };
    std::map<xcb_window_t, Watched> made;
    const auto take = [&](const xcb_generic_event_t& event) {
        const auto now = Clock::now();
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            if (created.parent != connection_->root || created.override_redirect != 0) return;
            made.insert_or_assign(created.window,
                                  Watched{.place = {created.x, created.y, created.width, created.height},
                                          .mapped = std::nullopt,
                                          .drawn = std::nullopt});
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto& moved = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (const auto found = made.find(moved.window); found != made.end())
                found->second.place = {moved.x, moved.y, moved.width, moved.height};
        } else if (type == XCB_MAP_NOTIFY) {
            const auto& shown = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            const auto found = made.find(shown.window);
            if (found != made.end() && !found->second.mapped) found->second.mapped = now;
        } else if (type == connection_->damageNotify) {
            const auto& drawing = reinterpret_cast<const DamageNotifyEvent&>(event);
            const Rectangle area{drawing.x, drawing.y, drawing.width, drawing.height};
            for (auto& [window, watched] : made) {
                if (watched.mapped && watched.place.meets(area)) watched.drawn = now;
            }
        }
    };
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> held(event, &std::free);
            take(*event);
        }
        // What the server draws itself at the map (the window's background pixel, or the black
        // root showing through) is one colour, and so is a frame of nothing but a background; the
        // program's first frame holds its text and shapes on one. The whole window is read: a
        // drawn area alone could be one colour and still be part of that frame.
        for (auto& [window, watched] : made) {
            if (!watched.drawn) continue;
            const auto drawn = *watched.drawn;
            watched.drawn.reset();
            if (!connection_->holdsSeveralColours(window).value_or(false)) continue;
            // Drawing reported while the window was read may be in what was read.
            while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> held(event, &std::free);
                take(*event);
            }
            return Moments{.mapped = *watched.mapped, .painted = watched.drawn.value_or(drawn)};
        }
        xcb_flush(x);
        if (xcb_connection_has_error(x) != 0) return std::unexpected("the connection to the X server broke");
        if (ended()) return std::unexpected("the program ended before its window was mapped and painted");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            const bool anyMapped =
                std::ranges::any_of(made, [](const auto& entry) { return entry.second.mapped.has_value(); });
            return std::unexpected(
                std::string(anyMapped ? "a window of it was mapped but never held more than one colour"
                                      : "no window of it was mapped") +
                " within " + std::to_string(bound.count()) + " ms");
        }
        pollfd ready{.fd = xcb_get_file_descriptor(x), .events = POLLIN, .revents = 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

}  // namespace tavrin_bench
