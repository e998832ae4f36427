#pragma once
// What the X server shows of a program's window while it starts: the shown window of a title,
// read from the screen about 30 times a second on a thread of its own, as a screen recorder
// would. Only frames that differ from the one before are kept.
//
//   StartFrames frames("quillforge");   // before the program starts
//   ...                                 // the program starts and settles
//   std::vector<Frame> seen = frames.stop();

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qf::e2e {

struct Frame {
    std::chrono::milliseconds at{};  // since recording began
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row

    // The share of pixels whose every channel lies within `tolerance` of the colour's.
    double share_near(std::uint32_t rgb, int tolerance) const;
};

class StartFrames {
public:
    explicit StartFrames(std::string title);
    ~StartFrames();
    StartFrames(const StartFrames&) = delete;
    StartFrames& operator=(const StartFrames&) = delete;

    // Ends the recording; the frames seen, oldest first.
    std::vector<Frame> stop();

private:
    void record();

    std::string title_;
    std::atomic<bool> stopping_{false};
    std::vector<Frame> frames_;
    std::thread thread_;
};

// Writes each frame as <folder>/<index>-<milliseconds>ms.png (the folder made afresh).
void save_frames(const std::vector<Frame>& frames, const std::filesystem::path& folder);

}  // namespace qf::e2e
