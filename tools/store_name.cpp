#include "store_name.h"

#include <filesystem>

#include "arb/transfer_block.h"
#include "escapes.h"

namespace vq::cli {

std::string StoreName(const Given *name, const Given &file, std::string_view name_setting) {
    const std::string chosen = name != nullptr    ? name->text
                               : file.text == "-" ? std::string("stdin")
                                                  : std::filesystem::path(file.text).stem().string();
    if (arb::IsStorableName(chosen)) return chosen;
    const std::string why = "a store name cannot hold a comma, a control character or the text WAVEDATA";
    if (name != nullptr) throw Refusal(name->name + " \"" + Quoted(chosen) + "\" refused: " + why);
    throw Refusal("the name \"" + Quoted(chosen) + "\" of " + file.shown() + " refused: " + why +
                  "; give another with " + std::string(name_setting));
}

}  // namespace vq::cli
