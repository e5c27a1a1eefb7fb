// Resource expressions: any text parses or is refused, and matching ends.
// Inputs are read up to kMostInput bytes, twice what a resource name can
// hold: longer ones reached nothing more and made every run slower.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "visa/resource_expression.h"

constexpr std::size_t kMostInput = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace vq::visa;
    const std::string_view expr(reinterpret_cast<const char *>(data), std::min(size, kMostInput));
    ResourceExpression parsed;
    if (ResourceExpression::Parse(expr, parsed) == VI_SUCCESS) {
        parsed.Matches("USB0::0xF4ED::0xEE3A::SN0001::0::INSTR", [](ViAttr attr) -> std::optional<AttributeValue> {
            if (attr == VI_ATTR_USB_SERIAL_NUM) return AttributeValue{std::string("SN0001")};
            return AttributeValue{std::int64_t{0xF4ED}};
        });
    }
    return 0;
}
