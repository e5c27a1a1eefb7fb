#include "front/store_header.h"

#include <string_view>

#include "front/escapes.h"
#include "front/outcome.h"
#include "front/quantity.h"

namespace vq::front {
namespace {

// The value of `key` ("AMPL") in the fields of a store's header.
std::optional<double> HeaderValue(std::string_view fields, std::string_view key, std::string_view unit) {
    const std::string field = "," + std::string(key) + ",";
    const std::size_t at = fields.find(field);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + field.size();
    return ParseQuantity(fields.substr(start, fields.find(',', start) - start), unit);
}

// The name between "WVNM," and the last ",TYPE,": it may hold anything.
std::string NameOf(std::string_view header, std::size_t type) {
    constexpr std::string_view kNameKey = "WVNM,";
    const std::size_t at = header.find(kNameKey);
    if (at == std::string_view::npos || type == std::string_view::npos || at + kNameKey.size() > type) return "";
    return std::string(header.substr(at + kNameKey.size(), type - at - kNameKey.size()));
}

}  // namespace

StoreHeader ReadStoreHeader(vq42xx_session session, int number) {
    std::string reply(64 * 1024, '\0');
    std::size_t length = 0;
    const std::string query = "WVDT M" + std::to_string(kFirstStoreIndex + number) + "?\r";
    Expect("vq42xx_query", vq42xx_query(session, query.c_str(), reply.data(), reply.size(), &length));
    const std::string_view header = std::string_view(reply.data(), length).substr(0, reply.find("WAVEDATA"));
    const std::size_t type = header.rfind(",TYPE,");
    const std::string_view fields = header.substr(type == std::string_view::npos ? 0 : type);
    const std::optional<double> amplitude = HeaderValue(fields, "AMPL", "V"), offset = HeaderValue(fields, "OFST", "V");
    if (!amplitude || !offset || *amplitude <= 0) {
        throw Failure("the header of user store " + std::to_string(number) + " names no amplitude and offset: \"" +
                      Quoted(header) + "\"");
    }
    return {NameOf(header, type), HeaderValue(fields, "FREQ", "Hz"), {*amplitude, *offset}};
}

}  // namespace vq::front
