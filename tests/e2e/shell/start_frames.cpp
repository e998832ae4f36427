/*
 * Records how a window looks while it starts, for end-to-end tests. StartFrames starts a thread on
 * construction that, over its own X display connection, finds a viewable window by title and grabs
 * its image about every 33 ms. A frame is kept only when its pixels differ from the previous
 * frame. stop() joins the thread and hands over the frames, and the destructor calls stop. Frames
 * hold packed 0xRRGGBB pixels; share_near measures them and save_frames writes them out as
 * numbered PNG files.
 */
#include "start_frames.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include <fmt/format.h>
#include <gtk/gtk.h>

namespace qf::e2e {

namespace {

// A window that goes away between two requests is no fault of the recording.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    // XGetWindowAttributes returns 0 for a window that is gone, and viewable is then false; the
    // error handler installed in record keeps that X error from ending the process.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The first shown window below `parent` whose name is `title`, or 0.
Window find_shown(Display* display, Window parent, const std::string& title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    // The search is depth first: each child is tested and then its own subtree, and the loop stops
    // at the first match, taken in the order XQueryTree returns the children.
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name && viewable(display, children[i])) found = children[i];
            XFree(name);
        }
        if (!found) found = find_shown(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

// One channel of the image's pixels, by its mask: shift and scale to 0..255.
struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    unsigned long top = 1;

    explicit Channel(unsigned long m) : mask(m) {
        // A zero mask leaves shift 0 and top 1, so of() yields 0 without dividing by zero.
        if (mask == 0) return;
        while (!(mask >> shift & 1)) ++shift;
        top = mask >> shift;
    }
    std::uint32_t of(unsigned long pixel) const {
        return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / top);
    }
};

Frame read_frame(XImage* image) {
    Frame frame;
    frame.width = image->width;
    frame.height = image->height;
    frame.pixels.reserve(static_cast<std::size_t>(image->width) * image->height);
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    // A 32-bit image in the machine's own byte order is read in place; XGetPixel is the slow way.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                          static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
        for (int x = 0; x < image->width; ++x) {
            unsigned long p;
            if (direct) {
                std::uint32_t word;
                std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
                p = word;
            } else {
                p = XGetPixel(image, x, y);
            }
            // Each pixel is stored as 0xRRGGBB, with every channel scaled to 0..255 whatever the
            // image's own depth.
            frame.pixels.push_back(red.of(p) << 16 | green.of(p) << 8 | blue.of(p));
        }
    }
    return frame;
}

}  // namespace

double Frame::share_near(std::uint32_t rgb, int tolerance) const {
    // An empty frame gives 0 rather than dividing by zero.
    if (pixels.empty()) return 0;
    auto near = [&](std::uint32_t p) {
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>(p >> shift & 0xff);
            const int b = static_cast<int>(rgb >> shift & 0xff);
            // All three channels must be within tolerance. With rgb 0x808080 and tolerance 8, the
            // pixel 0x888078 counts and 0x898080 does not.
            if (a - b > tolerance || b - a > tolerance) return false;
        }
        return true;
    };
    std::size_t count = 0;
    for (auto p : pixels) count += near(p);
    return static_cast<double>(count) / static_cast<double>(pixels.size());
}

StartFrames::StartFrames(std::string title) : title_(std::move(title)) {
    thread_ = std::thread([this] { record(); });
}

StartFrames::~StartFrames() { stop(); }

std::vector<Frame> StartFrames::stop() {
    // join waits until the recording loop has seen stopping_ and closed its display, so frames_ is
    // moved out only after the thread has stopped writing it.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    return std::move(frames_);
}

void StartFrames::record() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // XSetErrorHandler sets the handler for the whole process, not only for this display
    // connection.
    XSetErrorHandler(ignore_x_error);
    const auto start = std::chrono::steady_clock::now();
    constexpr auto period = std::chrono::milliseconds(33);
    // Enough for a start of several seconds, when most frames repeat the one before.
    constexpr std::size_t frame_limit = 400;
    Window shown = 0;
    // The sleep sits in the loop's increment, so a `continue` still waits. next advances by whole
    // periods from start, so the grabs stay on a 33 ms grid; when a grab overruns, sleep_until
    // returns at once. The loop ends on stop or once 400 frames are kept.
    for (auto next = start; !stopping_ && frames_.size() < frame_limit;
         std::this_thread::sleep_until(next)) {
        next += period;
        // The window is looked up again whenever none is held or the held one is no longer
        // viewable, such as after it was unmapped or replaced.
        if (!shown || !viewable(display, shown)) {
            shown = find_shown(display, DefaultRootWindow(display), title_);
            if (!shown) continue;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, shown, &attributes)) continue;
        XImage* image = XGetImage(display, shown, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (!image) continue;
        Frame frame = read_frame(image);
        XDestroyImage(image);
        // at is the time since recording began, taken after the grab and its conversion.
        frame.at = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // Repeated frames are dropped, so frame_limit counts only changes of the picture.
        if (frames_.empty() || frames_.back().pixels != frame.pixels) {
            frames_.push_back(std::move(frame));
        }
    }
    XCloseDisplay(display);
}

void save_frames(const std::vector<Frame>& frames, const std::filesystem::path& folder) {
    // The folder is emptied first so that files from an earlier run do not mix with these.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        std::vector<guchar> rgb;
        rgb.reserve(f.pixels.size() * 3);
        for (auto p : f.pixels) {
            rgb.push_back(static_cast<guchar>(p >> 16));
            rgb.push_back(static_cast<guchar>(p >> 8));
            rgb.push_back(static_cast<guchar>(p));
        }
        GBytes* bytes = g_bytes_new(rgb.data(), rgb.size());
        GdkTexture* texture = gdk_memory_texture_new(f.width, f.height, GDK_MEMORY_R8G8B8, bytes,
                                                     static_cast<gsize>(f.width) * 3);
        // The index is padded to three digits and followed by the time, as in "007-1234ms.png".
        const auto file = folder / fmt::format("{:03}-{}ms.png", i, f.at.count());
        gdk_texture_save_to_png(texture, file.c_str());
        g_object_unref(texture);
        g_bytes_unref(bytes);
    }
}

}  // namespace qf::e2e
