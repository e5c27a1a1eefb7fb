// The page's files, built into the program from tools/panel/web.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vq::panel {

struct Asset {
    std::string_view path;  // "/panel.js"
    std::string_view type;  // the Content-Type
    std::string_view contents;
};

std::span<const Asset> Assets();

}  // namespace vq::panel
