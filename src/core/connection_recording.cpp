// Recording a connection's traffic, and what a replay reports of it.
#include "core/connection.h"
#include "platform/text.h"

namespace vq {
namespace {

// The resource name when it is a USB one: other kinds (a network address)
// say where the instrument is, which a recording does not carry.
std::string RecordableResource(const std::string &resource) {
    return resource.size() >= 3 && text::EqualsNoCase(std::string_view(resource).substr(0, 3), "USB") ? resource : "";
}

}  // namespace

ViStatus Connection::Record(const char *path, const std::string &driver) {
    if (path == nullptr) return recording_.Stop();
    visa::recording::Header header;
    header.resource = RecordableResource(identity_.resource);
    header.maker = identity_.maker;
    header.model = identity_.model;
    header.serial = identity_.serial;
    header.firmware = identity_.firmware;
    header.driver = driver;
    return recording_.Start(path, std::move(header));
}

ViStatus Connection::DescribeLink(std::string &text) { return visa::DescribeSession(session_, text); }

}  // namespace vq
