#pragma once
// Reads video files back with the real ffprobe and ffmpeg command line tools, for tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace media_probe {

struct Output {
    int status = -1;
    std::string text;
};

inline Output run(const std::string& command) {
    Output out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 65536> chunk;
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.text.append(chunk.data(), n);
    out.status = ::pclose(pipe);
    return out;
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Fields of the first video stream as the container gives them (nb_frames: its sample count).
inline std::map<std::string, std::string> videoStream(const std::string& path) {
    const Output out =
        run("ffprobe -v error -select_streams v:0 -show_entries "
            "stream=codec_name,codec_tag_string,width,height,r_frame_rate,avg_frame_rate,"
            "nb_frames,bit_rate,duration,pix_fmt -of default=nw=1 " +
            quoted(path));
    std::map<std::string, std::string> fields;
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
}

// Presentation times in seconds of the key frames, in order.
inline std::vector<double> keyFrameTimes(const std::string& path) {
    const Output out =
        run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 " +
            quoted(path));
    std::vector<double> times;
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.find('K', comma) == std::string::npos) continue;
        times.push_back(std::stod(line.substr(0, comma)));
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Frames decoded to 8-bit R, G, B, rows top first.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int yFromTop) const {
        const std::size_t i = (static_cast<std::size_t>(yFromTop) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // The same pixel counted from the bottom-left, as drawing coordinates are.
    std::array<int, 3> atFromBottom(int x, int y) const { return at(x, height - 1 - y); }
};

// The frames with the given indices (ascending), decoded by ffmpeg.
inline std::vector<Frame> decodeFrames(const std::string& path, int width, int height,
                                       const std::vector<int>& indices) {
    std::string select;
    for (int i : indices)
        select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(i) + ")";
    const Output out = run("ffmpeg -v error -i " + quoted(path) + " -vf \"select='" + select +
                           "'\" -vsync passthrough -f rawvideo -pix_fmt rgb24 -");
    std::vector<Frame> frames;
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    for (std::size_t at = 0; at + size <= out.text.size(); at += size) {
        Frame f{width, height, {}};
        f.rgb.assign(out.text.begin() + static_cast<std::ptrdiff_t>(at),
                     out.text.begin() + static_cast<std::ptrdiff_t>(at + size));
        frames.push_back(std::move(f));
    }
    return frames;
}

}  // namespace media_probe
