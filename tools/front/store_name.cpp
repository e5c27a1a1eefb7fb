#include "front/store_name.h"

#include <filesystem>

#include "front/escapes.h"
#include "vq42xx.h"

namespace vq::front {
namespace {

// The driver's check; a zero byte, which no C string carries, is refused
// before it could cut the name short.
bool IsStorableName(const std::string &name) {
    return name.find('\0') == std::string::npos && vq42xx_check_store_name(name.c_str()) == 0;
}

}  // namespace

std::string StoreName(const Given *name, const Given &file, std::string_view name_setting) {
    const std::string chosen = name != nullptr    ? name->text
                               : file.text == "-" ? std::string("stdin")
                                                  : std::filesystem::path(file.text).stem().string();
    if (IsStorableName(chosen)) return chosen;
    const std::string why = "a store name cannot hold a comma, a control character or the text WAVEDATA";
    if (name != nullptr) throw Refusal(name->name + " \"" + Quoted(chosen) + "\" refused: " + why);
    throw Refusal("the name \"" + Quoted(chosen) + "\" of " + file.shown() + " refused: " + why +
                  "; give another with " + std::string(name_setting));
}

}  // namespace vq::front
