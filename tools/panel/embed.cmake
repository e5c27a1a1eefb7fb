# Writes OUTPUT, a C++ file that holds the files of the page as the table of
# assets.h: run as cmake -DOUTPUT=... -DDIRECTORY=... -DFILES="a.html;b.js" -P.
set(types_html "text/html; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_svg "image/svg+xml")
set(types_png "image/png")

set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${DIRECTORY}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(extension "${name}" LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0x00};\n")
  string(APPEND table "    {\"/${name}\", \"${types_${extension}}\", Text(kFile${index}, sizeof kFile${index} - 1)},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Made by embed.cmake from tools/panel/web; do not edit.
#include \"assets.h\"

#include <array>

namespace vq::panel {
namespace {

std::string_view Text(const unsigned char *bytes, std::size_t size) {
    return {reinterpret_cast<const char *>(bytes), size};
}

${arrays}
}  // namespace

std::span<const Asset> Assets() {
    static const Asset assets[] = {
${table}    };
    return assets;
}

}  // namespace vq::panel
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
